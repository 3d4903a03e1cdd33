/*
 * Pins the raw movie's two word records, the export parameters' defaults and the traits of the
 * format codes to literal values. The record tests build a VRRAWMovieParameter, compare it word by
 * word and feed altered copies of its develop record to UpdateFrom, whose result says whether
 * something was taken over. The format test runs once per row of kFormatRows and compares the row
 * with what GetExportFormatTraits returns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "app/export/VRExportParam.h"
#include "app/moviekit/VRRAWMovieParameter.h"

namespace {

struct Word {
  int index;
  std::uint32_t value;
};

// Starts from 28 zeros and fills in the listed words, so a word the factory sets but the list
// leaves out fails as well. The index isn't checked and must stay below 28.
void ExpectWords(const std::array<std::uint32_t, 28>& words, std::initializer_list<Word> set, const char* what) {
  std::array<std::uint32_t, 28> expected{};
  for (const Word& w : set) expected[w.index] = w.value;
  for (int i = 0; i < 28; ++i) EXPECT_EQ(words[i], expected[i]) << what << " development word " << i;
}

// The array size picks the overload, 28 words for a develop record and 16 for a decode record;
// here an index must stay below 16.
void ExpectWords(const std::array<std::uint32_t, 16>& words, std::initializer_list<Word> set, const char* what) {
  std::array<std::uint32_t, 16> expected{};
  for (const Word& w : set) expected[w.index] = w.value;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(words[i], expected[i]) << what << " decode word " << i;
}

TEST(RAWMovieParameter, FactoriesFillTheRecordsWordForWord) {
  std::shared_ptr<VRRAWMovieParameter> full = VRRAWMovieParameter::CreateWithDefaults(0x10002);
  ASSERT_TRUE(full);
  ExpectWords(full->develop.words,
              {{0, 112}, {1, 0x40102}, {2, 0x10002}, {3, 1}, {4, 0xFFFFFFFF}, {5, 0xFFFFFFFF}, {8, 5200}, {11, 258},
               {18, 1}, {22, 5}, {23, 2}},
              "full");
  ExpectWords(full->decode.words,
              {{0, 64}, {1, 0x40002}, {2, 0x10002}, {3, 1}, {4, 1}, {9, 2}, {11, 17}, {12, 1}, {13, 0x20001},
               {14, 1}, {15, 1}},
              "full");
  EXPECT_EQ(full->frame, -1);
  EXPECT_EQ(full->sharpness2, 0);

  // The basic set takes its argument into word 2 as the full one does, but its develop words from
  // 3 up stay zero, and decode words 11 and 13 are 16 and 17 instead of 17 and 0x20001.
  std::shared_ptr<VRRAWMovieParameter> basic = VRRAWMovieParameter::CreateBasic(7);
  ASSERT_TRUE(basic);
  ExpectWords(basic->develop.words, {{0, 112}, {1, 0x40102}, {2, 7}}, "basic");
  ExpectWords(basic->decode.words,
              {{0, 64}, {1, 0x40002}, {2, 7}, {11, 16}, {12, 1}, {13, 17}, {14, 1}, {15, 1}}, "basic");
}

TEST(RAWMovieParameter, UpdateFromCopiesTheSideCarWordsThatDiffer) {
  std::shared_ptr<VRRAWMovieParameter> p = VRRAWMovieParameter::CreateWithDefaults(0x10002);
  EXPECT_FALSE(p->UpdateFrom(nullptr));

  // The same record changes nothing.
  KrxDevelopRecord same = p->develop;
  EXPECT_FALSE(p->UpdateFrom(&same));

  // Words the side-car does not set are never copied.
  KrxDevelopRecord foreign = p->develop;
  // These seven words, the nineteen of the loop below and the shift floats in words 6 and 7 make
  // up all 28, so a word that changes its group has to move between these lists.
  for (int word : {0, 1, 2, 20, 21, 24, 25}) foreign.words[word] = 0xABCD;
  EXPECT_FALSE(p->UpdateFrom(&foreign));
  EXPECT_EQ(p->develop.words[0], 112u);
  EXPECT_EQ(p->develop.words[2], 0x10002u);
  EXPECT_EQ(p->develop.words[20], 0u);

  // Each side-car word on its own is copied and reported.
  for (int word : {3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 26, 27}) {
    // Copied afresh from p on each pass, because p keeps the earlier changes; so just one word
    // differs.
    KrxDevelopRecord changed = p->develop;
    // Unsigned addition wraps: words 4 and 5 start at 0xFFFFFFFF and become 2, which is still a
    // difference.
    changed.words[word] += 3;
    EXPECT_TRUE(p->UpdateFrom(&changed)) << word;
    EXPECT_EQ(p->develop.words[word], changed.words[word]) << word;
    EXPECT_FALSE(p->UpdateFrom(&changed)) << word;
  }
  // The click point and the group 12 to 15 go as units.
  KrxDevelopRecord click = p->develop;
  // The loop left words 4 and 5 both at 2, so both differ here and one call has to take over the
  // pair.
  click.words[5] = 640;
  click.words[4] = 320;
  EXPECT_TRUE(p->UpdateFrom(&click));
  EXPECT_EQ(p->develop.words[4], 320u);
  EXPECT_EQ(p->develop.words[5], 640u);
}

TEST(RAWMovieParameter, ShiftFloatsWithinOneMillionthCountAsEqual) {
  std::shared_ptr<VRRAWMovieParameter> p = VRRAWMovieParameter::CreateWithDefaults(1);
  p->develop.SetFloat(6, 0.5f);
  p->develop.SetFloat(7, -2.0f);
  struct Case {
    float six;
    float seven;
    bool changes;
  };
  // Rounding to float keeps these clear of the limit: 0.5000005f lies about 4.8e-7 above 0.5,
  // -2.0000002f about 2.4e-7 from -2, and 0.500002f about 2e-6 above 0.5.
  const Case cases[] = {
      {0.5f, -2.0f, false},
      {0.5000005f, -2.0f, false},     // within 1e-6
      {0.5f, -2.0000002f, false},
      {0.500002f, -2.0f, true},       // beyond it
      {0.5f, -1.99f, true},
  };
  for (const Case& c : cases) {
    // A copy per case, so a change taken over in one doesn't become the starting value of the
    // next.
    std::shared_ptr<VRRAWMovieParameter> q = std::make_shared<VRRAWMovieParameter>(*p);
    KrxDevelopRecord setting = q->develop;
    setting.SetFloat(6, c.six);
    setting.SetFloat(7, c.seven);
    EXPECT_EQ(q->UpdateFrom(&setting), c.changes) << c.six << " " << c.seven;
    if (c.changes) {
      EXPECT_EQ(q->develop.FloatAt(6), c.six);
      EXPECT_EQ(q->develop.FloatAt(7), c.seven);
    } else {
      EXPECT_EQ(q->develop.FloatAt(6), 0.5f);  // the own value stays
    }
  }
}

TEST(ExportParam, Defaults) {
  CUSharedPtr<VRExportParam> p = VRExportParam::Create();
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->sourcePath);
  EXPECT_EQ(p->formatCode, 0);
  EXPECT_EQ(p->startFrame, 0);
  EXPECT_EQ(p->endFrame, 0);
  EXPECT_EQ(p->stabilisationMode, 1);
  EXPECT_EQ(p->stabilisationMode2, 0);
  EXPECT_EQ(p->projectionMode, 1);
  EXPECT_EQ(p->calibrationParams[7], 0.0);
  EXPECT_FALSE(p->GetRAWMovieParameter());
  EXPECT_TRUE(p->sdk.IsEmpty());
  VRProcessorSetting setting = p->GetProcessorSetting();
  EXPECT_EQ(setting.mode, 1);
  EXPECT_EQ(setting.deviceMask, 0u);
  EXPECT_EQ(setting.deviceNumber, -1);
  EXPECT_FALSE(setting.useForRaw || setting.useForTransform || setting.useForUpscale);
  EXPECT_TRUE(setting.deviceName.empty());

  // The getters must show the fields as they are now, and the raw parameter as the same object
  // rather than a copy, hence the comparison of raw pointers below.
  p->processorSetting.deviceName = u"Card";
  p->rawParameter = VRRAWMovieParameter::CreateWithDefaults(0x10002);
  EXPECT_EQ(p->GetProcessorSetting().deviceName, u"Card");
  EXPECT_EQ(p->GetRAWMovieParameter().get(), p->rawParameter.get());
}

// Every format code against what the exporter, the multiplexers and the
// transform made of it: DPX and MP4, the MP4 codec, RGB48 or RGB24 frames,
// the file's bit depth, the LUT for clips not in BT.709 and the four WAV
// streams of a DPX export.
struct FormatRow {
  // Also the suffix of the test's name, so it must be unique and hold only letters, digits or
  // underscores, as GoogleTest demands.
  const char* name;
  std::int32_t code;
  bool known;
  VRExportContainer container;
  VRExportCodec codec;
  bool rgb48;
  bool rgb24;
  std::int32_t bitDepth;
  bool lut;
  bool fourStreams;
  bool hevc8;
  bool hevc10;
};
// The row's name, not its bytes, in the test's listed name.
void PrintTo(const FormatRow& row, std::ostream* out) { *out << row.name; }

using C = VRExportContainer;
using V = VRExportCodec;
// Filled by position, so the values follow the field order of FormatRow. The known codes are 0 to
// 4, 10 and 11; the last three rows lie outside them and expect empty traits. Codes 2 and 3 differ
// in the lut column alone.
const FormatRow kFormatRows[] = {
    {"DPX10", 0, true, C::DPX, V::None, true, false, 10, false, true, false, false},
    {"DPX16", 1, true, C::DPX, V::None, true, false, 16, false, true, false, false},
    {"H264", 2, true, C::MP4, V::H264, false, true, 8, false, false, false, false},
    {"H264Lut", 3, true, C::MP4, V::H264, false, true, 8, true, false, false, false},
    {"HEVC10", 4, true, C::MP4, V::HEVC, true, false, 10, false, false, false, true},
    {"HEVC8", 10, true, C::MP4, V::HEVC, false, true, 8, false, false, true, false},
    {"HEVC8Lut", 11, true, C::MP4, V::HEVC, false, true, 8, true, false, true, false},
    {"Unknown5", 5, false, C::None, V::None, false, false, 0, false, false, false, false},
    {"Playback", -1, false, C::None, V::None, false, false, 0, false, false, false, false},
    {"Unknown12", 12, false, C::None, V::None, false, false, 0, false, false, false, false},
};

class ExportFormatTable : public ::testing::TestWithParam<FormatRow> {};

TEST_P(ExportFormatTable, TraitsMatchWhatTheChainMakesOfTheCode) {
  const FormatRow& c = GetParam();
  const VRExportFormatTraits t = GetExportFormatTraits(c.code);
  EXPECT_EQ(t.known, c.known);
  EXPECT_EQ(t.container, c.container);
  // Derived from the container, so an unknown code, whose container is None, has to answer false
  // to both IsDPX and IsMP4.
  EXPECT_EQ(t.IsDPX(), c.container == C::DPX);
  EXPECT_EQ(t.IsMP4(), c.container == C::MP4);
  EXPECT_EQ(t.codec, c.codec);
  EXPECT_EQ(t.IsHEVC(), c.codec == V::HEVC);
  EXPECT_EQ(t.sixteenBitConverter, c.rgb48);
  EXPECT_EQ(t.CarriesRGB48(), c.rgb48);
  EXPECT_EQ(t.CarriesRGB24(), c.rgb24);
  EXPECT_EQ(t.bitDepth, c.bitDepth);
  EXPECT_EQ(t.lutForNonBT709, c.lut);
  EXPECT_EQ(t.fourStreamSound, c.fourStreams);
  EXPECT_EQ(t.IsHEVC8(), c.hevc8);
  EXPECT_EQ(t.IsHEVC10(), c.hevc10);
}

INSTANTIATE_TEST_SUITE_P(EveryCode, ExportFormatTable, ::testing::ValuesIn(kFormatRows),
                         [](const ::testing::TestParamInfo<FormatRow>& info) { return std::string(info.param.name); });

}  // namespace
