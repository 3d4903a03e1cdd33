// Arbitrary bytes as an embedded ICC profile: the description of its "desc"
// tag, and the colour-space record over a store holding the profile.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/metarules/MetaRulesObjects.h"
#include "libs/metarules/PropertyHandlers.h"
#include "outside/mxkcore/MxkPluginObjects.h"
#include "outside/mxkcore/MxkValueBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> profile(data, data + size);
    metarules::IccDescription(profile);

    auto* store = new hlx::mxk::MemoryMetadataStore(0x0201, 0x999);
    mxkplug::ValueBuffer* buffer = nullptr;
    if (hlx::mxk::CreateValueBuffer(&buffer) >= 0) {
        buffer->SetByteArray(profile.data(), static_cast<std::uint32_t>(profile.size()));
        store->SetValue(u"/app2/icc", buffer);
        buffer->Release();
    }
    hlx::mxk::PropertyItemImpl* item = nullptr;
    if (hlx::mxk::PropertyItemImpl::Create(&item) >= 0) {
        metarules::Handler<metarules::ColourSpaceRecord>(store, 1, item, nullptr);
        item->Release();
    }
    store->Release();
    return 0;
}
