/*
 * Looks up a key in a parameter section and turns its text into a number, flag or string through
 * the extractors of ValueText. A reader that gets no usable value returns the caller's fallback.
 * The per-level readers instead write into the caller's array, first from a scalar and then from a
 * list, so defaults must already be in it.
 */
#include "libs/kpmatch/ParamReaders.h"

#include <cmath>
#include <optional>

#include "libs/kpmatch/ValueText.h"

namespace fpu {

int32_t readInt(const ParamNode& section, std::string_view key, int32_t fallback) {
  // Only the leading integer counts: "12px" reads as 12 and "3.7" as 3, while a number outside 32
  // bits gives the fallback.
  return extractInt(section[key].text()).value_or(fallback);
}

float readFloat(const ParamNode& section, std::string_view key, float fallback) {
  return extractFloat(section[key].text()).value_or(fallback);
}

double readDouble(const ParamNode& section, std::string_view key, double fallback) {
  return extractDouble(section[key].text()).value_or(fallback);
}

bool readYesNo(const ParamNode& section, std::string_view key, bool fallback) {
  std::string text = section[key].text();
  // Must come before the comparison below, which would turn an empty value into false whatever the
  // fallback.
  if (text.empty()) return fallback;
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text == "true" || text == "yes" || text == "1";
}

namespace {

// A list element as an int: its float value truncated toward zero, held to
// the 32-bit range.
int32_t truncateToInt(float value) {
  // Negated so that a NaN enters this branch too; it is not below 0 and gives 0.
  if (!(value > -2147483648.0f)) return value < 0 ? INT32_MIN : 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(value);
}

template <typename T, typename FromScalar, typename FromElement>
void readPerLevel(const ParamNode& section, std::string_view key, T* values, int levelCount,
                  FromScalar fromScalar, FromElement fromElement) {
  if (values == nullptr || levelCount <= 0) return;
  // An unreadable scalar leaves the array as the caller filled it.
  if (const auto scalar = fromScalar(section[key].text())) {
    for (int i = 0; i < levelCount; ++i) values[i] = *scalar;
  }
  const ParamNode list = section[std::string(key) + "s"];
  if (!list.isSequence()) return;
  const size_t count = list.size();
  // A short list keeps the scalar in the remaining levels: with 4 levels, scalar 5 and list 1, 2
  // the result is 1, 2, 5, 5. Surplus elements are ignored.
  for (size_t i = 0; i < count && i < static_cast<size_t>(levelCount); ++i) {
    values[i] = fromElement(extractFloat(list.element(i).text()).value_or(0.0f));
  }
}

}  // namespace

void readPerLevelInts(const ParamNode& section, std::string_view key, int32_t* values, int levelCount) {
  readPerLevel(
      section, key, values, levelCount, [](const std::string& t) { return extractInt(t); }, truncateToInt);
}

void readPerLevelFloats(const ParamNode& section, std::string_view key, float* values, int levelCount) {
  readPerLevel(
      section, key, values, levelCount, [](const std::string& t) { return extractFloat(t); },
      [](float v) { return v; });
}

void readStringValue(const ParamNode& node, std::string& target, std::string_view fallback) {
  std::string text = node.text();
  target = text.empty() ? std::string(fallback) : std::move(text);
}

}  // namespace fpu
