#pragma once
// Values of a parameter section: each read with a default that a missing
// key, an empty value or text that is not a number gives.
#include <cstdint>
#include <string>
#include <string_view>

#include "libs/kpmatch/ParamDocument.h"

namespace fpu {

int32_t readInt(const ParamNode& section, std::string_view key, int32_t fallback);
float readFloat(const ParamNode& section, std::string_view key, float fallback);
double readDouble(const ParamNode& section, std::string_view key, double fallback);
// Lower-cased "true", "yes" and "1" are true, any other text false; a
// missing or empty value gives the fallback.
bool readYesNo(const ParamNode& section, std::string_view key, bool fallback);

// As readInt, and a value that valid refuses also gives the fallback.
template <typename Valid>
int32_t readIntIn(const ParamNode& section, std::string_view key, int32_t fallback, Valid valid) {
  const int32_t value = readInt(section, key, fallback);
  return valid(value) ? value : fallback;
}
template <typename Valid>
float readFloatIn(const ParamNode& section, std::string_view key, float fallback, Valid valid) {
  const float value = readFloat(section, key, fallback);
  return valid(value) ? value : fallback;
}

// Values that may differ per pyramid level: the scalar key sets every level
// it can be read for; then the key with "s" appended, when it is a
// sequence, sets the levels from its elements in order (each read as a
// float, 0 when not a number; the int form truncates toward zero).
void readPerLevelInts(const ParamNode& section, std::string_view key, int32_t* values, int levelCount);
void readPerLevelFloats(const ParamNode& section, std::string_view key, float* values, int levelCount);

// target = the node's scalar text, or fallback when that text is empty.
void readStringValue(const ParamNode& node, std::string& target, std::string_view fallback);

}  // namespace fpu
