#include "app/foundation/CUDateTime.h"

#include "app/foundation/CUStringWin.h"

#include <chrono>
#include <ctime>

namespace {

// The latest year the platform's 64-bit calendar conversion accepts.
constexpr std::int32_t kLastYear = 3000;
constexpr std::int64_t kSecondsPerHour = 3600;

bool FieldsInRange(const CUDateTimeFields& f) {
  return f.year >= 1970 && f.year <= kLastYear && f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= 31 &&
         f.hour >= 0 && f.hour <= 23 && f.minute >= 0 && f.minute <= 59 && f.second >= 0 && f.second <= 59;
}

}  // namespace

CUDateTime::~CUDateTime() = default;

CUSharedPtr<CUDateTime> CUDateTime::Create(const CUDateTimeFields& fields) {
  if (!FieldsInRange(fields)) return CUSharedPtr<CUDateTime>();
  using namespace std::chrono;
  // A day past the end of its month rolls into the next month, as the
  // calendar conversion does.
  const year_month_day date{year{fields.year}, month{static_cast<unsigned>(fields.month)}, day{1}};
  const std::int64_t days = sys_days{date}.time_since_epoch().count() + (fields.day - 1);
  std::int64_t instant = days * 86400 + fields.hour * kSecondsPerHour + fields.minute * 60 + fields.second;
  // The fields are the wall clock of their zone: go back to UTC.
  instant -= fields.zoneOffset;
  if (fields.daylight == 1) instant -= kSecondsPerHour;
  CUSharedPtr<CUDateTime> result = CUMakeShared<CUDateTime>();
  if (result) result->m_instant = instant;
  return result;
}

CUSharedPtr<CUStringWin> CUDateTime::Description() const {
  if (!m_instant) return CUSharedPtr<CUStringWin>();
  char text[128] = {};
  const std::time_t seconds = static_cast<std::time_t>(*m_instant);
  std::tm local{};
  // A result that does not fit, or an instant the calendar cannot show, gives an empty text.
  if (localtime_r(&seconds, &local) == nullptr ||
      std::strftime(text, sizeof text, "LocalTime:%Y/%m/%d %H:%M:%S", &local) == 0) {
    text[0] = '\0';
  }
  return CUMakeShared<CUStringWin>(text);
}

void CUDateTime::SetDateTime(const CUDateTime& other) { m_instant = other.m_instant; }

bool CUDateTime::IsEqualToDateTime(const CUDateTime& other) const {
  return m_instant && other.m_instant && *m_instant == *other.m_instant;
}

bool CUDateTime::IsEarlierThan(const CUDateTime& other) const {
  return m_instant && other.m_instant && *m_instant < *other.m_instant;
}

CUDateTime::Calendar CUDateTime::UtcCalendar() const {
  Calendar calendar;
  if (!m_instant) return calendar;
  const std::time_t seconds = static_cast<std::time_t>(*m_instant);
  std::tm utc{};
  if (gmtime_r(&seconds, &utc) == nullptr) return calendar;
  calendar.year = utc.tm_year + 1900;
  calendar.month = utc.tm_mon + 1;
  calendar.day = utc.tm_mday;
  calendar.hour = utc.tm_hour;
  calendar.minute = utc.tm_min;
  calendar.second = utc.tm_sec;
  return calendar;
}

std::int32_t CUDateTime::Year() const { return UtcCalendar().year; }
std::int32_t CUDateTime::Month() const { return UtcCalendar().month; }
std::int32_t CUDateTime::Day() const { return UtcCalendar().day; }
std::int32_t CUDateTime::Hour() const { return UtcCalendar().hour; }
std::int32_t CUDateTime::Minute() const { return UtcCalendar().minute; }
std::int32_t CUDateTime::Second() const { return UtcCalendar().second; }
