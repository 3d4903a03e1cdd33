#include "libs/mp4mux/convert/HLXMP4Time.h"

#include <ctime>

namespace {

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

}  // namespace

uint32_t MP4TimeFromUTC(int year, int month, int day, int hour, int minute, int second) {
  static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  uint32_t days = 0;
  for (int y = 1904; y < year; ++y) days += IsLeapYear(y) ? 366 : 365;
  for (int m = 1; m < month && m <= 12; ++m)
    days += uint32_t(kMonthDays[m - 1] + (m == 2 && IsLeapYear(year) ? 1 : 0));
  // The day of the month counts from 1, hence the day taken off; unsigned
  // arithmetic wraps modulo 2^32 as the format's field does.
  uint32_t t = days + uint32_t(day);
  t = ((t * 24u + uint32_t(hour)) * 60u + uint32_t(minute)) * 60u + uint32_t(second);
  return t - 86400u;
}

uint32_t GetMP4CurrentTime() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return MP4TimeFromUTC(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                        utc.tm_min, utc.tm_sec);
}
