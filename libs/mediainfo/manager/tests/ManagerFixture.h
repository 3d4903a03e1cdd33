#pragma once
// Stills written by the fixture builder into a private folder, read through
// the metadata core stand-in, and a manager whose protected state tests can
// see.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libs/mediainfo/manager/StillInformationManager.h"
#include "libs/mediainfo/tables/CameraIdentities.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/gtest/TestFolderName.h"

namespace mi_test {

namespace tj = hlx::testjpeg;
namespace fs = std::filesystem;

// A still of model L with lens 1, named as the shared identity table names
// them, its model code left 0 so that the name identifies it.
inline tj::ExifBuilder LarchStill(const tj::CameraStillOptions& options = {}) {
  tj::ExifBuilder exif = tj::CameraExif(options);
  const char* lens = hlx::mediainfo::kCameraLensNames[0].name;  // lens 1
  exif.Ascii(tj::Ifd::Ifd0, 0x0110, "TV Larch")
      .Longs(tj::Ifd::MakerNote, 0x0010, {0})
      .Ascii(tj::Ifd::MakerNote, 0x0095, lens)
      .Ascii(tj::Ifd::Exif, 0xA434, lens);
  return exif;
}

inline std::vector<std::uint8_t> Jpeg(const tj::ExifBuilder& exif) {
  const auto tiff = exif.Tiff();
  return tj::AssembleJpeg(tj::EncodePatternJpeg(64, 48), &tiff);
}

class PeekManager : public hlx::mediainfo::StillInformationManager {
 public:
  using StillInformationManager::StillInformationManager;
  using StillInformationManager::AddReason;
  using StillInformationManager::audio_;
  using StillInformationManager::settingsFlagA_;
  using StillInformationManager::settingsFlagB_;
  using StillInformationManager::settingsValue57_;
  using StillInformationManager::makerValue93_38_;
  using StillInformationManager::clearSetting_;
};

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
    dir_ = fs::temp_directory_path() /
           ("mi_manager_" + std::to_string(::getpid()) + "_" +
            hlx::testsupport::CurrentTestFolderName());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::u16string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "still.jpg") {
    const fs::path p = dir_ / name;
    EXPECT_TRUE(tj::WriteFile(p.string(), bytes));
    return p.u16string();
  }
  std::unique_ptr<PeekManager> Analyzed(const std::vector<std::uint8_t>& bytes, const char16_t* lensParameters = nullptr) {
    auto manager = std::make_unique<PeekManager>(Write(bytes).c_str(), lensParameters, 0x4A504547);
    EXPECT_TRUE(manager->Analyze());
    return manager;
  }

  fs::path dir_;
};

// The display entries with an id, in order.
inline std::vector<std::u16string> EntriesWithId(PNXInformationManager& manager, std::uint32_t id) {
  std::vector<std::u16string> texts;
  for (std::uint64_t i = 0; i < manager.GetDisplayInformationCount(); ++i) {
    DisplayInformationEntry entry;
    if (manager.GetDisplayInformation(i, entry) && entry.id == id) texts.emplace_back(entry.text);
  }
  return texts;
}

}  // namespace mi_test
