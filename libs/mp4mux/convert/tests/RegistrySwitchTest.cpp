/*
 * Checks that registry values can forbid the converters' SIMD paths, and that the reader behind
 * them reports errors as expected. The fixture points the settings home at an empty folder, the
 * tests write values through hlx::registry, and then read them back through RegistryReader,
 * IsSIMDPathAllowed or the cached switches. The cache follows a write only after
 * ReloadRGBtoYCbCrSIMDSwitches, so the order of write, reload and check matters. Debug output is
 * captured to compare messages exactly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "libs/mp4mux/convert/HLXRGBtoYCbCrConverter.h"
#include "libs/mp4mux/convert/HLXRegistryReader.h"
#include "platform/debug/Debug.h"

namespace {

using hlx::registry::Hive;

// What the reader sends to the debug trace while it lives.
class TraceCapture {
 public:
  TraceCapture() {
    // The callback holds this, so the object has to stay in place while it is installed; the
    // destructor replaces the callback before text_ goes away.
    hlx::debug::SetCapture([this](std::string_view text) { text_.append(text); });
  }
  ~TraceCapture() { hlx::debug::SetCapture({}); }
  // Empties the buffer as well, so each check sees only what was traced since the previous one.
  std::string Take() { return std::exchange(text_, {}); }

 private:
  std::string text_;
};

// Has to name the same key as kHalvistaProductKey, since the tests write through this one and read
// through the other.
constexpr char kKey[] = "SOFTWARE\\Tovin_Inc_IC\\Halvista";

// A private settings home for the test: the current user's hive lives there.
class RegistrySwitches : public testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("hlx-convert-registry-" + std::to_string(::getpid()));
    // A process id can recur, so a folder left by an earlier run is cleared first.
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    ::setenv("HALVISTA_CONFIG_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("HALVISTA_CONFIG_HOME");
    std::filesystem::remove_all(home_);
    // Comes after the variable is unset, so that the cache no longer holds this test's values when
    // later tests run.
    ReloadRGBtoYCbCrSIMDSwitches();
  }
  std::filesystem::path home_;
};

TEST_F(RegistrySwitches, OnlyANonZeroDwordForbids) {
  const char16_t* name = u"DisableRGBtoYCbCrSIMD_AVX2";
  EXPECT_TRUE(IsSIMDPathAllowed(name));  // no key at all
  ASSERT_TRUE(hlx::registry::CreateKey(Hive::CurrentUser, kKey));
  TraceCapture trace;
  EXPECT_TRUE(IsSIMDPathAllowed(name));  // key without the value
  EXPECT_EQ(trace.Take(),
            "Error=2, The system cannot find the file specified.\n");
  ASSERT_TRUE(hlx::registry::SetDword(Hive::CurrentUser, kKey, "DisableRGBtoYCbCrSIMD_AVX2", 0));
  EXPECT_TRUE(IsSIMDPathAllowed(name));
  ASSERT_TRUE(hlx::registry::SetDword(Hive::CurrentUser, kKey, "DisableRGBtoYCbCrSIMD_AVX2", 1));
  EXPECT_FALSE(IsSIMDPathAllowed(name));
  // Replaces the DWORD 1 that has just forbidden the path. The type alone lifts the ban, although
  // the number is still 1.
  ASSERT_TRUE(hlx::registry::SetQword(Hive::CurrentUser, kKey, "DisableRGBtoYCbCrSIMD_AVX2", 1));
  EXPECT_TRUE(IsSIMDPathAllowed(name));
  ASSERT_TRUE(hlx::registry::SetString(Hive::CurrentUser, kKey, "DisableRGBtoYCbCrSIMD_AVX2", u"1"));
  EXPECT_TRUE(IsSIMDPathAllowed(name));
  // Key and value names compare ignoring case, as the host's registry does.
  ASSERT_TRUE(hlx::registry::SetDword(Hive::CurrentUser, "Software\\tovin_inc_ic\\HALVISTA",
                                      "disablergbtoycbcrsimd_avx2", 7));
  // The value was a string before, so the path can be forbidden only if the differently cased
  // write reached the same entry. The 7 shows that values other than 1 count too.
  EXPECT_FALSE(IsSIMDPathAllowed(name));
}

TEST_F(RegistrySwitches, ReadDwordReportsAMissingValue) {
  ASSERT_TRUE(hlx::registry::SetDword(Hive::CurrentUser, kKey, "Present", 42));
  RegistryReader reader(Hive::CurrentUser, kHalvistaProductKey);
  uint32_t value = 0;
  // No call to Open is needed before reading.
  ASSERT_TRUE(reader.ReadDWORD(u"Present", &value));
  EXPECT_EQ(value, 42u);
  TraceCapture trace;
  // Stays paired with GetCapturedStdout below; the checks between them are non-fatal, so the
  // capture is always ended.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(reader.ReadDWORD(u"Absent", &value));
  EXPECT_EQ(trace.Take(), "Error=2, The system cannot find the file specified.\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the user's terminal stays quiet";
  ASSERT_TRUE(hlx::registry::SetString(Hive::CurrentUser, kKey, "Text", u"x"));
  EXPECT_FALSE(reader.ReadDWORD(u"Text", &value));  // wrong type: no message
  // The buffer was emptied above, so this proves that the wrong type itself traces nothing.
  EXPECT_EQ(trace.Take(), "");
  RegistryReader missingKey(Hive::CurrentUser, u"SOFTWARE\\Tovin_Inc_IC\\Nothing");
  // A reader for a key that doesn't exist can be constructed; the failure shows in Open and in
  // each read.
  EXPECT_FALSE(missingKey.Open());
  EXPECT_FALSE(missingKey.ReadDWORD(u"Present", &value));
}

TEST_F(RegistrySwitches, PrintKeyContentsListsSubkeysAndValues) {
  // The parent key doesn't exist yet in the empty home, so this also relies on CreateKey making
  // the levels above.
  ASSERT_TRUE(hlx::registry::CreateKey(Hive::CurrentUser, std::string(kKey) + "\\Sub"));
  ASSERT_TRUE(hlx::registry::SetDword(Hive::CurrentUser, kKey, "One", 1));
  ASSERT_TRUE(hlx::registry::SetDword(Hive::CurrentUser, kKey, "Two", 2));
  RegistryReader reader(Hive::CurrentUser, kHalvistaProductKey);
  testing::internal::CaptureStdout();
  reader.PrintKeyContents();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nNumber of subkeys: 1\n(1) Sub\n\nNumber of values: 2\n(1) One\n(2) Two\n");
}

TEST(RegistryErrorTexts, UnknownCodesPrintNothing) {
  TraceCapture trace;
  PrintErrorMessage(987654);
  // One Take covers both calls, so any text for the unknown code would show up in front of this
  // message.
  PrintErrorMessage(5);
  EXPECT_EQ(trace.Take(), "Error=5, Access is denied.\n");
}

// The switches are read once and kept: a change takes effect when they are
// read again, not on every frame.
TEST_F(RegistrySwitches, ConvertersReadTheSwitchesOnce) {
  ReloadRGBtoYCbCrSIMDSwitches();
  // Expected without a CPU check: the flag reflects the registry switch, not what the processor
  // can do.
  EXPECT_TRUE(GetRGBtoYCbCrSIMDSwitches().avx2Allowed);
  ASSERT_TRUE(hlx::registry::SetDword(Hive::CurrentUser, kKey, "DisableRGBtoYCbCrSIMD_AVX2", 1));
  ASSERT_TRUE(hlx::registry::SetDword(Hive::CurrentUser, kKey, "DisableRGBtoYCbCrSIMD_SSE4_1", 1));
  EXPECT_TRUE(GetRGBtoYCbCrSIMDSwitches().avx2Allowed);  // cached
  ReloadRGBtoYCbCrSIMDSwitches();
  EXPECT_FALSE(GetRGBtoYCbCrSIMDSwitches().avx2Allowed);
  EXPECT_FALSE(GetRGBtoYCbCrSIMDSwitches().sse41Allowed);
  HLXRGBtoYCbCrConverterImpl converter;
  ASSERT_TRUE(converter.Configure(16, 2, 1, true, false));
  // With both switches set the scalar worker is due on every CPU, so no support check is needed.
  EXPECT_EQ(converter.ChooseSliceWorker(), &HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12);
  EXPECT_EQ(HLXRGBtoYCbCrConverter2Impl::ChoosePath(), HLXRGBtoYCbCrConverter2Impl::Path::Scalar);
  ASSERT_TRUE(hlx::registry::SetDword(Hive::CurrentUser, kKey, "DisableRGBtoYCbCrSIMD_AVX2", 0));
  ReloadRGBtoYCbCrSIMDSwitches();
  if (__builtin_cpu_supports("avx2")) {
    // The converter isn't configured again, so the worker is chosen from the switches current at
    // the call. SSE4.1 is still forbidden here and doesn't hold AVX2 back.
    EXPECT_EQ(converter.ChooseSliceWorker(), &HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12_AVX2);
  }
  ASSERT_TRUE(hlx::registry::SetDword(Hive::CurrentUser, kKey, "DisableRGBtoYCbCrSIMD_AVX2", 1));
  ASSERT_TRUE(hlx::registry::SetDword(Hive::CurrentUser, kKey, "DisableRGBtoYCbCrSIMD_SSE4_1", 0));
  ReloadRGBtoYCbCrSIMDSwitches();
  if (__builtin_cpu_supports("sse4.1")) {
    // Holds on processors with AVX2 too, because that path is forbidden at this point.
    EXPECT_EQ(converter.ChooseSliceWorker(), &HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12_SSE4_1);
  }
}

}  // namespace
