// The common metadata read and the base display list on fixture stills.
#include <gtest/gtest.h>

#include <string>

#include "libs/mediainfo/manager/tests/ManagerFixture.h"
#include "platform/debug/Debug.h"

using namespace mi_test;
namespace hm = hlx::mediainfo;

TEST_F(ManagerTest, TheCommonReadFillsTheRecordAndIdentifiesByDigest) {
  std::vector<std::string> debug;
  hlx::debug::SetCapture([&](std::string_view text) { debug.emplace_back(text); });
  auto exif = LarchStill();
  exif.Longs(tj::Ifd::MakerNote, 0x4023, {0, 1});
  auto manager = Analyzed(Jpeg(exif));
  hlx::debug::SetCapture({});

  BasicCommonInfo info;
  manager->GetBasicCommonInfo(info);
  EXPECT_EQ(info.analyzed, 1);
  EXPECT_EQ(std::u16string(info.fileName), u"still.jpg");
  EXPECT_EQ(info.fileSize, fs::file_size(dir_ / "still.jpg"));
  EXPECT_STREQ(info.make, "Tovin");
  EXPECT_EQ(info.isMakerFile, 1);
  EXPECT_STREQ(info.modelName, "TV Larch");
  EXPECT_EQ(info.modelId, kModelL);  // from the name's digest
  EXPECT_EQ(info.hasModelIdTag, 0);
  EXPECT_STREQ(info.software, "Fixture Firmware 1.02");
  EXPECT_STREQ(info.bodySerialNumber, "BODY0001234");
  EXPECT_STREQ(info.lensSerialNumber, "LENS000987");
  EXPECT_EQ(info.lensKindValue, 3);
  EXPECT_EQ(info.isLensKind3, 1);
  EXPECT_STREQ(info.lensName, hm::kCameraLensNames[0].name);
  EXPECT_EQ(info.lensId, kLens1);
  EXPECT_EQ(info.hasLensMetadata, 1);
  EXPECT_TRUE(manager->IsSupportedLens());

  EXPECT_TRUE(manager->settingsFlagA_);
  EXPECT_FALSE(manager->settingsFlagB_);
  EXPECT_TRUE(manager->settingsValue57_.present);
  EXPECT_EQ(manager->settingsValue57_.value, 3);
  EXPECT_EQ(manager->makerValue93_38_.value, 1);
  EXPECT_EQ(manager->clearSetting_.value, 0x12);
  std::int16_t first = 0;
  std::uint16_t second = 0;
  EXPECT_TRUE(manager->GetMakerNotePair(first, second));
  EXPECT_EQ(first, 5);
  EXPECT_EQ(second, 6);
  EXPECT_NE(std::find(debug.begin(), debug.end(), "vrClearSetting = 0x12\n"), debug.end());
}

TEST_F(ManagerTest, AModelCodeInTheMakerNotesIsTakenAsItIs) {
  auto exif = LarchStill();
  exif.Longs(tj::Ifd::MakerNote, 0x0010, {kModelB});
  auto manager = Analyzed(Jpeg(exif));
  BasicCommonInfo info;
  manager->GetBasicCommonInfo(info);
  EXPECT_EQ(info.modelId, kModelB);
  EXPECT_EQ(info.hasModelIdTag, 1);
}

TEST_F(ManagerTest, TheMakerMustMatchExactly) {
  auto exif = LarchStill();
  exif.Ascii(tj::Ifd::Ifd0, 0x010F, "Tovin Inc.");
  auto manager = Analyzed(Jpeg(exif));
  BasicCommonInfo info;
  manager->GetBasicCommonInfo(info);
  EXPECT_STREQ(info.make, "Tovin Inc.");
  EXPECT_EQ(info.isMakerFile, 0);
}

TEST_F(ManagerTest, UnknownNamesLeaveTheIdsZero) {
  auto exif = LarchStill();
  exif.Ascii(tj::Ifd::Ifd0, 0x0110, "Some Other Body").Ascii(tj::Ifd::MakerNote, 0x0095, "Some Other Lens");
  auto manager = Analyzed(Jpeg(exif));
  BasicCommonInfo info;
  manager->GetBasicCommonInfo(info);
  EXPECT_EQ(info.modelId, 0u);
  EXPECT_EQ(info.lensId, 0u);
  EXPECT_FALSE(manager->IsSupportedLens());
  std::int16_t first = 0;
  std::uint16_t second = 0;
  EXPECT_TRUE(manager->GetMakerNotePair(first, second));
}

