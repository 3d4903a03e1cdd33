// The avcC and hvcC records from hand-made parameter sets: profile bytes,
// the High-profile extension, HEVC chroma format and bit depths, removal of
// emulation-prevention bytes and the refusals of the HEVC parser.
#include <gtest/gtest.h>

#include <vector>

#include "libs/mp4mux/mux/MP4BoxBytes.h"
#include "libs/mp4mux/mux/MP4CodecConfiguration.h"

namespace {

// Bits most significant first, with Exp-Golomb codes.
class BitWriter {
 public:
  // Writes the low `n` bits of `value`; with n = 0 it writes nothing, which UE relies on for the
  // value 0.
  void Bits(uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((value >> i) & 1);
  }
  void UE(uint32_t value) {
    // Exp-Golomb codes value + 1, widened first so that the largest 32-bit value does not wrap.
    // `n` is the position of its top bit: value 2 gives v = 3 and n = 1, so one zero and then 11,
    // the code 011.
    const uint64_t v = uint64_t{value} + 1;
    int n = 0;
    while ((v >> n) > 1) ++n;
    Bits(0, n);
    Bits(v, n + 1);
  }
  // Pads with a stop bit and zeros to a whole byte.
  std::vector<uint8_t> Finish() {
    // The stop bit is written even when the last byte is full, which then adds a byte of 0x80.
    Bit(1);
    while (used_ != 0) Bit(0);
    return bytes_;
  }

 private:
  void Bit(uint64_t b) {
    // `used_` counts the bits taken in the last byte; 0 means that byte is full or none exists
    // yet, so a new one is started.
    if (used_ == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
    used_ = (used_ + 1) % 8;
  }
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

// An H.264 SPS up to the bit depths.
std::vector<uint8_t> AVCSps(uint8_t profile, uint8_t level, uint32_t chroma, uint32_t lumaMinus8,
                            uint32_t chromaMinus8) {
  BitWriter w;
  w.Bits(0x67, 8);
  w.Bits(profile, 8);
  w.Bits(0, 8);
  w.Bits(level, 8);
  w.UE(0);  // seq_parameter_set_id
  // Repeats the profile list of AVCProfileHasExtension by hand, so a change to one side alone
  // makes the extension test fail.
  if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
    w.UE(chroma);
    // Chroma format 3 carries one extra flag; without it the depths would be read one bit off.
    if (chroma == 3) w.Bits(0, 1);
    w.UE(lumaMinus8);
    w.UE(chromaMinus8);
  }
  w.UE(0);  // log2_max_frame_num_minus4
  return w.Finish();
}

// An HEVC SPS up to chroma_format_idc.
std::vector<uint8_t> HEVCSps(uint32_t maxSubLayersMinus1, uint32_t chroma) {
  BitWriter w;
  // 0x42 is type 33 shifted left by one, and 0x01 is layer 0 with temporal id plus 1.
  w.Bits(0x4201, 16);  // NAL header, type 33
  w.Bits(0, 4);        // sps_video_parameter_set_id
  // A value above 0 adds no sub-layer fields here, since the parser stops at this count.
  w.Bits(maxSubLayersMinus1, 3);
  w.Bits(1, 1);        // temporal_id_nesting
  w.Bits(0x01, 8);     // space 0, tier 0, Main
  w.Bits(0x60000000, 32);
  w.Bits(0x900000000000ull, 48);
  w.Bits(93, 8);       // level 3.1
  w.UE(0);             // sps_seq_parameter_set_id
  w.UE(chroma);
  // Lies behind the last field the parser reads, so a complete unit does not end right at the
  // chroma format.
  w.UE(64);            // pic_width_in_luma_samples
  return w.Finish();
}

// A VPS whose payload bytes 4 to 15 are 0x10, 0x11, ... 0x1b.
std::vector<uint8_t> HEVCVps() {
  // Two header bytes and four payload bytes come before the profile bytes. The rising values make
  // a copy from a wrong offset visible, and with no zeros in the unit the removal of emulation
  // bytes changes nothing.
  std::vector<uint8_t> vps = {0x40, 0x01, 0x0c, 0x01, 0xff, 0xff};
  for (uint8_t b = 0x10; b < 0x1c; ++b) vps.push_back(b);
  vps.push_back(0x95);
  return vps;
}

std::vector<uint8_t> Box(uint32_t (*write)(MP4BoxBytes&, const MP4ParameterSets&), const MP4ParameterSets& sets) {
  CDataBlock block(1024);
  MP4BoxBytes out(block);
  const uint32_t size = write(out, sets);
  // The writer must both succeed and report exactly the bytes it appended.
  EXPECT_TRUE(out.Ok());
  EXPECT_EQ(size, block.Size());
  return std::vector<uint8_t>(block.Data(), block.Data() + block.Size());
}

// Separate from Box because WriteHVCC also takes a bit depth, and without its checks because one
// test expects a refusal.
std::vector<uint8_t> HVCC(const MP4ParameterSets& sets, uint32_t bitDepth, uint32_t* size) {
  CDataBlock block(1024);
  MP4BoxBytes out(block);
  *size = WriteHVCC(out, sets, bitDepth);
  return std::vector<uint8_t>(block.Data(), block.Data() + block.Size());
}

TEST(AVCConfiguration, HighProfileCarriesChromaFormatAndBitDepths) {
  const std::vector<uint8_t> sps = AVCSps(100, 0x33, 1, 0, 0);
  const std::vector<uint8_t> pps = {0x68, 0xeb, 0xe3, 0xcb, 0x22, 0xc0};
  MP4ParameterSets sets;
  ASSERT_TRUE(sets.Fill(false, {}, sps, pps, 1));
  const std::vector<uint8_t> box = Box(&WriteAVCC, sets);
  ASSERT_EQ(box.size(), 19 + sps.size() + pps.size() + 4);
  EXPECT_EQ(AVCCBoxSize(sets), box.size());
  // Starts after the box size and type: version 1, profile 0x64 (100), compatibility 0, level
  // 0x33, the two fixed bytes and the big-endian SPS length.
  const std::vector<uint8_t> head(box.begin() + 8, box.begin() + 16);
  EXPECT_EQ(head, (std::vector<uint8_t>{0x01, 0x64, 0x00, 0x33, 0xFF, 0xE1, 0x00, static_cast<uint8_t>(sps.size())}));
  const std::vector<uint8_t> tail(box.end() - 4, box.end());
  EXPECT_EQ(tail, (std::vector<uint8_t>{0xFD, 0xF8, 0xF8, 0x00}));
}

TEST(AVCConfiguration, ExtensionFollowsTheProfile) {
  struct Case {
    uint8_t profile;
    uint32_t chroma, luma, chromaDepth;
    bool extension;
    std::vector<uint8_t> tail;
  };
  // Tail bytes are the reserved ones plus the value: chroma format 2 gives 0xFC | 2 = 0xFE, and
  // 10-bit depth (minus 8 is 2) gives 0xF8 | 2 = 0xFA. Profile 144 with chroma format 3 also
  // covers the extra colour-plane flag.
  const Case cases[] = {
      {66, 1, 0, 0, false, {}},
      {77, 1, 0, 0, false, {}},
      {100, 1, 0, 0, true, {0xFD, 0xF8, 0xF8, 0x00}},
      {110, 1, 2, 2, true, {0xFD, 0xFA, 0xFA, 0x00}},
      {122, 2, 2, 2, true, {0xFE, 0xFA, 0xFA, 0x00}},
      {144, 3, 4, 4, true, {0xFF, 0xFC, 0xFC, 0x00}},
  };
  const std::vector<uint8_t> pps = {0x68, 0xce, 0x38, 0x80};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.profile));
    const std::vector<uint8_t> sps = AVCSps(c.profile, 30, c.chroma, c.luma, c.chromaDepth);
    MP4ParameterSets sets;
    ASSERT_TRUE(sets.Fill(false, {}, sps, pps, 1));
    const std::vector<uint8_t> box = Box(&WriteAVCC, sets);
    const size_t plain = 19 + sps.size() + pps.size();
    ASSERT_EQ(box.size(), plain + (c.extension ? 4 : 0));
    if (c.extension) {
      EXPECT_EQ(std::vector<uint8_t>(box.begin() + plain, box.end()), c.tail);
    }
  }
}

