/*
 * Checks the media info records from the bottom up: first the owning buffer, then the defaults,
 * copies and moves of the records built on it, then the flag and colour readers, and last the
 * bounded text copies. Fill and Bytes move test strings into and out of a buffer, and SampleVideo
 * builds a record with four filled buffers for the ownership tests. The readers are tested by
 * tables, where a row sets fields on a fresh record and states the expected answers.
 */
#include "libs/mediainfo/records/BasicMediaInfo.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

// The bytes must not be empty: Assign refuses a non-null pointer with size 0. A failed ASSERT
// leaves only this helper, and the calling test runs on.
void Fill(MediaInfoBuffer& b, const std::string& bytes) { ASSERT_TRUE(b.Assign(bytes.data(), bytes.size())); }

// The string is built from pointer and size, so zero bytes inside the block are kept and compared.
std::string Bytes(const MediaInfoBuffer& b) {
  return b.data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(b.data), b.size);
}

BasicVideoInfo SampleVideo() {
  BasicVideoInfo v;
  // The explicit length is needed because the text begins with zero bytes, at which a plain C
  // string would end: 4 size bytes, 4 type bytes and 11 of payload make 19.
  Fill(v.buffer, std::string("\0\0\0\x17hvc1sampleentry", 19));
  Fill(v.vps, "vps-bytes");
  Fill(v.sps, "sps-bytes");
  Fill(v.pps, "pps");
  v.streamIndex = 0;
  v.sampleEntryType = 0x68766331;  // 'hvc1'
  v.width = 8192;
  v.height = 4096;
  std::strcpy(v.timeZoneOffset, "+09:00");
  return v;
}

TEST(MediaInfoBuffer, AllocateAndAssignCombinations) {
  MediaInfoBuffer b;
  EXPECT_EQ(b.Allocate(0), nullptr);
  EXPECT_EQ(b.size, 0u);
  ASSERT_NE(b.Allocate(16), nullptr);
  EXPECT_EQ(b.size, 16u);
  EXPECT_FALSE(b.Assign(nullptr, 4));  // refused, unchanged
  EXPECT_EQ(b.size, 16u);
  // The opposite mismatch, a source without a length, is refused as well and does not count as a
  // request to empty the buffer.
  EXPECT_FALSE(b.Assign("x", 0));
  EXPECT_EQ(b.size, 16u);
  EXPECT_TRUE(b.Assign("abc", 3));
  EXPECT_EQ(Bytes(b), "abc");
  EXPECT_TRUE(b.Assign(b.data + 1, 2));  // a part of its own block
  EXPECT_EQ(Bytes(b), "bc");
  EXPECT_TRUE(b.Assign(nullptr, 0));
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.size, 0u);
  // This size exceeds PTRDIFF_MAX, so Allocate returns null without asking the allocator.
  EXPECT_EQ(b.Allocate(~std::uint64_t{0}), nullptr);  // cannot be had
  EXPECT_EQ(b.size, 0u);
}

// A length of 4 GiB or more is a wrong length: nothing is read from the
// source (three bytes here), and the old block goes.
TEST(MediaInfoBuffer, AssignRefusesLengthsOfFourGigabytesAndMore) {
  // The first length is the smallest one refused. The second would shrink to 7 if cut to 32 bits
  // and so look harmless. The third is 2^63 - 1, which a 64-bit PTRDIFF_MAX still admits, so there
  // only the 4 GiB limit stops it.
  for (const std::uint64_t length : {std::uint64_t{1} << 32, (std::uint64_t{1} << 32) + 7, ~std::uint64_t{0} >> 1}) {
    // A new buffer for each length, so that there is an old block to lose every time.
    MediaInfoBuffer b;
    Fill(b, "old");
    EXPECT_FALSE(b.Assign("abc", length)) << length;
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.size, 0u);
  }
  MediaInfoBuffer b;
  Fill(b, "old");
  EXPECT_TRUE(b.Assign("abc", 3));
  EXPECT_EQ(Bytes(b), "abc");
}

