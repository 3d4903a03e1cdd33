// The managers over a matrix of clips: MP4 movies around ffmpeg-encoded
// streams, raw movies with QRAW entries and stills, of several models,
// lenses, image types, sizes, frame rates and audio layouts. Each case
// states the records, properties, display texts and reasons it must give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "libs/mediainfo/manager/InformationManagerFactory.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"

namespace {

namespace fs = std::filesystem;
using mi_clips::AudioTrack;
using mi_clips::ClipKind;
using mi_clips::ClipPlan;

// Taking an array of five makes the compiler reject a literal that is not four characters long.
// Each character passes through uint8_t first, so a negative char cannot spread its sign into the
// higher bytes; "avc1" gives 0x61766331.
constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// The same packing for AudioTrack::format, a plain pointer that FourCC's array parameter cannot
// accept. The text must hold at least four characters.
std::uint32_t FourCCOf(const char* s) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// One row of the matrix. Rows are initialised by position, so a new field belongs at the end with
// a default, or the values of existing rows shift.
struct ClipCase {
  const char* name;
  ClipPlan plan;
  // When false, Analyze must fail, and only the reasons and the support result are compared after
  // that.
  bool analyzes;
  // The exact set: one reason too many fails as well as one too few, and an empty set means the
  // clip must be supported.
  std::set<std::uint32_t> reasons;                  // after IsSupportedFile
  std::map<std::uint32_t, std::uint64_t> properties{};  // a subset, by key
  std::map<std::uint32_t, std::u16string> display{};   // a subset, by id
  // Rows for stills set this to 0, because Still keeps the plan's default audio list although no
  // track is written from it.
  std::uint32_t audioStreams = 1;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const ClipCase& c, std::ostream* out) { *out << c.name; }

// What is not passed keeps the ClipPlan defaults: an avc1 stream at 30000/1001, 12 frames, one
// mp4a track and a timecode of two samples.
ClipPlan Mp4(EModelID model, ELensID lens, std::uint16_t w, std::uint16_t h) {
  ClipPlan p;
  p.model = model;
  p.lens = lens;
  p.width = w;
  p.height = h;
  return p;
}

// The brand is a parameter because the accepted text goes with the model: kModelG passes with
// TovinKRX0002 and is refused with TovinKRX0001, while kModelB passes with TovinKRX0001.
ClipPlan Krx(EModelID model, ELensID lens, std::uint16_t w, std::uint16_t h, const char* brand) {
  ClipPlan p = Mp4(model, lens, w, h);
  p.kind = ClipKind::Krx;
  p.brandText = brand;
  p.audio = {{"twos", 2, 16, 48000}};
  return p;
}

ClipPlan Still(EModelID model, ELensID lens, std::uint16_t w, std::uint16_t h) {
  ClipPlan p = Mp4(model, lens, w, h);
  p.kind = ClipKind::Jpeg;
  return p;
}

// Takes the plan by value and returns the changed copy, so a row can adjust a few fields inside
// the table's initialiser.
template <class F>
ClipPlan With(ClipPlan p, F change) {
  change(p);
  return p;
}

// The trailing box a raw movie may carry past its recorded size.
std::vector<std::uint8_t> TrailingBox(std::uint8_t uuidByte0) {
  // Length, type, a 16-byte UUID and 8 more bytes make 32; the resize adds 8 zeros so that the box
  // matches its length field of 40. The first UUID byte decides the outcome: 0x21 is accepted and
  // 0x22 gives reason 1.
  std::vector<std::uint8_t> box = {0, 0, 0, 40, 'u', 'u', 'i', 'd', uuidByte0, 0x0F, 0x16, 0x87, 0x91, 0x49, 0x11, 0xE4,
                                   0x81, 0x11, 0x00, 0x24, 0x21, 0x31, 0xFC, 0xE4, 0, 0, 0, 0, 'Q', 'Z', 'O', 'P'};
  box.resize(40, 0);
  return box;
}

// In the first row 12 frames give the duration 00:00:00.12, and the timecode samples 1800 and 1811
// give 00:01:00.02 and 00:01:00.13, as drop-frame counting skips two numbers at minute one. In the
// continuous row the last frame is 107892 + 149, and 149 = 4 x 30 + 29 gives 01:00:04.29. Key
// 0x83000002 adds up the channels of all tracks, so two stereo tracks give 4, just as four mono
// tracks do.
const ClipCase kCases[] = {
    {"Avc2997WithTimecodeAndAac", Mp4(kModelA, kLens1, 3840, 2160), true, {},
     {{0x81000001, FourCC("avc1")}, {0x81000006, 1}, {0x81000005, 1}, {0x80000009, 1}, {0x83000002, 2},
      {0x83000003, 48000}, {0x83000004, 16}},
     {{0x1000003, u"00:00:00.12"}, {0x2000001, u"00:01:00.02"}, {0x2000002, u"00:01:00.13"}, {0x2000003, u"DF"},
      {0x3000001, u"AAC"}, {0x1000007, u"30"}, {0x1000004, u"29.97"}}},
    // One time-code sample for the whole clip of 150 frames: the end is
    // the clip's last frame, not the sample's first.
    {"ContinuousTimecodeEndsOnTheLastFrame",
     With(Mp4(kModelA, kLens1, 3840, 2160), [](ClipPlan& p) { p.continuousTimecode = true; p.frames = 150; }), true,
     {},
     {},
     {{0x2000001, u"01:00:00.00"}, {0x2000002, u"01:00:04.29"}, {0x2000003, u"DF"}}},
    {"Hevc8BitIsTheOrdinaryFormatClass",
     With(Mp4(kModelA, kLens1, 4096, 2160), [](ClipPlan& p) { p.stream = "hvc1"; p.gammaCode = 24; }), true, {},
     {{0x81000001, FourCC("hvc1")}, {0x81000006, 1}, {0x81000005, 1001}}},
    {"Hevc10BitHlgOnMp42IsRefused",
     With(Mp4(kModelP, kLens2, 3840, 2160), [](ClipPlan& p) { p.stream = "hvc1-hlg"; }), true, {1},
     {{0x81000006, 2}, {0x81000005, 18}, {0x80000009, 9}}},
    {"GammaTagHlgWithoutColourDescriptionOnBit30Model",
     With(Mp4(kModelB, kLens1, 3840, 2160), [](ClipPlan& p) { p.stream = "hvc1"; p.gammaCode = 39; }), true, {},
     {{0x81000005, 18}}},
    {"GammaTagPqVariantOnMp42IsRefused",
     With(Mp4(kModelA, kLens1, 3840, 2160), [](ClipPlan& p) { p.stream = "hvc1"; p.gammaCode = 44; }), true, {1},
     {{0x81000005, 16}}},
    {"FourMonoTracksOnBit30Model",
     With(Mp4(kModelB, kLens1, 3840, 2160),
          [](ClipPlan& p) { p.audio.assign(4, AudioTrack{"twos", 1, 16, 48000}); }),
     true, {}, {{0x83000002, 4}}, {{0x3000001, u"LPCM"}}, 4},
    {"TwoAudioTracksAreRefused",
     With(Mp4(kModelA, kLens1, 3840, 2160), [](ClipPlan& p) { p.audio.assign(2, AudioTrack{"mp4a", 2, 16, 48000}); }),
     true, {1}, {{0x83000002, 4}}, {}, 2},
    {"NoAudio25p", With(Mp4(kModelD, kLens1, 3840, 2160),
                        [](ClipPlan& p) { p.audio.clear(); p.timeScale = 25000; p.frameDuration = 1000; p.timecode = false; }),
     true, {}, {}, {{0x1000003, u"00:00:00:12"}, {0x1000004, u"25.00"}}, 0},
    {"Audio441FailsTheAnalysis",
     With(Mp4(kModelA, kLens1, 3840, 2160), [](ClipPlan& p) { p.audio = {{"mp4a", 2, 16, 44100}}; }), false, {1}},
    {"ReadOut2ModeSize",
     With(Mp4(kModelA, kLens1, 7680, 4320), [](ClipPlan& p) { p.flagsWord = 0x09000040; }), true, {},
     {{0x81000018, 1}, {0x81000019, 0}}},
    {"SizeOutsideTheTables", Mp4(kModelA, kLens1, 1920, 1080), true, {1}},
    {"LensOfAnotherModel", Mp4(kModelP, kLens1, 3840, 2160), true, {1, 5, 6}},
    {"Lens2OnALens1Model", Mp4(kModelA, kLens2, 3840, 2160), true, {1, 4, 6}},
    {"OneByteAppended", With(Mp4(kModelA, kLens1, 3840, 2160), [](ClipPlan& p) { p.trailer = {0}; }), true, {1}},
    {"WrongBrandText", With(Mp4(kModelA, kLens1, 3840, 2160), [](ClipPlan& p) { p.brandText = "TovinMP4_001_fixture"; }), true,
     {1}},
    {"SettingsValue57Unprocessed", With(Mp4(kModelA, kLens1, 3840, 2160), [](ClipPlan& p) { p.settings57 = 2; }), true,
     {2}},
    {"ZrvcBrandAdditions",
     With(Mp4(kModelA, kLens1, 3840, 2160), [](ClipPlan& p) { p.majorBrand = "ZRVC"; }), true, {},
     {{0x8000000E, 0x0201}, {0x80000012, 3}, {0x80000013, 5}, {0x8100001D, 3}},
     {{13, u"AB"}, {15, u"ZR-FIXTURE"}, {16, u"1.0.2"}, {17, u"4567"},
      {12, u"A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"}}},
    {"ZrvcFourMonoIpcm",
     With(Mp4(kModelA, kLens1, 3840, 2160),
          [](ClipPlan& p) { p.majorBrand = "ZRVC"; p.audio.assign(4, AudioTrack{"ipcm", 1, 24, 48000}); }),
     true, {}, {{0x83000002, 4}, {0x83000004, 24}}, {}, 4},
    {"ZrvcFourMonoTwosIsRefused",
     With(Mp4(kModelA, kLens1, 3840, 2160),
          [](ClipPlan& p) { p.majorBrand = "ZRVC"; p.audio.assign(4, AudioTrack{"twos", 1, 16, 48000}); }),
     true, {1}, {}, {}, 4},
    {"Lens3OnModelBTakesOnlySettingsValue1",
     With(Mp4(kModelB, kLens3, 3840, 2160), [](ClipPlan& p) { p.settings57 = 1; }), true, {}},
    {"Lens3OnModelBRefusesSettingsValue3", Mp4(kModelB, kLens3, 3840, 2160), true, {2}},
    {"SecondVideoTrackWins",
     With(Mp4(kModelA, kLens1, 3840, 2160), [](ClipPlan& p) { p.extraVideoWidth = 4096; }), true, {}},
    {"PictureAndUserPresets",
     With(Mp4(kModelA, kLens1, 3840, 2160),
          [](ClipPlan& p) {
            p.majorBrand = "ZRVC";
            p.presetTag = std::vector<std::uint16_t>(20, 0);
            // Index 2 is expected back as property 0x8100000A, index 10 as 0x81000008 and index 19
            // as 0x8100001E. The three values differ, so a mixed-up index shows.
            p.presetTag[2] = 5;
            p.presetTag[10] = 66;
            p.presetTag[19] = 9;
            p.userPresetName = "MY LOOK";
          }),
     true, {},
     {{0x81000008, 66}, {0x8100000A, 5}, {0x8100000B, 0}, {0x8100001C, 0}, {0x8100001E, 9}},
     {{0x1000009, u"MY LOOK"}}},
    {"PresetWithGammaTagIsNotTaken",
     With(Mp4(kModelA, kLens1, 3840, 2160),
          [](ClipPlan& p) {
            // Eleven values are just enough to reach index 10. Because the gamma code is set as
            // well, 0x81000008 must read 0xFFFF and not 130, while 0x81000005 gives 1001.
            p.presetTag = std::vector<std::uint16_t>(11, 0);
            p.presetTag[10] = 130;
            p.gammaCode = 24;
          }),
     true, {}, {{0x81000008, 0xFFFF}, {0x81000005, 1001}}},
    {"KrxQrawModelG", Krx(kModelG, kLens1, 8192, 4320, "TovinKRX0002_fixture"), true, {},
     {{0x81000001, FourCC("QRAW")}, {0x80000009, 3001}, {0x81000005, 3001}, {0x81000006, 0}}},
    {"KrxBit30ModelWithStateRecord",
     With(Krx(kModelB, kLens1, 8192, 4320, "TovinKRX0001_fixture"), [](ClipPlan& p) { p.stateRecord = true; }), true,
     {}, {{0x81000005, 3002}}},
    {"KrxFourChannelIn24",
     With(Krx(kModelG, kLens1, 4096, 2160, "TovinKRX0002_fixture"),
          [](ClipPlan& p) { p.audio.assign(4, AudioTrack{"in24", 1, 24, 48000, true}); }),
     true, {}, {}, {{0x3000001, u"LPCM"}}, 4},
    {"KrxTrailingMakerBox",
     With(Krx(kModelG, kLens1, 8192, 4320, "TovinKRX0002_fixture"), [](ClipPlan& p) { p.trailer = TrailingBox(0x21); }),
     true, {}},
    {"KrxTrailingBoxWithWrongUuid",
     With(Krx(kModelG, kLens1, 8192, 4320, "TovinKRX0002_fixture"), [](ClipPlan& p) { p.trailer = TrailingBox(0x22); }),
     true, {1}},
    {"KrxBrandOfTheOtherGeneration", Krx(kModelG, kLens1, 8192, 4320, "TovinKRX0001_fixture"), true, {1}},
    {"StillLens3", Still(kModelQ, kLens3, 2400, 1600), true, {}, {{0x80000009, 2001}}, {}, 0},
    {"StillAdobeRgb", With(Still(kModelQ, kLens3, 2400, 1600), [](ClipPlan& p) { p.colorSpace = 2; }), true, {},
     {{0x80000009, 2002}}, {}, 0},
    {"StillSizeOutsideTheTables", Still(kModelQ, kLens3, 640, 480), true, {1}, {}, {}, 0},
    {"StillSettingsValue57", With(Still(kModelQ, kLens3, 2400, 1600), [](ClipPlan& p) { p.settings57 = 2; }), true, {2},
     {}, {}, 0},
};

class ClipMatrixTest : public ::testing::TestWithParam<ClipCase> {
 protected:
  static void SetUpTestSuite() {
    // Runs once, before the first case. The temporary u16string lives until the end of this
    // statement, so its pointer is valid throughout the call.
    ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
  }
  void SetUp() override {
    // Skips stills and raw movies too, though only the MP4 rows run ffmpeg.
    if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // The process id and case name keep cases that run in parallel processes out of each other's
    // directories.
    dir_ = fs::temp_directory_path() / ("mi_clips_" + std::to_string(::getpid()) + "_" + GetParam().name);
    fs::create_directories(dir_);
  }
  // Also runs after a skip, when dir_ is still empty; remove_all then finds nothing to delete and
  // does not throw.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The manager goes by the extension, so the name must agree with the kind of file that WriteClip
// builds.
const char* Extension(ClipKind kind) {
  return kind == ClipKind::Mp4 ? "C0001.MP4" : kind == ClipKind::Krx ? "C0001.KRX" : "P0001.JPG";
}

// Checks the manager in stages: analysis and reasons, common and audio records, properties,
// display texts, and last the records that depend on the kind. A failed analysis, a still and a
// raw movie each return once their part is done, so a check meant for all analysed clips belongs
// before the still branch.
TEST_P(ClipMatrixTest, RecordsPropertiesDisplayAndReasons) {
  const ClipCase& c = GetParam();
  const fs::path path = dir_ / Extension(c.plan.kind);
  ASSERT_TRUE(mi_clips::WriteClip(c.plan, path.string()));
  std::unique_ptr<HLXInformationManager4> manager(
      hlx::mediainfo::CreateInformationManager(path.u16string().c_str(), nullptr));
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->Analyze(), c.analyzes);
  const bool supported = manager->IsSupportedFile();
  // The test owns this list as it owns the manager. Being declared later, the list is destroyed
  // first.
  std::unique_ptr<HLXUnsupportReasonList> list(manager->CreateUnsupportReasonList());
  std::set<std::uint32_t> reasons;
  // A set drops order and repeats, so a reason that is listed twice still matches.
  for (std::size_t i = 0; i < list->GetCount(); ++i) reasons.insert(list->GetReason(i));
  EXPECT_EQ(reasons, c.reasons);
  EXPECT_EQ(supported, c.reasons.empty());
  if (!c.analyzes) return;

