#pragma once
// Reader of one avc1 visual sample entry with its colr and avcC child boxes:
// the entry head, the colour description and the H.264 parameter sets,
// answered as numbered properties.
#include "libs/container/YbxMediaBox.h"
#include "libs/container/YbxVariant.h"
#include "libs/container/bitstream/VppH264Parser.h"

#include <cstdint>
#include <memory>
#include <vector>

// Property ids answered by VppAVC1Entry::GetProperty.
enum : uint32_t {
  kVppAvcWidth = 0x8000002,
  kVppAvcHorizontalResolution = 0x8000003,
  kVppAvcVerticalResolution = 0x8000004,
  kVppAvcFrameCount = 0x8000005,
  kVppAvcCompressorName = 0x8000006,
  kVppAvcDepth = 0x8000007,
  kVppAvcColourPrimaries = 0x8020001,
  kVppAvcTransferCharacteristics = 0x8020002,
  kVppAvcMatrixCoefficients = 0x8020003,
  kVppAvcFullRange = 0x8020004,
  kVppAvcPpsRecord = 0x80002,
  kVppAvcVuiRecord = 0x80003,
  kVppAvcNalHrdRecord = 0x80004,
  kVppAvcVclHrdRecord = 0x80005,
  kVppAvcSliceHeaderRecord = 0x80006,
  kVppAvcBitDepthLumaMinus8 = 0x80007,
  kVppAvcBitDepthChromaMinus8 = 0x80008,
  kVppAvcChromaFormatIdc = 0x80009,
};

struct VppAVC1EntryState {
  tagYBX_STSD_V head{};
  uint8_t entryRead = 0;

  uint32_t colrSize = 0;
  uint32_t colrType = 0;
  uint32_t colourType = 0;  // 'nclx', 'nclc', ...
  uint16_t colrPrimaries = 0;
  uint16_t colrTransfer = 0;
  uint16_t colrMatrix = 0;
  uint8_t colrRead = 0;

  uint8_t configurationVersion = 0;
  uint8_t profileIndication = 0;
  uint8_t profileCompatibility = 0;
  uint8_t levelIndication = 0;
  uint8_t lengthSizeMinusOne = 0;
  uint8_t spsCount = 0;
  uint8_t ppsCount = 0;
  VppParser::CH264 parser;
  uint8_t avcCRead = 0;
  std::vector<uint8_t> sps;  // the first sequence parameter set, without its length
  std::vector<uint8_t> pps;  // the first picture parameter set, without its length

  uint16_t nclxPrimaries = 0;
  uint16_t nclxTransfer = 0;
  uint16_t nclxMatrix = 0;
  uint8_t nclxFullRange = 0;
  uint8_t nclxRead = 0;
};

class VppAVC1Entry {
 public:
  // Reads the entry when bytes is not null, length is at least 86, the
  // entry's size field is at most length and its type is avc1; ok (may be
  // null) tells whether it was read.
  VppAVC1Entry(const uint8_t* bytes, uint32_t length, bool* ok);
  virtual ~VppAVC1Entry();
  VppAVC1Entry(const VppAVC1Entry&) = delete;
  VppAVC1Entry& operator=(const VppAVC1Entry&) = delete;

  // Always true; sets value when the property is known and its source was
  // read, and leaves it unchanged otherwise.
  bool GetProperty(uint32_t id, YbxVAR& value) const;

  // The avcC box's parameter sets: their counts and the first of each.
  uint32_t SpsCount() const { return state_->spsCount; }
  uint32_t PpsCount() const { return state_->ppsCount; }
  const std::vector<uint8_t>& Sps() const { return state_->sps; }
  const std::vector<uint8_t>& Pps() const { return state_->pps; }
  bool HasConfiguration() const { return state_->avcCRead != 0; }
  const VppParser::CH264& Parser() const { return state_->parser; }
  const VppAVC1EntryState& State() const { return *state_; }

 private:
  void Parse(const uint8_t* entry, uint32_t size);
  void ReadColour(const uint8_t* box, uint32_t size);
  void ReadConfiguration(const uint8_t* box, uint32_t size);

  std::unique_ptr<VppAVC1EntryState> state_;
};

// Fills the 86-byte visual sample entry head in host order from an entry of
// at least 86 bytes.
void VppReadVisualEntryHead(const uint8_t* entry, tagYBX_STSD_V& head);
