// Every formatter of the still-image table on arbitrary property items: the
// first byte picks the row, the second the request flags, the rest is the
// item's value data. The core's own item and display objects are used, and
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
    if (!factory || size < 2)
        return 0;
    const propformat::FormatTableSelector* table = propformat::PropFormatTables();
    const propformat::PropertyFormatter formatter = table->rows[data[0] % table->rowCount].formatter;
    if (!formatter)
        return 0;
    hlx::mxk::PropertyItemImpl* raw = nullptr;
    if (hlx::mxk::PropertyItemImpl::Create(&raw) < 0 || !raw)
        return 0;
    propformat::Ref<mxkplug::PropertyItem> item(raw);
    if (size > 2)
        raw->WriteBytes(0, data + 2, static_cast<std::uint32_t>(size - 2));
    try {
        propformat::Ref<mxkplug::PropertyDisplay> display = propformat::MakeChildDisplay(factory);
        formatter(data[1] & 0xFU, factory, item.get(), display.get(), nullptr);
    } catch (const propformat::CoreFailure&) {
    }
    return 0;
}