  BasicCommonInfo common;
  manager->GetBasicCommonInfo(common);
  EXPECT_EQ(common.modelId, c.plan.model);
  EXPECT_EQ(common.lensId, c.plan.lens);
  // The true size on disk, trailer included, and not the size recorded in the clip's tags.
  EXPECT_EQ(common.fileSize, fs::file_size(path));
  EXPECT_EQ(manager->GetAudioStreamCount(), c.audioStreams);
  for (std::uint32_t i = 0; i < manager->GetAudioStreamCount(); ++i) {
    BasicAudioInfo audio;
    ASSERT_TRUE(manager->GetAudioStreamInfo(i, audio));
    EXPECT_EQ(audio.sampleEntryType, FourCCOf(c.plan.audio[i].format));
    EXPECT_EQ(audio.hasPcmConfig, c.plan.audio[i].pcmConfig ? 1 : 0);
    if (audio.hasPcmConfig) { EXPECT_EQ(audio.pcmSampleSize, c.plan.audio[i].bits); }
  }

  std::map<std::uint32_t, std::uint64_t> properties;
  for (std::uint64_t i = 0; i < manager->GetPropertyCount(); ++i) {
    PropertyEntry entry;
    ASSERT_TRUE(manager->GetProperty(i, entry));
    // emplace keeps the first entry when a key comes twice, so a later duplicate is not compared.
    properties.emplace(entry.key, entry.value);
  }
  EXPECT_EQ(properties.at(0x80000002), fs::file_size(path));
  for (const auto& [key, value] : c.properties) {
    // Stops the test before at() would throw for an absent key, and prints the key in hex as the
    // table writes it.
    ASSERT_TRUE(properties.count(key)) << std::hex << key;
    EXPECT_EQ(properties.at(key), value) << std::hex << key;
  }
  std::map<std::uint32_t, std::u16string> display;
  for (std::uint64_t i = 0; i < manager->GetDisplayInformationCount(); ++i) {
    DisplayInformationEntry entry;
    ASSERT_TRUE(manager->GetDisplayInformation(i, entry));
    display.emplace(entry.id, entry.text);
  }
  for (const auto& [id, text] : c.display) {
    ASSERT_TRUE(display.count(id)) << std::hex << id;
    EXPECT_EQ(display.at(id), text) << std::hex << id;
  }

