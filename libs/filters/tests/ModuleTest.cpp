// The module: registration through the built library, class objects, the
// unload answer, the shared locks, the debug channel and the frame sizes.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/CmtLock.h"
#include "libs/filters/FrameKind.h"
#include "libs/filters/TVRFltsModule.h"
#include "libs/filters/TVRFltsTrace.h"
#include "libs/filters/TVRFltsUids.h"
#include "platform/com/Runtime.h"
#include "platform/debug/Debug.h"
#include "platform/dshow/FilterMapper.h"
#include "platform/dshow/Interfaces.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/fs/WorkFolder.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

using namespace tvrflts;
using namespace hlx::dshow;
namespace registry = hlx::registry;

namespace {

// Checks the filter library from two sides: through the five entry points looked up in the built
// shared object, and through module functions the test program calls directly. The Server fixture
// gives each of its tests a fresh configuration folder and a filled entry table before the body
// runs. Its registration test then walks the ExpectedFilters table and compares every row and pin
// with what the entry points wrote to the registry. The remaining tests use neither the fixture
// nor its folder and check one helper each: factory table, lock, trace line or frame size.
const std::string kLibrary = std::string(HLX_BIN_DIR) + "/libTVRFlts.so";

// The entry points as plain function pointers. They start null, so a name that was not found shows
// up in the check at the end of SetUp instead of crashing in a test body.
struct ServerEntries {
  HRESULT (*registerServer)() = nullptr;
  HRESULT (*unregisterServer)() = nullptr;
  HRESULT (*getClassObject)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT (*canUnloadNow)() = nullptr;
  int (*dllMain)(void*, std::uint32_t, void*) = nullptr;
};

// Runs each test against its own configuration folder while sharing one loaded library. A fatal
// failure in SetUp skips the test body, but TearDown still runs.
class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base;
    ASSERT_TRUE(hlx::fs::GetUserTemporaryFolder(base));
    // mkdtemp needs a writable string ending in six X characters and replaces them in place, so
    // the folder's real name is in this same string afterwards and is copied to root_ only then.
    std::string pattern = base + "/tvrflts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Both variables are set before the library is opened and before any entry point runs, so code
    // in this process that reads them sees this test's folder and not the user's own settings.
    setenv("HALVISTA_CONFIG_HOME", (root_ + "/user").c_str(), 1);
    setenv("HALVISTA_SYSTEM_CONFIG", (root_ + "/system").c_str(), 1);
    // Opened once and never closed: unloading it would drop the object
    // layer's process-lifetime tables that it made at load.
    static auto* library = new hlx::dynlib::Library;
    // The static pointer outlives the single test: the first SetUp opens the library and later
    // ones find it open and go straight to the lookups.
    if (!library->IsOpen()) {
      ASSERT_TRUE(library->Open(kLibrary)) << library->LastError();
    }
    const hlx::dynlib::Library& library_ = *library;
    // Each lookup takes its type from the member it fills, so the signature is written down once,
    // in ServerEntries. A dynamic lookup cannot check that type, so a change to an exported
    // function has to be made there too.
    e_.registerServer = library_.Function<decltype(e_.registerServer)>("DllRegisterServer");
    e_.unregisterServer = library_.Function<decltype(e_.unregisterServer)>("DllUnregisterServer");
    e_.getClassObject = library_.Function<decltype(e_.getClassObject)>("DllGetClassObject");
    e_.canUnloadNow = library_.Function<decltype(e_.canUnloadNow)>("DllCanUnloadNow");
    e_.dllMain = library_.Function<decltype(e_.dllMain)>("DllMain");
    ASSERT_TRUE(e_.registerServer && e_.unregisterServer && e_.getClassObject && e_.canUnloadNow && e_.dllMain);
  }
  void TearDown() override {
    unsetenv("HALVISTA_CONFIG_HOME");
    unsetenv("HALVISTA_SYSTEM_CONFIG");
    // The error_code form reports a failed removal through ec instead of throwing, so cleaning up
    // cannot turn a passed test into a failed one.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string root_;
  ServerEntries e_;
};