// The defaults are chosen to differ from real values where 0 would mean something: colorTagGamut 0
// is a known gamut and bitDepthLumaMinus8 0 means 8-bit, so such fields start at -1, 255 or
// another out-of-range number.
TEST(BasicMediaInfo, DefaultsSayThereIsNoStream) {
  BasicAudioInfo audio;
  EXPECT_FALSE(audio.HasStream());
  EXPECT_EQ(audio.streamIndex, 0xFFFFFFFFu);
  EXPECT_EQ(audio.buffer.data, nullptr);
  EXPECT_EQ(audio.sampleRate, 0u);
  EXPECT_EQ(audio.channelCount, 0);
  BasicVideoInfo video;
  EXPECT_EQ(video.colourPrimaries, -1);
  EXPECT_EQ(video.fileGammaItem2, 0xFFFFFFFFu);
  EXPECT_EQ(video.colorTagGamut, 0x7FFFFFFFu);
  EXPECT_EQ(video.timedMetaBytes[0], 255);
  EXPECT_EQ(video.timedMetaBytes[2], 255);
  EXPECT_EQ(video.chromaFormat, 255);
  EXPECT_EQ(video.recordedValue25, ~std::uint64_t{0});
  EXPECT_EQ(video.setting13, 0x7FFF);
  EXPECT_EQ(video.presetCode, -1);
  EXPECT_EQ(video.timeZoneOffset[0], 0);
  BasicImageInfo image;
  EXPECT_EQ(image.valid, 0);
  EXPECT_EQ(image.clearSetting, -1);
  BasicCommonInfo common(0x4D503420);
  EXPECT_EQ(common.fileKind, 0x4D503420u);
  EXPECT_EQ(common.analyzed, 0);
}

// The record classes write no copy code of their own, so this checks that the memberwise copy
// reaches the copy operations of each buffer.
TEST(BasicVideoInfo, CopiesAreIndependentHeapBlocks) {
  BasicVideoInfo source = SampleVideo();
  {
    BasicVideoInfo copy = source;  // construction
    BasicVideoInfo assigned;
    assigned = source;  // assignment
    for (const BasicVideoInfo* v : {&copy, &assigned}) {
      EXPECT_NE(v->buffer.data, source.buffer.data);
      EXPECT_NE(v->sps.data, source.sps.data);
      EXPECT_EQ(Bytes(v->buffer), Bytes(source.buffer));
      EXPECT_EQ(Bytes(v->vps), "vps-bytes");
      EXPECT_EQ(Bytes(v->sps), "sps-bytes");
      EXPECT_EQ(Bytes(v->pps), "pps");
      EXPECT_EQ(v->width, 8192u);
      EXPECT_STREQ(v->timeZoneOffset, "+09:00");
    }
    // If the copy shared its block with the source, this write would show up in the source's bytes
    // below.
    copy.sps.data[0] = 'X';
  }
  EXPECT_EQ(Bytes(source.sps), "sps-bytes");  // the copies are gone; the source is whole
  EXPECT_EQ(Bytes(source.vps), "vps-bytes");
}

TEST(BasicVideoInfo, SelfAssignmentKeepsTheBlocks) {
  BasicVideoInfo v = SampleVideo();
  const std::uint8_t* before = v.sps.data;
  // The reference makes the self-assignment without the plain v = v that compilers may warn about.
  BasicVideoInfo& alias = v;
  v = alias;
  // An equal pointer shows that the block was neither freed nor reallocated, which equal bytes
  // alone would not prove.
  EXPECT_EQ(v.sps.data, before);
  EXPECT_EQ(Bytes(v.sps), "sps-bytes");
}

// BasicVideoInfo has its move operations only because it declares no destructor or copy operation
// itself. Declaring one would turn these moves into copies, and the pointer comparisons would
// fail.
TEST(BasicVideoInfo, MovesHandOverTheBlocksOnce) {
  BasicVideoInfo source = SampleVideo();
  const std::uint8_t* sps = source.sps.data;
  BasicVideoInfo moved(std::move(source));
  EXPECT_EQ(moved.sps.data, sps);
  // Reading a moved-from record is defined here because the buffer's move sets the source to null
  // and 0.
  EXPECT_EQ(source.sps.data, nullptr);
  EXPECT_EQ(source.sps.size, 0u);
  // The target already owns blocks of its own, so the move assignment must free those before it
  // takes the new ones.
  BasicVideoInfo target = SampleVideo();
  target = std::move(moved);
  EXPECT_EQ(target.sps.data, sps);
  EXPECT_EQ(moved.buffer.data, nullptr);
  // Destroying source, moved and target frees every block exactly once.
}

TEST(BasicVideoInfo, CopiesThroughTheBaseRecord) {
  BasicVideoInfo v = SampleVideo();
  BasicMediaInfo head;
  // Assigning to the base copies the head alone: the buffer and the stream fields arrive, while
  // the parameter sets and picture size stay behind.
  head = v;
  EXPECT_EQ(Bytes(head.buffer), Bytes(v.buffer));
  EXPECT_NE(head.buffer.data, v.buffer.data);
  EXPECT_EQ(head.sampleEntryType, 0x68766331u);
}