  BasicVideoInfo video;
  manager->GetBasicVideoInfo(video);
  BasicImageInfo image;
  manager->GetBasicImageInfo(image);
  if (c.plan.kind == ClipKind::Jpeg) {
    // A still has no video stream, cannot be stabilised and shows no timecode or audio text, so
    // its checks end with this branch.
    EXPECT_FALSE(video.HasStream());
    EXPECT_EQ(image.valid, 1);
    EXPECT_EQ(image.width, c.plan.width);
    EXPECT_EQ(image.height, c.plan.height);
    EXPECT_FALSE(manager->CanStabilize(2));
    EXPECT_EQ(display.count(0x2000001), 0u);
    EXPECT_EQ(display.count(0x3000001), 0u);
    return;
  }
  // With two video tracks the later one must be reported: for the 4096 row that means stream index
  // 1, width 4096 and 12 + 1 = 13 samples.
  const bool second = c.plan.extraVideoWidth != 0;
  EXPECT_EQ(video.width, second ? c.plan.extraVideoWidth : c.plan.width);
  EXPECT_EQ(video.height, c.plan.height);
  EXPECT_EQ(video.sampleCount, c.plan.frames + (second ? 1 : 0));
  EXPECT_EQ(video.streamIndex, second ? 1u : 0u);
  EXPECT_EQ(video.timeScale, c.plan.timeScale);
  EXPECT_EQ(video.firstSampleDuration, c.plan.frameDuration);
  EXPECT_EQ(video.modelId, c.plan.model);
  EXPECT_EQ(video.hasCaptureRate, 1);
  EXPECT_EQ(video.hasClearSetting, 1);
  // ClipExif writes this value at index 75 of maker tag 0x0001, whatever the plan says.
  EXPECT_EQ(video.clearSetting, 0x12);
  EXPECT_TRUE(video.buffer.size > 86);
  // The plan's default, which no row changes.
  EXPECT_EQ(std::string(video.timeZoneOffset), "+09:00");
  BasicTimedMetadataInfo timed;
  manager->GetBasicTimedMetadataInfo(timed);
  EXPECT_EQ(timed.hasAcquisitionMetadata, 1);
  EXPECT_EQ(timed.hasStabilizationMetadata, c.plan.stabilizationItems ? 1 : 0);
  if (c.plan.kind == ClipKind::Krx) {
    EXPECT_EQ(video.sampleEntryType, FourCC("QRAW"));
    // MoviePlan sets this as the third value of the Qmp1 box.
    EXPECT_EQ(video.rawCompressionValue, 0x1234);
    EXPECT_EQ(video.brandKind, -1);
    EXPECT_EQ(video.hasTimedMetaBytes, c.plan.stateRecord ? 1 : 0);
    // Byte 31 of the state record, body[23] in TimedMetadataSample, must arrive as the third byte.
    if (c.plan.stateRecord) { EXPECT_EQ(video.timedMetaBytes[2], 0x33); }
    return;
  }
  EXPECT_FALSE(video.sps.size == 0);
  EXPECT_FALSE(video.pps.size == 0);
  // HEVC streams have a video parameter set and H.264 has none, so it must be empty for avc1 and
  // filled for the others.
  EXPECT_EQ(video.vps.size == 0, c.plan.stream == "avc1");
  EXPECT_EQ(common.hasClipIdentifiers, 1);
  EXPECT_EQ(common.clipIdentifiers[1][0], 0);  // the second identifier is empty
  BasicTimecodeInfo timecode;
  manager->GetBasicTimecodeInfo(timecode);
  // Must follow the plan both ways: the 25p row turns the track off and must report no timecode
  // stream.
  EXPECT_EQ(timecode.HasStream(), c.plan.timecode);
}

// The case name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores and wants each name once.
INSTANTIATE_TEST_SUITE_P(Clips, ClipMatrixTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

}  // namespace
