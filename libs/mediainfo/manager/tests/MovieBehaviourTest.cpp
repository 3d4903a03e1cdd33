// Movie manager behaviour beyond the clip matrix: the stabilisation answers
// by length, mode and metadata, the duration text without a timecode track,
// large QMT blocks, the time-zone text, the parser metadata manager's values
// and a clip the camera split into three files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "libs/mediainfo/manager/BaseInformationManager.h"
#include "libs/mediainfo/manager/InformationManagerFactory.h"
#include "libs/mediainfo/manager/PNXVPPParserMetadataManager.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mediainfo/sidecar/HLXLibCryptedFileReader.h"
#include "libs/mediainfo/sidecar/SidecarCipher.h"
#include "platform/crypto/Crypto.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/gtest/TestFolderName.h"

namespace {

namespace fs = std::filesystem;
using mi_clips::ClipKind;
using mi_clips::ClipPlan;

class MovieBehaviourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // No settings of the user's replace the side-car's cipher pair.
    ::setenv("HALVISTA_CONFIG_HOME", (fs::temp_directory_path() / "mi_movie_no_config").c_str(), 1);
    ::setenv("HALVISTA_SYSTEM_CONFIG", (fs::temp_directory_path() / "mi_movie_no_system").c_str(), 1);
    ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
    dir_ = fs::temp_directory_path() / ("mi_movie_" + std::to_string(::getpid()) + "_" +
                                        hlx::testsupport::CurrentTestFolderName());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const ClipPlan& plan, const std::string& name = "C0001.MP4") {
    const fs::path path = dir_ / name;
    EXPECT_TRUE(mi_clips::WriteClip(plan, path.string()));
    return path;
  }
  std::unique_ptr<HLXInformationManager4> Analyzed(const ClipPlan& plan, const std::string& name = "C0001.MP4") {
    std::unique_ptr<HLXInformationManager4> manager(
        hlx::mediainfo::CreateInformationManager(Write(plan, name).u16string().c_str(), nullptr));
    EXPECT_TRUE(manager && manager->Analyze());
    return manager;
  }

  fs::path dir_;
};

std::u16string DisplayText(HLXInformationManager4& manager, std::uint32_t id) {
  for (std::uint64_t i = 0; i < manager.GetDisplayInformationCount(); ++i) {
    DisplayInformationEntry entry;
    if (manager.GetDisplayInformation(i, entry) && entry.id == id) return entry.text;
  }
  return u"(none)";
}

struct StabCase {
  const char* name;
  std::uint32_t timeScale, frameDuration, frames;
  bool stabilizationItems;
  ELensID lens;
  bool longer;
  bool mode1, mode2, mode3;
};

TEST_F(MovieBehaviourTest, StabilisationAnswersByLengthModeAndMetadata) {
  const StabCase cases[] = {
      {"23.976 fps, 240 frames is not longer", 24000, 1001, 240, true, kLens1, false, false, false, false},
      {"23.976 fps, 241 frames", 24000, 1001, 241, true, kLens1, true, false, true, true},
      {"without the stabilisation items", 24000, 1001, 241, false, kLens1, true, true, false, false},
      {"lens 101", 24000, 1001, 241, true, kLens101, true, false, false, false},
      {"25 fps, 251 frames", 25000, 1000, 251, true, kLens1, true, false, true, true},
      // 2^31 frames per second: a few frames are far from ten seconds (in 32
      // bits the rate would wrap to 0 and any clip would pass).
      {"time scale near 2^32", 0xFFFFFFFFu, 2, 241, true, kLens1, false, false, false, false},
  };
  for (const StabCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClipPlan plan;
    plan.timeScale = c.timeScale;
    plan.frameDuration = c.frameDuration;
    plan.frames = c.frames;
    plan.stabilizationItems = c.stabilizationItems;
    plan.lens = c.lens;
    plan.timecode = false;
    plan.audio.clear();
    const auto manager = Analyzed(plan);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->IsLongerThanTenSeconds(), c.longer);
    EXPECT_FALSE(manager->CanStabilize(0));
    EXPECT_EQ(manager->CanStabilize(1), c.mode1);
    EXPECT_EQ(manager->CanStabilize(2), c.mode2);
    EXPECT_EQ(manager->CanStabilize(3), c.mode3);
    EXPECT_FALSE(manager->CanStabilize(4));
    // No side-car lies next to the movie: possible, but no data.
    EXPECT_EQ(manager->HasStabilizationData(2), c.mode2 ? 0x80000000u : 0u);
    EXPECT_EQ(manager->HasStabilizationDataForMode1(), c.mode1 ? 0x80000000u : 0u);
  }
}