// The word is stored even when has is 0, so a row can show that the presence byte overrules the
// bits.
struct FlagsCase {
  std::uint8_t has;
  std::uint32_t word;
  bool bit6, bit7;
};

class FlagsTable : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(FlagsTable, ReadsBitsSixAndSeven) {
  BasicVideoInfo v;
  v.hasFlagsB = GetParam().has;
  v.flagsB = GetParam().word;
  EXPECT_EQ(v.GetFlagsBBit6(), GetParam().bit6);
  EXPECT_EQ(v.GetFlagsBBit7(), GetParam().bit7);
}

// 0x40 is bit 6, 0x80 is bit 7 and 0xC0 is both. The last row repeats 0xC0 with the presence byte
// at 0 and must read false twice.
INSTANTIATE_TEST_SUITE_P(Words, FlagsTable,
                         ::testing::Values(FlagsCase{1, 0x0A000040, true, false}, FlagsCase{1, 0x0A000080, false, true},
                                           FlagsCase{1, 0x0A0000C0, true, true}, FlagsCase{1, 0x0A000000, false, false},
                                           FlagsCase{1, 0x0AFFFFFF, false, false},  // "no flag" despite the bits
                                           FlagsCase{0, 0x0A0000C0, false, false}),
                         [](const auto& info) {
                           char name[32];
                           // Test names must be unique within the suite. The word 0x0A0000C0
                           // occurs twice, so the presence byte is part of the name:
                           // Has1_Word0A0000C0 and Has0_Word0A0000C0.
                           std::snprintf(name, sizeof name, "Has%u_Word%08X", unsigned{info.param.has},
                                         unsigned{info.param.word});
                           return std::string(name);
                         });

// One row per rule of the colour readers; the first rule that answers wins.
struct KindCase {
  const char* name;
  // A plain function pointer is enough, because the lambdas in the table capture nothing.
  void (*setUp)(BasicVideoInfo&);
  int primaries;
  int transfer;
};

class KindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTable, ClassifiesPrimariesAndTransfer) {
  // The record starts from its defaults, so a source the row does not mention counts as absent.
  BasicVideoInfo v;
  GetParam().setUp(v);
  EXPECT_EQ(v.GetColorPrimariesKind(), GetParam().primaries);
  EXPECT_EQ(v.GetTransferKind(), GetParam().transfer);
}

