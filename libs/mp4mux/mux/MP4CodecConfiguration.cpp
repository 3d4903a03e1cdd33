/*
 * Turns H.264 and HEVC parameter sets into the avcC and hvcC boxes. Fill stores each set behind a
 * two-byte length, and the writers copy those blocks into the box unchanged, so a missing set
 * still occupies its two length bytes. The size functions compute the same total the writers put
 * in the box header, so a field added to a writer has to be added to its size function too.
 * Bit-level readers pull the profile bytes, chroma format and bit depths back out of the stored
 * units. HEVC can be refused, and CanWriteHVCC tells so beforehand; the avcC writer leaves its
 * extension off when the fields cannot be read.
 */
#include "libs/mp4mux/mux/MP4CodecConfiguration.h"

#include "libs/container/bitstream/VppH264Parser.h"
#include "libs/mp4mux/mux/MP4BoxBytes.h"

namespace {

// The NAL unit of a parameter-set block (after its 2-byte length).
const uint8_t* Unit(const CDataBlock& block) { return block.Size() > 2 ? block.Data() + 2 : nullptr; }
// A cleared block holds just its two length bytes, so it gives size 0 here and a null pointer from
// Unit; callers test the size before they index the unit.
uint64_t UnitSize(const CDataBlock& block) { return block.Size() > 2 ? block.Size() - 2 : 0; }

// The length goes first, high byte then low: a 300-byte unit (0x012C) is stored as 01 2C and then
// the unit, 302 bytes in all. Units above 65535 bytes are refused because the length field could
// not hold them.
bool FillBlock(CDataBlock& block, const std::vector<uint8_t>& unit) {
  if (unit.size() > 0xFFFF) return false;
  const uint8_t length[2] = {static_cast<uint8_t>(unit.size() >> 8), static_cast<uint8_t>(unit.size())};
  if (!block.Assign(length, 2, 2 + unit.size())) return false;
  return block.Append(unit.data(), unit.size());
}

// An absent set is stored as length 0 rather than as an empty block, because the writers announce
// one set per kind whatever was supplied.
bool ClearBlock(CDataBlock& block) {
  static const uint8_t kZeroLength[2] = {0, 0};
  return block.Assign(kZeroLength, 2, 2);
}

// HEVC NAL unit types of the parameter-set arrays, with array_completeness set.
constexpr uint8_t kHEVCArrayVPS = 0xA0;  // complete, type 32
constexpr uint8_t kHEVCArraySPS = 0xA1;  // complete, type 33
constexpr uint8_t kHEVCArrayPPS = 0xA2;  // complete, type 34

// The extension is four bytes: chroma format, two bit depths, SPS-ext count.
constexpr uint32_t kAVCExtensionBytes = 4;

// Both the size and the write path ask this one question, so the box header and the body agree on
// the four extra bytes. The size test comes first because Unit is null for a missing SPS. `fields`
// is written only on success and may be null when just the answer is wanted.
bool AVCExtensionApplies(const MP4ParameterSets& sets, AVCHighProfileFields* fields) {
  if (UnitSize(sets.sps) < 4 || !AVCProfileHasExtension(Unit(sets.sps)[1])) return false;
  AVCHighProfileFields read;
  if (!ReadAVCHighProfileFields(Unit(sets.sps), UnitSize(sets.sps), read)) return false;
  if (fields != nullptr) *fields = read;
  return true;
}

}  // namespace

bool MP4ParameterSets::Fill(bool hevc, const std::vector<uint8_t>& vpsUnit, const std::vector<uint8_t>& spsUnit,
                            const std::vector<uint8_t>& ppsUnit, uint32_t sampleFormat) {
  // All or nothing: an SPS that arrives without its PPS is dropped as well, so a record never
  // holds half a configuration.
  const bool complete = !spsUnit.empty() && !ppsUnit.empty() && (!hevc || !vpsUnit.empty());
  if (!complete) return ClearBlock(vps) && ClearBlock(sps) && ClearBlock(pps);
  // Sample format 1 is the one whose parameter sets are unescaped before the profile bytes are
  // read. The early return above leaves the flag as it was.
  removeEmulationPrevention = sampleFormat == 1;
  if (hevc) {
    if (!FillBlock(vps, vpsUnit)) return false;
  } else if (!ClearBlock(vps)) {
    // H.264 has no VPS, so a unit passed in that position is ignored and the block is cleared.
    return false;
  }
  return FillBlock(sps, spsUnit) && FillBlock(pps, ppsUnit);
}

bool AVCProfileHasExtension(uint8_t profileIdc) {
  return profileIdc == 100 || profileIdc == 110 || profileIdc == 122 || profileIdc == 144;
}

