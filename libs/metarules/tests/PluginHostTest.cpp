// The core's plug-in host over the built module, and without it.
#include <gtest/gtest.h>

#include "outside/mxkcore/MxkPluginHost.h"
#include "outside/mxkcore/MxkPluginObjects.h"

namespace {
namespace plugin_host_test {

using hlx::mxk::MemoryMetadataStore;
using hlx::mxk::PolicyPluginHost;
using hlx::mxk::PropertyItemImpl;

TEST(MetaRulesPluginHost, MakesAndReleasesPoliciesThroughThePlugin) {
    PolicyPluginHost host(HLX_BIN_DIR);
    ASSERT_TRUE(host.Available());
    EXPECT_EQ(host.LivingObjects(), 0);
    metarules::CipPolicy_i* policy = nullptr;
    ASSERT_EQ(host.CreatePolicy(0x0201, 0x80000412, &policy), 0);
    ASSERT_NE(policy, nullptr);
    // The factory is gone again, the policy alone lives.
    EXPECT_EQ(host.LivingObjects(), 1);

    MemoryMetadataStore* store = new MemoryMetadataStore(0x0201, 0x80000412);
    PropertyItemImpl* item = nullptr;
    ASSERT_EQ(PropertyItemImpl::Create(&item), 0);
    // An initialised policy gets to the program search; no program is there
    // for this identifier.
    EXPECT_EQ(policy->GetPropertyValue(0x4000FFFF, store, item), static_cast<std::int32_t>(0x8020E000));
    EXPECT_EQ(policy->Release(), 0);
    EXPECT_EQ(host.LivingObjects(), 0);

    EXPECT_EQ(host.GetProperty(0x4000FFFF, store, item), static_cast<std::int32_t>(0x8020E000));
    EXPECT_EQ(host.LivingObjects(), 0);
    item->Release();
    store->Release();
}

TEST(MetaRulesPluginHost, WithoutThePluginPropertiesAreNotFound) {
    for (const char* folder : {HLX_SOURCE_DIR "/libs/metarules/tests", "", "relative/folder"}) {
        SCOPED_TRACE(folder);
        PolicyPluginHost host(folder);
        EXPECT_FALSE(host.Available());
        EXPECT_EQ(host.LivingObjects(), -1);
        metarules::CipPolicy_i* policy = reinterpret_cast<metarules::CipPolicy_i*>(0x1);
        EXPECT_EQ(host.CreatePolicy(0x0201, 0, &policy), kMXKErrNotFound);
        EXPECT_EQ(policy, nullptr);
        MemoryMetadataStore* store = new MemoryMetadataStore(0x0201, 0);
        PropertyItemImpl* item = nullptr;
        ASSERT_EQ(PropertyItemImpl::Create(&item), 0);
        EXPECT_EQ(host.GetProperty(0x40000001, store, item), kMXKErrNotFound);
        item->Release();
        store->Release();
    }
    // The process host looks beside the module that holds the core: this
    // test program, with no plug-in next to it.
    EXPECT_FALSE(PolicyPluginHost::ForProcess().Available());
    EXPECT_EQ(&PolicyPluginHost::ForProcess(), &PolicyPluginHost::ForProcess());
}

}  // namespace plugin_host_test
}  // namespace
