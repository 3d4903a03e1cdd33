// The filter mapper's records and the factory-table registration routines.
#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/com/Runtime.h"
#include "platform/dshow/FilterMapper.h"
#include "platform/dshow/Graph.h"
#include "platform/fs/WorkFolder.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

using namespace hlx::dshow;
namespace registry = hlx::registry;

namespace {

constexpr CLSID kFirst = MakeGuid("{7E3A0021-0000-4000-8000-00000000A048}");
constexpr CLSID kSecond = MakeGuid("{7E3A0022-0000-4000-8000-00000000A048}");

// Both templates below share this creator. It ignores the outer object it is given, and what it
// makes answers only the interfaces that CUnknown itself supports.
CUnknown* MakeNothing(IUnknown*, HRESULT* hr) {
  *hr = S_OK;
  return new CUnknown(u"nothing");
}

const REGPINTYPES kVideoRgb = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};
// Each pin names the other as the one it connects to, and both point at the same single media
// type. In the registry that type gets index 0 under either pin.
const REGFILTERPINS kPins[] = {
    {u"Input", false, false, false, false, &CLSID_NULL, u"Output", 1, &kVideoRgb},
    {u"output", false, true, false, false, &CLSID_NULL, u"input", 1, &kVideoRgb},
};
const AMOVIESETUP_FILTER kSetup = {&kFirst, u"First filter", MERIT_UNLIKELY, 2, kPins};
// The first entry carries setup data and the second has none, so one registration run covers both
// a class with a filter record and a class with only its class key.
const CFactoryTemplate kTemplates[] = {
    {u"First filter template", &kFirst, &MakeNothing, nullptr, &kSetup},
    {u"Second, no setup data", &kSecond, &MakeNothing, nullptr, nullptr},
};

// Each test gets a new temporary folder, with both configuration variables pointing into it, so a
// test can rely on finding no records left by another.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base;
    ASSERT_TRUE(hlx::fs::GetUserTemporaryFolder(base));
    std::string pattern = base + "/dshow-reg-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable string, and root_ can take the
    // real folder name only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("HALVISTA_CONFIG_HOME", (root_ + "/user").c_str(), 1);
    setenv("HALVISTA_SYSTEM_CONFIG", (root_ + "/system").c_str(), 1);
    RegisterBuiltInClasses();
  }
  void TearDown() override {
    unsetenv("HALVISTA_CONFIG_HOME");
    unsetenv("HALVISTA_SYSTEM_CONFIG");
    // With an error code argument a failed removal is not thrown, so leftover files cannot fail a
    // test.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string root_;
};

