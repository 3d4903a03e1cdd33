/*
 * Converts between running frame counts and hours, minutes, seconds and frames, with or without
 * drop-frame numbering, and packs the result into four BCD bytes. CTimecodeConverter reads a
 * frame's big-endian sample, scales the count and rate down for high-rate material and lets
 * CountToTimecode fill the digits. It then sets the field mark and the assignment, which GetPacked
 * later uses to place the flag bits. The rate handed to the counting code must therefore already
 * be the reduced one.
 */
#include "libs/dpx/HLXSMPTE12MTimecode.h"

#include "platform/bytes/ByteReader.h"

namespace VPP {

namespace {

// The mask limits the tens digit to its own bits, leaving the upper ones free for flags: 29 with
// mask 0x30 gives 0x29, and 59 with 0x70 gives 0x59.
uint8_t Bcd(uint32_t value, uint8_t tensMask) {
  return static_cast<uint8_t>((value % 10) | ((((value / 10) % 10) << 4) & tensMask));
}

bool CountsPairs(uint32_t fps) { return fps == 50 || fps == 60; }

// Frames of the 30-frame drop-frame count: numbers 0 and 1 of every minute
// not divisible by ten are skipped. The offsets 18 and 2 are kept whatever
// the rate.
void DropFrameCountToTimecode(uint64_t n, uint32_t f, HLXSMPTE12MTimecode& out) {
  // At 30 frames, the first minute of each ten has 1800 frames and the other nine have 1798, which
  // makes 17982.
  const uint64_t perTen = 600ull * f - 18;  // frames per ten minutes
  const uint64_t firstMinute = 60ull * f;   // frames of the first minute of each ten
  const uint64_t tens = n / perTen;
  uint64_t hours = tens / 6;
  if (hours > 23) hours %= 24;
  const uint64_t tenMinutes = (tens % 6) * 10;
  const uint64_t u = n % perTen;
  if (u < firstMinute) {
    out.minutes = static_cast<uint16_t>(tenMinutes);
    out.seconds = static_cast<uint16_t>(u / f);
    out.frames = static_cast<uint16_t>(u % f);
  } else {
    // From here the minutes are the short ones. Count 1800 gives d = 0, hence minute 1, second 0,
    // frame 2: the label after 00:00:59;29 is 00:01:00;02.
    const uint64_t d = u - firstMinute;
    const uint64_t w = d % (firstMinute - 2);
    out.minutes = static_cast<uint16_t>(tenMinutes + d / (firstMinute - 2) + 1);
    // The first second of a short minute holds only f - 2 frames, numbered from 2. At 30, w = 27
    // is second 0 frame 29, and w = 28 starts second 1 at frame 0.
    if (w < f - 2) {
      out.seconds = static_cast<uint16_t>(w / f);
      out.frames = static_cast<uint16_t>(w % f + 2);
    } else {
      const uint64_t w2 = w - (f - 2);
      out.seconds = static_cast<uint16_t>(w2 / f + 1);
      out.frames = static_cast<uint16_t>(w2 % f);
    }
  }
  out.hours = static_cast<uint16_t>(hours);
}

void NonDropCountToTimecode(uint64_t n, uint32_t f, HLXSMPTE12MTimecode& out) {
  const uint64_t perHour = 3600ull * f;
  const uint64_t perMinute = 60ull * f;
  uint64_t hours = n / perHour;
  if (hours > 23) hours %= 24;
  const uint64_t inHour = n % perHour;
  out.hours = static_cast<uint16_t>(hours);
  out.minutes = static_cast<uint16_t>(inHour / perMinute);
  out.seconds = static_cast<uint16_t>((inHour % perMinute) / f);
  out.frames = static_cast<uint16_t>((inHour % perMinute) % f);
}

}  // namespace

// Only the digits and the drop flag are set; field mark, user bits and assignment keep their
// values. A rate of 0 leaves the digits at zero.
void CountToTimecode(uint64_t count, uint32_t fps, bool drop, HLXSMPTE12MTimecode& out) {
  out.hours = out.minutes = out.seconds = out.frames = 0;
  out.dropFrame = drop ? 1 : 0;
  if (fps == 0) return;
  // At 2 frames or fewer, f - 2 would be zero or wrap, so such rates take the plain count.
  if (drop && fps > 2) {
    DropFrameCountToTimecode(count, fps, out);
  } else {
    NonDropCountToTimecode(count, fps, out);
  }
}

void HLXSMPTE12MTimecode::GetPacked(uint8_t* packed, uint8_t* userBitsOut, int32_t which) const {
  if (which == kAssignmentOwn) which = assignment;
  // Every assignment other than the 25-frame one gets the 30-frame bit places. There the field
  // mark is the top bit of the seconds byte; in the 25-frame form it is the top bit of the hours
  // byte.
  const bool form25 = which == kAssignment25Frame;
  if (packed != nullptr) {
    // The bytes run from frames to hours: 01:02:03;04 in drop-frame with no other flag set packs
    // to 44 03 02 01 in hex.
    packed[0] = static_cast<uint8_t>(Bcd(frames, 0x30) | (dropFrame ? 0x40 : 0) | (colorFrame ? 0x80 : 0));
    const uint8_t bit1 = form25 ? binaryGroupFlag[0] : fieldMark;
    const uint8_t bit2 = form25 ? binaryGroupFlag[2] : binaryGroupFlag[0];
    const uint8_t bit3 = form25 ? fieldMark : binaryGroupFlag[2];
    packed[1] = static_cast<uint8_t>(Bcd(seconds, 0x70) | (bit1 ? 0x80 : 0));
    packed[2] = static_cast<uint8_t>(Bcd(minutes, 0x70) | (bit2 ? 0x80 : 0));
    packed[3] = static_cast<uint8_t>(Bcd(hours, 0x30) | (binaryGroupFlag[1] ? 0x40 : 0) | (bit3 ? 0x80 : 0));
  }
  if (userBitsOut != nullptr) {
    for (int i = 0; i < 4; ++i) userBitsOut[i] = userBits[i];
  }
}

int HLXSMPTE12MTimecode::Increment(uint32_t fps) {
  if (fps == 50 || fps == 60 || fps == 100 || fps == 120) {
    // At 60, two calls make one step: the first sets the mark and returns 1, the second clears it,
    // advances the frame number and returns 0.
    if (fieldMark == 0) {
      fieldMark = 1;
      return 1;
    }
    fieldMark = 0;
    ++frames;
    Normalize(fps / 2);
    return 0;
  }
  ++frames;
  Normalize(fps);
  return 0;
}

void HLXSMPTE12MTimecode::Normalize(uint32_t fps) {
  if (fps == 0) return;
  seconds = static_cast<uint16_t>(seconds + frames / fps);
  frames = static_cast<uint16_t>(frames % fps);
  minutes = static_cast<uint16_t>(minutes + seconds / 60);
  seconds = static_cast<uint16_t>(seconds % 60);
  hours = static_cast<uint16_t>(hours + minutes / 60);
  minutes = static_cast<uint16_t>(minutes % 60);
  // The carries must be finished first, since this test needs the final minute. One frame after
  // 00:00:59;29 the digits read 00:01:00 with frame 0, which becomes frame 2; minute 10 keeps its
  // frame 0.
  if (dropFrame && frames == 0 && seconds == 0 && minutes % 10 != 0) frames = 2;
  if (hours >= 24) hours = static_cast<uint16_t>(hours % 24);
}

void HLXSMPTE12MTimecode::SetFrameCount(uint64_t count, uint32_t fps) {
  const bool drop = dropFrame != 0;
  // At 60, count 3601 splits into mark 1 and pair 1800, which in drop-frame is 00:01:00;02.
  if (CountsPairs(fps)) {
    fieldMark = static_cast<uint8_t>(count & 1);
    count /= 2;
    fps /= 2;
  }
  CountToTimecode(count, fps, drop, *this);
}

uint64_t HLXSMPTE12MTimecode::GetFrameCount(uint32_t fps, bool applyDrop) const {
  const bool pairs = CountsPairs(fps);
  const uint64_t f = pairs ? fps / 2 : fps;
  uint64_t n = f * ((uint64_t{hours} * 60 + minutes) * 60 + seconds) + frames;
  // Takes back two numbers for each minute begun, except every tenth. For 00:01:00;02 at 30, n is
  // 1802 and one minute has passed, so the count is 1800, the reverse of CountToTimecode.
  if (dropFrame && applyDrop && f != 0) n -= 2 * (9 * (n / (600 * f)) + (n % (600 * f)) / (60 * f));
  return pairs ? 2 * n + fieldMark : n;
}

// The values are stored even when refused. 2 means a digit out of range, 1 a number that
// drop-frame counting skips, such as 00:01:00;00, and 0 a valid time code.
int HLXSMPTE12MTimecode::SetValue(uint32_t fps, uint16_t h, uint16_t m, uint16_t s, uint16_t f) {
  hours = h;
  minutes = m;
  seconds = s;
  frames = f;
  const uint32_t perSecond = CountsPairs(fps) ? fps / 2 : fps;
  if (h > 23 || m > 59 || s > 59 || f >= perSecond) return 2;
  if (dropFrame && s == 0 && f < 2 && m % 10 != 0) return 1;
  return 0;
}

}  // namespace VPP

