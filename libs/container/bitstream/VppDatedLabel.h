#pragma once
// Parsers of the dated label items of the raw movie's metadata.
#include <cstdint>

// A metadata item text: a fixed-width label, for version 1 a number of up to
// four digits, then YY.MM.DD/hh.mm.ss.
struct VppDatedLabelV1 {
  char label[8];  // not terminated
  uint16_t number;
  uint8_t year, month, day, hour, minute, second;
};
struct VppDatedLabelV2 {
  char label[12];  // not terminated
  uint8_t year, month, day, hour, minute, second;
};

bool VppParseDatedLabelV1(VppDatedLabelV1* record, const uint8_t* text, uint32_t length);
bool VppParseDatedLabelV2(VppDatedLabelV2* record, const uint8_t* text, uint32_t length);
