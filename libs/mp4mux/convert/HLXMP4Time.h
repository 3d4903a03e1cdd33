#pragma once
// Time as the MP4 format counts it: seconds since 1904-01-01 00:00:00 UTC,
// modulo 2^32.
#include <cstdint>

// The current system time.
uint32_t GetMP4CurrentTime();

// The count for a UTC calendar time (month 1 to 12, day from 1).
uint32_t MP4TimeFromUTC(int year, int month, int day, int hour, int minute, int second);
