#pragma once
// What the property-formatter targets share: an input picks a row of a
// format table with its first two bytes (little-endian), the request flags
// with its third, and the rest is the item's value data. The core's own
// item and display objects are used, and no texts are loaded.
#include <cstddef>
#include <cstdint>

#include "libs/propformat/FormatterKit.h"
#include "libs/propformat/PropTableApplier.h"
#include "outside/mxkcore/MxkPluginObjects.h"

namespace hlx_fuzz {

// Runs the row of `table` the input picks on an item holding the input's
// value data; a failure the core reports is an answer, not a finding.
inline void FormatOneItem(const propformat::FormatTableSelector* table, const std::uint8_t* data, std::size_t size) {
    static mxkplug::CoreObjectFactory* factory = [] {
        mxkplug::CoreObjectFactory* f = nullptr;
        hlx::mxk::CreateCoreObjectFactory(&f);
        return f;
    }();
    if (!factory || !table || size < 3)
        return;
    const std::uint32_t row = (data[0] | std::uint32_t{data[1]} << 8) % table->rowCount;
    const propformat::PropertyFormatter formatter = table->rows[row].formatter;
    if (!formatter)
        return;
    hlx::mxk::PropertyItemImpl* raw = nullptr;
    if (hlx::mxk::PropertyItemImpl::Create(&raw) < 0 || !raw)
        return;
    propformat::Ref<mxkplug::PropertyItem> item(raw);
    if (size > 3)
        raw->WriteBytes(0, data + 3, static_cast<std::uint32_t>(size - 3));
    try {
        propformat::Ref<mxkplug::PropertyDisplay> display = propformat::MakeChildDisplay(factory);
        formatter(data[2] & 0xFU, factory, item.get(), display.get(), nullptr);
    } catch (const propformat::CoreFailure&) {
    }
}

}  // namespace hlx_fuzz
