#pragma once
// A point in time: signed seconds since 1970-01-01 00:00:00 UTC, or unset.
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"

#include <cstdint>
#include <optional>

// The wall-clock fields a date is made from.
struct CUDateTimeFields {
  std::int32_t year;        // 1970 or later
  std::int32_t month;       // 1 to 12
  std::int32_t day;         // 1 to 31
  std::int32_t hour;        // 0 to 23
  std::int32_t minute;      // 0 to 59
  std::int32_t second;      // 0 to 59
  std::int32_t zoneOffset;  // seconds east of UTC of the wall clock the fields are in
  std::uint8_t daylight;    // 1: the fields are in daylight-saving time (one more hour off)
};

class CUDateTime : public CUObject {
 public:
  CUDateTime() = default;  // unset
  ~CUDateTime() override;

  // The instant of the fields; an empty pointer when a field is out of range
  // or the instant lies beyond the platform's calendar (after the year 3000).
  // Zone offset 0 and daylight 0 read the fields as UTC.
  static CUSharedPtr<CUDateTime> Create(const CUDateTimeFields& fields);

  // "LocalTime:YYYY/MM/DD HH:MM:SS" in the local zone; an empty pointer for
  // an unset date.
  CUSharedPtr<CUStringWin> Description() const override;
  // Takes a copy of the other's instant; an unset other unsets this date.
  virtual void SetDateTime(const CUDateTime& other);
  // True when both are set and hold the same instant.
  virtual bool IsEqualToDateTime(const CUDateTime& other) const;
  // True when both are set and this instant is the earlier.
  virtual bool IsEarlierThan(const CUDateTime& other) const;

  // The calendar of the instant in UTC. An unset date reads as a zeroed
  // calendar: year 1900, month 1, day 0, hour, minute and second 0.
  std::int32_t Year() const;
  std::int32_t Month() const;
  std::int32_t Day() const;
  std::int32_t Hour() const;
  std::int32_t Minute() const;
  std::int32_t Second() const;

  // Seconds since 1970-01-01 00:00:00 UTC; nothing when unset.
  std::optional<std::int64_t> Instant() const { return m_instant; }

 private:
  struct Calendar {
    std::int32_t year = 1900, month = 1, day = 0, hour = 0, minute = 0, second = 0;
  };
  Calendar UtcCalendar() const;

  std::optional<std::int64_t> m_instant;
};
