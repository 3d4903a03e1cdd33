#pragma once
// SMPTE 12M time codes of the DPX television header: the value itself with
// its packed 32-bit form, and the converter that turns a frame's 4-byte
// time-code sample (a big-endian frame count) into one.
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/dpx/VPPObjects.h"

namespace VPP {

// How the flag bits are placed in the packed form.
enum ETimecodeAssignment : int32_t {
  kAssignment30Frame = 0,
  kAssignment25Frame = 1,
  kAssignment30FrameAlt = 2,
  kAssignmentOwn = 3,  // as an argument: the value's own assignment
};

class KrxSMPTE12MTimecode : public CUObject {
 public:
  uint16_t frames = 0;
  uint16_t seconds = 0;
  uint16_t minutes = 0;
  uint16_t hours = 0;
  uint8_t userBits[4] = {};
  uint8_t dropFrame = 0;
  uint8_t colorFrame = 0;
  uint8_t fieldMark = 0;  // second frame of a pair at 50 and 60 fps
  uint8_t binaryGroupFlag[3] = {};
  int32_t assignment = kAssignment30Frame;
};

class HLXSMPTE12MTimecode : public KrxSMPTE12MTimecode {
 public:
  // Packs hours, minutes, seconds and frames as BCD with the flag bits of the
  // assignment; read as a little-endian u32 the value is hh mm ss ff. Either
  // output may be null.
  virtual void GetPacked(uint8_t* packed, uint8_t* userBitsOut, int32_t assignment) const;

  // The operations below complete the value; the exporter itself only
  // packs. fps 50 and 60 count frame pairs, the second of a pair carrying
  // the field mark (as the converter sets it).
  // Steps one frame; the result is 1 when only the pair flag was set.
  virtual int Increment(uint32_t fps);
  virtual void Normalize(uint32_t fps);
  virtual void SetFrameCount(uint64_t count, uint32_t fps);
  virtual uint64_t GetFrameCount(uint32_t fps, bool applyDrop) const;
  // 0 valid, 1 a dropped number, 2 out of range.
  virtual int SetValue(uint32_t fps, uint16_t h, uint16_t m, uint16_t s, uint16_t f);
};

// Time-code fields of frame count `count` at `fps` frames per second, drop
// frame or not. fps 0 gives 00:00:00:00.
void CountToTimecode(uint64_t count, uint32_t fps, bool drop, HLXSMPTE12MTimecode& out);

}  // namespace VPP

class CTimecodeConverter {
 public:
  static std::shared_ptr<CTimecodeConverter> Create(const std::vector<uint8_t>& firstSample, int32_t rate,
                                                    int32_t scale, int32_t dropFrame, int32_t base);

  // The time code of a frame from its 4-byte sample; empty for another size.
  std::shared_ptr<VPP::HLXSMPTE12MTimecode> Convert(uint32_t frameIndex, const uint8_t* sample,
                                                    std::size_t sampleSize) const;

  uint8_t FirstPairFlag() const { return firstPairFlag_; }

 private:
  std::vector<uint8_t> firstSample_;
  int32_t rate_ = 0;
  int32_t scale_ = 0;
  int32_t dropFrame_ = 0;
  int32_t base_ = 0;
  uint8_t firstPairFlag_ = 0;
};
