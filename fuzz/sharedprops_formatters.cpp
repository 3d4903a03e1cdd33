// Every formatter of the common-property module's full table on arbitrary
// property items, as FormatterItem.h reads an input: the value data is read
// whole as the formatter's record. The seeds are the formatter tests' own
// records (sharedprops_tests with HLX_FORMATTER_SEEDS set to the corpus
// folder).
#include <cstddef>
#include <cstdint>

#include "fuzz/FormatterItem.h"
#include "libs/sharedprops/SharedPropsModule.h"

namespace {

// The table with the most rows: the full one, which holds every formatter.
const propformat::FormatTableSelector* FullTable() {
    const propformat::FormatTableSelector* best = nullptr;
    for (const propformat::FormatTableSelector* t = sharedprops::SharedPropsTables(); t->rows; ++t)
        if (!best || t->rowCount > best->rowCount)
            best = t;
    return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const propformat::FormatTableSelector* table = FullTable();
    hlx_fuzz::FormatOneItem(table, data, size);
    return 0;
}