std::shared_ptr<CTimecodeConverter> CTimecodeConverter::Create(const std::vector<uint8_t>& firstSample,
                                                               int32_t rate, int32_t scale, int32_t dropFrame,
                                                               int32_t base) {
  std::shared_ptr<CTimecodeConverter> converter;
  try {
    converter = std::make_shared<CTimecodeConverter>();
    converter->firstSample_ = firstSample;
  } catch (...) {
    return nullptr;
  }
  converter->rate_ = rate;
  converter->scale_ = scale;
  converter->dropFrame_ = dropFrame;
  converter->base_ = base;
  // The parity of the clip's first frame count decides which frame of each
  // pair carries the field mark.
  const bool anySet = firstSample.size() == 4 &&
                      (firstSample[0] | firstSample[1] | firstSample[2] | firstSample[3]) != 0;
  // The lowest bit of the last big-endian byte is the parity: a first count of 5 gives flag 1.
  if ((rate == 50000 || rate == 60000) && anySet) converter->firstPairFlag_ = firstSample[3] & 1;
  return converter;
}

std::shared_ptr<VPP::HLXSMPTE12MTimecode> CTimecodeConverter::Convert(uint32_t frameIndex, const uint8_t* sample,
                                                                      std::size_t sampleSize) const {
  if (sample == nullptr || sampleSize != 4) return nullptr;
  int32_t assignment = VPP::kAssignmentOwn;
  switch (rate_) {
    case 24000: assignment = scale_ == 1001 ? VPP::kAssignment30Frame : VPP::kAssignment30FrameAlt; break;
    case 25000:
    case 50000: assignment = VPP::kAssignment25Frame; break;
    case 30000:
    case 60000: assignment = VPP::kAssignment30Frame; break;
    // SMPTE 12M has no form for these; they count at a quarter of the rate
    // in the 25- and 30-frame forms so every digit stays valid BCD.
    case 100000: assignment = VPP::kAssignment25Frame; break;
    case 120000: assignment = VPP::kAssignment30Frame; break;
    default: break;
  }
  const bool highRate = rate_ == 50000 || rate_ == 60000;

  uint64_t count = hlx::bytes::LoadBE32(sample);
  // A base of 0 or less becomes rate 0, for which CountToTimecode returns zero digits.
  uint32_t fps = base_ > 0 ? static_cast<uint32_t>(base_) : 0;
  if (fps == 50 || fps == 60) {
    count /= 2;  // the time code counts frame pairs
    fps /= 2;
  } else if (fps == 100 || fps == 120) {
    // With base 120, count 120 becomes 30 at 30 frames, exactly one second.
    count /= 4;
    fps /= 4;
  }

  std::shared_ptr<VPP::HLXSMPTE12MTimecode> timecode;
  try {
    timecode = std::make_shared<VPP::HLXSMPTE12MTimecode>();
  } catch (...) {
    return nullptr;
  }
  VPP::CountToTimecode(count, fps, (dropFrame_ & 1) != 0, *timecode);
  // The mark alternates with the clip's frame index, not with the sample's own count. With flag 1,
  // frame 0 carries the mark and frame 1 does not.
  timecode->fieldMark = highRate ? static_cast<uint8_t>(firstPairFlag_ ^ (frameIndex & 1)) : 0;
  timecode->assignment = assignment;
  return timecode;
}
