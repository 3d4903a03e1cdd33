#include "libs/container/bitstream/VppHEVCEntry.h"

#include "libs/container/YbxBytes.h"
#include "libs/container/bitstream/VppAVC1Entry.h"

namespace {

constexpr uint32_t kVisualEntryHeadSize = 86;
constexpr uint32_t kNclxMinSize = 19;
// hvcC: box header and the 23 bytes of the record before its arrays.
constexpr uint32_t kHvcCMinSize = 31;

void ReadColour(VppHEVCEntryInfo& info, const uint8_t* box, uint32_t size) {
  if (size < kNclxMinSize || ybx::LoadBE32(box + 8) != ybx::FourCC("nclx")) return;
  info.colourPrimaries = ybx::LoadBE16(box + 12);
  info.transferCharacteristics = ybx::LoadBE16(box + 14);
  info.matrixCoefficients = ybx::LoadBE16(box + 16);
  info.fullRangeFlag = box[18] >> 7;
  info.nclxRead = 1;
}

void ReadConfiguration(VppHEVCEntryInfo& info, const uint8_t* box, uint32_t size) {
  if (size < kHvcCMinSize) return;
  const uint8_t* c = box;
  info.configurationVersion = c[8];
  info.generalProfileSpace = c[9] >> 6;
  info.generalTierFlag = (c[9] >> 5) & 1;
  info.generalProfileIdc = c[9] & 0x1F;
  for (int i = 0; i < 11; ++i) info.generalFlagsAndLevel[i] = c[10 + i];
  info.minSpatialSegmentationIdc = static_cast<uint16_t>(((c[21] & 0x0F) << 8) | c[22]);
  info.parallelismType = c[23] & 3;
  info.chromaFormatIdc = c[24] & 3;
  info.bitDepthLumaMinus8 = c[25] & 7;
  info.bitDepthChromaMinus8 = c[26] & 7;
  info.avgFrameRate = static_cast<uint16_t>((c[27] << 8) | c[28]);
  info.constantFrameRate = c[29] >> 6;
  info.numTemporalLayers = (c[29] >> 3) & 7;
  info.temporalIdNested = (c[29] >> 2) & 1;
  info.lengthSizeMinusOne = c[29] & 3;
  info.numOfArrays = c[30];
  info.hvcCRead = 1;

  // The arrays: a unit that would run past the box ends the reading.
  ybx::ByteReader in(box + kHvcCMinSize, size - kHvcCMinSize);
  for (uint32_t a = 0; a < info.numOfArrays; ++a) {
    const uint8_t type = in.U8() & 0x3F;
    const uint16_t count = in.U16();
    for (uint32_t n = 0; n < count; ++n) {
      const uint16_t length = in.U16();
      if (!in.Ok() || length > in.Remaining()) return;
      const uint8_t* unit = box + kHvcCMinSize + in.Position();
      std::vector<std::vector<uint8_t>>* list = type == 32 ? &info.vps : type == 33 ? &info.sps
                                                : type == 34 ? &info.pps : nullptr;
      if (list != nullptr) list->emplace_back(unit, unit + length);
      in.Skip(length);
    }
    if (!in.Ok()) return;
  }
}

}  // namespace

bool VppParseHEVCEntry(VppHEVCEntryInfo* info, const uint8_t* entry, uint32_t length) {
  if (info == nullptr || entry == nullptr || length < kVisualEntryHeadSize || ybx::LoadBE32(entry) > length)
    return false;
  VppReadVisualEntryHead(entry, info->head);
  info->head.frameCount = 0;
  info->entryRead = 1;
  const uint32_t size = info->head.head.size;
  uint64_t offset = kVisualEntryHeadSize;
  while (offset + 8 <= size) {
    const uint8_t* child = entry + offset;
    const uint32_t childSize = ybx::LoadBE32(child);
    const uint32_t childType = ybx::LoadBE32(child + 4);
    if (childSize < 8 || offset + childSize > size) break;
    if (childType == ybx::FourCC("colr")) ReadColour(*info, child, childSize);
    if (childType == ybx::FourCC("hvcC")) ReadConfiguration(*info, child, childSize);
    offset += childSize;
  }
  return true;
}