bool ReadAVCHighProfileFields(const uint8_t* sps, uint64_t size, AVCHighProfileFields& out) {
  // One header byte, three fixed bytes and at least one byte of Exp-Golomb codes: anything shorter
  // cannot hold the fields.
  if (sps == nullptr || size < 5) return false;
  VppBitReader reader;
  reader.Reset(sps + 1, size - 1);
  reader.ReadBits(24);  // profile_idc, constraint flags, level_idc
  const uint32_t spsId = reader.ue();
  out.chromaFormatIdc = reader.ue();
  if (out.chromaFormatIdc == 3) reader.ReadBits(1);  // separate_colour_plane_flag
  out.bitDepthLumaMinus8 = reader.ue();
  out.bitDepthChromaMinus8 = reader.ue();
  // Overrun is checked once, after all reads, so `out` may already hold meaningless values when
  // this returns false. The upper limits also keep the values inside the bits WriteAVCC gives
  // them: 3 fits two bits, 6 fits three.
  return !reader.Overrun() && spsId <= 31 && out.chromaFormatIdc <= 3 && out.bitDepthLumaMinus8 <= 6 &&
         out.bitDepthChromaMinus8 <= 6;
}

bool ReadHEVCChromaFormat(const uint8_t* sps, uint64_t size, uint32_t& chromaFormatIdc) {
  if (sps == nullptr || size == 0) return false;
  VppBitReader reader;
  reader.Reset(sps, size);
  reader.ReadBits(1);   // forbidden_zero_bit
  reader.ReadBits(6);   // nal_unit_type
  reader.ReadBits(6);   // nuh_layer_id
  reader.ReadBits(3);   // nuh_temporal_id_plus1
  reader.ReadBits(4);   // sps_video_parameter_set_id
  // With a single sub-layer nothing stands between the level byte and the SPS id, which is why the
  // fixed reads below can run straight into the Exp-Golomb codes. The fixed part is 120 bits, 15
  // bytes including the NAL header.
  const uint32_t maxSubLayersMinus1 = reader.ReadBits(3);
  // The sub-layer parts of profile_tier_level are not parsed.
  if (maxSubLayersMinus1 != 0) return false;
  reader.ReadBits(1);   // sps_temporal_id_nesting_flag
  reader.ReadBits(2);   // general_profile_space
  reader.ReadBits(1);   // general_tier_flag
  reader.ReadBits(5);   // general_profile_idc
  reader.ReadBits(32);  // general_profile_compatibility_flag[32]
  reader.ReadBits(32);  // progressive, interlaced, non-packed, frame-only and reserved bits
  reader.ReadBits(16);
  reader.ReadBits(8);   // general_level_idc
  const uint32_t spsId = reader.ue();
  chromaFormatIdc = reader.ue();
  return !reader.Overrun() && spsId <= 15 && chromaFormatIdc <= 3;
}

bool ReadHEVCProfileBytes(const uint8_t* vps, uint64_t size, bool removeEmulationPrevention, uint8_t out[12]) {
  // The size test also keeps the subtraction below from wrapping around.
  if (vps == nullptr || size < 2) return false;
  const uint8_t* payload = vps + 2;
  const uint64_t payloadSize = size - 2;
  // Only the first sixteen decoded bytes are needed.
  uint8_t decoded[16];
  uint32_t used = 0;
  uint32_t zeros = 0;
  // Counts decoded bytes, not input bytes, so each dropped 03 makes the loop read one byte
  // further. Payload 0c 01 ff ff 00 00 03 01 decodes to 0c 01 ff ff 00 00 01.
  for (uint64_t i = 0; i < payloadSize && used < sizeof decoded; ++i) {
    const uint8_t b = payload[i];
    // 00 00 03 followed by at least one more byte: the 03 is dropped.
    if (removeEmulationPrevention && zeros >= 2 && b == 3 && i + 1 < payloadSize) {
      // The zero run starts again after a dropped byte, so the next 03 is dropped only after two
      // new zeros.
      zeros = 0;
      continue;
    }
    decoded[used++] = b;
    zeros = b == 0 ? zeros + 1 : 0;
  }
  if (used < sizeof decoded) return false;
  // Skips the four VPS bytes ahead of profile_tier_level. The twelve taken are one byte of space,
  // tier and profile, four of compatibility flags, six of constraint flags and one of level.
  for (int i = 0; i < 12; ++i) out[i] = decoded[4 + i];
  return true;
}

uint32_t AVCCBoxSize(const MP4ParameterSets& sets) {
  // 19 is the 8-byte box header, six fixed bytes, the two-byte SPS length, the PPS count and the
  // two-byte PPS length.
  uint64_t size = 19 + UnitSize(sets.sps) + UnitSize(sets.pps);
  if (AVCExtensionApplies(sets, nullptr)) size += kAVCExtensionBytes;
  return static_cast<uint32_t>(size);
}

