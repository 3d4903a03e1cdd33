// The shared library's exports as the program uses them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace {

// The tests write their switches under this key in the CurrentUser hive. The expectations hold
// only as long as the library looks its switches up under the same key.
constexpr const char* kProductKey = "SOFTWARE\\Tovin_Inc_IC\\Halvista";

class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer and not a
    // literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "optra-exports-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Set only once the folder exists. TearDown runs even after a failed assertion here, and then
    // finds an empty path, for which remove_all removes nothing.
    home = pattern;
    ::setenv("HALVISTA_CONFIG_HOME", home.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload reports a failed cleanup without throwing, so leftovers can't fail a
    // test.
    std::filesystem::remove_all(home, ignored);
  }
  std::string home;
};

// The order matters: the first block describes the state before a CUDA library is bound, and the
// later steps need the binding. The guard skips that block when CUDA is already usable in this
// process.
TEST_F(ExportsTest, CreationBeforeAndAfterTheCUDABinding) {
  const char16_t* media = u"/nowhere/clip.MP4";
  if (!HLXOptraDLLStuffs::CanUseOptraCUDA()) {
    // An explicit request for CUDA gives null when it can't be met, while Create falls back to the
    // CPU object.
    EXPECT_EQ(HLXOptraDLL::CreateCUDA(media, 1, 1), nullptr);
    EXPECT_EQ(HLXOptraDLL::CreateCUDA(media, 1, 1, 0), nullptr);
    std::unique_ptr<HLXOptraIF> cpu(HLXOptraDLL::Create(media, 2, 1));
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu->IsCUDAImplementation(), 0);
    EXPECT_FALSE(HLXOptraDLLStuffs::SetOptraCUDADLLFilepath(u"libHLXOptraCUDADLL.so"));
  }
  ASSERT_TRUE(HLXOptraDLLStuffs::SetOptraCUDADLLFilepath(hlx::text::Utf8ToUtf16(HLX_FAKE_CUDA_PATH).c_str()));
  std::unique_ptr<HLXOptraIF> chosen(HLXOptraDLL::Create(media, 2, 1));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->IsCUDAImplementation(), 1);
  std::unique_ptr<HLXOptraIF> onDevice(HLXOptraDLL::CreateCUDA(media, 1, 1, 0));
  ASSERT_TRUE(onDevice);
  std::int32_t device = -1;
  EXPECT_TRUE(onDevice->GetCUDADeviceIndex(device));
  // The registry switch of the CUDA library.
  hlx::registry::SetDword(hlx::registry::Hive::CurrentUser, kProductKey, "DisableOptraCUDA", 1);
  // The switch counts even after a successful binding, so usability is decided at the time of the
  // call and not once when the library is bound.
  EXPECT_FALSE(HLXOptraDLLStuffs::CanUseOptraCUDA());
  std::unique_ptr<HLXOptraIF> cpu(HLXOptraDLL::Create(media, 2, 1));
  ASSERT_TRUE(cpu);
  EXPECT_EQ(cpu->IsCUDAImplementation(), 0);
  EXPECT_EQ(HLXOptraDLL::CreateCUDA(media, 1, 1), nullptr);
}

TEST_F(ExportsTest, AnUnreadableClipGivesAnObjectThatConvertsNothing) {
  // A missing clip doesn't make the creation fail. The object exists and accepts a pixel format,
  // and the failure shows only as false from ApplyParameters.
  std::unique_ptr<HLXOptraIF> t(HLXOptraDLL::CreateCPU(u"/nowhere/clip.MP4", 1, 1));
  ASSERT_TRUE(t);
  EXPECT_NE(HLXOptraDLLEx::GetOptraIFEx(t.get()), nullptr);
  EXPECT_NE(HLXOptraDLLEx::GetOptraIFEx(static_cast<const HLXOptraIF*>(t.get())), nullptr);
  // The cast picks one of the two pointer overloads, since a bare nullptr would fit both. Null in
  // gives null out.
  EXPECT_EQ(HLXOptraDLLEx::GetOptraIFEx(static_cast<HLXOptraIF*>(nullptr)), nullptr);
  EXPECT_TRUE(t->SetInputPixelFormat(0, 0, 0));
  EXPECT_FALSE(t->ApplyParameters());
  std::unique_ptr<HLXOptraIF> withFile(
      HLXOptraDLLEx::CreateCPU(u"/nowhere/clip.MP4", u"/nowhere/lens.pin", 1, 1, true));
  ASSERT_TRUE(withFile);
  EXPECT_EQ(hlx::text::Utf16ToUtf8(HLXOptraDLLEx::GetOptraIFEx(withFile.get())->GetParamFilePath()),
            "/nowhere/lens.pin");
  std::unique_ptr<HLXOptraIF> byPath(HLXOptraDLL::Create(u"/nowhere/clip.MP4"));
  ASSERT_TRUE(byPath);
  // Without explicit counts the library picks its own, and OptraDefaultCounts keeps the active
  // count between 1 and 10.
  EXPECT_GE(byPath->GetThreadCount(), 1u);
  EXPECT_LE(byPath->GetThreadCount(), 10u);
}

TEST_F(ExportsTest, InitialisationNeedsTheCalibrationLibrary) {
  EXPECT_FALSE(HLXOptraDLL::InitializeOptraDLL(u"/nowhere/libHLXAutoCalib.so"));
  EXPECT_FALSE(HLXOptraDLL::InitializeOptraDLL(u"libHLXAutoCalib.so"));
  EXPECT_FALSE(HLXOptraDLL::InitializeOptraDLL(nullptr));
}

TEST_F(ExportsTest, SIMDSwitches) {
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2");
  struct Case {
    const char* name;
    int kind;  // 0 none, 1 text, 2 DWORD
    std::uint32_t value;
    bool usable;
  } const cases[] = {{"none", 0, 0, avx2}, {"text", 1, 1, avx2}, {"DWORD 0", 2, 0, avx2}, {"DWORD 1", 2, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the previous row wrote, so each row sees only its own value.
    hlx::registry::DeleteValue(hlx::registry::Hive::CurrentUser, kProductKey, "DisableOptraSIMD_AVX2");
    if (c.kind == 1)
      hlx::registry::SetString(hlx::registry::Hive::CurrentUser, kProductKey, "DisableOptraSIMD_AVX2", u"1");
    if (c.kind == 2)
      hlx::registry::SetDword(hlx::registry::Hive::CurrentUser, kProductKey, "DisableOptraSIMD_AVX2", c.value);
    EXPECT_EQ(HLXOptraDLLStuffs::CanUseOptraSIMD_AVX2(), c.usable);
  }
  // SSE4.1 has a switch of its own. Once it is set the answer is false whatever the processor
  // supports.
  hlx::registry::SetDword(hlx::registry::Hive::CurrentUser, kProductKey, "DisableOptraSIMD_SSE4_1", 1);
  EXPECT_FALSE(HLXOptraDLLStuffs::CanUseOptraSIMD_SSE4_1());
}

}  // namespace