void PutLE(std::vector<std::uint8_t>& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A side-car next to the movie holding one section of `records` records.
void WriteSidecar(const fs::path& movie, std::uint32_t section, std::uint64_t records) {
  std::vector<std::uint8_t> body;
  PutLE(body, section, 4);
  PutLE(body, 0x10003, 4);
  PutLE(body, 8 + records * 48, 8);
  PutLE(body, records, 8);
  body.resize(body.size() + records * 48, 0x42);
  const hlx::mediainfo::SidecarCipher cipher = hlx::mediainfo::BuiltInSidecarCipher();
  std::vector<std::uint8_t> enciphered;
  ASSERT_TRUE(hlx::crypto::Aes256CbcEncrypt(cipher.key, cipher.iv, body, enciphered));
  std::vector<std::uint8_t> file;
  PutLE(file, hlx::mediainfo::kSidecarCode, 4);
  PutLE(file, hlx::mediainfo::kSidecarVersion, 4);
  PutLE(file, body.size(), 8);
  file.resize(32, 0);
  file.insert(file.end(), enciphered.begin(), enciphered.end());
  std::ofstream out(movie.string() + ".HLXL", std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

TEST_F(MovieBehaviourTest, StabilisationDataFromTheSidecarOfTheMovie) {
  ClipPlan plan;
  plan.timeScale = 24000;
  plan.frames = 241;
  plan.timecode = false;
  const fs::path path = Write(plan);
  std::unique_ptr<HLXInformationManager4> manager(
      hlx::mediainfo::CreateInformationManager(path.u16string().c_str(), nullptr));
  ASSERT_TRUE(manager->Analyze());
  EXPECT_EQ(manager->HasStabilizationData(2), 0x80000000u);
  WriteSidecar(path, hlx::mediainfo::kSectionStH0, 241);
  // The side-car is read on every call.
  EXPECT_EQ(manager->HasStabilizationData(2), 0x80000001u);
  EXPECT_EQ(manager->HasStabilizationData(3), 0x80000000u);
  WriteSidecar(path, hlx::mediainfo::kSectionStH0, 240);  // not the movie's frame count
  EXPECT_EQ(manager->HasStabilizationData(2), 0x80000000u);
}

TEST_F(MovieBehaviourTest, DurationWithoutTimecodeTrackCountsDropFrameAt2997Only) {
  ClipPlan plan;
  plan.timecode = false;
  plan.frames = 1800;  // one minute at 30 frames a second, nominally
  EXPECT_EQ(DisplayText(*Analyzed(plan), 0x1000003), u"00:01:00.02");
  plan.timeScale = 24000;
  plan.frames = 240;
  EXPECT_EQ(DisplayText(*Analyzed(plan), 0x1000003), u"00:00:10:00");
  plan.timeScale = 48000;  // 47.95 frames a second has no timecode
  EXPECT_EQ(DisplayText(*Analyzed(plan), 0x1000003), u"");
}

TEST_F(MovieBehaviourTest, RawMovieMakerNotesFromAQmtBlockBeyondSixtyFourKilobytes) {
  ClipPlan plan;
  plan.kind = ClipKind::Krx;
  plan.model = kModelG;
  plan.width = 8192;
  plan.height = 4320;
  plan.brandText = "TovinKRX0002_fixture";
  plan.audio = {{"twos", 2, 16, 48000}};
  plan.qmtPadding = 70000;  // more than a JPEG segment's 16-bit length can carry
  const auto manager = Analyzed(plan, "C0001.KRX");
  BasicVideoInfo video;
  manager->GetBasicVideoInfo(video);
  EXPECT_EQ(video.hasCaptureRate, 1);
  EXPECT_EQ(video.captureRate, 30000u);
  EXPECT_EQ(video.hasFlagsA, 1);
  // The recorded size came from the block, so the size check passes.
  EXPECT_TRUE(manager->IsSupportedFile());
}

TEST_F(MovieBehaviourTest, TimeZoneOffsetOnlyOfSixCharacters) {
  for (const auto& [text, kept] : {std::pair{"+09:00", "+09:00"}, std::pair{"+0900", ""}}) {
    for (const ClipKind kind : {ClipKind::Mp4, ClipKind::Krx}) {
      ClipPlan plan;
      plan.kind = kind;
      plan.timeZoneText = text;
      BasicVideoInfo video;
      Analyzed(plan, kind == ClipKind::Krx ? "C0001.KRX" : "C0001.MP4")->GetBasicVideoInfo(video);
      EXPECT_EQ(std::string(video.timeZoneOffset), kept) << text;
    }
  }
}

TEST_F(MovieBehaviourTest, ParserMetadataManagerValues) {
  ClipPlan plan;
  plan.qzcmSerial = "AB0123456";  // nine characters: a prefix, no suffix
  hlx::mediainfo::PNXVPPParserMetadataManagerImpl manager(Write(plan).u16string());
  ASSERT_TRUE(manager.Load());
  std::u16string text;
  EXPECT_TRUE(manager.GetCodePrefixText(text));
  EXPECT_EQ(text, u"AB");
  text = u"kept";
  EXPECT_TRUE(manager.GetCodeSuffixText(text));
  EXPECT_EQ(text, u"");
  std::int32_t link = 0;
  EXPECT_TRUE(manager.GetLinkState(link));
  EXPECT_EQ(link, 3);  // the second identifier empty, the third set
  std::uint16_t swapped = 0;
  EXPECT_TRUE(manager.GetSwappedValue16(swapped));
  EXPECT_EQ(swapped, 0x0201);
  std::uint16_t short18 = 1;
  EXPECT_FALSE(manager.GetThumbShort18(short18));  // the thumbnail has no tag 0x00A0
  EXPECT_EQ(short18, 0);

  plan.thumbnail = false;
  hlx::mediainfo::PNXVPPParserMetadataManagerImpl bare(Write(plan, "C0002.MP4").u16string());
  ASSERT_TRUE(bare.Load());
  std::uint32_t flag = 7;
  EXPECT_FALSE(bare.GetThumbFlag(flag));
  EXPECT_EQ(flag, 0u);
  std::uint16_t short7 = 7;
  EXPECT_FALSE(bare.GetThumbShort7(short7));
  EXPECT_EQ(short7, 0);

  hlx::mediainfo::PNXVPPParserMetadataManagerImpl missing((dir_ / "none.MP4").u16string());
  EXPECT_FALSE(missing.Load());
}

TEST_F(MovieBehaviourTest, AnMp4WithoutItsThumbnailStillAnalyses) {
  ClipPlan plan;
  plan.thumbnail = false;
  const auto manager = Analyzed(plan);
  BasicVideoInfo video;
  manager->GetBasicVideoInfo(video);
  EXPECT_EQ(video.hasCaptureRate, 0);
  EXPECT_EQ(video.hasFlagsA, 0);
  EXPECT_EQ(video.presetCode, -1);
  EXPECT_EQ(video.recordedValue25, ~std::uint64_t{0});
  EXPECT_EQ(video.sampleEntryType, 0x61766331u);  // 'avc1'
  // Nothing names the maker, and the recorded size stays 0.
  EXPECT_FALSE(manager->IsSupportedFile());
}

TEST_F(MovieBehaviourTest, EachFileOfAThreeFileClipAnalysesOnItsOwn) {
  const std::uint32_t frames[] = {301, 300, 120};
  for (int i = 0; i < 3; ++i) {
    ClipPlan plan;
    plan.frames = frames[i];
    const auto manager = Analyzed(plan, "C0001_" + std::to_string(i) + ".MP4");
    BasicVideoInfo video;
    manager->GetBasicVideoInfo(video);
    EXPECT_EQ(video.sampleCount, frames[i]);
    EXPECT_TRUE(manager->IsSupportedFile()) << i;
    EXPECT_EQ(manager->IsLongerThanTenSeconds(), frames[i] > 300) << i;
  }
}

}  // namespace

namespace {

// The date and firmware rows of a clip are the metadata core's property
// modules' texts, the same for every reading: the core finds its modules
// beside it however little of the tree was built (without them it would
// answer with the raw Exif texts, "2026:12:01 10:20:30" and the Exif
// software name).
TEST_F(MovieBehaviourTest, ARawMoviesDateAndFirmwareAreTheModulesTextsEveryTime) {
  ClipPlan plan;
  plan.kind = ClipKind::Krx;
  const fs::path path = Write(plan, "C0001.KRX");
  std::vector<std::pair<std::u16string, std::u16string>> readings(4);
  std::vector<std::thread> readers;
  for (auto& reading : readings)
    readers.emplace_back([&path, &reading] {
      std::unique_ptr<HLXInformationManager4> manager(
          hlx::mediainfo::CreateInformationManager(path.u16string().c_str(), nullptr));
      if (!manager || !manager->Analyze()) return;
      reading = {DisplayText(*manager, hlx::mediainfo::kDisplayDateTime),
                 DisplayText(*manager, hlx::mediainfo::kDisplaySoftware)};
    });
  for (std::thread& reader : readers) reader.join();
  for (const auto& [date, firmware] : readings) {
    EXPECT_EQ(date, u"12/01/26 10:20:30");
    EXPECT_EQ(firmware, u"Ver.1.02");
  }
}

}  // namespace