TEST(AVCConfiguration, MissingSetsGiveZeroLengthSets) {
  MP4ParameterSets sets;
  // The SPS is present but the PPS is not, so Fill drops both and only the 19 fixed bytes remain.
  ASSERT_TRUE(sets.Fill(false, {}, {0x67, 0x64, 0x00, 0x1f}, {}, 1));
  const std::vector<uint8_t> box = Box(&WriteAVCC, sets);
  EXPECT_EQ(box.size(), 19u);
  EXPECT_EQ(box[9], 0);  // no profile without an SPS
}

TEST(HEVCConfiguration, ProfileChromaAndBitDepth) {
  const std::vector<uint8_t> vps = HEVCVps();
  const std::vector<uint8_t> pps = {0x44, 0x01, 0xc1, 0x72, 0xb4, 0x62, 0x40};
  struct Case {
    uint32_t chroma;
    uint32_t bitDepth;
    uint8_t chromaByte;
    uint8_t depthByte;
  };
  // The depth is an argument of the writer and is not stored in the SPS made here, so chroma
  // format and depth can be combined freely.
  const Case cases[] = {{1, 8, 0xFD, 0xF8}, {1, 10, 0xFD, 0xFA}, {3, 10, 0xFF, 0xFA}, {0, 8, 0xFC, 0xF8}};
  for (const Case& c : cases) {
    // Label of the failing case: 310 reads as chroma format 3 at 10 bits.
    SCOPED_TRACE(c.chroma * 100 + c.bitDepth);
    const std::vector<uint8_t> sps = HEVCSps(0, c.chroma);
    MP4ParameterSets sets;
    ASSERT_TRUE(sets.Fill(true, vps, sps, pps, 1));
    ASSERT_TRUE(CanWriteHVCC(sets));
    uint32_t size = 0;
    const std::vector<uint8_t> box = HVCC(sets, c.bitDepth, &size);
    ASSERT_EQ(size, 46 + vps.size() + sps.size() + pps.size());
    ASSERT_EQ(box.size(), size);
    EXPECT_EQ(HVCCBoxSize(sets), size);
    EXPECT_EQ(box[8], 1);
    // The twelve profile bytes sit right after the 8-byte box header and the version byte.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(box[9 + i], 0x10 + i);
    EXPECT_EQ(box[21], 0xF0);
    EXPECT_EQ(box[22], 0x00);
    EXPECT_EQ(box[23], 0xFC);
    EXPECT_EQ(box[24], c.chromaByte);
    EXPECT_EQ(box[25], c.depthByte);
    EXPECT_EQ(box[26], c.depthByte);
    EXPECT_EQ(box[29], 0x0F);
    EXPECT_EQ(box[30], 3);
    EXPECT_EQ(box[31], 0xA0);
    // The first array starts at 31 with its type, a two-byte count and a two-byte length, so the
    // next type byte is 5 bytes plus the VPS size further on. The same step with the SPS size
    // leads to the PPS array.
    EXPECT_EQ(box[32 + 2 + 2 + vps.size()], 0xA1);
    EXPECT_EQ(box[32 + 2 + 2 + vps.size() + 5 + sps.size()], 0xA2);
  }
}

