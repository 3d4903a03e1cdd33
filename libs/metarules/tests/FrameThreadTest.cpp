// Reference counts changed from several threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "libs/metarules/MetaRulesObjects.h"

namespace {

using namespace metarules;

// Four threads share one factory, each taking and dropping its own reference around every policy
// it makes, and the test then expects the factory's count and the living-object count to be back
// where they started.
std::int32_t CountOf(ipCOMNs::CipUnknown_i* object) {
    object->AddRef();
    return object->Release();
}

TEST(MetaRulesFrame, ObjectsFromSeveralThreadsAllGoAway) {
    const std::int32_t before = ipCOMNs::LivingObjectCount();
    CipPolicyFactory_i* factory = nullptr;
    ASSERT_EQ(FactoryObject::CreateInstance(&kIID_CipPolicyFactory_i, reinterpret_cast<void**>(&factory)), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([factory] {
            for (int i = 0; i < 200; ++i) {
                factory->AddRef();
                CipPolicy_i* policy = nullptr;
                if (factory->CreatePolicy(0, 0, &policy) == 0)
                    policy->Release();
                factory->Release();
            }
        });
    for (auto& t : threads)
        t.join();
    // The count is read after the joins, when no worker can still hold a reference, so only the
    // creator's own is left.
    EXPECT_EQ(CountOf(factory), 1);
    factory->Release();
    EXPECT_EQ(ipCOMNs::LivingObjectCount(), before);
}

}  // namespace
