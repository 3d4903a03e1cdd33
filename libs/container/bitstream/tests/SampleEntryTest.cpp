// The avc1 and HEVC sample entry readers and the dated label items: entries
// built by the box writer with their edge cases, and entries of MP4 files
// made by Debian's ffmpeg compared with ffprobe and trace_headers.
#include "libs/container/YbxDataHandler.h"
#include "libs/container/YbxMakeShared.h"
#include "libs/container/YbxMovieBox.h"
#include "libs/container/bitstream/VppAVC1Entry.h"
#include "libs/container/bitstream/VppDatedLabel.h"
#include "libs/container/bitstream/VppHEVCEntry.h"
#include "platform/text/Text.h"
#include "tests/support/boxes/BoxWriter.h"

#include "FfmpegTrace.h"
#include "H264TestWriter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace bitstreamtest;
using hlx::testsupport::BoxWriter;
using hlx::testsupport::VisualSampleEntry;

namespace {

using Bytes = std::vector<uint8_t>;

// Wraps the payload in a box header. The tests below patch bytes at fixed offsets that count this
// 8-byte header: byte 3 is the low byte of the size field and the payload starts at byte 8.
Bytes Box(const char* type, const Bytes& payload) {
  BoxWriter w;
  w.Box(type, payload);
  return w.Take();
}

// Builds a colr box. The range byte goes out for "nclx" alone, so an "nclc" payload is 4 + 6 = 10
// bytes, an "nclx" payload is 11, and rangeByte is dropped for "nclc".
Bytes Colr(const char* colourType, uint16_t p, uint16_t t, uint16_t m, uint8_t rangeByte) {
  BoxWriter w;
  w.Begin("colr").FourCC(colourType).U16(p).U16(t).U16(m);
  if (std::string(colourType) == "nclx") w.U8(rangeByte);
  return w.End().Take();
}

// Builds an avcC box. From the start of the box, the SPS count is at byte 13, the first SPS length
// at bytes 14 and 15, its data at 16, and with a single SPS the PPS count at 16 + its size. The
// refusal test patches these offsets, so a change of layout here must be followed there.
Bytes AvcC(uint8_t profile, uint8_t level, const std::vector<Bytes>& sps, const std::vector<Bytes>& pps) {
  BoxWriter w;
  // The low two bits of 0xFF give lengthSizeMinusOne 3, i.e. 4-byte NAL lengths. The SPS count
  // shares its byte with three set reserved bits, so it must stay below 32.
  w.Begin("avcC").U8(1).U8(profile).U8(0).U8(level).U8(0xFF).U8(static_cast<uint8_t>(0xE0 | sps.size()));
  for (const Bytes& s : sps) w.U16(static_cast<uint16_t>(s.size())).Bytes(s);
  w.U8(static_cast<uint8_t>(pps.size()));
  for (const Bytes& p : pps) w.U16(static_cast<uint16_t>(p.size())).Bytes(p);
  return w.End().Take();
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A High 10 SPS (10-bit luma and chroma, 4:2:0) and a matching PPS.
Bytes High10Sps() {
  // Fields not set below stay zero, including the SPS id that the PPS refers to. The size is (3 +
  // 1) * 16 = 64 samples both ways, like the 64x64 entries that carry this SPS.
  VppParser::H264Sps s{};
  s.profile_idc = 110;
  s.level_idc = 30;
  s.chroma_format_idc = 1;
  s.bit_depth_luma_minus8 = 2;
  s.bit_depth_chroma_minus8 = 2;
  s.pic_width_in_mbs_minus1 = 3;
  s.pic_height_in_map_units_minus1 = 3;
  s.frame_mbs_only_flag = 1;
  return WriteSps(s, {}, {}, {});
}

Bytes Pps() {
  BitWriter w;
  // 0x68 is the NAL header of a PPS (type 8). The values follow in syntax order, starting with PPS
  // id 0 and SPS id 0. The non-zero ones let the tests notice a shifted read: -3 is
  // pic_init_qp_minus26 and -2 is chroma_qp_index_offset, and both are checked after parsing.
  w.Bits(0x68, 8).Ue(0).Ue(0).Bit(1).Bit(0).Ue(0).Ue(2).Ue(0).Bit(1).Bits(2, 2).Se(-3).Se(0).Se(-2).Bit(1).Bit(0).Bit(0);
  w.Trailing();
  return w.Nal();
}

// Tells whether the entry has a value for the id. GetProperty is expected to return true even
// without a value, so the answer lies in the kind of the variant. The variant is new on each call,
// which keeps an earlier result from passing as an answer; *out is overwritten even when the
// result is empty.
bool Answers(const VppAVC1Entry& e, uint32_t id, YbxVAR* out = nullptr) {
  YbxVAR v;
  EXPECT_TRUE(e.GetProperty(id, v));
  if (out != nullptr) *out = v;
  return v.Kind() != kYbxKindEmpty;
}

TEST(AVC1Entry, RefusesOtherTypesShortAndOversizedEntries) {
  const Bytes hvc1 = VisualSampleEntry("hvc1", 64, 64);
  const Bytes avc1 = VisualSampleEntry("avc1", 64, 64);
  struct Case {
    const char* name;
    const uint8_t* bytes;
    uint32_t length;
  };
  // The last row names the avc1 bytes only as a placeholder: the loop passes the patched copy
  // instead, which is made after this table. The 85-byte row cuts one byte off an entry of 86.
  const Case cases[] = {{"hvc1", hvc1.data(), uint32_t(hvc1.size())},
                        {"null", nullptr, 86},
                        {"85_bytes", avc1.data(), 85},
                        {"size_field_beyond_length", avc1.data(), 86}};
  Bytes longer = avc1;
  longer[3] = 90;  // size field 90 for 86 bytes
  for (const Case& c : cases) {
    // Starts as true so that a constructor that leaves the flag alone fails the test.
    bool ok = true;
    VppAVC1Entry e(c.bytes == avc1.data() && std::string(c.name) == "size_field_beyond_length" ? longer.data() : c.bytes,
                   c.length, &ok);
    EXPECT_FALSE(ok) << c.name;
    YbxVAR v;
    // The variant is filled with a known number first. A refused entry must still return true from
    // GetProperty and leave that number in place, e.g. 85 stays 85 for the short entry.
    v.Variant().SetKind4(&c.length);
    EXPECT_TRUE(e.GetProperty(kVppAvcWidth, v));
    EXPECT_EQ(v.GetUInt32(), c.length) << c.name;  // unchanged
  }
  // The result pointer is optional: with nullptr the entry is still read and answers.
  VppAVC1Entry nullOk(avc1.data(), uint32_t(avc1.size()), nullptr);
  EXPECT_TRUE(Answers(nullOk, kVppAvcWidth));
}

TEST(AVC1Entry, EntryWithoutChildrenAnswersItsHeadOnly) {
  const Bytes entry = VisualSampleEntry("avc1", 1920, 1080, "Halvista AVC", 24);
  // 86 bytes are the 8-byte box header and the 78 bytes of fixed visual sample entry fields. With
  // no child boxes this is the smallest entry the readers accept.
  ASSERT_EQ(entry.size(), 86u);
  bool ok = false;
  VppAVC1Entry e(entry.data(), uint32_t(entry.size()), &ok);
  ASSERT_TRUE(ok);
  YbxVAR v;
  ASSERT_TRUE(Answers(e, kVppAvcWidth, &v));
  // The width is stored as a 16-bit kind; GetUInt32 widens it.
  EXPECT_EQ(v.Kind(), kYbxKindU16);
  EXPECT_EQ(v.GetUInt32(), 1920u);
  ASSERT_TRUE(Answers(e, kVppAvcHorizontalResolution, &v));
  EXPECT_EQ(v.GetUInt32(), 0x00480000u);  // 72 dpi in 16.16
  EXPECT_TRUE(Answers(e, kVppAvcVerticalResolution));
  ASSERT_TRUE(Answers(e, kVppAvcFrameCount, &v));
  EXPECT_EQ(v.GetUInt32(), 1u);
  ASSERT_TRUE(Answers(e, kVppAvcDepth, &v));
  EXPECT_EQ(v.GetUInt32(), 24u);
  ASSERT_TRUE(Answers(e, kVppAvcCompressorName, &v));
  // The name is answered as the whole 32-byte field, one character per byte and with its length
  // byte kept. "Halvista AVC" has 12 characters, hence 0x0C in front and 'H' at index 1.
  ASSERT_EQ(v.Cell()->count, 32u);
  EXPECT_EQ(v.Cell()->text[0], u'\x0C');  // the length byte first
  EXPECT_EQ(v.Cell()->text[1], u'H');
  // The colour ids need a colr box and the PPS, bit depth and chroma ids an avcC. This entry has
  // neither, so they must come back empty rather than as zero.
  for (uint32_t id : {0x8000001u, uint32_t(kVppAvcColourPrimaries), uint32_t(kVppAvcFullRange),
                      uint32_t(kVppAvcPpsRecord), uint32_t(kVppAvcBitDepthLumaMinus8), uint32_t(kVppAvcChromaFormatIdc)})
    EXPECT_FALSE(Answers(e, id)) << std::hex << id;
}

TEST(AVC1Entry, ColourBoxes) {
  struct Case {
    const char* name;
    Bytes children;
    // -1: unanswered, so that a missing colr can be told from a primaries value of 0.
    int primaries;
    int fullRange;  // -1: unanswered
  };
  // The range flag is the top bit of the nclx byte: 0x80 gives 1, while 0x7F sets all the other
  // bits and must give 0. nclc has no such byte, so the range stays unanswered. With both boxes
  // present the nclx values are expected (5, not 7). The short box has 6 payload bytes, too few
  // for its three 16-bit codes.
  const Case cases[] = {
      {"quicktime_nclc", Colr("nclc", 6, 1, 6, 0), 6, -1},
      {"nclx_full_range", Colr("nclx", 9, 18, 9, 0x80), 9, 1},
      {"nclx_limited", Colr("nclx", 1, 1, 1, 0x7F), 1, 0},
      {"nclx_before_nclc", Concat({Colr("nclx", 5, 6, 5, 0), Colr("nclc", 7, 7, 7, 0)}), 5, 0},
      {"short_colr_ignored", Box("colr", {'n', 'c', 'l', 'x', 0, 1}), -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes entry = VisualSampleEntry("avc1", 64, 64, "", 24, c.children);
    bool ok = false;
    VppAVC1Entry e(entry.data(), uint32_t(entry.size()), &ok);
    ASSERT_TRUE(ok);
    YbxVAR v;
    EXPECT_EQ(Answers(e, kVppAvcColourPrimaries, &v), c.primaries >= 0);
    if (c.primaries >= 0) { EXPECT_EQ(int(v.GetUInt32()), c.primaries); }
    EXPECT_EQ(Answers(e, kVppAvcFullRange, &v), c.fullRange >= 0);
    if (c.fullRange >= 0) {
      EXPECT_EQ(v.Kind(), kYbxKindFlag);
      // The flag is compared through the low byte of the cell's value; the bits above it are not
      // checked.
      EXPECT_EQ(int(v.Cell()->value & 0xFF), c.fullRange);
    }
  }
}

TEST(AVC1Entry, ConfigurationAnswersTheParsedParameterSets) {
  const Bytes sps = High10Sps(), pps = Pps();
  // Profile 110 and level 30 repeat what the SPS itself says, so the record and the parsed SPS
  // agree.
  const Bytes entry = VisualSampleEntry("avc1", 64, 64, "", 24, AvcC(110, 30, {sps}, {pps}));
  bool ok = false;
  VppAVC1Entry e(entry.data(), uint32_t(entry.size()), &ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(e.HasConfiguration());
  EXPECT_EQ(e.SpsCount(), 1u);
  EXPECT_EQ(e.PpsCount(), 1u);
  EXPECT_EQ(e.Sps(), sps);
  EXPECT_EQ(e.Pps(), pps);
  // Low two bits of the 0xFF byte that AvcC writes.
  EXPECT_EQ(e.State().lengthSizeMinusOne, 3);
  YbxVAR v;
  ASSERT_TRUE(Answers(e, kVppAvcBitDepthLumaMinus8, &v));
  EXPECT_EQ(v.Kind(), kYbxKindU32);
  EXPECT_EQ(v.GetUInt32(), 2u);
  ASSERT_TRUE(Answers(e, kVppAvcBitDepthChromaMinus8, &v));
  EXPECT_EQ(v.GetUInt32(), 2u);
  ASSERT_TRUE(Answers(e, kVppAvcChromaFormatIdc, &v));
  EXPECT_EQ(v.GetUInt32(), 1u);
  ASSERT_TRUE(Answers(e, kVppAvcPpsRecord, &v));
  EXPECT_EQ(v.Kind(), kYbxKindBytes);
  EXPECT_EQ(v.Cell()->elementSize, 1u);
  // The PPS record is the parser's struct as raw bytes, so its length and content follow the
  // memory layout of H264Pps. A change to that struct changes what readers of this property
  // receive.
  ASSERT_EQ(v.Cell()->count, sizeof(VppParser::H264Pps));
  EXPECT_EQ(std::memcmp(v.Cell()->bytes, &e.Parser().Pps(), sizeof(VppParser::H264Pps)), 0);
  EXPECT_EQ(e.Parser().Pps().pic_init_qp_minus26, -3);
  // These records are answered at full struct size once there is a configuration, even the slice
  // header, which an avcC does not carry. Only the size is checked here.
  const std::pair<uint32_t, std::size_t> records[] = {{kVppAvcVuiRecord, sizeof(VppParser::H264Vui)},
                                                      {kVppAvcNalHrdRecord, sizeof(VppParser::H264Hrd)},
                                                      {kVppAvcVclHrdRecord, sizeof(VppParser::H264Hrd)},
                                                      {kVppAvcSliceHeaderRecord, sizeof(VppParser::H264SliceHeader)}};
  for (const auto& [id, size] : records) {
    ASSERT_TRUE(Answers(e, id, &v));
    EXPECT_EQ(v.Cell()->count, size);
  }
}

TEST(AVC1Entry, SeveralParameterSetsOfDifferentLengths) {
  const Bytes sps = High10Sps();
  Bytes second = sps;
  // One more byte makes the second SPS longer than the first. The reader has to step by each set's
  // own length to reach the PPS count, and Sps() must still give the first set.
  second.push_back(0x55);
  const Bytes entry = VisualSampleEntry("avc1", 64, 64, "", 24, AvcC(110, 30, {sps, second}, {Pps(), Pps()}));
  bool ok = false;
  VppAVC1Entry e(entry.data(), uint32_t(entry.size()), &ok);
  ASSERT_TRUE(e.HasConfiguration());
  EXPECT_EQ(e.SpsCount(), 2u);
  EXPECT_EQ(e.PpsCount(), 2u);
  EXPECT_EQ(e.Sps(), sps);
  EXPECT_EQ(e.Pps(), Pps());
  EXPECT_EQ(e.Parser().Pps().chroma_qp_index_offset, -2);
}

TEST(AVC1Entry, ChildrenAndConfigurationsBeyondTheirBoundsAreRefused) {
  const Bytes sps = High10Sps(), pps = Pps();
  const Bytes good = AvcC(110, 30, {sps}, {pps});
  struct Case {
    const char* name;
    Bytes children;
    bool configuration;
  };
  Bytes spsTooLong = good;
  // This is the high byte of the 16-bit length, so the claimed length becomes at least 0x4000 =
  // 16384 bytes.
  spsTooLong[14] = 0x40;  // first SPS length far beyond the box
  Bytes ppsCountTooMany = good;
  // The PPS count follows the 8-byte header, 6 fixed bytes, the 2-byte SPS length and the SPS. It
  // now claims three sets where one is stored.
  ppsCountTooMany[16 + sps.size()] = 3;
  Bytes childBeyondEntry = good;
  // The low byte of the box size, raised by one: the child ends one byte after the entry. This
  // relies on the box being small enough for its size to fit one byte.
  childBeyondEntry[3] = static_cast<uint8_t>(good.size() + 1);
  // A size of 4 cannot cover the 8-byte header. The walk over the children must end there, so the
  // valid avcC behind it is not found.
  Bytes tinyChild = Concat({Bytes{0, 0, 0, 4, 'f', 'r', 'e', 'e'}, good});
  const Case cases[] = {
      {"valid", good, true},
      {"sps_length_beyond_box", spsTooLong, false},
      {"pps_count_beyond_box", ppsCountTooMany, false},
      {"child_beyond_entry", childBeyondEntry, false},
      {"child_smaller_than_header", tinyChild, false},
      {"truncated_before_counts", Box("avcC", {1, 100, 0}), false},
      {"free_then_avcC", Concat({Box("free", {1, 2, 3}), good}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes entry = VisualSampleEntry("avc1", 64, 64, "", 24, c.children);
    bool ok = false;
    VppAVC1Entry e(entry.data(), uint32_t(entry.size()), &ok);
    // Damage in a child does not refuse the entry: the head stays readable and only the
    // configuration and the ids that depend on it are absent.
    EXPECT_TRUE(ok);
    EXPECT_EQ(e.HasConfiguration(), c.configuration);
    EXPECT_EQ(Answers(e, kVppAvcBitDepthLumaMinus8), c.configuration);
  }
}

// hvcC with the fields of the edge cases and the given arrays.
Bytes HvcC(const std::vector<std::pair<uint8_t, std::vector<Bytes>>>& arrays) {
  // The fixed part is 23 payload bytes with the array count last, at byte 8 + 22 of the box. The
  // truncation test below relies on that offset.
  BoxWriter w;
  w.Begin("hvcC").U8(1).U8(0x22);  // version; profile space 0, tier 1, profile 2
  // The compatibility flags count from the top bit, so 0x20000000 sets flag 2, matching profile 2.
  // These 4 bytes, the 6 constraint bytes and the level form the 11 bytes that
  // generalFlagsAndLevel covers.
  w.U32(0x20000000).Bytes(Bytes{0x90, 0, 0, 0, 0, 0}).U8(93);  // compatibility, constraints, level
  // 0xF080 without its four reserved top bits is 0x080.
  w.U8(0xF0).U8(0x80);                                          // min spatial segmentation with reserved bits
  // The reserved high bits are set so that a reader that fails to mask them is caught: 0xFD must
  // give 1, 0xFE 2 and 0xFA 2.
  w.U8(0xFD).U8(0xFE).U8(0xFA).U8(0xFA);                        // parallelism, chroma 2, depths 2 and 2
  w.U8(0x17).U8(0x70);                                          // average frame rate
  // 0x4F is 01 001 1 11 in binary, the four fields from the top bit down; the last one holds 3 for
  // a length size of 4.
  w.U8(0x4F);  // constant frame rate 1, 1 temporal layer, nested, length size 4
  w.U8(static_cast<uint8_t>(arrays.size()));
  for (const auto& [type, units] : arrays) {
    // The top bit marks the array as complete; the NAL unit type is in the low six bits.
    w.U8(static_cast<uint8_t>(0x80 | type)).U16(static_cast<uint16_t>(units.size()));
    for (const Bytes& u : units) w.U16(static_cast<uint16_t>(u.size())).Bytes(u);
  }
  return w.End().Take();
}

TEST(HEVCEntry, ConfigurationFieldsAndArrays) {
  // The first byte of a NAL unit holds its type in bits 1 to 6: 0x40 is 32 (VPS), 0x42 is 33
  // (SPS), 0x44 is 34 (PPS) and 0x4E is 39 (SEI).
  const Bytes vps = {0x40, 0x01, 0x0C}, sps = {0x42, 0x01, 0x01, 0x02}, pps = {0x44, 0x01, 0xC1}, sei = {0x4E, 0x01, 5};
  // The nclc box comes first and must not supply the colour values: the checks expect 9 and 16
  // from the nclx box, not 1.
  const Bytes children = Concat({Colr("nclc", 1, 1, 1, 0), Colr("nclx", 9, 16, 9, 0x80),
                                 HvcC({{32, {vps}}, {33, {sps}}, {34, {pps}}, {39, {sei, sei}}})});
  Bytes entry = VisualSampleEntry("hvc1", 3840, 2160, "", 24, children);
  VppHEVCEntryInfo info;
  ASSERT_TRUE(VppParseHEVCEntry(&info, entry.data(), uint32_t(entry.size())));
  EXPECT_EQ(info.entryRead, 1);
  EXPECT_EQ(info.head.width, 3840);
  EXPECT_EQ(info.head.height, 2160);
  // The HEVC reader leaves this at 0, while the AVC reader answers 1 for an entry from the same
  // builder.
  EXPECT_EQ(info.head.frameCount, 0);
  EXPECT_EQ(info.nclxRead, 1);
  EXPECT_EQ(info.colourPrimaries, 9);
  EXPECT_EQ(info.transferCharacteristics, 16);
  EXPECT_EQ(info.fullRangeFlag, 1);
  ASSERT_EQ(info.hvcCRead, 1);
  EXPECT_EQ(info.configurationVersion, 1);
  EXPECT_EQ(info.generalProfileSpace, 0);
  EXPECT_EQ(info.generalTierFlag, 1);
  EXPECT_EQ(info.generalProfileIdc, 2);
  EXPECT_EQ(info.generalFlagsAndLevel[0], 0x20);
  EXPECT_EQ(info.generalFlagsAndLevel[4], 0x90);
  EXPECT_EQ(info.GeneralLevelIdc(), 93);
  EXPECT_EQ(info.minSpatialSegmentationIdc, 0x080);
  EXPECT_EQ(info.parallelismType, 1);
  EXPECT_EQ(info.chromaFormatIdc, 2);
  EXPECT_EQ(info.bitDepthLumaMinus8, 2);
  EXPECT_EQ(info.bitDepthChromaMinus8, 2);
  // 0x1770, the two bytes written by HvcC.
  EXPECT_EQ(info.avgFrameRate, 6000);
  EXPECT_EQ(info.constantFrameRate, 1);
  EXPECT_EQ(info.numTemporalLayers, 1);
  EXPECT_EQ(info.temporalIdNested, 1);
  EXPECT_EQ(info.lengthSizeMinusOne, 3);
  // The SEI array is counted here although its units appear in none of the three lists below.
  EXPECT_EQ(info.numOfArrays, 4);
  EXPECT_EQ(info.vps, std::vector<Bytes>{vps});
  EXPECT_EQ(info.sps, std::vector<Bytes>{sps});
  EXPECT_EQ(info.pps, std::vector<Bytes>{pps});
}

TEST(HEVCEntry, RefusalsAndTruncatedArrays) {
  VppHEVCEntryInfo info;
  const Bytes head = VisualSampleEntry("hvc1", 64, 64);
  EXPECT_FALSE(VppParseHEVCEntry(&info, nullptr, 100));
  EXPECT_FALSE(VppParseHEVCEntry(&info, head.data(), 85));
  EXPECT_FALSE(VppParseHEVCEntry(nullptr, head.data(), 86));
  Bytes oversized = head;
  oversized[3] = 87;
  EXPECT_FALSE(VppParseHEVCEntry(&info, oversized.data(), 86));
  // The same info went through all the refused calls that were given one, and none of them may
  // mark it as read.
  EXPECT_EQ(info.entryRead, 0);

  // A QuickTime colour box is ignored; an hvcC too short for its record is not read.
  Bytes shortConfig = VisualSampleEntry("hvc1", 64, 64, "", 24, Concat({Colr("nclc", 1, 1, 1, 0), Box("hvcC", Bytes(22, 1))}));
  // The hvcC payload has 22 bytes, one fewer than the 23 that precede the first array. The entry
  // itself is still accepted.
  VppHEVCEntryInfo s;
  EXPECT_TRUE(VppParseHEVCEntry(&s, shortConfig.data(), uint32_t(shortConfig.size())));
  EXPECT_EQ(s.nclxRead, 0);
  EXPECT_EQ(s.hvcCRead, 0);

  // The second NAL unit claims more bytes than the box holds: the first is kept.
  Bytes config = HvcC({{33, {Bytes{0x42, 1, 2}, Bytes(10, 0x42)}}});
  // The last unit takes 2 length bytes and 10 data bytes, so size - 12 is the high byte of its
  // length. The length goes from 10 to 266.
  config[config.size() - 12] = 0x01;  // length 0x010A
  Bytes entry = VisualSampleEntry("hev1", 64, 64, "", 24, config);
  VppHEVCEntryInfo t;
  EXPECT_TRUE(VppParseHEVCEntry(&t, entry.data(), uint32_t(entry.size())));
  EXPECT_EQ(t.hvcCRead, 1);
  EXPECT_EQ(t.sps.size(), 1u);
  // More arrays announced than stored.
  Bytes many = HvcC({{32, {Bytes{0x40, 1}}}});
  // Byte 22 of the payload, after the 8-byte header, is the array count. Reading ends with the
  // data, while numOfArrays keeps the 200 as stored.
  many[8 + 22] = 200;
  Bytes manyEntry = VisualSampleEntry("hvc1", 64, 64, "", 24, many);
  VppHEVCEntryInfo u;
  EXPECT_TRUE(VppParseHEVCEntry(&u, manyEntry.data(), uint32_t(manyEntry.size())));
  EXPECT_EQ(u.vps.size(), 1u);
  EXPECT_EQ(u.numOfArrays, 200);
}

// The full form takes 30 characters: an 8-character label, a 4-character number, '/', yy.mm.dd,
// '/' and hh.mm.ss. From 12 characters on the date may be missing.
TEST(DatedLabel, Version1) {
  struct Case {
    const char* text;
    uint32_t length;
    bool result;
    uint16_t number;
    uint8_t date[6];
  };
  // Leading spaces in the number are allowed ("  42" gives 42). With length 20 the date is cut
  // off, so the item is accepted with label and number and the date stays zero. A wrong separator,
  // a '/' inside the label or number, or a missing digit refuses the item.
  const Case cases[] = {
      {"ABCDEFGH0123/21.03.04/05.06.07", 30, true, 123, {21, 3, 4, 5, 6, 7}},
      {"ABCDEFGH0123", 12, true, 123, {}},
      {"ABCDEFGH  42/99.12.31/23.59.59", 30, true, 42, {99, 12, 31, 23, 59, 59}},
      {"ABCDEFGH0123/21.03/04/05.06.07", 30, false, 123, {}},
      {"ABCDEFGH0123/21.03.04/05.06.0.", 30, false, 123, {}},
      {"ABCD/FGH0123/21.03.04/05.06.07", 30, false, 0, {}},
      {"ABCDEFGH01/3/21.03.04/05.06.07", 30, false, 0, {}},
      {"ABCDEFGH0123/21.03.04/05.06.07", 20, true, 123, {}},
      {"ABCDEFGH012", 11, false, 0, {}},
      // No '/' after the number field: the date starts at once and the number stays 0.
      {"ABCDEFGH012321.03.04/05.06.07x", 30, true, 0, {21, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VppDatedLabelV1 r{};
    EXPECT_EQ(VppParseDatedLabelV1(&r, reinterpret_cast<const uint8_t*>(c.text), c.length), c.result);
    // After a refusal only the return value is checked; the number column of such rows is not
    // compared.
    if (!c.result) continue;
    // The label is read with an explicit length of 8, so the test does not count on a terminator.
    EXPECT_EQ(std::string(r.label, 8), std::string(c.text, 8));
    EXPECT_EQ(r.number, c.number);
    const uint8_t got[6] = {r.year, r.month, r.day, r.hour, r.minute, r.second};
    EXPECT_EQ(std::memcmp(got, c.date, 6), 0);
  }
  EXPECT_FALSE(VppParseDatedLabelV1(nullptr, reinterpret_cast<const uint8_t*>("ABCDEFGH0123"), 12));
  VppDatedLabelV1 r{};
  EXPECT_FALSE(VppParseDatedLabelV1(&r, nullptr, 30));
}

// This form has a 12-character label and no number, again 12 + 18 = 30 characters. Unlike version
// 1 the date is required: 29 characters are refused, as is any separator out of place.
TEST(DatedLabel, Version2) {
  struct Case {
    const char* text;
    uint32_t length;
    bool result;
  };
  const Case cases[] = {
      {"ABCDEFGHIJKL/99.12.31/23.59.59", 30, true},
      {"ABCDEFGHIJK/99.12.31/23.59.59x", 30, false},
      {"ABCDEFGHIJKLM99.12.31/23.59.59", 30, false},
      {"ABCDEFGHIJKL/99.12.31.23.59.59", 30, false},
      {"ABCDEFGHIJKL/99.12.31/23.59.59", 29, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VppDatedLabelV2 r{};
    EXPECT_EQ(VppParseDatedLabelV2(&r, reinterpret_cast<const uint8_t*>(c.text), c.length), c.result);
    if (!c.result) continue;
    // The expected values are fixed because the first row is the only one that gets past the check
    // above.
    EXPECT_EQ(std::string(r.label, 12), "ABCDEFGHIJKL");
    EXPECT_EQ(r.year, 99);
    EXPECT_EQ(r.month, 12);
    EXPECT_EQ(r.day, 31);
    EXPECT_EQ(r.hour, 23);
    EXPECT_EQ(r.minute, 59);
    EXPECT_EQ(r.second, 59);
  }
}

// The first video sample entry of an MP4 file, through the container parser.
Bytes FirstVideoEntry(const std::string& path) {
  // Any failure on the way returns an empty vector, which the callers catch with
  // ASSERT_FALSE(entry.empty()).
  auto handler = ybx_make_shared_helper<YbxDataHandler>();
  if (!handler || !handler->Open(hlx::text::Utf8ToUtf16(path))) return {};
  // Made from the same handler ahead of the movie box, as ftyp precedes moov in the file. The
  // object is tested for null and then dropped.
  if (!ybx_make_shared_helper<YbxFileTypeBox>(handler)) return {};
  auto movie = ybx_make_shared_helper<YbxMovieBox>(handler);
  if (!movie || movie->tracks.empty()) return {};
  // Takes track 0 as the video track, which holds for the files made here because their one input
  // is a video test source.
  const YbxMediaBox& media = *movie->tracks[0]->mediaBox;
  // The first call has no buffer and returns the size needed; the second must copy exactly that
  // many bytes.
  const uint32_t size = media.CopySampleDescriptionEntry(0, nullptr, 0);
  Bytes entry(size);
  if (size == 0 || media.CopySampleDescriptionEntry(0, entry.data(), size) != size) return {};
  return entry;
}

struct PixelFormat {
  int chroma;
  int bitDepth;
};

// Turns an ffprobe pixel format name into chroma_format_idc and bit depth. "yuvj420p" loses its
// 'j' and gives {1, 8}; "yuv422p10le" gives {2, 10}. Other layouts get chroma -1, which matches no
// parsed value, so the comparison fails visibly.
PixelFormat FormatOf(std::string pixFmt) {
  if (pixFmt.rfind("yuvj", 0) == 0) pixFmt.erase(3, 1);  // the full-range names
  const int depth = pixFmt.find("p10") != std::string::npos ? 10 : 8;
  if (pixFmt.rfind("yuv420", 0) == 0) return {1, depth};
  if (pixFmt.rfind("yuv422", 0) == 0) return {2, depth};
  if (pixFmt.rfind("yuv444", 0) == 0) return {3, depth};
  return {-1, depth};
}

// The name becomes both the file name and the suffix of the test name, so it must be unique within
// its table and made of letters, digits and underscores. The args are pasted into a shell command
// as output options.
struct MovieCase {
  const char* name;
  std::string args;
};

std::string MakeMovie(const MovieCase& c, const std::string& codec) {
  const std::string path = TempPath(std::string(c.name) + ".mp4");
  // With "-v error" and stderr joined to stdout, a successful run prints nothing, so any output at
  // all counts as a failure. Three frames are enough, since only the headers are compared.
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=rate=25:size=64x48 -frames:v 3 " + c.args + " -c:v " +
                           codec + " '" + path + "' 2>&1";
  EXPECT_EQ(RunCommand(make), "") << make;
  return path;
}

// Colour values the entry answers, compared with ffprobe's names.
template <typename Answer>
void CompareColour(const std::map<std::string, std::string>& probe, Answer answer) {
  // The number is the index handed to the callback: 0 primaries, 1 transfer, 2 matrix. The
  // callback returns a negative value when the entry has no colour information.
  const std::pair<const char*, uint32_t> keys[] = {{"color_primaries", 0}, {"color_transfer", 1}, {"color_space", 2}};
  for (const auto& [key, which] : keys) {
    const std::string name = probe.at(key);
    const int64_t got = answer(which);
    if (name == "unknown") {
      // ffprobe says "unknown" both when no code is stored and when code 2, "unspecified", is
      // stored.
      EXPECT_TRUE(got < 0 || got == 2) << key;
      continue;
    }
    EXPECT_EQ(got, ColourCode(name)) << key << " " << name;
  }
}

const MovieCase kAvcMovies[] = {
    {"high_420_colour", "-pix_fmt yuv420p -color_primaries bt709 -color_trc smpte170m -colorspace bt470bg -color_range pc"},
    {"high10_422", "-pix_fmt yuv422p10le"},
    {"high444_bt2020", "-pix_fmt yuv444p -color_primaries bt2020 -color_trc bt2020-10 -colorspace bt2020nc -color_range tv"},
    {"baseline", "-pix_fmt yuv420p -profile:v baseline"},
    {"high10_420", "-pix_fmt yuv420p10le -color_primaries bt470m -color_trc linear -colorspace fcc"},
};

class AvcMovie : public ::testing::TestWithParam<MovieCase> {};

TEST_P(AvcMovie, EntryAgreesWithFfprobe) {
  // Without ffmpeg the test is skipped, not failed.
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  const std::string path = MakeMovie(GetParam(), "libx264");
  const auto probe = ProbeVideo(path);
  // The entry is copied into memory, so the file can be deleted before the first ASSERT; a fatal
  // failure then leaves no file behind.
  const Bytes entry = FirstVideoEntry(path);
  ::unlink(path.c_str());
  ASSERT_FALSE(entry.empty());
  bool ok = false;
  VppAVC1Entry e(entry.data(), uint32_t(entry.size()), &ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(e.HasConfiguration());
  YbxVAR v;
  ASSERT_TRUE(Answers(e, kVppAvcWidth, &v));
  EXPECT_EQ(std::to_string(v.GetUInt32()), probe.at("width"));
  EXPECT_EQ(std::to_string(e.State().head.height), probe.at("height"));
  // Both Baseline names map to 66: they share the profile_idc and differ in a constraint flag.
  const std::map<std::string, int> profiles = {{"Constrained Baseline", 66}, {"Baseline", 66}, {"Main", 77},
                                               {"High", 100}, {"High 10", 110}, {"High 4:2:2", 122},
                                               {"High 4:4:4 Predictive", 244}};
  // Checked first because at() would throw on a profile name that the table lacks.
  ASSERT_TRUE(profiles.count(probe.at("profile"))) << probe.at("profile");
  EXPECT_EQ(e.State().profileIndication, profiles.at(probe.at("profile")));
  EXPECT_EQ(e.Parser().Sps().profile_idc, profiles.at(probe.at("profile")));
  EXPECT_EQ(std::to_string(e.State().levelIndication), probe.at("level"));
  EXPECT_EQ(std::to_string(e.State().lengthSizeMinusOne + 1), probe.at("nal_length_size"));
  EXPECT_EQ(e.SpsCount(), 1u);
  EXPECT_EQ(e.PpsCount(), 1u);
  const PixelFormat format = FormatOf(probe.at("pix_fmt"));
  // An SPS carries chroma_format_idc only from the High profiles on. For the baseline movie the
  // reader therefore answers 0, although its pixel format yuv420p would give 1.
  const bool chromaCoded = e.Parser().Sps().profile_idc >= 100;
  ASSERT_TRUE(Answers(e, kVppAvcChromaFormatIdc, &v));
  EXPECT_EQ(int(v.GetUInt32()), chromaCoded ? format.chroma : 0);
  ASSERT_TRUE(Answers(e, kVppAvcBitDepthLumaMinus8, &v));
  EXPECT_EQ(int(v.GetUInt32()) + 8, format.bitDepth);
  ASSERT_TRUE(Answers(e, kVppAvcBitDepthChromaMinus8, &v));
  EXPECT_EQ(int(v.GetUInt32()) + 8, format.bitDepth);
  // In the index order that CompareColour uses.
  const uint32_t ids[] = {kVppAvcColourPrimaries, kVppAvcTransferCharacteristics, kVppAvcMatrixCoefficients};
  CompareColour(probe, [&](uint32_t which) -> int64_t {
    YbxVAR c;
    return Answers(e, ids[which], &c) ? int64_t(c.GetUInt32()) : -1;
  });
  // The range is compared only when the entry answers it and ffprobe reports "pc" or "tv"; other
  // combinations pass unchecked.
  if (Answers(e, kVppAvcFullRange, &v)) {
    if (probe.at("color_range") == "pc") { EXPECT_EQ(v.Cell()->value & 0xFF, 1u); }
    if (probe.at("color_range") == "tv") { EXPECT_EQ(v.Cell()->value & 0xFF, 0u); }
  }
}

INSTANTIATE_TEST_SUITE_P(Libx264, AvcMovie, ::testing::ValuesIn(kAvcMovies),
                         [](const auto& info) { return std::string(info.param.name); });

// The second row sets no tag, so the sample entry type that ffmpeg picks by default is read as
// well.
const MovieCase kHevcMovies[] = {
    {"main_420", "-pix_fmt yuv420p -tag:v hvc1"},
    {"main10_hlg", "-pix_fmt yuv420p10le -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc -color_range tv"},
    {"rext_422_10", "-pix_fmt yuv422p10le -tag:v hvc1 -color_range pc -color_primaries bt709 -color_trc bt709 -colorspace bt709"},
    {"rext_444_8", "-pix_fmt yuv444p -tag:v hvc1"},
};

class HevcMovie : public ::testing::TestWithParam<MovieCase> {};

TEST_P(HevcMovie, EntryAgreesWithFfprobeAndTraceHeaders) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  MovieCase c = GetParam();
  // x265 logs on its own, outside ffmpeg's "-v error", and its lines would break the empty-output
  // check in MakeMovie.
  c.args += " -x265-params log-level=none";
  const std::string path = MakeMovie(c, "libx265");
  const auto probe = ProbeVideo(path);
  const Bytes entry = FirstVideoEntry(path);
  const std::string annexB = TempPath(std::string(c.name) + ".hevc");
  // MP4 stores length-prefixed NAL units and keeps the parameter sets in the sample entry. The
  // filter writes them out with start codes, which gives a second source to compare the hvcC with.
  RunCommand("ffmpeg -v error -y -i '" + path + "' -c copy -bsf:v hevc_mp4toannexb '" + annexB + "' 2>&1");
  // trace_headers writes to the log on stderr, hence 2>&1; the null muxer discards the video
  // itself.
  const std::vector<TraceSection> trace =
      ParseTrace(RunCommand("ffmpeg -hide_banner -nostats -i '" + annexB + "' -c copy -bsf:v trace_headers -f null - 2>&1"));
  const Bytes stream = ReadAll(annexB);
  ::unlink(path.c_str());
  ::unlink(annexB.c_str());
  ASSERT_FALSE(entry.empty());

  VppHEVCEntryInfo info;
  ASSERT_TRUE(VppParseHEVCEntry(&info, entry.data(), uint32_t(entry.size())));
  ASSERT_EQ(info.hvcCRead, 1);
  EXPECT_EQ(std::to_string(info.head.width), probe.at("width"));
  EXPECT_EQ(std::to_string(info.head.height), probe.at("height"));
  const std::map<std::string, int> profiles = {{"Main", 1}, {"Main 10", 2}, {"Main Still Picture", 3}, {"Rext", 4}};
  ASSERT_TRUE(profiles.count(probe.at("profile"))) << probe.at("profile");
  EXPECT_EQ(info.generalProfileIdc, profiles.at(probe.at("profile")));
  EXPECT_EQ(std::to_string(info.GeneralLevelIdc()), probe.at("level"));
  const PixelFormat format = FormatOf(probe.at("pix_fmt"));
  EXPECT_EQ(info.chromaFormatIdc, format.chroma);
  EXPECT_EQ(info.bitDepthLumaMinus8 + 8, format.bitDepth);
  EXPECT_EQ(info.bitDepthChromaMinus8 + 8, format.bitDepth);
  CompareColour(probe, [&](uint32_t which) -> int64_t {
    if (!info.nclxRead) return -1;
    return which == 0 ? info.colourPrimaries : which == 1 ? info.transferCharacteristics : info.matrixCoefficients;
  });
  if (info.nclxRead && probe.at("color_range") != "unknown") {
    EXPECT_EQ(info.fullRangeFlag, probe.at("color_range") == "pc" ? 1 : 0);
  }

  // The parameter sets are those of the stream.
  std::vector<Bytes> vps, sps, pps;
  for (const Bytes& unit : SplitAnnexB(stream)) {
    // The HEVC NAL unit header is two bytes long, so anything shorter has no usable type.
    if (unit.size() < 2) continue;
    // Zero bytes ahead of the next start code can end up at the end of a unit. A NAL unit does not
    // end in a zero byte, so trimming them restores the form stored in the hvcC.
    Bytes trimmed = unit;
    while (!trimmed.empty() && trimmed.back() == 0) trimmed.pop_back();
    const int type = (unit[0] >> 1) & 0x3F;
    // Only the first set of each type is kept, since the encoder may repeat them in the stream
    // while the hvcC is expected to hold one of each.
    if (type == 32 && vps.empty()) vps.push_back(trimmed);
    if (type == 33 && sps.empty()) sps.push_back(trimmed);
    if (type == 34 && pps.empty()) pps.push_back(trimmed);
  }
  ASSERT_EQ(info.vps.size(), 1u);
  ASSERT_EQ(info.sps.size(), 1u);
  ASSERT_EQ(info.pps.size(), 1u);
  EXPECT_EQ(info.vps, vps);
  EXPECT_EQ(info.sps, sps);
  EXPECT_EQ(info.pps, pps);

  // The record's profile, tier, level and format agree with the SPS as
  // trace_headers reads it.
  const TraceSection* spsTrace = nullptr;
  // Takes the first SPS section; the pointer refers into trace, which must stay unchanged while it
  // is used.
  for (const TraceSection& s : trace)
    if (s.title == "Sequence Parameter Set" && spsTrace == nullptr) spsTrace = &s;
  ASSERT_NE(spsTrace, nullptr);
  std::map<std::string, int64_t> fields;
  // emplace keeps the first value when a name occurs more than once in the section.
  for (const TraceField& f : spsTrace->fields) fields.emplace(f.name, f.value);
  const std::pair<const char*, int64_t> expected[] = {
      {"general_profile_space", info.generalProfileSpace},
      {"general_tier_flag", info.generalTierFlag},
      {"general_profile_idc", info.generalProfileIdc},
      {"general_level_idc", info.GeneralLevelIdc()},
      {"chroma_format_idc", info.chromaFormatIdc},
      {"bit_depth_luma_minus8", info.bitDepthLumaMinus8},
      {"bit_depth_chroma_minus8", info.bitDepthChromaMinus8},
      {"sps_temporal_id_nesting_flag", info.temporalIdNested},
      {"sps_max_sub_layers_minus1", info.numTemporalLayers - 1},
  };
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(fields.count(name)) << name;
    EXPECT_EQ(fields.at(name), value) << name;
  }
  // Flag j is bit 7 - j % 8 of byte j / 8: flag 2 is byte 0 shifted right by 5, so 0x20 reads as
  // set. Flags that the trace does not list under this name are skipped.
  for (int j = 0; j < 32; ++j) {
    const std::string name = "general_profile_compatibility_flag[" + std::to_string(j) + "]";
    if (!fields.count(name)) continue;
    EXPECT_EQ(fields.at(name), (info.generalFlagsAndLevel[j / 8] >> (7 - j % 8)) & 1) << name;
  }
  // In the SPS this field belongs to the optional bitstream restriction part of the VUI, so it is
  // compared only when the trace has it.
  if (fields.count("min_spatial_segmentation_idc")) {
    EXPECT_EQ(fields.at("min_spatial_segmentation_idc"), info.minSpatialSegmentationIdc);
  }
}

INSTANTIATE_TEST_SUITE_P(Libx265, HevcMovie, ::testing::ValuesIn(kHevcMovies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
