#include "libs/container/bitstream/VppDatedLabel.h"

namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Two characters as the leading digits they start with (0 without any).
uint8_t TwoDigitValue(const uint8_t* p) {
  uint32_t value = 0;
  for (int i = 0; i < 2 && IsDigit(p[i]); ++i) value = value * 10 + (p[i] - '0');
  return static_cast<uint8_t>(value);
}

// YY.MM.DD/hh.mm.ss from p (17 characters). A group holding '.' or '/' is a
// wrong form (false); a wrong separator ends the reading (false as well,
// since not all six were stored).
bool ReadDateTime(const uint8_t* p, uint8_t* fields[6]) {
  static const char kSeparators[5] = {'.', '.', '/', '.', '.'};
  for (int i = 0; i < 6; ++i) {
    const uint8_t* group = p + 3 * i;
    for (int j = 0; j < 2; ++j)
      if (group[j] == '.' || group[j] == '/') return false;
    *fields[i] = TwoDigitValue(group);
    if (i < 5 && group[2] != kSeparators[i]) return false;
  }
  return true;
}

}  // namespace

bool VppParseDatedLabelV1(VppDatedLabelV1* record, const uint8_t* t, uint32_t n) {
  // Label (8), number field (4), '/', date and time (17).
  constexpr uint32_t kFullLength = 30;
  if (record == nullptr || t == nullptr || n < 12) return false;
  for (int i = 0; i < 8; ++i) {
    if (t[i] == '/') return false;
    record->label[i] = static_cast<char>(t[i]);
  }
  uint32_t number = 0;
  bool digits = false;
  for (int i = 8; i < 12; ++i) {
    if (t[i] == '/') return false;
    if (IsDigit(t[i])) {
      number = number * 10 + (t[i] - '0');
      digits = true;
    } else if (digits) {
      break;
    }
  }
  uint32_t dateStart = 12;
  if (n == 12 || t[12] == '/') {
    record->number = static_cast<uint16_t>(number);
    dateStart = 13;
  }
  if (n < kFullLength) return true;
  uint8_t* fields[6] = {&record->year, &record->month, &record->day, &record->hour, &record->minute, &record->second};
  return ReadDateTime(t + dateStart, fields);
}

bool VppParseDatedLabelV2(VppDatedLabelV2* record, const uint8_t* t, uint32_t n) {
  constexpr uint32_t kFullLength = 30;  // label (12), '/', date and time (17)
  if (record == nullptr || t == nullptr || n < kFullLength) return false;
  uint32_t copied = 0;
  while (copied < 12 && t[copied] != '/') {
    record->label[copied] = static_cast<char>(t[copied]);
    ++copied;
  }
  if (copied != 12 || t[12] != '/') return false;
  uint8_t* fields[6] = {&record->year, &record->month, &record->day, &record->hour, &record->minute, &record->second};
  return ReadDateTime(t + 13, fields);
}