uint32_t WriteAVCC(MP4BoxBytes& out, const MP4ParameterSets& sets) {
  const uint32_t size = AVCCBoxSize(sets);
  const uint8_t* sps = Unit(sets.sps);
  const uint64_t spsSize = UnitSize(sets.sps);
  out.Box(size, "avcC");
  out.U8(1);                             // configurationVersion
  // Profile, compatibility and level repeat SPS bytes 1 to 3; without an SPS they are 0.
  out.U8(spsSize > 1 ? sps[1] : 0);      // AVCProfileIndication
  out.U8(spsSize > 2 ? sps[2] : 0);      // profile_compatibility
  out.U8(spsSize > 3 ? sps[3] : 0);      // AVCLevelIndication
  out.U8(0xFF);                          // reserved 111111, lengthSizeMinusOne 3
  out.U8(0xE1);                          // reserved 111, numOfSequenceParameterSets 1
  out.Bytes(sets.sps.Data(), sets.sps.Size());
  out.U8(1);                             // numOfPictureParameterSets
  out.Bytes(sets.pps.Data(), sets.pps.Size());
  AVCHighProfileFields fields;
  if (AVCExtensionApplies(sets, &fields)) {
    out.U8(static_cast<uint8_t>(0xFC | fields.chromaFormatIdc));       // reserved 111111, chroma_format
    out.U8(static_cast<uint8_t>(0xF8 | fields.bitDepthLumaMinus8));    // reserved 11111, bit_depth_luma_minus8
    out.U8(static_cast<uint8_t>(0xF8 | fields.bitDepthChromaMinus8));  // reserved 11111, bit_depth_chroma_minus8
    out.U8(0);                                                          // numOfSequenceParameterSetExt
  }
  return size;
}

uint32_t HVCCBoxSize(const MP4ParameterSets& sets) {
  // 46 is the 8-byte box header, 23 fixed bytes and, for each of the three arrays, one type byte,
  // two count bytes and two length bytes.
  return static_cast<uint32_t>(46 + UnitSize(sets.vps) + UnitSize(sets.sps) + UnitSize(sets.pps));
}

bool CanWriteHVCC(const MP4ParameterSets& sets) {
  // Fill stores all three sets or none, so two empty sets mean nothing was supplied. If just one
  // of them is empty, its reader fails and the record is refused.
  if (UnitSize(sets.vps) == 0 && UnitSize(sets.sps) == 0) return true;
  uint8_t profile[12];
  uint32_t chroma = 0;
  return ReadHEVCProfileBytes(Unit(sets.vps), UnitSize(sets.vps), sets.removeEmulationPrevention, profile) &&
         ReadHEVCChromaFormat(Unit(sets.sps), UnitSize(sets.sps), chroma);
}

uint32_t WriteHVCC(MP4BoxBytes& out, const MP4ParameterSets& sets, uint32_t bitDepth) {
  uint8_t profile[12] = {};
  uint32_t chroma = 1;  // zero-length sets: the 4:2:0 every writer produces
  if (UnitSize(sets.vps) != 0 || UnitSize(sets.sps) != 0) {
    // Reads everything before the first byte is appended, so a refusal returns 0 with `out`
    // untouched.
    if (!ReadHEVCProfileBytes(Unit(sets.vps), UnitSize(sets.vps), sets.removeEmulationPrevention, profile) ||
        !ReadHEVCChromaFormat(Unit(sets.sps), UnitSize(sets.sps), chroma)) {
      return 0;
    }
  }
  const uint32_t size = HVCCBoxSize(sets);
  // The depth comes from the caller, not from the SPS. The low three bits equal depth minus 8 for
  // 8 to 15 bits: 10 & 7 is 2, giving 0xFA.
  const uint8_t depth = static_cast<uint8_t>(0xF8 + (bitDepth & 7));
  out.Box(size, "hvcC");
  out.U8(1);                 // configurationVersion
  out.Bytes(profile, 12);    // profile space, tier, profile; compatibility; constraints; level
  out.U8(0xF0);              // reserved 1111, min_spatial_segmentation_idc 0
  out.U8(0x00);
  out.U8(0xFC);              // reserved 111111, parallelismType 0
  out.U8(static_cast<uint8_t>(0xFC + chroma));  // reserved 111111, chroma_format_idc
  out.U8(depth);             // reserved 11111, bit_depth_luma_minus8
  out.U8(depth);             // reserved 11111, bit_depth_chroma_minus8
  out.U16(0);                // avgFrameRate
  out.U8(0x0F);              // constantFrameRate 0, numTemporalLayers 1, temporalIdNested 1, lengthSizeMinusOne 3
  out.U8(3);                 // numOfArrays
  const struct {
    uint8_t type;
    const CDataBlock* block;
  } arrays[3] = {{kHEVCArrayVPS, &sets.vps}, {kHEVCArraySPS, &sets.sps}, {kHEVCArrayPPS, &sets.pps}};
  for (const auto& array : arrays) {
    out.U8(array.type);
    out.U16(1);              // numNalus
    out.Bytes(array.block->Data(), array.block->Size());
  }
  return size;
}