TEST_F(ManagerTest, ALensNameOnlyInExifStillIdentifiesAndIsShown) {
  tj::CameraStillOptions options;
  options.lensBlock = false;
  auto exif = LarchStill(options);
  exif.Shorts(tj::Ifd::MakerNote, 0x0095, {1});  // not a text: the maker's name is unreadable
  exif.Ascii(tj::Ifd::Exif, 0xA434, hm::kCameraLensNames[3].name);
  auto manager = Analyzed(Jpeg(exif));
  BasicCommonInfo info;
  manager->GetBasicCommonInfo(info);
  EXPECT_STREQ(info.lensName, hm::kCameraLensNames[3].name);
  EXPECT_EQ(info.lensId, kLens101);
  EXPECT_EQ(info.hasLensMetadata, 0);
  const std::u16string name = u"TV Dual Fisheye 5.2mm Mk2";
  EXPECT_EQ(EntriesWithId(*manager, hm::kDisplayLensModel), std::vector<std::u16string>{name + u" *"});
  EXPECT_EQ(EntriesWithId(*manager, hm::kDisplayLensName), std::vector<std::u16string>{name});
}

TEST_F(ManagerTest, ALensParameterFileCountsAsLensMetadata) {
  tj::CameraStillOptions options;
  options.lensBlock = false;
  auto manager = Analyzed(Jpeg(LarchStill(options)), u"/some/lens.ini");
  BasicCommonInfo info;
  manager->GetBasicCommonInfo(info);
  EXPECT_EQ(info.hasLensMetadata, 1);
  EXPECT_EQ(EntriesWithId(*manager, hm::kDisplayLensModel),
            std::vector<std::u16string>{u"TV Dual Fisheye 5.2mm"});
}

TEST_F(ManagerTest, TheBaseDisplayList) {
  auto manager = Analyzed(Jpeg(LarchStill()));
  DisplayInformationEntry entry;
  ASSERT_TRUE(manager->GetDisplayInformation(0, entry));
  EXPECT_EQ(entry.id, hm::kDisplayFileName);
  EXPECT_EQ(std::u16string(entry.text), u"still.jpg");
  ASSERT_TRUE(manager->GetDisplayInformation(1, entry));
  EXPECT_EQ(entry.id, hm::kDisplayMake);
  EXPECT_EQ(std::u16string(entry.text), u"Tovin");
  EXPECT_EQ(EntriesWithId(*manager, hm::kDisplayModel), std::vector<std::u16string>{u"TV Larch"});
  // The still-image catalogue's firmware row: the maker note's version.
  EXPECT_EQ(EntriesWithId(*manager, hm::kDisplaySoftware), std::vector<std::u16string>{u"Ver.1.02"});
  EXPECT_EQ(EntriesWithId(*manager, hm::kDisplayBodySerialNumber), std::vector<std::u16string>{u"BODY0001234"});
  EXPECT_EQ(EntriesWithId(*manager, hm::kDisplayLensModel), std::vector<std::u16string>{u"TV Dual Fisheye 5.2mm"});
  EXPECT_EQ(EntriesWithId(*manager, hm::kDisplayLensName), std::vector<std::u16string>{u"TV Dual Fisheye 5.2mm"});
  // The core gives no frame-rate record; the maker's 30000 / 1001 does.
  EXPECT_EQ(EntriesWithId(*manager, hm::kDisplayFrameRate), std::vector<std::u16string>{u"29.97"});
  const std::uint64_t last = manager->GetDisplayInformationCount() - 1;
  ASSERT_TRUE(manager->GetDisplayInformation(last, entry));
  EXPECT_EQ(entry.id, hm::kDisplayLensSerialNumber);
  EXPECT_EQ(std::u16string(entry.text), u"LENS000987");

  PropertyEntry property;
  ASSERT_EQ(manager->GetPropertyCount(), 2u);
  ASSERT_TRUE(manager->GetProperty(0, property));
  EXPECT_EQ(property.key, hm::kPropertyFileSize);
  EXPECT_EQ(property.value, fs::file_size(dir_ / "still.jpg"));
  ASSERT_TRUE(manager->GetProperty(1, property));
  EXPECT_EQ(property.key, hm::kPropertyColorGamut);
  EXPECT_EQ(property.value, 2001u);  // sRGB
}

