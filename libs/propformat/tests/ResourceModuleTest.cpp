// The built modules as the core sees them: loaded by path, two exports, the
// classes they make and the texts they read from their own files.
#include <gtest/gtest.h>

#include <string>

#include "libs/propformat/PropFormatModule.h"
#include "libs/propformat/StringSection.h"
#include "outside/mxkcore/MxkPluginObjects.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {
namespace resource_module_test {

using namespace propformat;
using CreateObjectFn = std::int32_t (*)(const MXKGuid*, const MXKGuid*, void**);
using LivingCountFn = std::int32_t (*)();

// Opens each built module as a dynamic library and drives it through the two functions it exports,
// one that creates objects and one that counts the living ones. SetUp opens the library and
// resolves both functions, and Make creates objects through the first. The tests that create
// objects take the count at the start and compare it after the last Release, so each reference
// they obtain has to be given back. The last test instead calls the creation code linked into the
// test program itself.
struct ModuleCase {
    const char* name;
    Guid factoryClass;
    Guid policyClass;
    std::uint32_t textId;  // a text longer than four units
    const char* text;
};

// The name picks the library file, labels the test instance and decides whether the policy is
// expected to offer texts, so changing it affects all three.
const ModuleCase kModules[] = {
    {"propformat", kCLSID_CipPropDSFactory, kCLSID_CipPropDS, 10000, "File Name"},
    {"sharedprops", kCLSID_CipPropCommonFactory, kCLSID_CipPropCommon, 101, "Nom du modèle d'appareil"},
};

class PropertyFormatModule : public testing::TestWithParam<ModuleCase> {
protected:
    void SetUp() override {
        path_ = hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, GetParam().name);
        ASSERT_TRUE(lib_.Open(path_)) << lib_.LastError();
        create_ = lib_.Function<CreateObjectFn>("CreateObject");
        living_ = lib_.Function<LivingCountFn>("GetLivingObjectCount");
        ASSERT_NE(create_, nullptr);
        ASSERT_NE(living_, nullptr);
    }
    // The caller owns the reference returned and must release it. T has to match iid, because the
    // void pointer is cast without a check. The pointer starts null, so callers can test for a
    // failed creation.
    template <class T>
    T* Make(const Guid& clsid, const Guid& iid) {
        void* out = nullptr;
        EXPECT_EQ(create_(&clsid, &iid, &out), 0);
        return static_cast<T*>(out);
    }
    std::string path_;
    hlx::dynlib::Library lib_;
    CreateObjectFn create_ = nullptr;
    LivingCountFn living_ = nullptr;
};

TEST_P(PropertyFormatModule, CreateObjectMakesFactoryAndResourceModuleOnly) {
    const std::int32_t before = living_();
    // A marker value that is not null: finding it again after two refused calls shows that
    // CreateObject leaves the output alone when the class is not available.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(create_(&GetParam().factoryClass, &kIID_CipPropPolicyFactory_i, nullptr), ipCOMNs::kNullPointer);
    // The policy class is refused here and left to the class factory.
    EXPECT_EQ(create_(&GetParam().policyClass, &kIID_CipPropPolicy_i, &out), ipCOMNs::kClassNotAvailable);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(create_(&kIID_CipPropPolicy_i, &kIID_CipPropPolicy_i, &out), ipCOMNs::kClassNotAvailable);
    EXPECT_EQ(living_(), before);

    auto* factory = Make<CipPropPolicyFactory_i>(GetParam().factoryClass, kIID_CipPropPolicyFactory_i);
    ASSERT_NE(factory, nullptr);
    CipClassFactory_i* classFactory = nullptr;
    // This is a second interface of the same factory, so it adds a reference but no living object
    // to the count below.
    ASSERT_EQ(factory->QueryInterface(&ipCOMNs::kIID_CipClassFactory_i, reinterpret_cast<void**>(&classFactory)), 0);
    CipPropPolicy_i* policy = nullptr;
    ASSERT_EQ(classFactory->CreateObject(&GetParam().policyClass, &kIID_CipPropPolicy_i,
                                         reinterpret_cast<void**>(&policy)), 0);
    ASSERT_NE(policy, nullptr);
    CipPropPolicy_i* second = nullptr;
    ASSERT_EQ(factory->CreatePolicy(&second), 0);
    // The factory, two policies and the resource module each of them holds.
    EXPECT_EQ(living_(), before + 5);
    // The cache starts at (0, 0); a repeated pair does nothing.
    EXPECT_EQ(policy->SelectTable(0, 0), ipCOMNs::kNothingToDo);
    EXPECT_EQ(policy->SelectTable(7, 0x0300), 0);
    EXPECT_EQ(policy->SelectTable(7, 0x0300), ipCOMNs::kNothingToDo);
    void* p2 = reinterpret_cast<void*>(0x1);
    const bool hasText = std::string(GetParam().name) == "sharedprops";
    EXPECT_EQ(policy->QueryInterface(&kIID_CipPropPolicy2_i, &p2), hasText ? 0 : ipCOMNs::kNoInterface);
    if (hasText) {
        // Both policy interfaces share one address, so the pointer obtained by the query equals
        // the first one.
        EXPECT_EQ(p2, policy);
        auto* withText = static_cast<CipPropPolicy2_i*>(p2);
        mxkplug::ValueBuffer* target = nullptr;
        ASSERT_EQ(hlx::mxk::CreateValueBuffer(&target), 0);
        EXPECT_EQ(withText->GetText(119, target), 0);
        const char16_t* text = nullptr;
        ASSERT_EQ(target->GetText(&text), 0);
        EXPECT_EQ(std::u16string(text), u"Adobe RVB");
        target->Release();
        // The query added a reference to the policy. It has to go before the policy's own Release
        // below, which is expected to return 0.
        withText->Release();
    }
    EXPECT_EQ(second->Release(), 0);
    EXPECT_EQ(policy->Release(), 0);
    // Released before factory, since both point to one object and the next line expects to drop
    // its last reference.
    classFactory->Release();
    EXPECT_EQ(factory->Release(), 0);
    EXPECT_EQ(living_(), before);
}