TEST_F(Registration, RegisteringTwiceLeavesOneRecordPerFilterWithItsData) {
  const std::string library = std::string(HLX_BIN_DIR) + "/libTVRFlts.so";
  // The first argument picks the direction: true registers the templates, false removes them.
  ASSERT_EQ(AMovieDllRegisterServer2(true, kTemplates, 2, library), S_OK);
  ASSERT_EQ(AMovieDllRegisterServer2(true, kTemplates, 2, library), S_OK);
  EXPECT_FALSE(IsCoInitialized());  // balanced

  const auto hive = registry::Hive::CurrentUser;
  const std::string cls = ClassKeyPath(kFirst);
  // An empty value name reads the default value of the key. Here it holds the template's name,
  // while FriendlyName below comes from the setup data.
  EXPECT_EQ(registry::GetString(hive, cls, ""), u"First filter template");
  EXPECT_EQ(registry::GetString(hive, cls + "\\InprocServer32", ""), hlx::text::Utf8ToUtf16(library));
  EXPECT_EQ(registry::GetString(hive, cls + "\\InprocServer32", "ThreadingModel"), u"Both");
  EXPECT_TRUE(registry::KeyExists(hive, ClassKeyPath(kSecond)));

  const std::string record = FilterRecordKey(nullptr, kFirst);
  EXPECT_EQ(registry::GetString(hive, record, "FriendlyName"), u"First filter");
  EXPECT_EQ(registry::GetDword(hive, record, "Merit"), MERIT_UNLIKELY);
  EXPECT_EQ(registry::GetString(hive, record, "CLSID"), GuidToString16(kFirst));
  // Two registrations still give exactly two pin keys: the second run writes over Pin0 and Pin1
  // and does not add to them.
  EXPECT_EQ(registry::SubKeyNames(hive, record), (std::vector<std::string>{"Pin0", "Pin1"}));
  EXPECT_EQ(registry::GetString(hive, record + "\\Pin1", "Name"), u"output");
  EXPECT_EQ(registry::GetDword(hive, record + "\\Pin1", "Output"), 1u);
  EXPECT_EQ(registry::GetString(hive, record + "\\Pin1", "ConnectsToPin"), u"input");
  EXPECT_EQ(registry::GetString(hive, record + "\\Pin0", "MajorType0"), GuidToString16(MEDIATYPE_Video));
  EXPECT_EQ(registry::GetString(hive, record + "\\Pin0", "SubType0"), GuidToString16(MEDIASUBTYPE_RGB24));
  EXPECT_FALSE(registry::KeyExists(hive, FilterRecordKey(nullptr, kSecond)));  // no setup data

  ASSERT_EQ(AMovieDllRegisterServer2(false, kTemplates, 2, library), S_OK);
  EXPECT_FALSE(registry::KeyExists(hive, cls));
  EXPECT_FALSE(registry::KeyExists(hive, record));
  // Unregistering what was never registered succeeds.
  EXPECT_EQ(AMovieDllRegisterServer2(false, kTemplates, 2, library), S_OK);
  EXPECT_EQ(AMovieDllRegisterServer2(true, kTemplates, 2, "relative/libTVRFlts.so"), HRESULT_MOD_NOT_FOUND);
}

TEST_F(Registration, MapperRefusesBadDescriptionsAndReportsMissingRecords) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ComPtr<IFilterMapper2> mapper;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                             mapper.ReleaseAndGetVoidAddress()),
            S_OK);
  // The mapper reports a missing record as an error, while AMovieDllRegisterServer2 with false
  // treats the same state as success.
  EXPECT_EQ(mapper->UnregisterFilter(nullptr, nullptr, kFirst), HRESULT_FILE_NOT_FOUND);
  // This differs from the accepted description further down only in its first field, the version,
  // so that field alone causes the refusal.
  const REGFILTER2 version2 = {2, MERIT_NORMAL, 0, nullptr};
  EXPECT_EQ(mapper->RegisterFilter(kFirst, u"x", nullptr, nullptr, nullptr, &version2), E_INVALIDARG);
  EXPECT_EQ(mapper->RegisterFilter(kFirst, u"x", nullptr, nullptr, nullptr, nullptr), E_POINTER);
  const REGFILTER2 fine = {1, MERIT_NORMAL, 0, nullptr};
  // The non-null marker shows that the call really clears the moniker pointer. It points at no
  // object, so it must never be dereferenced.
  IUnknown* moniker = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(mapper->RegisterFilter(kFirst, u"x", &moniker, nullptr, nullptr, &fine), S_OK);
  EXPECT_EQ(moniker, nullptr);
  EXPECT_EQ(mapper->UnregisterFilter(nullptr, nullptr, kFirst), S_OK);
  // The mapper has to be released while COM is still initialised on this thread.
  mapper.Reset();
  CoUninitialize();
}

TEST(TemplateClassObject, AnswersOnlyItsClassesAndTheFactoryInterfaces) {
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(GetTemplateClassObject(kTemplates, 2, kFirst, IID_IBaseFilter, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // A media type GUID serves as a class id that neither template has.
  EXPECT_EQ(GetTemplateClassObject(kTemplates, 2, MEDIATYPE_Video, IID_IClassFactory, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(GetTemplateClassObject(kTemplates, 2, kSecond, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()),
            S_OK);
  ComPtr<IUnknown> made;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, made.ReleaseAndGetVoidAddress()), S_OK);
  // IUnknown is the interface an outer object must ask for when it aggregates, so this refusal
  // concerns aggregation itself and not the requested interface.
  EXPECT_EQ(factory->CreateInstance(made.Get(), IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
}

}  // namespace
