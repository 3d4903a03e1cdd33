#pragma once
// The decoder configuration records of the video sample entry: avcC for
// H.264 and hvcC for HEVC, built from the parameter sets the video writer
// kept from the encoder's first output. Samples are stored with 4-byte
// length prefixes, which both records declare.
#include <cstdint>
#include <vector>

#include "libs/mp4mux/tracks/HLXTrackFiles.h"

class MP4BoxBytes;

// The parameter sets as the records store them: each a big-endian u16 length
// followed by the NAL unit (header included, no start code).
struct MP4ParameterSets {
  CDataBlock vps;
  CDataBlock sps;
  CDataBlock pps;
  // Emulation-prevention bytes are removed before the profile bytes are read.
  bool removeEmulationPrevention = true;

  // H.264: SPS and PPS, both only when the writer has both; HEVC: all three
  // only when it has all three. Missing sets stay zero-length. False only
  // when memory ran out or a set is longer than 65535 bytes.
  bool Fill(bool hevc, const std::vector<uint8_t>& vps, const std::vector<uint8_t>& sps,
            const std::vector<uint8_t>& pps, uint32_t sampleFormat);
};

// The H.264 extension fields of the High profiles (chroma format, bit depths)
// read from an SPS NAL unit; false when the unit ends before them or they are
// out of range.
struct AVCHighProfileFields {
  uint32_t chromaFormatIdc = 1;
  uint32_t bitDepthLumaMinus8 = 0;
  uint32_t bitDepthChromaMinus8 = 0;
};
bool ReadAVCHighProfileFields(const uint8_t* sps, uint64_t size, AVCHighProfileFields& out);
// profile_idc values whose configuration record carries the extension.
bool AVCProfileHasExtension(uint8_t profileIdc);

// chroma_format_idc of an HEVC SPS NAL unit; false for more than one temporal
// sub-layer, a unit that ends early or a value above 3.
bool ReadHEVCChromaFormat(const uint8_t* sps, uint64_t size, uint32_t& chromaFormatIdc);

// The twelve general profile_tier_level bytes of an HEVC VPS NAL unit
// (payload bytes 4 to 15), with emulation-prevention bytes removed first when
// asked; false when the payload is shorter.
bool ReadHEVCProfileBytes(const uint8_t* vps, uint64_t size, bool removeEmulationPrevention, uint8_t out[12]);

// Box sizes; 0 when the record cannot be made (HEVC: see WriteHVCC).
uint32_t AVCCBoxSize(const MP4ParameterSets& sets);
uint32_t HVCCBoxSize(const MP4ParameterSets& sets);

// Each appends its box and returns the bytes written, 0 when the record
// cannot be made from these sets.
uint32_t WriteAVCC(MP4BoxBytes& out, const MP4ParameterSets& sets);
uint32_t WriteHVCC(MP4BoxBytes& out, const MP4ParameterSets& sets, uint32_t bitDepth);
// Whether WriteHVCC will succeed: the profile bytes and the chroma format
// can be read (or the sets are missing, which gives zero-length sets).
bool CanWriteHVCC(const MP4ParameterSets& sets);
