// The built transform library (libHLXOptraDLL.so) binding the built CUDA
// transform library by path, with the host device switched on: its choice
// of implementation, the device of its CUDA objects and the settings
// switch, all through the exports as the program calls them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace {

const bool g_hostDevice = [] {
  ::setenv(kHLXCudaHostDeviceSwitch, "1", 1);
  return true;
}();

TEST(OptraCUDALibrary, TheTransformLibraryBindsAndUsesIt) {
  std::string pattern = (std::filesystem::temp_directory_path() / "optracuda-library-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string home = pattern;
  ::setenv("HALVISTA_CONFIG_HOME", home.c_str(), 1);
  const std::string library = std::string(HLX_BIN_DIR) + "/libHLXOptraCUDADLL.so";
  ASSERT_TRUE(HLXOptraDLLStuffs::SetOptraCUDADLLFilepath(hlx::text::Utf8ToUtf16(library).c_str()));
  EXPECT_TRUE(HLXOptraDLLStuffs::CanUseOptraCUDA());
  EXPECT_GT(HLXOptraDLLStuffs::GetGPUMemorySize(), 0u);
  const char16_t* media = u"/nowhere/clip.MP4";
  std::unique_ptr<HLXOptraIF> chosen(HLXOptraDLL::Create(media, 2, 1));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->IsCUDAImplementation(), 1);
  std::unique_ptr<HLXOptraIF> onDevice(HLXOptraDLL::CreateCUDA(media, 1, 1, 0));
  ASSERT_TRUE(onDevice);
  std::int32_t device = -1;
  EXPECT_TRUE(onDevice->GetCUDADeviceIndex(device));
  EXPECT_EQ(device, 0);
  // A device the host device does not have gives no object.
  EXPECT_EQ(HLXOptraDLL::CreateCUDA(media, 1, 1, 3), nullptr);
  hlx::registry::SetDword(hlx::registry::Hive::CurrentUser, "SOFTWARE\\Tovin_Inc_IC\\Halvista", "DisableOptraCUDA", 1);
  EXPECT_FALSE(HLXOptraDLLStuffs::CanUseOptraCUDA());
  std::unique_ptr<HLXOptraIF> cpu(HLXOptraDLL::Create(media, 2, 1));
  ASSERT_TRUE(cpu);
  EXPECT_EQ(cpu->IsCUDAImplementation(), 0);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

}  // namespace
