// Every formatter of the still-image table on arbitrary property items, as
// FormatterItem.h reads an input. The seeds are the formatter tests' own
// items (propformat_tests with HLX_FORMATTER_SEEDS set to the corpus folder).
#include <cstddef>
#include <cstdint>

#include "fuzz/FormatterItem.h"
#include "libs/propformat/PropFormatTables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hlx_fuzz::FormatOneItem(propformat::PropFormatTables(), data, size);
    return 0;
}
