#include "libs/optra/params/ParamNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace hlx::optra {
namespace {

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// from_chars leaves the value alone when the number is out of range; the C
// conversion gives an infinity for an overflow and zero for an underflow.
// Which of the two it was follows from the position of the first significant
// digit and the exponent.
double OutOfRangeMagnitude(std::string_view digits, bool hex) {
  std::size_t i = 0;
  const auto isDigit = [&](char c) { return hex ? IsHexDigit(c) : IsDigit(c); };
  std::int64_t scale = 0;  // position of the first significant digit, in digits
  bool seen = false;
  while (i < digits.size() && digits[i] == '0') ++i;
  while (i < digits.size() && isDigit(digits[i])) {
    if (!seen) scale = -1;
    seen = true;
    ++scale;
    ++i;
  }
  if (i < digits.size() && digits[i] == '.') {
    ++i;
    if (!seen) {
      scale = -1;
      while (i < digits.size() && digits[i] == '0') {
        --scale;
        ++i;
      }
    }
    while (i < digits.size() && isDigit(digits[i])) ++i;
  }
  std::int64_t exponent = 0;
  const char mark = hex ? 'p' : 'e';
  if (i < digits.size() && (digits[i] == mark || digits[i] == mark - 32)) {
    ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
    while (i < digits.size() && IsDigit(digits[i])) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (digits[i] - '0');
      ++i;
    }
    if (negative) exponent = -exponent;
  }
  const std::int64_t magnitude = hex ? scale * 4 + exponent : scale + exponent;
  return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

std::int64_t ParamTextToInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate the magnitude as a negative number so INT64_MIN fits.
  std::int64_t value = 0;
  bool saturated = false;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    const int digit = text[i] - '0';
    if (saturated) continue;
    if (value < (kMin + digit) / 10) {
      saturated = true;
      continue;
    }
    value = value * 10 - digit;
  }
  if (saturated) return negative ? kMin : std::numeric_limits<std::int64_t>::max();
  if (negative) return value;
  return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

double ParamTextToDouble(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
  const std::string_view rest = text.substr(i);
  double value = 0.0;
  bool hex = false;
  std::from_chars_result result{};
  if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') &&
      (IsHexDigit(rest[2]) || (rest[2] == '.' && rest.size() > 3 && IsHexDigit(rest[3])))) {
    hex = true;
    result = std::from_chars(rest.data() + 2, rest.data() + rest.size(), value, std::chars_format::hex);
  } else {
    result = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
  }
  if (result.ec == std::errc::result_out_of_range)
    value = OutOfRangeMagnitude(hex ? rest.substr(2) : rest, hex);
  else if (result.ec != std::errc())
    value = 0.0;
  return negative ? -value : value;
}

std::string FormatFixedDecimals(double value, int decimals) {
  // The largest double has 309 integer digits; a sign, a point and the
  // decimals complete the longest text.
  char buffer[320 + 64];
  if (decimals < 0) decimals = 0;
  if (decimals > 60) decimals = 60;
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return std::string();
  return std::string(buffer, result.ptr);
}

std::string FormatRoundTripDecimal(double value) {
  if (!std::isfinite(value)) return std::string();
  // Shortest fixed notation: up to 309 integer digits or 330 decimals.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (result.ec != std::errc()) return std::string();
  std::string text(buffer, result.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string FormatInteger(std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace hlx::optra