TEST(HEVCConfiguration, EmulationPreventionIsRemovedBeforeTheProfileBytes) {
  // Payload: 0c 01 ff ff, then 00 00 03 01 ...: the decoded structure starts 00 00 01.
  std::vector<uint8_t> vps = {0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x00, 0x00, 0x03, 0x01};
  for (uint8_t b = 0x20; b < 0x2a; ++b) vps.push_back(b);
  vps.push_back(0x80);
  uint8_t profile[12];
  ASSERT_TRUE(ReadHEVCProfileBytes(vps.data(), vps.size(), true, profile));
  EXPECT_EQ(profile[0], 0x00);
  EXPECT_EQ(profile[1], 0x00);
  EXPECT_EQ(profile[2], 0x01);
  EXPECT_EQ(profile[3], 0x20);
  // Twelve bytes after removal are 00 00 01 followed by 20 to 28. With the 03 left in, as in the
  // second call, everything behind it moves back by one.
  EXPECT_EQ(profile[11], 0x28);
  ASSERT_TRUE(ReadHEVCProfileBytes(vps.data(), vps.size(), false, profile));
  EXPECT_EQ(profile[2], 0x03);
}

TEST(HEVCConfiguration, RefusedSets) {
  uint32_t chroma = 0;
  const std::vector<uint8_t> twoLayers = HEVCSps(1, 1);
  EXPECT_FALSE(ReadHEVCChromaFormat(twoLayers.data(), twoLayers.size(), chroma));
  const std::vector<uint8_t> whole = HEVCSps(0, 1);
  EXPECT_TRUE(ReadHEVCChromaFormat(whole.data(), whole.size(), chroma));
  EXPECT_EQ(chroma, 1u);
  // Cut before chroma_format_idc: the reader runs out of bits.
  EXPECT_FALSE(ReadHEVCChromaFormat(whole.data(), 15, chroma));
  const std::vector<uint8_t> vps = HEVCVps();
  uint8_t profile[12];
  // 15 bytes leave 13 after the NAL header, three short of the sixteen needed.
  EXPECT_FALSE(ReadHEVCProfileBytes(vps.data(), 15, true, profile));

  MP4ParameterSets sets;
  // Fill looks only at presence and length, so it accepts the two-layer SPS; the refusal comes
  // from the checks that parse it.
  ASSERT_TRUE(sets.Fill(true, vps, twoLayers, {0x44, 0x01, 0xc1}, 1));
  EXPECT_FALSE(CanWriteHVCC(sets));
  // Starts at 1 so that the 0 below must come from the writer.
  uint32_t size = 1;
  HVCC(sets, 8, &size);
  EXPECT_EQ(size, 0u);
}

TEST(HEVCConfiguration, MissingSetsStillWriteARecord) {
  MP4ParameterSets sets;
  // The missing VPS clears the SPS and PPS as well, so the record is written with zero-length sets
  // instead of being refused.
  ASSERT_TRUE(sets.Fill(true, {}, HEVCSps(0, 1), {0x44, 0x01}, 1));
  EXPECT_TRUE(CanWriteHVCC(sets));
  uint32_t size = 0;
  const std::vector<uint8_t> box = HVCC(sets, 8, &size);
  EXPECT_EQ(size, 46u);
  EXPECT_EQ(box.size(), 46u);
}

}  // namespace
