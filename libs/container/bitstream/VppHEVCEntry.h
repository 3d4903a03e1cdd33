#pragma once
// Reader of one HEVC visual sample entry (hvc1, hev1) with its colr and hvcC
// child boxes, into a host-order record.
#include "libs/container/YbxMediaBox.h"

#include <cstdint>
#include <vector>

struct VppHEVCEntryInfo {
  tagYBX_STSD_V head{};  // frame count set to 0
  uint8_t entryRead = 0;

  uint16_t colourPrimaries = 0;
  uint16_t transferCharacteristics = 0;
  uint16_t matrixCoefficients = 0;
  uint8_t fullRangeFlag = 0;
  uint8_t nclxRead = 0;

  // The HEVC decoder configuration record.
  uint8_t configurationVersion = 0;
  uint8_t generalProfileSpace = 0;
  uint8_t generalTierFlag = 0;
  uint8_t generalProfileIdc = 0;
  // Profile compatibility flags (4 bytes), constraint indicator flags (6) and
  // general_level_idc (1), as stored.
  uint8_t generalFlagsAndLevel[11] = {};
  uint16_t minSpatialSegmentationIdc = 0;
  uint8_t parallelismType = 0;
  uint8_t chromaFormatIdc = 0;
  uint8_t bitDepthLumaMinus8 = 0;
  uint8_t bitDepthChromaMinus8 = 0;
  uint16_t avgFrameRate = 0;
  uint8_t constantFrameRate = 0;
  uint8_t numTemporalLayers = 0;
  uint8_t temporalIdNested = 0;
  uint8_t lengthSizeMinusOne = 0;
  uint8_t numOfArrays = 0;
  uint8_t hvcCRead = 0;

  // One byte array per NAL unit (without its 16-bit length): NAL types 32,
  // 33 and 34.
  std::vector<std::vector<uint8_t>> vps;
  std::vector<std::vector<uint8_t>> sps;
  std::vector<std::vector<uint8_t>> pps;

  uint8_t GeneralLevelIdc() const { return generalFlagsAndLevel[10]; }
};

// Reads the entry of `length` bytes into info. False, with info untouched,
// when entry is null, shorter than the 86-byte head or its size field claims
// more than length; otherwise true. Child boxes, arrays and NAL units that
// would run past the entry end the reading where they start.
bool VppParseHEVCEntry(VppHEVCEntryInfo* info, const uint8_t* entry, uint32_t length);
