// The object frame over the module's two classes, linked in statically.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "libs/metarules/MetaRulesObjects.h"

namespace {
// When set, the nothrow allocation that makes frame objects fails.
thread_local bool failNothrowNew = false;
}  // namespace

// Replaces the global nothrow form for the whole program. The flag is per thread and touches only
// this form, so allocations through plain new, such as those of strings, go on working while it is
// set.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (failNothrowNew)
        return nullptr;
    // malloc may return null for a size of 0, which would look like a failed allocation, so at
    // least one byte is requested.
    return std::malloc(size ? size : 1);
}
// The plain form is replaced too, so that every new here takes its memory from malloc and any of
// the deletes below may give it back with free.
void* operator new(std::size_t size) {
    if (void* p = std::malloc(size ? size : 1))
        return p;
    // Plain new must not return null; its callers do not check for it.
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {
namespace frame_test {

using namespace metarules;
using ipCOMNs::CipUnknown_i;
using ipCOMNs::Guid;

// Changes one of the identifier's four 32-bit words.
Guid WithWordChanged(const Guid& g, int word) {
    Guid out = g;
    std::uint32_t w[4];
    std::memcpy(w, &out, 16);
    w[word] ^= 0x00010000u;
    std::memcpy(&out, w, 16);
    return out;
}

// Reads the count without changing it: AddRef raises it and Release reports it after lowering it
// again. The object must still be alive, with at least one reference held.
std::int32_t CountOf(CipUnknown_i* object) {
    object->AddRef();
    return object->Release();
}

TEST(MetaRulesFrame, FactoryIsMadeWithOneReferenceAndCountedWhileAlive) {
    // Counts are compared with the value at the start and not with 0, so objects alive elsewhere
    // do not disturb the test.
    const std::int32_t before = ipCOMNs::LivingObjectCount();
    CipPolicyFactory_i* factory = nullptr;
    ASSERT_EQ(FactoryObject::CreateInstance(&kIID_CipPolicyFactory_i, reinterpret_cast<void**>(&factory)), 0);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(ipCOMNs::LivingObjectCount(), before + 1);
    // CreateInstance hands over one reference, so the first AddRef gives 2, and only the second
    // Release brings 0 and the end of the object.
    EXPECT_EQ(factory->AddRef(), 2);
    EXPECT_EQ(factory->Release(), 1);
    EXPECT_EQ(factory->Release(), 0);
    EXPECT_EQ(ipCOMNs::LivingObjectCount(), before);
}

TEST(MetaRulesFrame, UnsupportedInterfaceDestroysTheHalfMadeObject) {
    const std::int32_t before = ipCOMNs::LivingObjectCount();
    for (const Guid& iid : {kIID_CipPolicy_i, kIID_CipPolicyInitialize_i, ipCOMNs::kIID_CipClassFactory_i}) {
        // Starts as a non-null marker, so the null found afterwards must have been written by the
        // call.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(FactoryObject::CreateInstance(&iid, &out), ipCOMNs::kNoInterface);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(ipCOMNs::LivingObjectCount(), before);
    }
    void* out = reinterpret_cast<void*>(0x1);
    // The refusal is checked the other way round as well: the policy class does not answer the
    // factory's interface.
    EXPECT_EQ(ReconcilerObject::CreateInstance(&kIID_CipPolicyFactory_i, &out), ipCOMNs::kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ipCOMNs::LivingObjectCount(), before);
}

TEST(MetaRulesFrame, NullOutPointersAreRefused) {
    EXPECT_EQ(FactoryObject::CreateInstance(&kIID_CipPolicyFactory_i, nullptr), ipCOMNs::kNullPointer);
    EXPECT_EQ(ReconcilerObject::CreateInstance(&kIID_CipPolicy_i, nullptr), ipCOMNs::kNullPointer);
    CipPolicy_i* policy = nullptr;
    ASSERT_EQ(ReconcilerObject::CreateInstance(&kIID_CipPolicy_i, reinterpret_cast<void**>(&policy)), 0);
    EXPECT_EQ(policy->QueryInterface(&kIID_CipPolicy_i, nullptr), ipCOMNs::kNullPointer);
    // The refused call must not leave a reference behind, or the policy would outlive the Release
    // below.
    EXPECT_EQ(CountOf(policy), 1);
    policy->Release();
}

TEST(MetaRulesFrame, AllocationFailureCreatesNothing) {
    const std::int32_t before = ipCOMNs::LivingObjectCount();
    void* out = reinterpret_cast<void*>(0x1);
    // The flag is set for just these two calls. Their results are kept in variables and compared
    // after it is cleared, so the test framework never runs with failing allocations.
    failNothrowNew = true;
    const auto factoryResult = FactoryObject::CreateInstance(&kIID_CipPolicyFactory_i, &out);
    const auto reconcilerResult = ReconcilerObject::CreateInstance(&kIID_CipPolicy_i, &out);
    failNothrowNew = false;
    EXPECT_EQ(factoryResult, ipCOMNs::kOutOfMemory);
    EXPECT_EQ(reconcilerResult, ipCOMNs::kOutOfMemory);
    // A failed allocation leaves the out pointer as it was, while an unsupported interface sets it
    // to null.
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(ipCOMNs::LivingObjectCount(), before);
}

// Which identifiers each object answers, and where the pointer lands.
TEST(MetaRulesFrame, QueryInterfaceAnswersOnlyTheExactIdentifiers) {
    CipPolicy_i* policy = nullptr;
    ASSERT_EQ(ReconcilerObject::CreateInstance(&kIID_CipPolicy_i, reinterpret_cast<void**>(&policy)), 0);
    CipPolicyFactory_i* factory = nullptr;
    ASSERT_EQ(FactoryObject::CreateInstance(&kIID_CipPolicyFactory_i, reinterpret_cast<void**>(&factory)), 0);

    struct Case {
        CipUnknown_i* object;
        Guid iid;
        bool answered;
    };
    const Case cases[] = {
        {factory, kIID_CipPolicyFactory_i, true},
        {factory, ipCOMNs::kIID_CipUnknown_i, true},
        {factory, kIID_CipPolicy_i, false},
        {factory, ipCOMNs::kIID_CipClassFactory_i, false},
        {policy, kIID_CipPolicy_i, true},
        {policy, kIID_CipPolicyInitialize_i, true},
        {policy, ipCOMNs::kIID_CipUnknown_i, true},
        {policy, kIID_CipPolicyFactory_i, false},
        {policy, kCLSID_CMetaRulesFactory, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.iid.data1 << " answered " << c.answered);
        void* out = reinterpret_cast<void*>(0x1);
        // Taken before the query, because the two objects are shared by all rows and each row must
        // leave the count where it found it.
        const std::int32_t count = CountOf(c.object);
        const auto r = c.object->QueryInterface(&c.iid, &out);
        if (c.answered) {
            EXPECT_EQ(r, 0);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(CountOf(c.object), count + 1);
            // Releases through the returned pointer. This works for a secondary interface too,
            // since each interface starts with the methods of the base interface.
            static_cast<CipUnknown_i*>(out)->Release();
            // Three words equal and one different is another identifier.
            for (int word = 0; word < 4; ++word) {
                // One flipped bit in each word in turn shows that all four words take part in the
                // comparison; a check of the first word alone would let three of these through.
                const Guid near = WithWordChanged(c.iid, word);
                void* nearOut = reinterpret_cast<void*>(0x1);
                EXPECT_EQ(c.object->QueryInterface(&near, &nearOut), ipCOMNs::kNoInterface) << "word " << word;
                EXPECT_EQ(nearOut, nullptr);
            }
        } else {
            EXPECT_EQ(r, ipCOMNs::kNoInterface);
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(CountOf(c.object), count);
    }
    factory->Release();
    policy->Release();
}

TEST(MetaRulesFrame, ReconcilerSecondaryInterfaceSharesTheOneCount) {
    const std::int32_t before = ipCOMNs::LivingObjectCount();
    CipPolicy_i* policy = nullptr;
    ASSERT_EQ(ReconcilerObject::CreateInstance(&kIID_CipPolicy_i, reinterpret_cast<void**>(&policy)), 0);
    CipPolicyInitialize_i* init = nullptr;
    ASSERT_EQ(policy->QueryInterface(&kIID_CipPolicyInitialize_i, reinterpret_cast<void**>(&init)), 0);
    // The second interface is a separate base within the same object, so its address differs
    // although the count is shared.
    EXPECT_NE(static_cast<void*>(init), static_cast<void*>(policy));
    // Creation and the query left two references, so this one makes three. The calls through init
    // carry on with the same number.
    EXPECT_EQ(policy->AddRef(), 3);
    EXPECT_EQ(init->AddRef(), 4);
    EXPECT_EQ(init->Release(), 3);
    EXPECT_EQ(policy->Release(), 2);

    // The base interface through either pointer is the object start.
    void* unknownFromInit = nullptr;
    ASSERT_EQ(init->QueryInterface(&ipCOMNs::kIID_CipUnknown_i, &unknownFromInit), 0);
    // Both pointers must lead to the same base pointer, since comparing these is how a caller
    // tells whether two interfaces belong to one object.
    EXPECT_EQ(unknownFromInit, static_cast<void*>(policy));
    void* policyFromInit = nullptr;
    ASSERT_EQ(init->QueryInterface(&kIID_CipPolicy_i, &policyFromInit), 0);
    EXPECT_EQ(policyFromInit, static_cast<void*>(policy));
    EXPECT_EQ(static_cast<CipUnknown_i*>(unknownFromInit)->Release(), 3);
    EXPECT_EQ(static_cast<CipUnknown_i*>(policyFromInit)->Release(), 2);

    // The last release may come through the secondary pointer.
    EXPECT_EQ(policy->Release(), 1);
    // One reference remains, held through init, and it alone keeps the object alive.
    EXPECT_EQ(ipCOMNs::LivingObjectCount(), before + 1);
    EXPECT_EQ(init->Release(), 0);
    EXPECT_EQ(ipCOMNs::LivingObjectCount(), before);
}

TEST(MetaRulesFrame, CreatePolicyHandsOutAnInitialisedPolicy) {
    const std::int32_t before = ipCOMNs::LivingObjectCount();
    CipPolicyFactory_i* factory = nullptr;
    ASSERT_EQ(FactoryObject::CreateInstance(&kIID_CipPolicyFactory_i, reinterpret_cast<void**>(&factory)), 0);
    // Both keys are tried at 0, at ordinary values and with all bits set; each pair must yield a
    // policy, so unknown keys are no reason to refuse one.
    for (auto [key1, key2] : {std::pair<std::uint32_t, std::uint32_t>{0, 0}, {0x0201, 0x12345678}, {~0u, ~0u}}) {
        CipPolicy_i* policy = nullptr;
        ASSERT_EQ(factory->CreatePolicy(key1, key2, &policy), 0);
        ASSERT_NE(policy, nullptr);
        EXPECT_EQ(CountOf(policy), 1);
        // The factory and the one policy of this round. The policy of the round before has to be
        // gone by now.
        EXPECT_EQ(ipCOMNs::LivingObjectCount(), before + 2);
        // A selected policy gets past the selection check to the argument check.
        EXPECT_EQ(policy->DeletePropertyValue(0x40000001, nullptr), ipCOMNs::kNullPointer);
        EXPECT_EQ(policy->Reserved6(nullptr, nullptr, nullptr), 0);
        // A result of 0 shows that the factory kept no reference to the policy it handed out.
        EXPECT_EQ(policy->Release(), 0);
    }
    EXPECT_EQ(factory->Release(), 0);
    EXPECT_EQ(ipCOMNs::LivingObjectCount(), before);
}

}  // namespace frame_test
}  // namespace
