// Every formatter of the common-property module's full table on arbitrary
// property items: the first two bytes (little-endian) pick the row, the
// third the request flags, the rest is the item's value data, read whole as
// the formatter's record. The seeds are the formatter tests' own records
// (sharedprops_tests with HLX_FORMATTER_SEEDS set to the corpus folder). The
// core's own item and display objects are used, and no texts are loaded.
#include <cstddef>
#include <cstdint>

#include "libs/propformat/FormatterKit.h"
#include "libs/sharedprops/SharedPropsModule.h"
#include "outside/mxkcore/MxkPluginObjects.h"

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
    static mxkplug::CoreObjectFactory* factory = [] {
        mxkplug::CoreObjectFactory* f = nullptr;
        hlx::mxk::CreateCoreObjectFactory(&f);
        return f;
    }();
    static const propformat::FormatTableSelector* table = FullTable();
    if (!factory || !table || size < 3)
        return 0;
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
