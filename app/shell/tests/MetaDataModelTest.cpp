// The metadata model: file sizes at the unit boundaries, the codec and
// compression line, the gamut, gamma and sampling texts, the audio lines of
// a clip with and without audio, the property names (built once), and the
// same readings under a German locale.
#include "app/shell/models/MetaDataModel.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "app/shell/models/AppModel.h"
#include "app/shell/common/VRUIText.h"
#include "app/shell/tests/ModelTestSupport.h"

namespace {

// Property maps go into MetaDataModel through setMetaData, and the lines it builds in
// metaDataOrdered are compared by position with the expected texts. The fixture gives each of its
// tests a fresh model and a text loader that returns "T" plus the text number and counts its
// calls, which shows which text was asked for and how often. Notifications land in the installed
// poster. The last two tests go without the fixture: one reads real texts from the text library,
// the other switches to a German locale and back.
std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Movie lines by position (the pane's 22 lines).
constexpr std::size_t kSizeLine = 3;
constexpr std::size_t kCodecLine = 12;
constexpr std::size_t kGamutLine = 15;
constexpr std::size_t kGammaLine = 16;
constexpr std::size_t kSamplingLine = 17;
constexpr std::size_t kChannelLine = 19;
constexpr std::size_t kRateLine = 20;
constexpr std::size_t kBitsLine = 21;

struct SizeCase {
  std::uint64_t bytes;
  const char16_t* text;
};

// Units step by 1000, and the step takes the rounding to one decimal into account: 999'949 bytes
// are 999.949 KB and show as 999.9KB, while 999'950 would round to 1000.0KB and so becomes 1.0MB.
// TB is the last unit, so the largest 64-bit value keeps a long number in front of it.
const SizeCase kSizes[] = {
    {0, u"0.0B"},
    {512, u"512.0B"},
    {999, u"999.0B"},
    {1000, u"1.0KB"},
    {1049, u"1.0KB"},
    {1050, u"1.1KB"},
    {999'949, u"999.9KB"},
    {999'950, u"1.0MB"},
    {1'500'000, u"1.5MB"},
    {999'949'999, u"999.9MB"},
    {999'950'000, u"1.0GB"},
    {999'949'999'999, u"999.9GB"},
    {999'950'000'000, u"1.0TB"},
    {std::numeric_limits<std::uint64_t>::max(), u"18446744.1TB"},
};

void ExpectSizes() {
  for (const SizeCase& c : kSizes) EXPECT_EQ(VRFormatFileSize(c.bytes), c.text) << c.bytes;
}

class MetaData : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = MakeBareAppModel();
    // Replaces the loader before a line or name is asked for, so the fixture's tests need no text
    // library.
    model().SetTextLoader([this](std::uint32_t id) {
      ++loads_;
      return u"T" + U16(std::to_string(id));
    });
    model().RegisterMonitorAllModel(5);
  }
  MetaDataModel& model() { return *app_->metaDataModel; }
  std::vector<std::u16string> Lines(const MetaDataModel::PropertyMap& map) {
    model().setMetaData(map);
    return model().metaDataOrdered;
  }

  // Members are destroyed in reverse order, so the poster is installed before the model exists and
  // stays until the model is gone.
  ScopedPayloadPoster poster_;
  std::unique_ptr<AppModel> app_;
  int loads_ = 0;
};

TEST_F(MetaData, FileSizes) {
  ExpectSizes();
  // Through the property map: decimal text, blanks before it, nothing or
  // no digits as 0, more than 64 bits held to the largest size.
  const std::pair<const char16_t*, const char16_t*> stored[] = {
      {u"999950", u"1.0MB"}, {u"  512", u"512.0B"}, {u"", u"0.0B"}, {u"x1", u"0.0B"}, {u"-5", u"0.0B"},
      {u"1500000 bytes", u"1.5MB"}, {u"123456789012345678901234567890", u"18446744.1TB"}};
  // Reading stops at the first character that is no digit, so "1500000 bytes" counts as 1500000
  // and "-5" as 0. The failure message shows the text's length because a UTF-16 string can't be
  // streamed into it.
  for (const auto& [text, expected] : stored)
    EXPECT_EQ(Lines({{kVRPropertyFileSize, text}})[kSizeLine], expected) << std::u16string(text).size();
  EXPECT_EQ(Lines({})[kSizeLine], u"0.0B") << "no size";
}

// The line joins two properties: the codec text, then a slash and the compression text. The slash
// belongs to the compression, so it stays when there is no codec ("/All-I") and goes when the
// compression code is unknown (4 leaves plain "H.264").
TEST_F(MetaData, CodecAndCompressionLine) {
  struct Case {
    const char16_t* codec;        // null: not stored
    const char16_t* compression;  // null: not stored
    const char16_t* line;
  };
  // The codec is stored as the decimal value of its four characters, the first one highest: avc1
  // is 0x61766331, which is 1635148593.
  const Case cases[] = {
      {u"1635148593", u"3", u"H.264/IPB-S"},  // avc1
      {nullptr, u"1", u"/All-I"},
      {u"1752589105", nullptr, u"H.265"},  // hvc1
      {u"1364345175", u"2", u"RAW/IPB"},   // QRAW
      {u"1635148593", u"4", u"H.264"},
      {u"12345", u"9", u""},
      {nullptr, nullptr, u""},
  };
  for (const Case& c : cases) {
    MetaDataModel::PropertyMap map;
    if (c.codec) map[kVRPropertyCodec] = c.codec;
    if (c.compression) map[kVRPropertyCompression] = c.compression;
    EXPECT_EQ(Lines(map)[kCodecLine], c.line) << std::u16string(c.line).size();
  }
}

// An unknown code gives an empty line. An absent property differs by line: the gamut is empty
// then, while the sampling shows "-", as it does for code 0. A sampling of -1 counts as unknown,
// not as 0, and " +1007" shows that a leading blank and a plus sign are accepted.
TEST_F(MetaData, CodedTexts) {
  struct Case {
    std::uint32_t id;
    std::size_t line;
    const char16_t* stored;  // null: not stored
    const char16_t* text;
  };
  const Case cases[] = {
      {kVRPropertyGamut, kGamutLine, u"1", u"BT.709"},
      {kVRPropertyGamut, kGamutLine, u"9", u"BT.2020"},
      {kVRPropertyGamut, kGamutLine, u"1001", u"Kinora Gamut"},
      {kVRPropertyGamut, kGamutLine, u"3001", u"RAW Gamut"},
      {kVRPropertyGamut, kGamutLine, u"2", u""},
      {kVRPropertyGamut, kGamutLine, nullptr, u""},
      {kVRPropertyGamma, kGammaLine, u"1", u"BT.709"},
      {kVRPropertyGamma, kGammaLine, u"16", u"PQ"},
      {kVRPropertyGamma, kGammaLine, u"18", u"HLG"},
      {kVRPropertyGamma, kGammaLine, u"1001", u"Tovin Log"},
      {kVRPropertyGamma, kGammaLine, u"1002", u"Tovin Log 2"},
      {kVRPropertyGamma, kGammaLine, u"1003", u"Tovin Log 3"},
      {kVRPropertyGamma, kGammaLine, u"1004", u"BT.709 Wide DR"},
      {kVRPropertyGamma, kGammaLine, u"1005", u"BT.709 Normal"},
      {kVRPropertyGamma, kGammaLine, u"1006", u"BT.709 Standard"},
      {kVRPropertyGamma, kGammaLine, u"1007", u"SDR"},
      {kVRPropertyGamma, kGammaLine, u"1008", u"HLG (BT.2100)"},
      {kVRPropertyGamma, kGammaLine, u"1009", u"HLG (Vivid)"},
      {kVRPropertyGamma, kGammaLine, u"1010", u"Tovin 709"},
      {kVRPropertyGamma, kGammaLine, u"3001", u"Linear"},
      {kVRPropertyGamma, kGammaLine, u"3002", u"RAW OETF"},
      {kVRPropertyGamma, kGammaLine, u"2000", u""},
      {kVRPropertyGamma, kGammaLine, u" +1007", u"SDR"},
      {kVRPropertySampling, kSamplingLine, u"0", u"-"},
      {kVRPropertySampling, kSamplingLine, nullptr, u"-"},
      {kVRPropertySampling, kSamplingLine, u"1", u"YUV 4:2:0 8-bit"},
      {kVRPropertySampling, kSamplingLine, u"2", u"YUV 4:2:2 10-bit"},
      {kVRPropertySampling, kSamplingLine, u"3", u"YUV 4:2:0 10-bit"},
      {kVRPropertySampling, kSamplingLine, u"4", u""},
      {kVRPropertySampling, kSamplingLine, u"-1", u""},
  };
  for (const Case& c : cases) {
    MetaDataModel::PropertyMap map;
    if (c.stored) map[c.id] = c.stored;
    const std::vector<std::u16string> lines = Lines(map);
    // Fatal, so a short list ends the test here instead of being indexed past its end.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[c.line], c.text) << std::hex << c.id << " " << std::dec
                                     << (c.stored ? std::u16string(c.stored).size() : 0);
  }
}

TEST_F(MetaData, AudioLines) {
  // Without audio: the channel line is text 9023, the others "-".
  std::vector<std::u16string> lines = Lines({{0x1, u"clip.MP4"}});
  EXPECT_EQ(lines[kChannelLine], u"T9023");
  EXPECT_EQ(lines[kRateLine], u"-");
  EXPECT_EQ(lines[kBitsLine], u"-");
  EXPECT_EQ(lines[0], u"clip.MP4");
  EXPECT_EQ(lines[1], u"-") << "an absent property shown as stored";

  lines = Lines({{kVRPropertyAudioChannels, u"2"}, {kVRPropertyAudioRate, u"44100"}, {kVRPropertyAudioBits, u"24"}});
  EXPECT_EQ(lines[kChannelLine], u"2 ch");
  EXPECT_EQ(lines[kRateLine], u"44 kHz");
  EXPECT_EQ(lines[kBitsLine], u"24 bit");

  // Starts with other text to show that getMetaData overwrites it either way: a stored property
  // gives the formatted "48 kHz", not "48000", and a missing one returns false and empties the
  // text.
  std::u16string text = u"stale";
  model().setMetaData({{kVRPropertyAudioRate, u"48000"}});
  EXPECT_TRUE(model().getMetaData(kVRPropertyAudioRate, text));
  EXPECT_EQ(text, u"48 kHz");
  EXPECT_FALSE(model().getMetaData(kVRPropertyAudioBits, text));
  EXPECT_EQ(text, u"");
}

TEST_F(MetaData, LinesOfTheWorkingModeAlwaysNotified) {
  const MetaDataModel::PropertyMap map = {{0x1, u"a.JPG"}, {kVRPropertyFileSize, u"2048"}, {0x8, u"M"}};
  EXPECT_EQ(Lines(map).size(), 22u);
  app_->CurrentMode = kVRImageMode;
  EXPECT_EQ(Lines(map), (std::vector<std::u16string>{u"a.JPG", u"-", u"2.0KB", u"-", u"-", u"-", u"-", u"-", u"M"}));
  app_->CurrentMode = 2;
  EXPECT_TRUE(Lines(map).empty());
  // One message for each of the three Lines calls, though the map was the same and the last call
  // gave no lines.
  EXPECT_EQ(poster_->Messages(), (std::vector<std::uint32_t>{37769, 37769, 37769}));
  // Handing the model its own map keeps it.
  model().setMetaData(model().properties);
  // The argument refers to the member being set, so a setter that cleared the member before
  // copying would leave it empty.
  EXPECT_EQ(model().properties, map);
}

TEST_F(MetaData, PropertyNamesAreBuiltOncePerKind) {
  std::vector<std::u16string> names;
  model().getListPropertyName(0, names);
  ASSERT_EQ(names.size(), 22u);
  EXPECT_EQ(names[0], u"T9001");
  EXPECT_EQ(names[kCodecLine], u"T9013");
  EXPECT_EQ(names[kCodecLine + 1], u"T9014") << "the compression has no name of its own";
  EXPECT_EQ(names[21], u"T9022");
  // One load for each name. A setMetaData call without audio in this test would add its own load
  // of text 9023.
  EXPECT_EQ(loads_, 22);
  std::vector<std::u16string> again = {u"x"};
  model().getListPropertyName(0, again);
  EXPECT_EQ(again, names);
  EXPECT_EQ(loads_, 22) << "not loaded again";

  // The image names reuse numbers of the movie names but are kept apart from them, so they are
  // loaded too: 22 + 9 = 31.
  model().getListPropertyName(1, names);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"T9001", u"T9002", u"T9004", u"T9008", u"T9009", u"T9010",
                                                 u"T9011", u"T9012", u"T9014"}));
  EXPECT_EQ(loads_, 31);
  // The nine entries are the image names of the call before, so the list alone doesn't tell a
  // caller that the kind was unknown.
  model().getListPropertyName(2, names);
  EXPECT_EQ(names.size(), 9u) << "another kind leaves the list";
}

TEST(MetaDataTexts, NamesAndTheNoAudioTextComeFromTheTextLibrary) {
  GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  std::vector<std::u16string> names;
  app->metaDataModel->getListPropertyName(0, names);
  ASSERT_EQ(names.size(), 22u);
  EXPECT_EQ(names[0], u"File name");
  EXPECT_EQ(names[kCodecLine], u"Codec");
  app->metaDataModel->setMetaData({});
  EXPECT_EQ(app->metaDataModel->metaDataOrdered[kChannelLine], u"None");
}

TEST(MetaDataLocale, ReadingsAndSizesIgnoreAGermanLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string its result points to.
  const std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) GTEST_SKIP() << "no German locale here";
  // setlocale covers the C functions; streams made from here on follow the global C++ locale. A
  // German decimal comma would turn 1.5MB into 1,5MB.
  const std::locale savedGlobal = std::locale::global(std::locale("de_DE.utf8"));
  ExpectSizes();
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  app->metaDataModel->setMetaData({{kVRPropertyFileSize, u"1500000"}, {kVRPropertyAudioRate, u"48000"}});
  EXPECT_EQ(app->metaDataModel->metaDataOrdered[kSizeLine], u"1.5MB");
  EXPECT_EQ(app->metaDataModel->metaDataOrdered[kRateLine], u"48 kHz");
  std::locale::global(savedGlobal);
  // Comes last because std::locale::global with a named locale also sets the C locale.
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