// Rows that set two sources give them different answers, so the result shows which one was used.
// In gamma_tag_versions the gamma tag's 36 gives 5, while the colour tag's 1 would have given 3.
INSTANTIATE_TEST_SUITE_P(
    Rules, KindTable,
    ::testing::Values(
        KindCase{"nothing", [](BasicVideoInfo&) {}, 0, 0},
        KindCase{"description_709",
                 [](BasicVideoInfo& v) {
                   v.hasColourDescription = 1, v.colourPrimaries = 1, v.transferCharacteristics = 1;
                 },
                 1, 1},
        KindCase{"description_2020_pq",
                 [](BasicVideoInfo& v) {
                   v.hasColourDescription = 1, v.colourPrimaries = 9, v.transferCharacteristics = 16;
                 },
                 2, 2},
        KindCase{"description_hlg",
                 [](BasicVideoInfo& v) { v.hasColourDescription = 1, v.transferCharacteristics = 18; }, 0, 6},
        KindCase{"description_transfer_14",
                 [](BasicVideoInfo& v) { v.hasColourDescription = 1, v.transferCharacteristics = 14; }, 0, 0},
        KindCase{"description_ignored_without_flag",
                 [](BasicVideoInfo& v) { v.colourPrimaries = 1, v.transferCharacteristics = 1; }, 0, 0},
        KindCase{"gamut_tag_beats_description",
                 [](BasicVideoInfo& v) {
                   // The description's 1 would give primaries 1, so the 2 must come from the tag.
                   // The transfer stays 0 because transferCharacteristics keeps its default of -1.
                   v.hasGamutTag = 1, v.gamutTagCode = 2, v.hasColourDescription = 1, v.colourPrimaries = 1;
                 },
                 2, 0},
        KindCase{"gamut_tag_8002",
                 [](BasicVideoInfo& v) { v.hasGamutTag = 1, v.gamutTagCode = static_cast<std::int16_t>(0x8002); }, 3, 0},
        KindCase{"gamut_tag_unknown_falls_through",
                 [](BasicVideoInfo& v) { v.hasGamutTag = 1, v.gamutTagCode = 5, v.hasColorTag = 1, v.colorTagGamut = 0; },
                 1, 0},
        KindCase{"color_tag",
                 [](BasicVideoInfo& v) { v.hasColorTag = 1, v.colorTagGamut = 2, v.colorTagGamma = 2; }, 3, 4},
        KindCase{"file_items_log",
                 [](BasicVideoInfo& v) {
                   v.hasFileGamutItems = 1, v.fileGamutItem1 = 1, v.fileGamutItem2 = 1;
                   v.hasFileGammaItems = 1, v.fileGammaItem1 = 1, v.fileGammaItem2 = 0;
                 },
                 3, 3},
        KindCase{"file_items_need_gamma_family",
                 [](BasicVideoInfo& v) {
                   // The gamut items match, but fileGammaItem1 is 0, so both readers reject the
                   // file items and even fileGammaItem2 = 3 gives no transfer kind.
                   v.hasFileGamutItems = 1, v.fileGamutItem1 = 1, v.fileGamutItem2 = 1;
                   v.hasFileGammaItems = 1, v.fileGammaItem1 = 0, v.fileGammaItem2 = 3;
                 },
                 0, 0},
        KindCase{"file_gamma_third",
                 [](BasicVideoInfo& v) { v.hasFileGammaItems = 1, v.fileGammaItem1 = 1, v.fileGammaItem2 = 3; }, 0, 5},
        KindCase{"gamma_tag_versions",
                 [](BasicVideoInfo& v) { v.hasGammaTag = 1, v.gammaTagCode = 36, v.hasColorTag = 1, v.colorTagGamma = 1; },
                 0, 5},
        KindCase{"gamma_tag_unknown_falls_through",
                 [](BasicVideoInfo& v) { v.hasGammaTag = 1, v.gammaTagCode = 7, v.hasColorTag = 1, v.colorTagGamma = 1; },
                 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BasicCommonInfo, CopiesTerminateEveryTextAtItsOwnLength) {
  BasicCommonInfo source(0x4B525820);
  std::memset(source.make, 'M', sizeof source.make);  // no terminator at all
  std::memset(source.lensName, 'L', sizeof source.lensName);
  // Filled unit by unit, since memset writes single bytes and would store 0x4646 in each 16-bit
  // unit instead of 'F'.
  for (auto& c : source.fileName) c = u'F';
  std::strcpy(source.modelName, "Model");
  source.fileSize = 123;
  // The last byte of the last identifier, so a copy that stops short of the full array is noticed.
  source.clipIdentifiers[2][15] = 0xAB;
  BasicCommonInfo copy;
  copy = source;
  // Each text loses one character to its terminator: 32 gives 31, 256 gives 255 and 260 gives 259.
  EXPECT_EQ(std::string(copy.make), std::string(31, 'M'));
  EXPECT_EQ(std::string(copy.lensName), std::string(255, 'L'));
  EXPECT_EQ(std::u16string(copy.fileName), std::u16string(259, u'F'));
  EXPECT_STREQ(copy.modelName, "Model");
  EXPECT_EQ(copy.fileKind, 0x4B525820u);
  EXPECT_EQ(copy.fileSize, 123u);
  EXPECT_EQ(copy.clipIdentifiers[2][15], 0xAB);
  // The copy constructor delegates to the assignment, so it must end an unterminated text in the
  // same way.
  const BasicCommonInfo constructed(source);
  EXPECT_EQ(std::string(constructed.make), std::string(31, 'M'));
}

TEST(DisplayInformationEntry, TextsTruncateTo259Units) {
  const std::u16string longText(400, u'x');
  const DisplayInformationEntry entry(7, longText.c_str());
  EXPECT_EQ(entry.id, 7u);
  EXPECT_EQ(std::u16string(entry.text), std::u16string(259, u'x'));
  DisplayInformationEntry copy;
  copy = entry;
  EXPECT_EQ(std::u16string(copy.text), std::u16string(259, u'x'));
  const DisplayInformationEntry empty(1, nullptr);
  EXPECT_EQ(empty.text[0], u'\0');
  // The 16-bit -2 is widened as a signed number before it becomes unsigned, which fills the upper
  // bits with ones. Widening it as unsigned would give 0xFFFE.
  const PropertyEntry property{3, static_cast<std::uint64_t>(static_cast<std::int64_t>(std::int16_t{-2}))};
  EXPECT_EQ(property.value, 0xFFFFFFFFFFFFFFFEull);
}

}  // namespace
