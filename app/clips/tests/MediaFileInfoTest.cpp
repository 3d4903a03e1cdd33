/*
 * Checks the record of a scanned media file and the choice of an output size. The record tests
 * build their input mostly through MediaFileInfoFromPath, then look at kind, path, sort order,
 * reset, properties and category. The output size tests run tables of inputs through
 * GetOutputResolutionSize, once with sizes written out and once against OutputSizeById. Most cases
 * sit in tables, and the failure text names the case where the compared values alone would not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/clips/MediaFileInfo.h"
#include "app/clips/OutputResolution.h"
#include "app/clips/tests/ClipsTestSupport.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"

using clips_test::Utf8;

namespace {

// The whole last extension has to match: "a.mp4.xml" is judged by its ending .xml, and "a.xmp4" is
// not taken for its last three letters. A bare ".mp4" counts as an extension, while "mp4" without
// a dot has none.
TEST(MediaFileInfo, KindComesFromTheExtensionIgnoringCase) {
  const struct {
    const char16_t* name;
    std::int32_t kind;
  } cases[] = {
      {u"CLIP.MP4", kClipKindMP4Movie},   {u"a.mp4", kClipKindMP4Movie},     {u".mp4", kClipKindMP4Movie},
      {u"a.JPEG", kClipKindJPEGStill},    {u"a.jpeg", kClipKindJPEGStill},   {u"IMG_0001.Jpg", kClipKindJPEGStill},
      {u"a.krx", kClipKindRawMovie},      {u"A001.KRX", kClipKindRawMovie},  {u"\u00C9t\u00E9.Mp4", kClipKindMP4Movie},
      {u"a.mov", kClipKindNone},          {u"mp4", kClipKindNone},           {u"a.xmp4", kClipKindNone},
      {u"a.mp4.xml", kClipKindNone},      {u"a.jpe", kClipKindNone},         {u"", kClipKindNone},
  };
  for (const auto& c : cases) {
    // Sizes and folder are left at zero and empty, as the kind is expected from the name alone.
    const MediaFileInfo info = MediaFileInfo::MediaFileInfoFromPath(c.name, 0, 0, u"");
    EXPECT_EQ(info.kind, c.kind) << Utf8(c.name);
  }
}

TEST(MediaFileInfo, ScanRecordSetsNameSizeFolderAndTwoFlags) {
  // The size comes as high word, then low word: 1 and 0x80000000 together make 4294967296 +
  // 2147483648 = 6442450944 bytes. The two words differ, so swapping them would show, and the low
  // word has its top bit set.
  const MediaFileInfo info = MediaFileInfo::MediaFileInfoFromPath(u"A001.MP4", 1, 0x80000000u, u"DCIM");
  EXPECT_EQ(info.fileName, u"A001.MP4");
  EXPECT_EQ(info.subFolder, u"DCIM");
  EXPECT_EQ(info.fileSizeHigh, 1u);
  EXPECT_EQ(info.fileSizeLow, 0x80000000u);
  EXPECT_TRUE(info.isNotBT709);
  EXPECT_TRUE(info.isNoLens);
  EXPECT_FALSE(info.isSupported);
  // -1 is the starting value here, and Reset is expected to bring it back.
  EXPECT_EQ(info.vrClearMode, -1);
  EXPECT_TRUE(info.propertyMap.empty());
  // A default record differs only in the colour flag.
  EXPECT_FALSE(MediaFileInfo().isNotBT709);
  EXPECT_TRUE(MediaFileInfo().isNoLens);
}

// An empty folder must not leave a leading slash, which would turn a relative name into an
// absolute path.
TEST(MediaFileInfo, FullPathJoinsFolderAndNameWithASlash) {
  const struct {
    const char16_t* folder;
    const char16_t* name;
    const char16_t* path;
  } cases[] = {
      {u"", u"a.mp4", u"a.mp4"},
      {u"sub", u"a.mp4", u"sub/a.mp4"},
      {u"100TOVIN", u"A001.KRX", u"100TOVIN/A001.KRX"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MediaFileInfo::MediaFileInfoFromPath(c.name, 0, 0, c.folder).GetFullPath(), c.path);
}

// The size order is not the numeric order of the whole size. A high word of 5 with low word 1 is
// the larger file, yet it sorts before high word 0 with low word 0x80000000, because the low words
// are compared first and 1 is smaller.
TEST(MediaFileInfo, OrderIsLowerCasedNameThenFolderThenSizeLowThenHigh) {
  const struct {
    const char16_t* nameA;
    const char16_t* folderA;
    std::uint32_t highA, lowA;
    const char16_t* nameB;
    const char16_t* folderB;
    std::uint32_t highB, lowB;
    // Both false means that the two records rank as equal; both true would break the strict
    // ordering that sorting needs.
    bool aBeforeB, bBeforeA;
  } cases[] = {
      // Same name but for case: the size decides.
      {u"A.MP4", u"", 0, 10, u"a.mp4", u"", 0, 20, true, false},
      {u"A.MP4", u"", 0, 20, u"a.mp4", u"", 0, 10, false, true},
      // Low words first, then high words, both unsigned.
      {u"a.mp4", u"", 5, 1, u"a.mp4", u"", 0, 0x80000000u, true, false},
      {u"a.mp4", u"", 1, 7, u"a.mp4", u"", 0, 7, false, true},
      // The same clip.
      {u"A.MP4", u"SUB", 2, 7, u"a.mp4", u"sub", 2, 7, false, false},
      // Lower-cased before comparing: 'B' sorts after 'a' although its code is smaller.
      {u"a.mp4", u"", 0, 0, u"B.mp4", u"", 0, 0, true, false},
      // Names before folders, folders before sizes.
      {u"a.mp4", u"z", 0, 9, u"b.mp4", u"a", 0, 1, true, false},
      {u"a.mp4", u"A", 0, 9, u"a.mp4", u"b", 0, 1, true, false},
      // A prefix sorts first; units compare unsigned.
      {u"a.mp4", u"", 0, 0, u"a.mp4x", u"", 0, 0, true, false},
      {u"z.mp4", u"", 0, 0, u"\u00E9.mp4", u"", 0, 0, true, false},
  };
  for (const auto& c : cases) {
    const MediaFileInfo a = MediaFileInfo::MediaFileInfoFromPath(c.nameA, c.highA, c.lowA, c.folderA);
    const MediaFileInfo b = MediaFileInfo::MediaFileInfoFromPath(c.nameB, c.highB, c.lowB, c.folderB);
    // Each pair is compared in both directions, so an operator that answers true for equal records
    // fails here too.
    EXPECT_EQ(a < b, c.aBeforeB) << Utf8(c.nameA) << " / " << Utf8(c.nameB);
    EXPECT_EQ(b < a, c.bBeforeA) << Utf8(c.nameB) << " / " << Utf8(c.nameA);
  }
}

// The two clips named a.mp4 but for case are scanned with size 30 before size 20, so their final
// order shows that the size decides and not the scan order. "C.jpg" comes last by its name; its
// folder plays no part.
TEST(MediaFileInfo, ScannedListSortsIntoClipOrder) {
  std::vector<MediaFileInfo> list = {
      MediaFileInfo::MediaFileInfoFromPath(u"b.MP4", 0, 1, u""),
      MediaFileInfo::MediaFileInfoFromPath(u"A.mp4", 0, 30, u""),
      MediaFileInfo::MediaFileInfoFromPath(u"a.MP4", 0, 20, u""),
      MediaFileInfo::MediaFileInfoFromPath(u"C.jpg", 0, 1, u"sub"),
  };
  std::stable_sort(list.begin(), list.end());
  std::vector<std::u16string> order;
  for (const MediaFileInfo& info : list) order.push_back(info.fileName);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"a.MP4", u"A.mp4", u"b.MP4", u"C.jpg"}));
}

// Every field of the record as text, named, so that a mismatch says which.
std::vector<std::string> Fields(const MediaFileInfo& r) {
  std::vector<std::string> f;
  // Flags and numbers go through one signed 64-bit type, so an unset -1 prints as -1 and a flag as
  // 0 or 1.
  auto add = [&](const char* name, long long value) { f.push_back(std::string(name) + "=" + std::to_string(value)); };
  add("isSupported", r.isSupported);
  add("isUnsupported", r.isUnsupported);
  add("isNotBT709", r.isNotBT709);
  add("hasAudio", r.hasAudio);
  add("isDropFrame", r.isDropFrame);
  add("isNoLens", r.isNoLens);
  add("hasStabData", r.hasStabData);
  add("isStabCompatible", r.isStabCompatible);
  add("isCameraFile", r.isCameraFile);
  add("convertedByLumidesk", r.convertedByLumidesk);
  add("convertedByOtherSoftware", r.convertedByOtherSoftware);
  add("isLogClip", r.isLogClip);
  add("videoModeAllI", r.videoModeAllI);
  add("videoModeIPB", r.videoModeIPB);
  add("videoModeRaw", r.videoModeRaw);
  add("videoModeTimelapse", r.videoModeTimelapse);
  add("unsupportedReason4", r.unsupportedReason4);
  add("unsupportedReason7", r.unsupportedReason7);
  add("dlusStill", r.dlusStill);
  add("canDLUpscale", r.canDLUpscale);
  add("unsupportedReason6", r.unsupportedReason6);
  add("chromaticAberrationAvailable", r.chromaticAberrationAvailable);
  add("ambientLightAvailable", r.ambientLightAvailable);
  add("stabStatus", r.stabStatus);
  f.push_back("fileName=" + Utf8(r.fileName));
  f.push_back("subFolder=" + Utf8(r.subFolder));
  add("fileSizeHigh", r.fileSizeHigh);
  add("fileSizeLow", r.fileSizeLow);
  add("frameRateNumerator", r.frameRateNumerator);
  add("frameRateDenominator", r.frameRateDenominator);
  add("frameCount", r.frameCount);
  add("startTimecode", r.startTimecode);
  add("audioSampleRate", r.audioSampleRate);
  add("audioChannels", r.audioChannels);
  add("audioBitsPerSample", r.audioBitsPerSample);
  add("vrClearMode", r.vrClearMode);
  add("kind", r.kind);
  add("clipCategory", r.clipCategory);
  // Only the number of properties is listed; the Reset test compares the map itself separately. A
  // record field left out of this list would go unnoticed by that test.
  add("propertyCount", static_cast<long long>(r.propertyMap.size()));
  add("width", r.width);
  add("height", r.height);
  return f;
}

// `filled` holds values that differ from what Reset leaves, so each cleared field has something to
// lose. `expected` is a copy of it with just the cleared fields changed, which makes the untouched
// ones, such as the file size 3 and 4 or stabStatus 13, a check that Reset keeps them.
TEST(MediaFileInfo, ResetClearsTheMediaValuesAndKeepsTheRest) {
  // The factory also sets isNotBT709 and an MP4 kind, two values that Reset has to clear.
  MediaFileInfo filled = MediaFileInfo::MediaFileInfoFromPath(u"A001.MP4", 3, 4, u"sub");
  filled.isSupported = filled.isUnsupported = filled.hasAudio = filled.isDropFrame = true;
  // False here because Reset sets this flag to true; a record left at true would not show the
  // change.
  filled.isNoLens = false;
  filled.hasStabData = filled.isStabCompatible = filled.isCameraFile = filled.convertedByLumidesk = true;
  filled.convertedByOtherSoftware = filled.isLogClip = filled.videoModeAllI = filled.videoModeIPB = true;
  filled.videoModeRaw = filled.videoModeTimelapse = filled.unsupportedReason4 = filled.unsupportedReason7 = true;
  filled.dlusStill = filled.canDLUpscale = filled.unsupportedReason6 = true;
  filled.chromaticAberrationAvailable = 5;
  filled.ambientLightAvailable = 6;
  filled.stabStatus = 13;
  // 30000 / 1001 is about 29.97 frames a second, so both halves of the fraction are non-zero
  // before the reset.
  filled.frameRateNumerator = 30000;
  filled.frameRateDenominator = 1001;
  filled.frameCount = 900;
  filled.startTimecode = 1800;
  filled.audioSampleRate = 48000;
  filled.audioChannels = 2;
  filled.audioBitsPerSample = 16;
  filled.vrClearMode = 1;
  filled.clipCategory = 3;
  filled.propertyMap[kClipPropertyLens] = u"lens";
  filled.width = 7680;
  filled.height = 4320;

  MediaFileInfo expected = filled;
  expected.fileName.clear();
  expected.subFolder.clear();
  // isNotBT709 goes to false, the value of a default record, not back to the true that a scan
  // sets.
  expected.isSupported = expected.isNotBT709 = expected.hasAudio = expected.isDropFrame = false;
  expected.unsupportedReason7 = expected.canDLUpscale = expected.unsupportedReason6 = false;
  expected.frameRateNumerator = expected.frameRateDenominator = expected.frameCount = expected.startTimecode = 0;
  expected.audioSampleRate = 0;
  expected.audioChannels = 0;
  expected.audioBitsPerSample = 0;
  expected.kind = kClipKindNone;
  expected.width = expected.height = 0;
  // These two do not reset to zero: the mode goes to -1 and the no-lens flag to true, as in a new
  // scan record.
  expected.vrClearMode = -1;
  expected.isNoLens = true;

  // Reset works on a copy, so that `filled` still has the original property map for the last
  // comparison.
  MediaFileInfo reset = filled;
  reset.Reset();
  EXPECT_EQ(Fields(reset), Fields(expected));
  EXPECT_EQ(reset.propertyMap, filled.propertyMap);
}

TEST(MediaFileInfo, PropertyMapTakesTextEntriesAndDecimalProperties) {
  MediaFileInfo info;
  info.AddDisplayInformation(DisplayInformationEntry(kClipPropertyManufacturer, u"Tovin"));
  // This is the largest unsigned 64-bit value; a conversion through a signed type would give "-1"
  // instead.
  info.AddProperty(PropertyEntry{0x20001, 18446744073709551615ull});
  // Zero has to give the text "0", not an empty string.
  info.AddProperty(PropertyEntry{0x20002, 0});
  info.AddProperty(PropertyEntry{0x20003, 1234567});
  // A later entry under the same key replaces the earlier one.
  info.AddDisplayInformation(DisplayInformationEntry(kClipPropertyLens, u"first"));
  info.AddDisplayInformation(DisplayInformationEntry(kClipPropertyLens, u"second"));
  // A text that fills its array is taken up to its 259 units.
  DisplayInformationEntry full;
  full.id = kClipPropertyModelName;
  // No unit of the array is zero after this, so the reader must stop at the length limit and
  // cannot count on a terminator.
  std::fill(std::begin(full.text), std::end(full.text), u'x');
  info.AddDisplayInformation(full);

  EXPECT_EQ(info.propertyMap.at(kClipPropertyManufacturer), u"Tovin");
  EXPECT_EQ(info.propertyMap.at(0x20001), u"18446744073709551615");
  EXPECT_EQ(info.propertyMap.at(0x20002), u"0");
  EXPECT_EQ(info.propertyMap.at(0x20003), u"1234567");
  EXPECT_EQ(info.propertyMap.at(kClipPropertyLens), u"second");
  EXPECT_EQ(info.propertyMap.at(kClipPropertyModelName).size(), DisplayInformationEntry::kTextLength);
}

// Families 1 and 2 share category 1, 3 gives 2 and 101 gives 3. The neighbours 0, 4, 100 and 102
// show that these are exact matches and not ranges.
TEST(MediaFileInfo, ClipCategoryFollowsTheLensFamily) {
  const struct {
    std::uint32_t family;
    std::int32_t category;
  } cases[] = {{1, 1}, {2, 1}, {3, 2}, {101, 3}, {0, 9}, {4, 9}, {100, 9}, {102, 9}};
  for (const auto& c : cases) {
    MediaFileInfo info;
    // 9 is none of the categories that the known families give, so finding it again proves that
    // the field was not written.
    info.clipCategory = 9;  // what an unknown family leaves
    info.SetClipCategoryFromFamily(c.family);
    EXPECT_EQ(info.clipCategory, c.category) << c.family;
  }
}

// With size id 0 and no fixed size, width times height is looked up: 3840 x 2160 = 8294400 leads
// to id 4, which is 4096 x 2048. The layout then reshapes that size. Layouts 6, 104 and 105 appear
// with the fixed flag on and, for 6 and 104, off as well: id 1 with layout 6 is 8192 x 2048 when
// fixed and stays 8192 x 4096 otherwise.
TEST(OutputResolution, SizeFromTheIdOrThePixelCountShapedByTheLayout) {
  const struct {
    int sizeId;
    bool fixed;
    int layout;
    std::uint32_t width, height;
    // Chooses the table for the pixel count. It changes the result for the same picture: 15360000
    // pixels give id 2 from the large table and id 4 from the small one.
    bool largeTable;
    bool ok;
    int outWidth, outHeight;
  } cases[] = {
      // The pixel count chooses the id, from either table.
      {0, false, 0, 3840, 2160, false, true, 4096, 2048},
      {0, false, 0, 3840, 2160, true, true, 4096, 2048},
      {0, false, 0, 4800, 3200, true, true, 6144, 3072},    // 15360000: id 2
      {0, false, 0, 4800, 3200, false, true, 4096, 2048},   // 15360000: id 4
      {0, false, 0, 6000, 3164, true, true, 6144, 3072},    // 18984000: id 2
      {0, false, 0, 6000, 3164, false, true, 5760, 2880},   // 18984000: id 3
      {0, false, 0, 25557120, 1, true, true, 6144, 3072},    // id 2 in both tables
      {0, false, 0, 25557120, 1, false, true, 6144, 3072},
      {0, false, 0, 8192, 5464, false, true, 8192, 4096},   // 44761088: id 1
      {0, false, 0, 12000, 8000, true, true, 12288, 6144},  // 96000000: id 8
      {0, false, 0, 16384, 10928, false, true, 16384, 8192},// 179044352: id 9
      {0, false, 0, 1920, 1080, false, true, 4096, 2048},   // 2073600: only the small table has it
      {0, false, 0, 1920, 1080, true, false, 0, 0},
      // No id results, or the id is unknown.
      {0, false, 0, 1000, 1000, false, false, 0, 0},
      {0, false, 0, 65536, 65536, false, false, 0, 0},      // the product wraps to 0
      {0, true, 0, 3840, 2160, false, false, 0, 0},         // fixed size with no id
      {7, false, 0, 3840, 2160, false, false, 0, 0},
      {13, true, 0, 0, 0, false, false, 0, 0},
      {-1, false, 0, 0, 0, false, false, 0, 0},
      // A given id ignores the picture size.
      {10, false, 0, 3840, 2160, false, true, 3072, 3072},
      // Layouts, on id 1 (8192 x 4096).
      {1, true, 6, 0, 0, false, true, 8192, 2048},
      {1, false, 6, 0, 0, false, true, 8192, 4096},
      {1, false, 100, 0, 0, false, true, 8192, 8192},
      {0, false, 100, 3840, 2160, false, true, 2048, 2048}, // chosen id 4: a square of its height
      {1, false, 101, 0, 0, false, true, 4096, 4096},
      {1, false, 103, 0, 0, false, true, 4608, 8192},
      {0, false, 103, 3840, 2160, false, true, 2304, 4096},
      {1, true, 104, 0, 0, false, true, 8192, 6144},
      {1, false, 104, 0, 0, false, true, 8192, 4096},
      {1, false, 105, 0, 0, false, true, 6144, 8192},
      {4, true, 105, 0, 0, false, true, 3072, 4096},
      {1, false, 102, 0, 0, false, true, 8192, 4096},
  };
  for (const auto& c : cases) {
    // Starting from -5 shows that a refused call still writes 0 x 0 and does not leave the old
    // size in place.
    HLXOutputSize out{-5, -5};
    EXPECT_EQ(GetOutputResolutionSize(c.sizeId, c.fixed, c.layout, c.width, c.height, out, c.largeTable), c.ok)
        << c.sizeId << " " << c.layout << " " << c.width << "x" << c.height;
    EXPECT_EQ(out, (HLXOutputSize{c.outWidth, c.outHeight}))
        << c.sizeId << " " << c.layout << " " << c.width << "x" << c.height << " gave " << out.width << "x" << out.height;
  }
}

// Runs each listed count through both tables. 24000000, for example, gives id 2 from the large
// table and id 3 from the small one, while 2073600 is found in the small table only.
TEST(OutputResolution, EveryPixelCountOfBothTablesGivesItsSize) {
  const struct {
    std::uint32_t pixelCount;
    int largeTableId;  // 0: not in that table
    int smallTableId;
  } rows[] = {
      {2073600, 0, 4},   {2211840, 0, 4},   {3840000, 0, 4},   {5904384, 0, 4},   {8055040, 0, 4},
      {8294400, 4, 4},   {8847360, 4, 4},   {9345024, 0, 4},   {10063872, 0, 4},  {10581504, 4, 4},
      {11625984, 4, 4},  {15360000, 2, 4},  {17258496, 0, 4},  {18689280, 0, 3},  {18984000, 2, 3},
      {19961856, 2, 3},  {22488576, 2, 3},  {24000000, 2, 3},  {25557120, 2, 2},  {31850496, 1, 2},
      {32294400, 1, 2},  {33177600, 1, 1},  {35389440, 1, 1},  {44761088, 1, 1},  {96000000, 8, 8},
      {179044352, 9, 9},
  };
  for (const auto& row : rows) {
    for (const bool large : {true, false}) {
      const int id = large ? row.largeTableId : row.smallTableId;
      // A height of 1 makes the product equal to the listed count, so no real picture size is
      // needed.
      HLXOutputSize out{};
      EXPECT_EQ(GetOutputResolutionSize(0, false, 0, row.pixelCount, 1, out, large), id != 0)
          << row.pixelCount << (large ? " large" : " small");
      // The expected size is taken from OutputSizeById, so this test checks which id a count leads
      // to; the sizes written out in the test above check the numbers behind the ids. A count with
      // no id in the table must fail and give 0 x 0.
      const HLXOutputSize expected = id != 0 ? OutputSizeById.at(id) : HLXOutputSize{0, 0};
      EXPECT_EQ(out, expected) << row.pixelCount << (large ? " large" : " small");
    }
  }
}

}  // namespace
