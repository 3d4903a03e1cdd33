// The initialisation of the stabilisation parameter creation over stand-in
// libraries: libHLXStabDLL2.so beside this program (complete), in
// "refusing" (its frame reader says no) and in "no_calc" (without
// HLXCalcCorrMotion), and a raw-movie SDK that records its LUT folder.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "libs/optra/dll/HLXOptraDLL.h"
#include "libs/optra/stabcreator/HLXLibCryptedFileWriter.h"
#include "libs/optra/stabcreator/StabLibraryBinding.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"
#include "tests/support/gtest/TestFolderName.h"

namespace hlx::optra {
namespace {

namespace fs = std::filesystem;

const std::string kFolder = HLX_STABCREATOR_BINDING_DIR;
const std::u16string kSdk = text::Utf8ToUtf16(kFolder + "/libFakeRawSdk.so");

template <typename F>
F Symbol(const std::string& library, const char* name) {
  // RTLD_NOLOAD gives a handle only for a library that is already in the process. A non-null
  // result thus also proves that the code under test loaded it.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  return handle != nullptr ? reinterpret_cast<F>(::dlsym(handle, name)) : nullptr;
}

std::u16string LastInitialisation(const std::string& folder) {
  auto last = Symbol<const char16_t* (*)()>(folder + "/libHLXStabDLL2.so", "FakeStabLastInitialisation");
  // The text in place of a missing library makes a failed comparison readable instead of crashing
  // on a null function.
  return last != nullptr ? last() : u"(not loaded)";
}

class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs that happen at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("stabcreator_binding_" + std::to_string(::getpid()) + "_" +
                                        hlx::testsupport::CurrentTestFolderName());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(Binding, BindsTheLibraryBesideTheProgramAndHandsItsReaderTheFivePaths) {
  // Initialize binds from the folder of the module holding its code, so the paths expected below
  // hold only if that is kFolder.
  ASSERT_EQ(hlx::dynlib::ProgramFolder(), kFolder);
  StabLibraryBinding binding;
  ASSERT_TRUE(binding.Initialize(u"/decoders/avc.so", u"/decoders/hevc.so", kSdk.c_str(), nullptr));
  ASSERT_NE(binding.Binding(), nullptr);
  EXPECT_EQ(text::Utf16ToUtf8(binding.Binding()->Path()), kFolder + "/libHLXStabDLL2.so");
  for (const char* name : {"InitializeHLXReader", "HLXMakeStabParam", "HLXCalcCorrMotion"})
    EXPECT_NE(binding.Entry(name), nullptr) << name;
  // Pins the order of the reader's arguments: the MXK library, the two decoders, the LUT library
  // and the SDK, each followed by a bar.
  EXPECT_EQ(text::Utf16ToUtf8(LastInitialisation(kFolder)),
            kFolder + "/libipTovinMXK.so|/decoders/avc.so|/decoders/hevc.so|" + kFolder + "/libPNXLUTUtil.so|" +
                kFolder + "/libFakeRawSdk.so|");
}

TEST_F(Binding, EachFailureOfTheChainAnswersFalse) {
  StabLibraryBinding binding;
  EXPECT_FALSE(binding.Initialize(nullptr, u"b", kSdk.c_str(), nullptr));
  // This leaves behind an SDK loader that did not load. The next call succeeds only because
  // Initialize makes a new one in that case.
  EXPECT_FALSE(binding.Initialize(u"a", u"b", u"/no/such/libKrxSdk.so", nullptr));
  ASSERT_TRUE(binding.Initialize(u"a", u"b", kSdk.c_str(), nullptr));
  const auto first = binding.Binding();

  // The frame reader refuses: false, although the library became the binding.
  EXPECT_FALSE(binding.BindIn(kFolder + "/refusing"));
  EXPECT_EQ(text::Utf16ToUtf8(binding.Binding()->Path()), kFolder + "/refusing/libHLXStabDLL2.so");

  // Loaded, but without HLXCalcCorrMotion: false, and the earlier binding stays.
  ASSERT_TRUE(binding.BindIn(kFolder));
  // The complete library is bound again first, so that the failures below have a known binding to
  // leave untouched.
  const auto complete = binding.Binding();
  EXPECT_FALSE(binding.BindIn(kFolder + "/no_calc"));
  EXPECT_EQ(binding.Binding(), complete);
  // The lookup still finds the library after its loader was dropped, because the loader keeps a
  // module in the process even when an entry is missing.
  EXPECT_NE(Symbol<void*>(kFolder + "/no_calc/libHLXStabDLL2.so", "InitializeHLXReader"), nullptr)
      << "the library did load";
  EXPECT_FALSE(binding.BindIn((dir_ / "empty").string()));
  EXPECT_EQ(binding.Binding(), complete);
  EXPECT_NE(first, nullptr);
}

TEST_F(Binding, ASecondInitialisationKeepsTheFirstSdkLoaderAndReplacesThePaths) {
  StabLibraryBinding binding;
  ASSERT_TRUE(binding.Initialize(u"a1", u"b1", kSdk.c_str(), nullptr));
  const KrxSdkLoader* sdk = binding.SdkLoader();
  ASSERT_NE(sdk, nullptr);
  // No SDK needs to exist at the second path: the loaded one is kept, and the new path is only
  // stored and passed to the reader.
  EXPECT_TRUE(binding.Initialize(u"a2", u"b2", u"/elsewhere/libKrxSdk.so", nullptr));
  EXPECT_EQ(binding.SdkLoader(), sdk);
  EXPECT_EQ(binding.KeptPath(0), u"a2");
  EXPECT_EQ(binding.KeptPath(2), u"/elsewhere/libKrxSdk.so");
  EXPECT_NE(LastInitialisation(kFolder).find(u"|a2|b2|"), std::u16string::npos);
}

TEST_F(Binding, TheLutFolderReachesTheSdkByItsFinalPathOrStopsTheInitialisation) {
  StabLibraryBinding binding;
  fs::create_directories(dir_ / "luts" / "real");
  fs::create_directory_symlink(dir_ / "luts" / "real", dir_ / "link");
  ASSERT_TRUE(binding.Initialize(u"a", u"b", kSdk.c_str(), (dir_ / "link").u16string().c_str()));
  auto folder = Symbol<const char16_t* (*)()>(kFolder + "/libFakeRawSdk.so", "FakeSdkLutFolder");
  ASSERT_NE(folder, nullptr);
  // Compared with the canonical path because the temporary folder may itself lie behind a symbolic
  // link.
  EXPECT_EQ(fs::path(folder()), fs::canonical(dir_ / "luts" / "real"));

  fs::create_directories(dir_ / "refused");
  EXPECT_FALSE(binding.Initialize(u"a", u"b", kSdk.c_str(), (dir_ / "refused").u16string().c_str()));
  EXPECT_FALSE(binding.Initialize(u"a", u"b", kSdk.c_str(), (dir_ / "missing").u16string().c_str()));
  // A final path of 260 bytes or more does not fit the SDK's buffer.
  fs::path deep = dir_;
  while (deep.string().size() < 270) deep /= std::string(40, 'd');
  // Each round adds a slash and 40 letters, so a start of 80 characters ends at 285 after five
  // rounds. The folder is really created, so that its length and not its absence causes the
  // refusal.
  fs::create_directories(deep);
  EXPECT_FALSE(binding.Initialize(u"a", u"b", kSdk.c_str(), deep.u16string().c_str()));
}

// How many times the folder was opened or read since the watch began.
int OpensIn(int watch) {
  char buffer[4096];
  int events = 0;
  for (;;) {
    // The watch does not block: once its queue is empty the read fails, which ends the count.
    // Reading also drains the queue, so a later call counts only newer events.
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    if (n <= 0) return events;
    for (ssize_t offset = 0; offset < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      ++events;
      // Events vary in size because a padded name follows each header. For "clip.MP4.HLXL" that is
      // 16 bytes of header and 16 of name, so the next event starts 32 bytes on.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

TEST_F(Binding, HasOptraParamExOutsideModesOneToThreeTouchesNoFile) {
  const fs::path clip = dir_ / "clip.MP4";
  { std::FILE* f = std::fopen((dir_ / "clip.MP4.HLXL").c_str(), "wb"); std::fclose(f); }
  // The watch starts after the side-car was created, so that opening it for writing is not
  // counted.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_OPEN | IN_ACCESS), 0);
  // The values just outside the valid range on either side.
  for (const StabParamMode mode : {StabParamMode(0), StabParamMode(4)}) {
    EXPECT_FALSE(HLXOptraDLL::HasOptraParamEx(clip.u16string().c_str(), mode));
    EXPECT_FALSE(HasStabParamSidecar(clip.u16string().c_str(), mode));
  }
  EXPECT_EQ(OpensIn(watch), 0);
  EXPECT_FALSE(HasStabParamSidecar(clip.u16string().c_str(), 1));  // an empty file is no side-car
  EXPECT_GT(OpensIn(watch), 0) << "the watch sees an open";
  ::close(watch);
}

}  // namespace
}  // namespace hlx::optra
