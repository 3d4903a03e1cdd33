// The counting of the usage controller as tables: frame-rate texts,
// previews (first-wins ties), the export table's rows, list counts that
// wait for their working mode, the top three camera-and-lens texts, and
// nothing at all while the survey is off.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

#include "app/export/VRExportParam.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/VRUIText.h"
#include "app/usage/tests/UsageTestSupport.h"
#include "platform/text/Text.h"

namespace {

using Counts = std::map<std::string, std::int64_t>;

// Every counter of the record that is not 0, by report key.
Counts NonZeroCounters(const CollectionModel& r) {
  Counts counts;
  // Goes through the record's own field table, so a counter added there is compared in each test
  // that uses this map, without a change here.
  for (const CollectionModelField& field : CollectionModel::Fields()) {
    std::visit(
        [&](auto member) {
          // Text members are left out at compile time, since comparing a string with 0 would not
          // compile. The decay is needed because r.*member is a const reference here.
          if constexpr (!std::is_same_v<std::decay_t<decltype(r.*member)>, std::u16string>)
            if (r.*member != 0) counts[std::string(field.key)] = r.*member;
        },
        field.member);
  }
  return counts;
}

TEST(UsageCounters, FrameRateTexts) {
  // The ratio decides, not the pair: 24/1 and 24000/1000 both give "24.0fps", and 24000/1001 gives
  // "23.976fps". Only known rates have a text, so 30000/1001 gives "29.97fps" while a whole 30
  // gives none. A scale of 0 gives an empty text and must not be divided by.
  struct Case {
    std::uint32_t rate, scale;
    const char16_t* text;
  } cases[] = {
      {24000, 1001, u"23.976fps"}, {24000, 1000, u"24.0fps"},  {24, 1, u"24.0fps"},     {25000, 1000, u"25.0fps"},
      {30000, 1001, u"29.97fps"},  {50000, 1000, u"50.0fps"},  {60000, 1001, u"59.94fps"},
      {100000, 1000, u"100.0fps"}, {120000, 1001, u"119.88fps"}, {30000, 1000, u""},     {60000, 1000, u""},
      {0, 0, u""},                 {24000, 0, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameRateText(c.rate, c.scale), c.text) << c.rate << "/" << c.scale;
}

// Replaces the clip reader with a table of prepared facts, so previews can be counted without
// media files.
class Previews : public ::testing::Test {
 protected:
  void SetUp() override {
    f.usage->collectPCInformation = [] { return VRPCInformation(); };
    // Looks the path up at each call, so a test may add clips after the start. Returning false
    // stands for a clip that cannot be read, and out is then left alone.
    f.usage->readClipFacts = [this](const std::u16string& path, bool, VRUsageClipFacts& out) {
      const auto found = clips.find(path);
      if (found == clips.end()) return false;
      out = found->second;
      return true;
    };
    // The hooks are in place before the start. A fatal failure in SetUp keeps the test body from
    // running on a controller that did not start.
    ASSERT_TRUE(StartQuietly(f));
  }
  // The facts of a movie with only the camera name left open, so several of these clips agree in
  // every other tally.
  VRUsageClipFacts Movie(const char16_t* camera) {
    VRUsageClipFacts m;
    m.cameraName = camera;
    m.lensName = u"Lens";
    m.hasLensMetadata = true;
    m.width = 8192;
    m.height = 4320;
    m.rate = 24000;
    m.scale = 1001;
    // 2400 frames * 1001 / 24000 gives 100.1 seconds, which the report shows as "100".
    m.frameCount = 2400;  // 100.1 s
    m.hasAudio = true;
    m.audioSampleType = 0x6D703461;  // 'mp4a'
    m.videoCodec = 0x68766331;       // 'hvc1'
    return m;
  }
  UsageFixture f;
  std::map<std::u16string, VRUsageClipFacts> clips;
};

TEST_F(Previews, MostFrequentTextsWithFirstWinsTies) {
  clips[u"/a.MP4"] = Movie(u"Alpha");
  clips[u"/b.MP4"] = Movie(u"Beta");
  clips[u"/c.MP4"] = Movie(u"Gamma");
  // Starts as a copy of a movie, so its audio and frame rate are still set. Only the size, lens
  // metadata and codec are changed.
  VRUsageClipFacts still = Movie(u"Beta");
  still.width = 6000;
  still.height = 4000;
  // The one clip without lens metadata, and the reason NoLensMetaClipNum ends at 1.
  still.hasLensMetadata = false;
  still.videoCodec = 0x6A706567;  // 'jpeg'
  clips[u"/d.JPG"] = still;
  // Two cameras with one preview each: the first previewed wins.
  f.usage->CountClipPreview(u"/b.MP4", 1);
  f.usage->CountClipPreview(u"/c.MP4", 1);
  // Beta and Gamma stand at one each. Beta comes first both in preview order and in the alphabet,
  // so Alpha's later win shows that counts go before order.
  EXPECT_EQ(f.usage->MostFrequentText(0), u"Beta");
  // Three of one and one of another.
  for (int i = 0; i < 3; ++i) f.usage->CountClipPreview(u"/a.MP4", 1);
  // Alpha now has three against one each for Beta and Gamma, though it was previewed last.
  EXPECT_EQ(f.usage->MostFrequentText(0), u"Alpha");
  // The second argument is 0 for a still and 1 for a movie. This preview raises Beta to two, which
  // still leaves Alpha ahead.
  f.usage->CountClipPreview(u"/d.JPG", 0);
  f.usage->CountClipPreview(u"/missing.MP4", 1);  // unreadable: counts nothing

  // Turns the running tallies into the record's "Most" members, which are compared only after this
  // call.
  f.usage->CollectReportValues();
  const CollectionModel& r = f.record();
  EXPECT_EQ(r.MostCameraName, u"Alpha");
  EXPECT_EQ(r.MostLensName, u"Lens");
  // Movie and still sizes are tallied apart: the still's 6000x4000 appears in MostStillSize only.
  EXPECT_EQ(r.MostVideoSize, u"8192x4320");
  EXPECT_EQ(r.MostVideoFps, u"23.976fps");
  EXPECT_EQ(r.MostVideoTime, u"100");
  EXPECT_EQ(r.MostAudioType, u"AAC");
  EXPECT_EQ(r.MostCodec, u"HEVC");
  EXPECT_EQ(r.MostStillSize, u"6000x4000");
  EXPECT_EQ(r.NoLensMetaClipNum, 1);
}

TEST(UsageCounters, AudioAndCodecTexts) {
  // The codes are four characters packed into 32 bits, the first in the highest byte: 0x61766331
  // is 'avc1'. A clip without audio gives "NoAudio", whereas an audio type that has no text gives
  // an empty one.
  struct Case {
    bool audio;
    std::uint32_t sampleType, codec;
    const char16_t *audioText, *codecText;
  } cases[] = {
      {true, 0x696E3234, 0x61766331, u"PCM", u"H.264"},   // in24, avc1
      {true, 0x736F7774, 0x51524157, u"PCM", u"VORMI2"},  // sowt, the raw codec
      {true, 0x74776F73, 0x68766331, u"PCM", u"HEVC"},    // twos
      {true, 0x6C70636D, 0x61626364, u"", u""},           // lpcm, unknown codec
      {false, 0, 0x61766331, u"NoAudio", u"H.264"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, because tallies add up: with a shared one an earlier case could
    // win over the one being tested.
    UsageFixture f;
    f.usage->collectPCInformation = [] { return VRPCInformation(); };
    f.usage->readClipFacts = [&](const std::u16string&, bool, VRUsageClipFacts& out) {
      out.hasAudio = c.audio;
      out.audioSampleType = c.sampleType;
      out.videoCodec = c.codec;
      return true;
    };
    f.usage->Initialize(false);
    f.usage->CountClipPreview(u"/clip.MP4", 1);
    // The index picks the tally: 16 is the audio text and 6 the codec text.
    EXPECT_EQ(f.usage->MostFrequentText(16), c.audioText);
    EXPECT_EQ(f.usage->MostFrequentText(6), c.codecText);
  }
}

// Every member of the record back to 0 or empty.
void ClearRecord(CollectionModel& r) {
  // Reaches only the members in the field table; exports still queued in the controller stay
  // there. The empty braces give 0 for a number and an empty string for a text.
  for (const CollectionModelField& field : CollectionModel::Fields())
    std::visit([&](auto member) { r.*member = {}; }, field.member);
}

// One export row: the info, its duration (negative for none) and every
// counter that must move, by report key; every other counter stays 0.
struct ExportRow {
  // Shown when a comparison fails, as the only way to tell which row it was.
  const char* name;
  bool movie;
  // Edits a fresh copy of BaseMovie(), so a row states just what differs from it and cannot affect
  // the next row.
  std::function<void(VRUsageExportInfo&)> set;
  std::int32_t seconds;
  Counts counts;
};

VRUsageExportInfo BaseMovie() {
  VRUsageExportInfo info;
  // The extension decides the source counter: .MP4 moves EXP_FromMP4FileNum, and the .KRX path set
  // in Raw() moves EXP_FromKRXFileNum.
  info.sourcePath = u"/card/CLIP0001.MP4";
  info.cameraName = u"Cam";
  info.lensName = u"Lens";
  info.outputWidth = 4096;
  info.outputHeight = 2048;
  // No format and neither 3D mode, so that a row shows only its own counters.
  info.formatCode = -1;
  info.mode3D = -1;
  return info;
}

// Development values that move no edit counter. The raw rows change single words from this base,
// so each one shows which change counts as an edit and which does not.
std::shared_ptr<VRRAWMovieParameter> NeutralRaw() {
  auto raw = VRRAWMovieParameter::CreateWithDefaults(0);
  // A reference into the returned object; a copy here would lose all the values set below.
  KrxDevelopRecord& d = raw->develop;
  d.words[3] = 1;
  // Equal to the clip's colour temperature in Raw(). Setting words[3] to 2 alone therefore counts
  // nothing, while 6500 in this word counts a white balance edit.
  d.words[8] = 5200;
  d.words[10] = 0;
  d.words[11] = 5;
  d.words[17] = 2;
  d.words[18] = 1;
  // Equal to the clip's ISO speed in Raw(): with words[18] at 2, the 800 here counts nothing and
  // 1600 counts an ISO edit.
  d.words[19] = 800;
  // 5 here and 2 in the next word are the sharpness defaults. With sharpness2 at 1 and both
  // unchanged nothing counts; a 6 in this word makes it an edit.
  d.words[22] = 5;
  d.words[23] = 2;
  d.SetFloat(6, 0.0f);
  d.SetFloat(7, 0.0f);
  raw->sharpness2 = 0;
  return raw;
}

// Makes the entry a raw export whose clip was recorded with the same values as NeutralRaw().
void Raw(VRUsageExportInfo& i, const std::function<void(VRRAWMovieParameter&)>& edit) {
  // Overwrites the path, so a row that wants another source, such as the MP4 with raw values, has
  // to set it after this call.
  i.sourcePath = u"/card/CLIP0003.KRX";
  i.raw = NeutralRaw();
  // The recorded values that the raw parameters are compared with; an edit is a difference from
  // these, not from fixed defaults.
  i.clipColorTemperature = 5200;
  i.clipISOSpeed = 800;
  // Runs last, so the row's changes win over the neutral values.
  edit(*i.raw);
}

const Counts kMovie = {{"EXP_FromVideoFileNum", 1}, {"EXP_FromMP4FileNum", 1}};
// An entry with raw parameters counts as developed on the CPU unless the row sets rawOnGpu, so the
// CPU counter belongs to the base.
const Counts kRawMovie = {{"EXP_FromVideoFileNum", 1}, {"EXP_FromKRXFileNum", 1}, {"EXP_RawUseCpuNum", 1}};
// Takes base by value, which leaves the shared constants unchanged. For a key in both maps, the
// value from more is used.
Counts With(Counts base, const Counts& more) {
  for (const auto& [key, value] : more) base[key] = value;
  return base;
}

// Output types 4, 5 and 6 are the 3D trims none, 8:9 and 16:9; 100 and 101 are 2D 180 and 360.
// Anti-VR kinds count only with the antiVR flag. Kinds 2 and 3 count as hybrid in the rows without
// a sub mode. For kinds 0, 1 and 4 the sub mode selects the counter, in reverse: kind 1 with sub
// mode 2 moves EXP_AntiVRMode1Num, and with sub mode 1 EXP_AntiVRMode2Num.
TEST(UsageCounters, ExportTableRows) {
  GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  // Format codes 0 and 1 are DPX with 10 and 16 bits, 2 and 3 H.264, 10 and 11 HEVC, 4 HEVC for
  // editing. In the H.264 and HEVC pairs the higher code means LUT on, but it counts only with a
  // log gamma, 1001 to 1003: code 11 with 1002 moves EXP_QlogLutOn, with 1004 it does not. Codes 4
  // and 5 count no LUT even with 1001. A duration of 120 seconds is still within two minutes; 121
  // is over.
  const std::vector<ExportRow> rows = {
      {"120 s", true, [](VRUsageExportInfo&) {}, 120, With(kMovie, {{"EXP_Within2MinNum", 1}})},
      {"121 s", true, [](VRUsageExportInfo&) {}, 121, With(kMovie, {{"EXP_2MinOverSuccessNum", 1}})},
      {"no duration", true, [](VRUsageExportInfo&) {}, -1, kMovie},
      {"DPX 10", true, [](VRUsageExportInfo& i) { i.formatCode = 0; }, -1,
       With(kMovie, {{"EXP_DPXNum", 1}, {"EXP_DPX10bitNum", 1}})},
      {"DPX 16", true, [](VRUsageExportInfo& i) { i.formatCode = 1; }, -1,
       With(kMovie, {{"EXP_DPXNum", 1}, {"EXP_DPX16bitNum", 1}})},
      {"H.264 log LUT off", true, [](VRUsageExportInfo& i) { i.formatCode = 2; i.gammaSetting = u"1001"; }, -1,
       With(kMovie, {{"EXP_H.264Num", 1}, {"EXP_QlogLutOff", 1}})},
      {"H.264 log LUT on", true, [](VRUsageExportInfo& i) { i.formatCode = 3; i.gammaSetting = u"1003"; }, -1,
       With(kMovie, {{"EXP_H.264Num", 1}, {"EXP_QlogLutOn", 1}})},
      {"HEVC log LUT off", true, [](VRUsageExportInfo& i) { i.formatCode = 10; i.gammaSetting = u"1002"; }, -1,
       With(kMovie, {{"EXP_HEVCNum", 1}, {"EXP_QlogLutOff", 1}})},
      {"HEVC for editing, log gamma", true, [](VRUsageExportInfo& i) { i.formatCode = 4; i.gammaSetting = u"1001"; },
       -1, With(kMovie, {{"EXP_HEVCforEditNum", 1}})},
      {"unknown format, log gamma", true, [](VRUsageExportInfo& i) { i.formatCode = 5; i.gammaSetting = u"1001"; }, -1,
       kMovie},
      {"HEVC, no log gamma", true, [](VRUsageExportInfo& i) { i.formatCode = 11; i.gammaSetting = u"1004"; }, -1,
       With(kMovie, {{"EXP_HEVCNum", 1}})},
      {"HEVC log LUT on", true, [](VRUsageExportInfo& i) { i.formatCode = 11; i.gammaSetting = u"1002"; }, -1,
       With(kMovie, {{"EXP_HEVCNum", 1}, {"EXP_QlogLutOn", 1}})},
      {"HEVC for editing", true, [](VRUsageExportInfo& i) { i.formatCode = 4; }, -1,
       With(kMovie, {{"EXP_HEVCforEditNum", 1}})},
      {"VR180", true, [](VRUsageExportInfo& i) { i.outputType = 1; }, -1, With(kMovie, {{"EXP_VR180Num", 1}})},
      {"VR360", true, [](VRUsageExportInfo& i) { i.outputType = 3; }, -1, With(kMovie, {{"EXP_VR360Num", 1}})},
      {"3D none", true, [](VRUsageExportInfo& i) { i.outputType = 4; }, -1,
       With(kMovie, {{"EXP_3DNum", 1}, {"EXP_3DTrmNoneNum", 1}})},
      {"3D 8:9", true, [](VRUsageExportInfo& i) { i.outputType = 5; }, -1,
       With(kMovie, {{"EXP_3DNum", 1}, {"EXP_3DTrm8-9Num", 1}})},
      {"3D 16:9", true, [](VRUsageExportInfo& i) { i.outputType = 6; }, -1,
       With(kMovie, {{"EXP_3DNum", 1}, {"EXP_3DTrm16-9Num", 1}})},
      {"2D 180", true, [](VRUsageExportInfo& i) { i.outputType = 100; i.twoD = true; }, -1,
       With(kMovie, {{"EXP_2D180Num", 1}, {"EXP_2DNum", 1}})},
      {"2D 360", true, [](VRUsageExportInfo& i) { i.outputType = 101; }, -1, With(kMovie, {{"EXP_2D360Num", 1}})},
      {"3D mode 0", true, [](VRUsageExportInfo& i) { i.mode3D = 0; }, -1, With(kMovie, {{"EXP_3DMode1Num", 1}})},
      {"3D mode 1", true, [](VRUsageExportInfo& i) { i.mode3D = 1; }, -1, With(kMovie, {{"EXP_3DMode2Num", 1}})},
      {"sharpening, upscaling", true, [](VRUsageExportInfo& i) { i.sharpening = i.dlUpscale = true; }, -1,
       With(kMovie, {{"EXP_SharpnessOnNum", 1}, {"EXP_DlgDlupOnNum", 1}})},
      {"anti-VR off keeps kinds silent", true, [](VRUsageExportInfo& i) { i.antiVRKind = 2; }, -1, kMovie},
      {"anti-VR kind 2", true, [](VRUsageExportInfo& i) { i.antiVR = true; i.antiVRKind = 2; }, -1,
       With(kMovie, {{"EXP_AntiVROnNum", 1}, {"EXP_AntiVRHybridNum", 1}, {"EXP_AntiVRHybridPM1Num", 1}})},
      {"anti-VR kind 3", true, [](VRUsageExportInfo& i) { i.antiVR = true; i.antiVRKind = 3; }, -1,
       With(kMovie, {{"EXP_AntiVROnNum", 1}, {"EXP_AntiVRHybridNum", 1}, {"EXP_AntiVRHybridPM2Num", 1}})},
      {"anti-VR kind 1 sub 2", true,
       [](VRUsageExportInfo& i) { i.antiVR = true; i.antiVRKind = 1; i.antiVRSubMode = 2; }, -1,
       With(kMovie, {{"EXP_AntiVROnNum", 1}, {"EXP_AntiVRPictureNum", 1}, {"EXP_AntiVRMode1Num", 1}})},
      {"anti-VR kind 1 sub 1", true,
       [](VRUsageExportInfo& i) { i.antiVR = true; i.antiVRKind = 1; i.antiVRSubMode = 1; }, -1,
       With(kMovie, {{"EXP_AntiVROnNum", 1}, {"EXP_AntiVRPictureNum", 1}, {"EXP_AntiVRMode2Num", 1}})},
      {"anti-VR kind 0 sub 2", true,
       [](VRUsageExportInfo& i) { i.antiVR = true; i.antiVRKind = 0; i.antiVRSubMode = 2; }, -1,
       With(kMovie, {{"EXP_AntiVROnNum", 1}, {"EXP_AntiVRHybridPS1Num", 1}})},
      {"anti-VR kind 4 sub 1", true,
       [](VRUsageExportInfo& i) { i.antiVR = true; i.antiVRKind = 4; i.antiVRSubMode = 1; }, -1,
       With(kMovie, {{"EXP_AntiVROnNum", 1}, {"EXP_AntiVRHybridPS2Num", 1}})},
      {"projection 1 central", true, [](VRUsageExportInfo& i) { i.projection = 1; i.projectionCentral = true; },
       -1, With(kMovie, {{"EXP_F2CentralNum", 1}})},
      {"projection 1", true, [](VRUsageExportInfo& i) { i.projection = 1; }, -1,
       With(kMovie, {{"EXP_F2EquirectNum", 1}})},
      {"projection 2 central", true, [](VRUsageExportInfo& i) { i.projection = 2; i.projectionCentral = true; },
       -1, With(kMovie, {{"EXP_S2CentralNum", 1}})},
      {"projection 2", true, [](VRUsageExportInfo& i) { i.projection = 2; }, -1,
       With(kMovie, {{"EXP_S2EquirectNum", 1}})},
      {"projection 3 central", true, [](VRUsageExportInfo& i) { i.projection = 3; i.projectionCentral = true; },
       -1, With(kMovie, {{"EXP_F2EquirectNum", 1}})},
      {"view edits", true,
       [](VRUsageExportInfo& i) { i.parallax = false; i.pan = 5; i.tilt = -3; i.roll = 1; i.lensMask = false; }, -1,
       With(kMovie, {{"EXP_ParallaxOffNum", 1}, {"EXP_PanNonZeroNum", 1}, {"EXP_TiltNonZeroNum", 1},
                     {"EXP_RollNonZeroNum", 1}, {"EXP_LensMaskOffNum", 1}})},
      {"raw, neutral, on the GPU", true, [](VRUsageExportInfo& i) { Raw(i, [](VRRAWMovieParameter&) {}); i.rawOnGpu = true; },
       -1, {{"EXP_FromVideoFileNum", 1}, {"EXP_FromKRXFileNum", 1}, {"EXP_RawUseGpuNum", 1}}},
      {"raw colour temperature", true,
       [](VRUsageExportInfo& i) { Raw(i, [](VRRAWMovieParameter& p) { p.develop.words[3] = 2; p.develop.words[8] = 6500; }); },
       -1, With(kRawMovie, {{"EXP_WhiteBalanceEdit", 1}})},
      {"raw kelvin as recorded", true,
       [](VRUsageExportInfo& i) { Raw(i, [](VRRAWMovieParameter& p) { p.develop.words[3] = 2; }); }, -1, kRawMovie},
      {"raw shift", true,
       [](VRUsageExportInfo& i) {
         // The kelvin value stays as recorded, so the shift alone causes both counts: a shift is
         // also a white balance edit.
         Raw(i, [](VRRAWMovieParameter& p) { p.develop.words[3] = 2; p.develop.SetFloat(6, 1.5f); });
       },
       -1, With(kRawMovie, {{"EXP_WhiteBalanceEdit", 1}, {"EXP_WBShiftEdit", 1}})},
      {"raw shift as recorded (doubled)", true,
       [](VRUsageExportInfo& i) {
         // The same shift of 1.5 as in the row before, now expected to count nothing.
         Raw(i, [](VRRAWMovieParameter& p) { p.develop.words[3] = 2; p.develop.SetFloat(6, 1.5f); });
         // The clip's shift is held doubled, so 3 here equals the 1.5 in the raw parameters.
         // Comparing the two without scaling would count an edit that nobody made.
         i.clipWBShiftDoubled = 3;
       },
       -1, kRawMovie},
      {"raw click white balance", true,
       [](VRUsageExportInfo& i) {
         Raw(i, [](VRRAWMovieParameter& p) {
           // Mode 3 is the white balance from a clicked point, with the point itself in words[4]
           // and words[5].
           p.develop.words[3] = 3;
           p.develop.words[4] = 100;
           p.develop.words[5] = 200;
           // The value measured at the point. A point alone is no edit: the next row leaves this
           // word as it is and expects no count.
           p.develop.words[13] = 7;
         });
       },
       -1, With(kRawMovie, {{"EXP_WhiteBalanceEdit", 1}, {"EXP_ClickWhiteBalanceEdit", 1}})},
      {"raw click point without a value", true,
       [](VRUsageExportInfo& i) {
         Raw(i, [](VRRAWMovieParameter& p) { p.develop.words[3] = 3; p.develop.words[4] = 100; p.develop.words[5] = 200; });
       },
       -1, kRawMovie},
      {"raw ISO", true,
       [](VRUsageExportInfo& i) { Raw(i, [](VRRAWMovieParameter& p) { p.develop.words[18] = 2; p.develop.words[19] = 1600; }); },
       -1, With(kRawMovie, {{"EXP_ISOEdit", 1}})},
      {"raw ISO speed as recorded", true,
       [](VRUsageExportInfo& i) { Raw(i, [](VRRAWMovieParameter& p) { p.develop.words[18] = 2; }); }, -1, kRawMovie},
      {"raw brightness, NR, colour space, gamma", true,
       [](VRUsageExportInfo& i) {
         // Four edits in one row, each with its own counter. Brightness goes from 0 to 0.5, noise
         // reduction from 0 to 2, colour space from 2 to 1 and gamma from 5 to 3. None of them
         // needs a mode word to be changed first.
         Raw(i, [](VRRAWMovieParameter& p) {
           p.develop.SetFloat(7, 0.5f);
           p.develop.words[10] = 2;
           p.develop.words[17] = 1;
           p.develop.words[11] = 3;
         });
       },
       -1,
       With(kRawMovie, {{"EXP_BrightnessEdit", 1}, {"EXP_NREdit", 1}, {"EXP_ColorSpaceEdit", 1}, {"EXP_GammaEdit", 1}})},
      {"raw sharpness", true,
       [](VRUsageExportInfo& i) { Raw(i, [](VRRAWMovieParameter& p) { p.sharpness2 = 1; p.develop.words[22] = 6; }); },
       -1, With(kRawMovie, {{"EXP_SharpnessEdit", 1}})},
      {"raw sharpness at its defaults", true,
       [](VRUsageExportInfo& i) { Raw(i, [](VRRAWMovieParameter& p) { p.sharpness2 = 1; }); }, -1, kRawMovie},
      {"raw values of an MP4 are not read", true,
       [](VRUsageExportInfo& i) { Raw(i, [](VRRAWMovieParameter& p) { p.develop.words[17] = 1; }); i.sourcePath = u"/a.mp4"; },
       -1, kMovie},
      {"still VR180", false, [](VRUsageExportInfo& i) { i.outputType = 1; }, -1,
       {{"EXP_FromStilFileNum", 1}, {"EXP_VR180Still_Num", 1}}},
      {"still VR360 and 3D", false, [](VRUsageExportInfo& i) { i.outputType = 2; }, -1,
       {{"EXP_FromStilFileNum", 1}, {"EXP_VR360Still_Num", 1}}},
      {"still 3D", false, [](VRUsageExportInfo& i) { i.outputType = 5; }, -1,
       {{"EXP_FromStilFileNum", 1}, {"EXP_3DStill_Num", 1}}},
      {"still 2D 180", false, [](VRUsageExportInfo& i) { i.outputType = 100; i.twoD = true; }, -1,
       {{"EXP_FromStilFileNum", 1}, {"EXP_2D180StillNum", 1}, {"EXP_2DStillNum", 1}}},
      {"still 2D 360", false, [](VRUsageExportInfo& i) { i.outputType = 101; }, -1,
       {{"EXP_FromStilFileNum", 1}, {"EXP_2D360StillNum", 1}}},
      {"still projections", false, [](VRUsageExportInfo& i) { i.projection = 2; i.projectionCentral = true; }, -1,
       {{"EXP_FromStilFileNum", 1}, {"EXP_S2CentralStillNum", 1}}},
      {"still projection 3", false, [](VRUsageExportInfo& i) { i.projection = 3; }, -1,
       {{"EXP_FromStilFileNum", 1}, {"EXP_F2EquirectStillNum", 1}}},
      {"still codec and mode are not counted", false,
       [](VRUsageExportInfo& i) { i.formatCode = 2; i.mode3D = 0; i.sharpening = true; i.pan = 1; }, 30,
       {{"EXP_FromStilFileNum", 1}, {"EXP_PanNonZeroNum", 1}}},
  };
  // One controller serves all rows, so a row that left an entry in a queue would disturb the rows
  // after it.
  UsageFixture f;
  ASSERT_TRUE(StartQuietly(f));
  for (const ExportRow& row : rows) {
    // Clears what the start or the previous row counted, so that the comparison sees this row
    // alone.
    ClearRecord(f.record());
    VRUsageExportInfo info = BaseMovie();
    row.set(info);
    // The duration travels in a queue apart from the export entry, and CountExport brings the two
    // together. A negative value pushes none, and then neither of the two-minute counters may
    // move.
    if (row.seconds >= 0) f.usage->PushExportDuration(row.seconds);
    if (row.movie)
      f.usage->PushMovieExport(info);
    else
      f.usage->PushStillExport(info);
    f.usage->CountExport(row.movie);
    // Compares the whole map: a counter that moves without being listed fails the row just as a
    // missing one does.
    EXPECT_EQ(NonZeroCounters(f.record()), row.counts) << row.name;
    f.usage->CountExport(row.movie);  // the queue is empty now: nothing more
    EXPECT_EQ(NonZeroCounters(f.record()), row.counts) << row.name << " (second)";
  }
}

TEST(UsageCounters, ExportTextsAndSizes) {
  // The trim texts expected below are loaded from this library, so its path is set before any of
  // them is needed.
  GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  UsageFixture f;
  ASSERT_TRUE(StartQuietly(f));
  // Queues and counts one movie export at once, with a height of half the width: a width of 1920
  // gives "1920x960".
  auto movie = [&](std::int32_t type, std::int32_t width, bool twoD, std::int32_t seconds) {
    VRUsageExportInfo info = BaseMovie();
    info.outputType = type;
    info.outputWidth = width;
    info.outputHeight = width / 2;
    info.twoD = twoD;
    f.usage->PushExportDuration(seconds);
    f.usage->PushMovieExport(info);
    f.usage->CountExport(true);
  };
  // Type 6, the 16:9 trim, gets 3840 twice and 5760 once, so the more frequent width wins over the
  // larger. With three of the five 3D exports it is also the most used trim.
  movie(6, 3840, false, 40);
  movie(6, 3840, false, 50);
  movie(6, 5760, false, 40);
  // The widths for the other two trims are tallied on their own, so one export each is enough to
  // set 2880 and 8192.
  movie(5, 2880, false, 60);
  movie(4, 8192, false, 60);
  // The third export of 60 seconds, against two of 40 and one of 50, which makes "60" the duration
  // text.
  movie(104, 1920, true, 60);
  VRUsageExportInfo still = BaseMovie();
  // Two sizes come from this still: the resolution setting gives "4096x2048" for the overall
  // tally, and the output size gives "3000x2000" for the 2D stills.
  still.stillResolutionIndex = 4;
  still.twoD = true;
  still.outputType = 103;
  still.outputWidth = 3000;
  still.outputHeight = 2000;
  // Seven times outnumbers all six movies together, so the overall size has to come from the
  // still.
  for (int i = 0; i < 7; ++i) {
    f.usage->PushStillExport(still);
    f.usage->CountExport(false);
  }
  f.usage->CollectReportValues();
  const CollectionModel& r = f.record();
  EXPECT_EQ(r.EXP_MostSize, u"4096x2048");  // the still's resolution setting, 7 times
  EXPECT_EQ(r.EXP_MostSize3DTrm16_9, 3840);
  EXPECT_EQ(r.EXP_MostSize3DTrm8_9, 2880);
  EXPECT_EQ(r.EXP_MostSize3DTrmNone, 8192);
  EXPECT_EQ(r.EXP_Most3DTrmSetting, LoadResString(9902));
  EXPECT_EQ(r.EXP_MostLongestTime, u"60");
  EXPECT_EQ(r.EXP_MostSize2D, u"1920x960");
  // Movie and still keep separate 2D trims: type 104 gives text 9982 for the movie, type 103 gives
  // 9983 for the still.
  EXPECT_EQ(r.EXP_MostSizeTrm2D, LoadResString(9982));
  EXPECT_EQ(r.EXP_MostSize2DStill, u"3000x2000");
  EXPECT_EQ(r.EXP_MostSizeTrm2DStill, LoadResString(9983));
  EXPECT_EQ(r.EXP_CameraLens_1, u"Cam @ Lens");
  // Without this check the comparison with the same call above would also hold if the library were
  // not found and both texts were empty.
  EXPECT_FALSE(LoadResString(9902).empty());
}

TEST(UsageCounters, ListCountsWaitForTheirWorkingMode) {
  UsageFixture f;
  ASSERT_TRUE(StartQuietly(f));
  // Set before the counts arrive, because the mode decides which of them are taken at once and
  // which wait.
  f.usage->SetWorkingMode(1);  // stills
  // The scan finds the controller as the clip list's usage side.
  VRClipListUsage* list = dynamic_cast<VRClipListUsage*>(&*f.usage);
  // The cast gives a null pointer if the controller lacks that interface; the test must end here,
  // since the next step uses the pointer.
  ASSERT_NE(list, nullptr);
  // unsupported movie/still, LMD/other converted, All-I, IPB, raw, time-lapse,
  // the two lens counts, upscaling stills, 2D/3D movies, 2D/3D stills, clear movies/stills
  list->SetListCounts({3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
  // Counts tied to neither mode are taken at once, such as 7 for All-I. Of the unsupported clips
  // only the 4 stills are taken. The 17 3D stills enter both their own counter and the total,
  // while the 16 2D stills and all list movies wait.
  Counts expected = {{"VMode_All-I", 7},    {"VMode_IPB", 8},          {"VMode_RAW", 9},
                     {"VMode_Timelapse", 10}, {"NuvelOnFFCamera", 11},   {"BraskOnFFCamera", 12},
                     {"ListCameraDlusStillNum", 13}, {"ListVRClearModeMovieNum", 18},
                     {"ListVRClearModeStillNum", 19}, {"UnSupportVRLensClipNum", 4},
                     {"LMDCnvJPGNum", 5},   {"OthCnvJPGNum", 6},       {"ListStill3DNum", 17},
                     {"ListStillNum", 17}};
  EXPECT_EQ(NonZeroCounters(f.record()), expected);
  // Index 0 of the list given above; a count that waits keeps its value here until its mode comes.
  EXPECT_EQ(f.usage->PendingListCounts()[0], 3);  // the movie-mode unsupported clips wait

  // Changed before the switch, so that the switch to movies already sees the 2D display and picks
  // the 2D movies.
  f.app->categorizeListModel->Is2DFormat = true;
  f.usage->CountProcessorSetting(0);  // the user switches to movies
  // The 4 stills counted before plus the 3 movies that waited: both modes share this counter.
  expected["UnSupportVRLensClipNum"] = 7;
  expected["ListMovie2DNum"] = 14;
  // The total holds just the 14 2D movies; the 15 3D movies are added neither here nor to a
  // counter of their own.
  expected["ListMovieNum"] = 14;
  EXPECT_EQ(NonZeroCounters(f.record()), expected);
  // A count goes back to 0 once taken, which is what keeps it from being added again.
  EXPECT_EQ(f.usage->PendingListCounts()[0], 0);
  EXPECT_EQ(f.usage->PendingListCounts()[12], 15);  // the 3D movies wait for the 3D display
  // Enters the movie mode that is already active, with the 2D display unchanged.
  f.usage->SetWorkingMode(0);
  EXPECT_EQ(NonZeroCounters(f.record()), expected);  // nothing is taken twice
}

TEST(UsageCounters, TopThreeOfFourCameraAndLensTexts) {
  UsageFixture f;
  ASSERT_TRUE(StartQuietly(f));
  // The order matters for the tie: B and D both come twice, and B is counted first. C with 4 and A
  // with 3 take the places above them.
  const std::pair<const char16_t*, int> listed[] = {{u"A @ 1", 3}, {u"B @ 2", 2}, {u"C @ 3", 4}, {u"D @ 4", 2}};
  for (const auto& [text, times] : listed)
    for (int i = 0; i < times; ++i) f.usage->CountTextOccurrence(text);
  f.usage->CollectReportValues();
  EXPECT_EQ(f.record().ListCameraLens_1, u"C @ 3");
  EXPECT_EQ(f.record().ListCameraLens_2, u"A @ 1");
  EXPECT_EQ(f.record().ListCameraLens_3, u"B @ 2");  // first of the two with 2
  // The fourth text must not reach the report under any key, so the whole report is searched.
  EXPECT_EQ(f.usage->ReportText(false).find("D @ 4"), std::string::npos);
}

TEST(UsageCounters, GpuAccelerationFromTheProbedDevice) {
  // The limit is four thousand million bytes, not 4 GiB, and the limit itself counts as enough:
  // one byte less gives "no". A memory of 0 gives "no" as well.
  for (const auto& [memory, text] : {std::pair<std::uint64_t, const char16_t*>{4'000'000'000, u"yes"},
                                     {3'999'999'999, u"no"}, {0, u"no"}}) {
    UsageFixture f;
    // Set before the controller below is initialised, so that the value is there when acceleration
    // is decided.
    f.control->processorCapability = std::make_unique<VRProcessorCapability>();
    f.control->processorCapability->deviceMemory = memory;
    // Built here in place of f.usage, yet its result is read from f.record(), so both work on the
    // same record. Declared after f, it is destroyed first, while the controller object it points
    // to still exists.
    VRUsageSurveyController usage(f.control.get());
    usage.collectPCInformation = [] { return VRPCInformation(); };
    usage.Initialize(false);
    EXPECT_EQ(f.record().AvailableGpuAcceleration, text);
  }
}

TEST(UsageCounters, DisabledCountsWritesAndStartsNothing) {
  UsageFixture f;
  // Set by the hook, so the test can tell whether the PC information was ever asked for.
  bool collected = false;
  f.usage->collectPCInformation = [&] {
    collected = true;
    return VRPCInformation();
  };
  // Always succeeds, so a preview that counts nothing does so because the survey is off and not
  // because the clip could not be read.
  f.usage->readClipFacts = [](const std::u16string&, bool, VRUsageClipFacts&) { return true; };
  // The argument true turns the survey off; the other tests pass false.
  f.usage->Initialize(true);
  EXPECT_TRUE(f.usage->IsCountingOff());
  EXPECT_TRUE(f.usage->ReportPath().empty());
  f.usage->CountClipPreview(u"/a.MP4", 1);
  // One for each of the 17 list counts. None may be 0, or a count wrongly taken would go unseen.
  f.usage->SetListCounts({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  f.usage->CountTextOccurrence(u"A @ B");
  f.usage->PushMovieExport(BaseMovie());
  f.usage->CountExport(true);
  f.usage->WriteReportIfMissing();
  EXPECT_FALSE(f.usage->RunSurveyProgram("SendData_HLX"));
  // The shutdown step too must neither collect, write nor start anything.
  f.usage->SendSurveyData();
  EXPECT_TRUE(NonZeroCounters(f.record()).empty());
  EXPECT_TRUE(f.usage->MostFrequentText(17).empty());
  EXPECT_FALSE(collected);
  // Checks the disk as well: not even the folder for the report may be created.
  EXPECT_TRUE(std::filesystem::is_empty(f.folder.Path()));
}

}  // namespace

// A movie export's entry as the export code makes it from its queue item:
// the clip record's camera and lens, the 2D flag of a 2D output and the
// 3D mode of the side-by-side arrangement reach the counters.
TEST(UsageCounters, MovieExportEntriesCarryTheClipsCameraLensAnd2DAnd3DMode) {
  UsageFixture f;
  ASSERT_TRUE(StartQuietly(f));
  MediaFileInfo clip;
  clip.propertyMap[kClipPropertyModelName] = u"KX-1";
  clip.propertyMap[kClipPropertyLens] = u"Dual 5.2";
  clip.clipCategory = 1;
  CUSharedPtr<VRExportParam> param = VRExportParam::Create();
  // The pointer is dereferenced from here on, so a failed creation has to end the test.
  ASSERT_TRUE(param);
  param->sourcePath = CUStringWin::CreateWithText(u"/clips/A001.MP4");
  param->formatCode = 10;
  param->outputWidth = 1920;
  param->outputHeight = 960;

  param->projectionMode = 100;  // 2D 180 degrees
  // The entry is made and counted before param changes, so the same object can serve for the next
  // export.
  f.usage->PushMovieExport(VRUsageExportInfo::FromExportItem(*param, clip));
  f.usage->CountExport(true);
  EXPECT_EQ(f.record().EXP_2DNum, 1);

  param->projectionMode = 5;  // 3D trimmed 8:9
  param->stereoArrangement = 1;
  f.usage->PushMovieExport(VRUsageExportInfo::FromExportItem(*param, clip));
  f.usage->CountExport(true);
  // Still 1: code 5 is a 3D output, so the second export must not add to the 2D count.
  EXPECT_EQ(f.record().EXP_2DNum, 1);
  // Arrangement 1 moves the counter with 2 in its name, as mode3D 1 does in the export table.
  EXPECT_EQ(f.record().EXP_3DMode2Num, 1);
  EXPECT_EQ(f.record().EXP_3DMode1Num, 1);  // the first export's arrangement 0
  // Tally 18 holds the camera and lens of exports, joined by " @ ". Both exports come from one
  // clip and give the same text.
  EXPECT_EQ(f.usage->MostFrequentText(18), u"KX-1 @ Dual 5.2");

  // A clip through the 2D lens exports 2D whatever the output code says.
  clip.clipCategory = 3;
  // Code 1 is VR180 in the export table and would not be 2D by itself, so the flag here can come
  // only from the clip's category.
  param->projectionMode = 1;
  EXPECT_TRUE(VRUsageExportInfo::FromExportItem(*param, clip).twoD);
}

// A raw clip exported with the colour temperature, shift and ISO speed it
// opens with, in the modes that make them count, counts no edit; the same
// export with each value changed counts each.
TEST(UsageCounters, ARawExportWithTheClipsOwnDevelopmentCountsNoEdit) {
  UsageFixture f;
  ASSERT_TRUE(StartQuietly(f));
  // The recorded colour temperature, shift and ISO speed come from this clip info instead of being
  // set by hand as in Raw().
  const MediaFileInfo clip = MediaFileInfo::MediaFileInfoFromPath(u"A001.KRX", 0, 4096, u"");
  CUSharedPtr<VRExportParam> param = VRExportParam::Create();
  ASSERT_TRUE(param);
  param->sourcePath = CUStringWin::CreateWithText(u"/clips/A001.KRX");
  // Carries 5200 kelvin, no shift and ISO 800, which must agree with what the clip info holds for
  // the first export to count no edit.
  param->rawParameter = NeutralRaw();
  // Refers to the parameters inside param, so the changes further down reach the second export
  // without being assigned again.
  KrxDevelopRecord& d = param->rawParameter->develop;
  d.words[3] = 2;   // white balance by colour temperature
  d.words[18] = 2;  // a chosen ISO speed

  f.usage->PushMovieExport(VRUsageExportInfo::FromExportItem(*param, clip));
  f.usage->CountExport(true);
  // Shows that the raw export was counted at all; otherwise the zeros below would prove nothing.
  EXPECT_EQ(f.record().EXP_FromKRXFileNum, 1);
  EXPECT_EQ(f.record().EXP_WhiteBalanceEdit, 0);
  EXPECT_EQ(f.record().EXP_WBShiftEdit, 0);
  EXPECT_EQ(f.record().EXP_ISOEdit, 0);

  // The modes stay as they are and only the values move: 5200 to 5600 kelvin here, then the shift
  // from 0 to 1.5 and the ISO speed from 800 to 1600.
  d.words[8] = 5600;
  d.SetFloat(6, 1.5f);
  d.words[19] = 1600;
  f.usage->PushMovieExport(VRUsageExportInfo::FromExportItem(*param, clip));
  f.usage->CountExport(true);
  // Temperature and shift both differ, yet the export adds only one white balance edit; the shift
  // also has its own counter.
  EXPECT_EQ(f.record().EXP_WhiteBalanceEdit, 1);
  EXPECT_EQ(f.record().EXP_WBShiftEdit, 1);
  EXPECT_EQ(f.record().EXP_ISOEdit, 1);
}