// One expected pin of a filter record. It holds a single major type and subtype, since each pin in
// the table registers exactly one media type.
struct PinRow {
  const char16_t* name;
  bool output;
  bool rendered;
  const char16_t* peer;  // null: no connects-to pin
  GUID major;
  GUID sub;
};
struct FilterRow {
  CLSID clsid;
  // Expected as the default value of the class key. It is kept apart from filterName because the
  // two differ in places, as in "Audio Decoder" against "AAC Decoder".
  const char16_t* templateName;
  // Expected as the FriendlyName of the filter record. Case counts: the raw audio row has "Filter"
  // in one name and "filter" in the other.
  const char16_t* filterName;
  DWORD merit;
  std::vector<PinRow> pins;
};

// The expected registrations, built once on first use. The position of a pin in its row is the
// number in its registry key, so the third pin of a parser is looked up under Pin2; reordering
// pins here changes which key they are compared with.
const std::vector<FilterRow>& ExpectedFilters() {
  static const std::vector<FilterRow> rows = {
      {CLSID_CRawParseFilter, u"Tovin RAW Movie Parser", u"Tovin RAW Movie Parser", MERIT_NORMAL,
       {{u"OutQRAWMv", true, false, u"Input", MEDIATYPE_Video, MEDIASUBTYPE_QRAWMovie},
        {u"OutTvrAd", true, false, u"Input", MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
        {u"OutQRAWTc", true, false, u"Input", MEDIATYPE_QRAWTimecode, MEDIASUBTYPE_QRAWMovie}}},
      {CLSID_CRawDecompressFilter, u"Tovin RAW Movie Decompress Filter", u"Tovin RAW Movie Decompress Filter",
       MERIT_UNLIKELY,
       {{u"Input", false, false, u"Output", MEDIATYPE_Video, MEDIASUBTYPE_QRAWMovie},
        {u"output", true, false, u"input", MEDIATYPE_Video, MEDIASUBTYPE_QRAWDecompressed}}},
      {CLSID_CRawDevFilter, u"Tovin RAW Movie Developer Filter", u"Tovin RAW Movie Developer Filter", MERIT_UNLIKELY,
       {{u"Input", false, false, u"Output", MEDIATYPE_Video, MEDIASUBTYPE_QRAWDecompressed},
        {u"output", true, false, u"input", MEDIATYPE_Video, MEDIASUBTYPE_RGB32}}},
      {CLSID_CRawTimecodeRenderer, u"Tovin RAW Timecode Renderer", u"Tovin RAW Timecode Renderer", MERIT_NORMAL,
       {{u"Input", false, true, u"Output", MEDIATYPE_QRAWTimecode, MEDIASUBTYPE_QRAWMovie}}},
      {CLSID_CRawAudioFilter, u"Raw Audio Filter", u"Raw Audio filter", MERIT_NORMAL,
       {{u"Input", false, false, nullptr, MEDIATYPE_Audio, GUID_NULL},
        {u"Output", true, false, nullptr, MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}},
      {CLSID_TVRParseFilter, u"Tovin VR Video Parser", u"Tovin VR Video Parser", MERIT_NORMAL,
       {{u"OutTvrMv", true, false, u"Input", MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO},
        {u"OutTvrAd", true, false, u"Input", MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO},
        {u"OutTvrTc", true, false, u"Input", MEDIATYPE_TVRTimecode, MEDIASUBTYPE_TVRTimecode}}},
      {CLSID_CMovieDecodeFilter, u"Tovin VR Movie Decoder", u"Tovin VR Movie Decoder", MERIT_UNLIKELY,
       {{u"Input", false, false, u"Output", MEDIATYPE_Video, MEDIASUBTYPE_H264},
        {u"output", true, false, u"input", MEDIATYPE_Video, MEDIASUBTYPE_NV12}}},
      {CLSID_TVRLUTFilter, u"Tovin VR LUT Convert Filter", u"Tovin VR LUT Convert Filter", MERIT_UNLIKELY,
       {{u"Input", false, false, u"Output", MEDIATYPE_Video, MEDIASUBTYPE_NV12},
        {u"output", true, false, u"input", MEDIATYPE_Video, MEDIASUBTYPE_RGB24}}},
      {CLSID_TVROptraFilter, u"Tovin VR Optra Filter", u"Tovin VR Optra Filter", MERIT_UNLIKELY,
       {{u"Input", false, false, u"Output", MEDIATYPE_Video, MEDIASUBTYPE_RGB24},
        {u"output", true, false, u"input", MEDIATYPE_Video, MEDIASUBTYPE_RGB32}}},
      {CLSID_AACDecoder, u"Audio Decoder", u"AAC Decoder", MERIT_NORMAL,
       {{u"Input", false, false, nullptr, MEDIATYPE_Audio, GUID_NULL},
        {u"Output", true, false, nullptr, MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}},
      {CLSID_TVRTimecodeRenderer, u"Tovin VR Timecode Renderer", u"Tovin VR Timecode Renderer", MERIT_NORMAL,
       {{u"Input", false, true, u"Output", MEDIATYPE_TVRTimecode, MEDIASUBTYPE_TVRTimecode}}},
  };
  return rows;
}

TEST_F(Server, RegistersElevenClassesAndTheirMapperRecordsOnceAndRemovesThem) {
  const auto hive = registry::Hive::CurrentUser;
  // Unregistering what was never registered succeeds.
  EXPECT_EQ(e_.unregisterServer(), S_OK);
  ASSERT_EQ(e_.registerServer(), S_OK);
  // The second registration has to leave the same state as the first. The counts below catch
  // duplicates: eleven instance keys, not twenty-two, and as many pin keys as the row has pins.
  ASSERT_EQ(e_.registerServer(), S_OK);

  // The registered path is compared in its canonical form, with links and relative parts resolved,
  // because kLibrary is put together from a build setting and may be spelled differently.
  const std::u16string path = hlx::text::Utf8ToUtf16(std::filesystem::canonical(kLibrary).string());
  const std::string instances = ClassKeyPath(CLSID_LegacyAmFilterCategory) + "\\Instance";
  EXPECT_EQ(registry::SubKeyNames(hive, instances).size(), 11u);
  for (const FilterRow& f : ExpectedFilters()) {
    SCOPED_TRACE(hlx::text::Utf16ToUtf8(f.filterName));
    const std::string cls = ClassKeyPath(f.clsid);
    EXPECT_EQ(registry::GetString(hive, cls, ""), f.templateName);
    EXPECT_EQ(registry::GetString(hive, cls + "\\InprocServer32", ""), path);
    EXPECT_EQ(registry::GetString(hive, cls + "\\InprocServer32", "ThreadingModel"), u"Both");

    const std::string record = FilterRecordKey(nullptr, f.clsid);
    EXPECT_EQ(registry::GetString(hive, record, "FriendlyName"), f.filterName);
    EXPECT_EQ(registry::GetDword(hive, record, "Merit"), f.merit);
    // The exact count also catches surplus pin keys, which the loop below would miss because it
    // visits just the pins of the row.
    ASSERT_EQ(registry::SubKeyNames(hive, record).size(), f.pins.size());
    for (std::size_t i = 0; i < f.pins.size(); ++i) {
      const PinRow& p = f.pins[i];
      const std::string pin = record + "\\Pin" + std::to_string(i);
      EXPECT_EQ(registry::GetString(hive, pin, "Name"), p.name);
      EXPECT_EQ(registry::GetDword(hive, pin, "Output"), p.output ? 1u : 0u);
      EXPECT_EQ(registry::GetDword(hive, pin, "Rendered"), p.rendered ? 1u : 0u);
      EXPECT_EQ(registry::GetDword(hive, pin, "Zero"), 0u);
      EXPECT_EQ(registry::GetDword(hive, pin, "Many"), 0u);
      // Present on every pin as the text of the null class id, even where the row names no peer
      // pin.
      EXPECT_EQ(registry::GetString(hive, pin, "ConnectsToFilter"), GuidToString16(CLSID_NULL));
      if (p.peer) {
        EXPECT_EQ(registry::GetString(hive, pin, "ConnectsToPin"), p.peer);
      } else {
        // A pin without a peer must have no ConnectsToPin value at all; a value that exists but is
        // empty would fail here. The two audio decoding rows take this branch.
        EXPECT_FALSE(registry::GetString(hive, pin, "ConnectsToPin").has_value());
      }
      EXPECT_EQ(registry::GetString(hive, pin, "MajorType0"), GuidToString16(p.major));
      EXPECT_EQ(registry::GetString(hive, pin, "SubType0"), GuidToString16(p.sub));
      // Media types are numbered from 0, so the absence of number 1 shows that the pin has a
      // single type.
      EXPECT_FALSE(registry::GetString(hive, pin, "MajorType1").has_value());
    }
  }

  ASSERT_EQ(e_.unregisterServer(), S_OK);
  // Removal has to clear both places that registration wrote: the instance records under the
  // category and, in the next line, the class keys themselves.
  EXPECT_TRUE(registry::SubKeyNames(hive, instances).empty());
  for (const FilterRow& f : ExpectedFilters()) EXPECT_FALSE(registry::KeyExists(hive, ClassKeyPath(f.clsid)));
}

TEST_F(Server, ClassObjectsAndUnloadAnswers) {
  void* object = reinterpret_cast<void*>(1);
  // Every class of the table has its creation function.
  for (const FilterRow& f : ExpectedFilters()) {
    // Cleared on each pass, so a failed call cannot leave the previous pass's pointer behind to be
    // attached and released a second time.
    object = nullptr;
    EXPECT_EQ(e_.getClassObject(f.clsid, IID_IClassFactory, &object), S_OK) << hlx::com::GuidToString(f.clsid);
    ComPtr<IClassFactory> factory;
    // Attach takes over the reference that the call handed out, without adding one, so the factory
    // is released at the end of each pass.
    factory.Attach(static_cast<IClassFactory*>(object));
    EXPECT_NE(factory.Get(), nullptr);
  }
  // The MP4 parser is made through its class factory, with its three pins.
  {
    ASSERT_EQ(e_.getClassObject(CLSID_TVRParseFilter, IID_IClassFactory, &object), S_OK);
    ComPtr<IClassFactory> factory;
    factory.Attach(static_cast<IClassFactory*>(object));
    void* made = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, &made), S_OK);
    ComPtr<IBaseFilter> parser;
    // The pointer came back for IID_IBaseFilter, so the cast from void* must name exactly that
    // interface; with several base classes another type could give a wrong address.
    parser.Attach(static_cast<IBaseFilter*>(made));
    std::vector<ComPtr<IPin>> pins;
    ASSERT_EQ(parser->EnumPins(&pins), S_OK);
    EXPECT_EQ(pins.size(), 3u);
    CLSID clsid{};
    EXPECT_EQ(parser->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TVRParseFilter);
  }
  // A non-null marker goes in before each failing call, so the null checks prove that the entry
  // point cleared the output itself.
  object = reinterpret_cast<void*>(1);
  // A media type id stands in for a class id that is not in the table. The next case uses a known
  // class but asks its class object for a filter interface, which is a different error.
  EXPECT_EQ(e_.getClassObject(MEDIATYPE_Video, IID_IUnknown, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(e_.getClassObject(CLSID_TVROptraFilter, IID_IBaseFilter, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(e_.getClassObject(CLSID_TVROptraFilter, IID_IUnknown, nullptr), E_POINTER);

  // By now the factories, the parser and its pins have all gone out of scope, so nothing made
  // above is still held by this test.
  EXPECT_EQ(e_.canUnloadNow(), S_OK);
  EXPECT_EQ(e_.dllMain(nullptr, 1, nullptr), 1);

  // The module code answers S_FALSE while one of its objects lives.
  EXPECT_EQ(CanUnloadModule(), S_OK);
  ComPtr<IUnknown> alive;
  // The lambda captures nothing and so converts to the plain creation function pointer that
  // CreateObject takes. It reports success through hr as well as by returning the object.
  ASSERT_EQ(CreateObject([](IUnknown*, HRESULT* hr) -> CUnknown* {
              *hr = S_OK;
              return new CUnknown(u"alive");
            }, nullptr, IID_IUnknown, alive.ReleaseAndGetVoidAddress()),
            S_OK);
  EXPECT_EQ(CanUnloadModule(), S_FALSE);
  // Drops the test's reference. The answer going back to S_OK shows that the object was really
  // destroyed and its count taken back.
  alive.Reset();
  EXPECT_EQ(CanUnloadModule(), S_OK);
}

TEST(Module, RegistrationWithoutAnAbsolutePathFails) {
  // An empty path and a bare file name are both refused, one with each value of the first
  // argument.
  EXPECT_EQ(RegisterFilterServer(true, ""), HRESULT_MOD_NOT_FOUND);
  EXPECT_EQ(RegisterFilterServer(false, "libTVRFlts.so"), HRESULT_MOD_NOT_FOUND);
  // The table is the one the entry points use: eleven entries in order.
  EXPECT_EQ(*FactoryTemplates()[0].m_ClsID, CLSID_CRawParseFilter);
  // Together with the first entry this ties both ends of the table to kFilterClassCount; a class
  // added or moved at either end has to be followed here and in ExpectedFilters.
  EXPECT_EQ(*FactoryTemplates()[kFilterClassCount - 1].m_ClsID, CLSID_TVRTimecodeRenderer);
}

TEST(CmtLockTest, CreateOnceLockAgainOnTheOwningThreadAndNullHolders) {
  CmtLock lock;
  lock.Lock();  // without a mutex: nothing
  lock.Unlock();
  ASSERT_EQ(lock.Create(), 0u);
  // A second Create reports that the mutex exists, and the lock stays created and usable.
  EXPECT_EQ(lock.Create(), kCmtLockExists);
  EXPECT_TRUE(lock.IsCreated());
  {
    CmtAutoLock outer(&lock);
    CmtAutoLock inner(&lock);  // the owner takes it again without blocking
  }
  // Released twice above: another thread can take it now.
  std::thread taker([&] { CmtAutoLock hold(&lock); });
  // If the main thread still held the lock, the taker would wait for ever, so an unbalanced
  // release shows up as a hang here and not as a failed expectation.
  taker.join();
  // Both the constructor and the destructor of the holder have to accept a null lock.
  CmtAutoLock nothing(nullptr);
}

TEST(DebugTrace, CutsLongLinesAt255AndEndsShortOnesWithANewline) {
  std::vector<std::string> lines;
  // The capture refers to the local vector, so it has to be taken out again before the vector goes
  // away.
  hlx::debug::SetCapture([&](std::string_view text) { lines.emplace_back(text); });
  DebugTraceW(u"[ERROR][%d][%s] failed", 7, u"CmtLock::Lock");
  const std::u16string longText(300, u'x');
  DebugTraceW(u"%s", longText.c_str());
  // Cleared before the first ASSERT, since a fatal failure returns from the test and would
  // otherwise leave a capture pointing at a dead vector.
  hlx::debug::SetCapture({});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[ERROR][7][CmtLock::Lock] failed\n");
  // The 300 characters are cut to 255, and the cut line has no room left for the newline that the
  // short line received.
  EXPECT_EQ(lines[1], std::string(255, 'x'));
}

TEST(FrameKindTest, ByteCountsOfEveryKind) {
  struct Row {
    std::uint32_t kind, width, height, bytes;
    const char* fourcc;
  };
  // Kind 3 is counted in blocks of 48 pixels with 128 bytes each, rounded up per line: width 49
  // needs 2 blocks, so 2 * 128 * 10 = 2560 bytes, while width 48 needs 1 and gives 1280. Kind 9
  // has no size and yields 0.
  const Row rows[] = {
      {0, 64, 10, 64 * 10 * 3, "BGR3"}, {1, 64, 10, 64 * 10 * 6, ""},   {2, 64, 10, 64 * 10 * 2, "YUY2"},
      {3, 49, 10, 2 * 10 * 128, "v210"}, {3, 48, 10, 1 * 10 * 128, "v210"}, {4, 64, 10, 64 * 10 * 4, ""},
      {5, 64, 10, 64 * 10 * 3 / 2, "NV12"}, {6, 64, 10, 64 * 10 * 4, "X210"}, {7, 64, 10, 64 * 10 * 6, ""},
      {8, 64, 10, 64 * 10 * 3, ""},     {9, 64, 10, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    EXPECT_EQ(GetImageBufferSize(r.kind, r.width, r.height), r.bytes);
    const std::uint32_t fourcc = FrameKindFourCC(r.kind);
    std::string text;
    // Reads the code from its top byte down, so YUY2 is expected as 0x59555932. A zero code skips
    // the loop and leaves the text empty, which is how kinds without a code are written in the
    // table.
    for (int i = 3; fourcc && i >= 0; --i) text += static_cast<char>(fourcc >> (8 * i));
    EXPECT_EQ(text, r.fourcc);
  }
  // A size past 32 bits is refused rather than wrapped.
  EXPECT_EQ(GetImageBufferSize(1, 65536, 65536), 0u);
  // A large frame that still fits: 7680 * 3840 * 3 = 88473600 bytes.
  EXPECT_EQ(GetImageBufferSize(0, 7680, 3840), 7680u * 3840 * 3);
}

}  // namespace