// A still's frame rate is the core's text, kept as it stands when the
// normalising table does not name it.
TEST_F(ManagerTest, AStillsFrameRateIsTheCoresText) {
  auto exif = LarchStill();
  std::vector<std::uint32_t> rates(20, 0);
  rates[17] = 30000;
  rates[18] = 1000;
  exif.Longs(tj::Ifd::MakerNote, 0x0034, rates);
  auto manager = Analyzed(Jpeg(exif));
  EXPECT_EQ(EntriesWithId(*manager, hm::kDisplayFrameRate), std::vector<std::u16string>{u"30.00"});
}

TEST_F(ManagerTest, AMissingOrEmptyFileStopsBeforeAnyMetadata) {
  for (const char* name : {"missing.jpg", "empty.jpg"}) {
    if (std::string(name) == "empty.jpg") Write({}, name);
    PeekManager manager((dir_ / name).u16string().c_str(), nullptr, 0x4A504547);
    EXPECT_FALSE(manager.Analyze()) << name;
    BasicCommonInfo info;
    manager.GetBasicCommonInfo(info);
    EXPECT_EQ(info.analyzed, 0) << name;
    EXPECT_EQ(std::u16string(info.fileName), fs::path(name).u16string());
    EXPECT_EQ(manager.GetDisplayInformationCount(), 0u);
  }
}

TEST_F(ManagerTest, AFileTheCoreCannotParseFailsAfterTheSize) {
  PeekManager manager(Write(std::vector<std::uint8_t>(100, 0x41), "junk.jpg").c_str(), nullptr, 0x4A504547);
  EXPECT_FALSE(manager.Analyze());
  BasicCommonInfo info;
  manager.GetBasicCommonInfo(info);
  EXPECT_EQ(info.analyzed, 1);
  EXPECT_EQ(info.fileSize, 100u);
}

TEST(FrameRateText, TheTableAndTheNormalisation) {
  struct Pair {
    std::uint32_t rate, scale;
    const char16_t* text;
  } pairs[] = {{24000, 1001, u"23.98"},   {24000, 1000, u"24.00"},   {25000, 1000, u"25.00"},
               {30000, 1001, u"29.97"},   {50000, 1000, u"50.00"},   {60000, 1001, u"59.94"},
               {100000, 1000, u"100.00"}, {120000, 1001, u"119.88"}, {150000, 1000, u"150.00"},
               {180000, 1001, u"179.82"}, {200000, 1000, u"200.00"}, {240000, 1001, u"239.76"}};
  char16_t text[hm::kFrameRateTextLength];
  for (const Pair& p : pairs) {
    ASSERT_TRUE(hm::FormatFrameRateText(p.rate, p.scale, text)) << p.rate;
    EXPECT_EQ(std::u16string(text), p.text);
  }
  EXPECT_FALSE(hm::FormatFrameRateText(30000, 1000, text));
  EXPECT_EQ(text[0], 0);
  EXPECT_FALSE(hm::FormatFrameRateText(0, 0, text));

  struct Normal {
    const char16_t* in;
    const char16_t* out;
  } normals[] = {{u"23.976", u"23.98"}, {u"24", u"24.00"},     {u"25", u"25.00"},  {u"50", u"50.00"},
                 {u"100", u"100.00"},   {u"29.97", u"29.97"},  {u"30", u"30"},     {u"", u""},
                 {u"24.0", u"24.0"}};
  for (const Normal& n : normals) {
    EXPECT_TRUE(hm::NormalizeFrameRateText(n.in, text));
    EXPECT_EQ(std::u16string(text), n.out);
  }
  const std::u16string longText(300, u'9');
  EXPECT_TRUE(hm::NormalizeFrameRateText(longText.c_str(), text));
  EXPECT_EQ(std::u16string(text), longText.substr(0, 255));
}
