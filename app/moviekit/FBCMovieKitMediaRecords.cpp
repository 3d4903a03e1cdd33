/*
 * Forms the text and order of a time-code value and presets the raw development and decode records
 * by word index, so a change to either layout means renumbering the assignments here.
 */
#include "app/moviekit/FBCMovieKitMediaRecords.h"

#include <string>
#include <tuple>

TimecodeInfoEX::~TimecodeInfoEX() = default;

// std::to_string widens the byte fields to int, so they print as numbers, not characters.
CUSharedPtr<CUStringWin> TimecodeInfoEX::Description() const {
  // std::to_string of integers does not depend on the locale.
  const std::string text = std::to_string(hours) + ":" + std::to_string(minutes) + ":" + std::to_string(seconds) +
                           ":" + std::to_string(frames) + (dropFrame ? " DF" : "");
  return CUSharedPtr<CUStringWin>(new CUStringWin(text.c_str()));
}

// std::tie compares left to right: 1:59:59:23 precedes 2:0:0:0 on the hours alone.
bool TimecodeInfoEX::IsLess(const TimecodeInfoEX& other) const {
  return std::tie(hours, minutes, seconds, frames) < std::tie(other.hours, other.minutes, other.seconds, other.frames);
}

LogDataBase::~LogDataBase() = default;

VRRAWDevelopSetting::VRRAWDevelopSetting() {
  auto& d = develop.words;
  d[1] = 0x40102;  // version
  d[2] = 0x10001;  // creator value of a clip load
  d[3] = 1;        // white balance setting
  d[4] = static_cast<std::uint32_t>(-1);  // no click point
  d[5] = static_cast<std::uint32_t>(-1);
  d[10] = 1;
  d[11] = 5;
  d[17] = 2;
  d[18] = 1;
  auto& c = decode.words;
  c[0] = sizeof(KrxDecodeRecord);
  c[1] = 0x40002;
  c[2] = 0x10001;
  c[3] = 1;
  c[4] = 1;
  c[9] = 1;
  c[11] = 0x20001;
  c[12] = 1;
  c[13] = 0x20001;
  c[14] = 1;
  c[15] = 1;
}
