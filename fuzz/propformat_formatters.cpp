// Every formatter of the still-image table on arbitrary property items: the
// first two bytes (little-endian) pick the row, the third the request flags,
// the rest is the item's value data. The seeds are the formatter tests' own
// items (propformat_tests with HLX_FORMATTER_SEEDS set to the corpus folder). The core's own item and display objects are used, and
// no texts are loaded.
#include <cstddef>
#include <cstdint>

#include "libs/propformat/FormatterKit.h"
#include "libs/propformat/PropFormatTables.h"
#include "outside/mxkcore/MxkPluginObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static mxkplug::CoreObjectFactory* factory = [] {
        mxkplug::CoreObjectFactory* f = nullptr;
        hlx::mxk::CreateCoreObjectFactory(&f);
        return f;
    }();
    if (!factory || size < 3)
        return 0;
    const propformat::FormatTableSelector* table = propformat::PropFormatTables();
    const std::uint32_t row = (data[0] | std::uint32_t{data[1]} << 8) % table->rowCount;
    const propformat::PropertyFormatter formatter = table->rows[row].formatter;
    if (!formatter)
        return 0;
    hlx::mxk::PropertyItemImpl* raw = nullptr;
    if (hlx::mxk::PropertyItemImpl::Create(&raw) < 0 || !raw)
        return 0;
    propformat::Ref<mxkplug::PropertyItem> item(raw);
    if (size > 3)
        raw->WriteBytes(0, data + 3, static_cast<std::uint32_t>(size - 3));
    try {
        propformat::Ref<mxkplug::PropertyDisplay> display = propformat::MakeChildDisplay(factory);
        formatter(data[2] & 0xFU, factory, item.get(), display.get(), nullptr);
    } catch (const propformat::CoreFailure&) {
    }
    return 0;
}
