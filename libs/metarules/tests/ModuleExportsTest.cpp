// The built module as the core sees it: loaded by path, two exports.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>

#include "libs/metarules/MetaRulesInterfaces.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {
namespace module_exports_test {

using namespace metarules;
using CreateObjectFn = std::int32_t (*)(const MXKGuid*, const MXKGuid*, void**);
using LivingCountFn = std::int32_t (*)();

class MetaRulesModule : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib_.Open(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "MetaRules"))) << lib_.LastError();
        create_ = lib_.Function<CreateObjectFn>("CreateObject");
        living_ = lib_.Function<LivingCountFn>("GetLivingObjectCount");
        ASSERT_NE(create_, nullptr);
        ASSERT_NE(living_, nullptr);
    }
    hlx::dynlib::Library lib_;
    CreateObjectFn create_ = nullptr;
    LivingCountFn living_ = nullptr;
};

TEST_F(MetaRulesModule, CreateObjectMakesTheFactoryOnly) {
    const std::int32_t before = living_();
    CipPolicyFactory_i* factory = nullptr;
    ASSERT_EQ(create_(&kCLSID_CMetaRulesFactory, &kIID_CipPolicyFactory_i, reinterpret_cast<void**>(&factory)), 0);
    EXPECT_EQ(living_(), before + 1);
    // The module's count is its own: objects made here do not show in the
    // copy of the frame linked into this test.
    EXPECT_EQ(ipCOMNs::LivingObjectCount(), 0);

    CipPolicy_i* policy = nullptr;
    ASSERT_EQ(factory->CreatePolicy(0x0201, 0, &policy), 0);
    EXPECT_EQ(living_(), before + 2);
    EXPECT_EQ(factory->Release(), 0);
    EXPECT_EQ(policy->Release(), 0);
    EXPECT_EQ(living_(), before);

    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(create_(&kCLSID_CMetaRulesFactory, &kIID_CipPolicy_i, &out), ipCOMNs::kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(living_(), before);

    out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(create_(&kCLSID_CMetaRulesFactory, &ipCOMNs::kIID_CipUnknown_i, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(static_cast<ipCOMNs::CipUnknown_i*>(out)->Release(), 0);

    // Foreign classes (one word off, the interface id, null) leave out alone.
    MXKGuid nearClass = kCLSID_CMetaRulesFactory;
    nearClass.data4[7] ^= 1;
    const MXKGuid* foreign[] = {&nearClass, &kIID_CipPolicyFactory_i, nullptr};
    for (const MXKGuid* clsid : foreign) {
        out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(create_(clsid, &kIID_CipPolicyFactory_i, &out), ipCOMNs::kClassNotAvailable);
        EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
    }
    // A null out pointer is refused before the class is looked at.
    EXPECT_EQ(create_(&kCLSID_CMetaRulesFactory, &kIID_CipPolicyFactory_i, nullptr), ipCOMNs::kUnexpected);
    EXPECT_EQ(create_(&nearClass, &kIID_CipPolicyFactory_i, nullptr), ipCOMNs::kUnexpected);
    EXPECT_EQ(living_(), before);
}

TEST(MetaRulesModuleFile, ExportsExactlyTheTwoFunctions) {
    const std::string path = hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "MetaRules");
    const std::string command = "nm -D --defined-only --format=posix '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe)) {
        std::string text(line.data());
        const std::string name = text.substr(0, text.find(' '));
        const char kind = text.size() > name.size() + 1 ? text[name.size() + 1] : '?';
        // Code and data symbols; the loader's own markers are not exports,
        // nor the type data of the interfaces every module shares with the
        // core (their typeinfo is one object across modules).
        const bool typeData = name.rfind("_ZTI", 0) == 0 || name.rfind("_ZTS", 0) == 0 || name.rfind("_ZTV", 0) == 0;
        if ((kind == 'T' || kind == 'D' || kind == 'B' || kind == 'R' || kind == 'W' || kind == 'V' || kind == 'i' ||
             kind == 'u') && !typeData)
            exported.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(exported, (std::set<std::string>{"CreateObject", "GetLivingObjectCount"}));
}

}  // namespace module_exports_test
}  // namespace