TEST_P(PropertyFormatModule, ResourceModuleRules) {
    const std::int32_t before = living_();
    auto* res = Make<CipResourceModule_i>(kCLSID_CipResourceModule, kIID_CipResourceModule_i);
    ASSERT_NE(res, nullptr);
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(res->QueryInterface(&kIID_CipPropPolicy_i, &out), ipCOMNs::kNoInterface);
    // Unlike CreateObject above, a refused query on the resource module clears the output pointer.
    EXPECT_EQ(out, nullptr);

    char16_t buffer[512];
    // The filling tells two outcomes apart: an empty text writes a terminator over the first unit,
    // while a refused call leaves the x in place.
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    // Nothing loaded: every text is empty.
    EXPECT_EQ(res->LoadString(GetParam().textId, buffer, 512), 0);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(res->LoadModule(u""), kEmptyPath);
    EXPECT_EQ(res->LoadModule(u"/nonexistent/libnothing.so"), ipCOMNs::kUnexpected);
    const std::u16string path = hlx::text::Utf8ToUtf16(path_);
    ASSERT_EQ(res->LoadModule(path.c_str()), 0);
    // A second module is ignored: the first stays.
    const std::u16string other = hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "MetaRules"));
    EXPECT_EQ(res->LoadModule(other.c_str()), 0);

    std::fill(std::begin(buffer), std::end(buffer), u'x');
    EXPECT_EQ(res->LoadString(GetParam().textId, buffer, 5), kBufferTooSmall);
    EXPECT_EQ(buffer[0], u'x');
    // For id 101 the call passes 65637, whose low 16 bits are 101 again. Getting this text also
    // shows that the second LoadModule did not replace the first module.
    ASSERT_EQ(res->LoadString(GetParam().textId | 0x10000, buffer, 512), 0);  // low 16 bits count
    EXPECT_EQ(hlx::text::Utf16ToUtf8(buffer), GetParam().text);
    // An id without a text is no error: the call returns 0 and writes an empty string.
    EXPECT_EQ(res->LoadString(9, buffer, 512), 0);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(res->Release(), 0);
    EXPECT_EQ(living_(), before);
}

TEST_P(PropertyFormatModule, ExportsOnlyTheTwoFunctions) {
    // The section is in the file as the resource module reads it.
    EXPECT_FALSE(ReadElfSectionOfFile(path_, kStringSectionName).empty());
    // A C++ function looked up by its mangled name. A null result shows that it is not among the
    // module's visible symbols.
    EXPECT_EQ(lib_.Symbol("_ZN10propformat18RecordModuleFolderERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"),
              nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modules, PropertyFormatModule, testing::ValuesIn(kModules),
                         [](const auto& info) { return std::string(info.param.name); });

// In this test program the module folder was never recorded: a policy is
// not handed out and nothing stays alive.
TEST(PropertyFormatPolicy, CreationWithoutModuleFolderFails) {
    // This counter belongs to the test program, not to a module loaded as a library.
    const std::int32_t before = ipCOMNs::LivingObjectCount();
    void* out = nullptr;
    EXPECT_EQ((CreateObjectByClass<PropFormatTraits>(&kCLSID_CipPropDS, &kIID_CipPropPolicy_i, &out, true)),
              kPropFormatInitFailed);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ipCOMNs::LivingObjectCount(), before);
}

}  // namespace resource_module_test
}  // namespace
