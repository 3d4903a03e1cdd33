#include "libs/kpmatch/ValueText.h"

#include <charconv>
#include <climits>
#include <string>
#include <system_error>

namespace fpu {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t skipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

// The characters a floating-point extraction takes: a sign, digits with at
// most one decimal point, then an exponent mark (only after a digit) with an
// optional sign and digits.
std::string floatToken(std::string_view text) {
  std::string token;
  size_t i = skipBlanks(text);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) token += text[i++];
  bool decimal = false;
  bool exponent = false;
  bool mantissa = false;
  while (i < text.size()) {
    const char c = text[i];
    if (isDigit(c)) {
      token += c;
      if (!exponent) mantissa = true;
    } else if (c == '.' && !decimal && !exponent) {
      token += c;
      decimal = true;
    } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
      token += 'e';
      exponent = true;
      if (i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) token += text[++i];
    } else {
      break;
    }
    ++i;
  }
  return token;
}

// For a token whose value is out of range: whether it is too large (rather
// than too small), from the decimal exponent of its first significant digit.
bool tooLarge(const std::string& token) {
  size_t i = (token[0] == '+' || token[0] == '-') ? 1 : 0;
  long long position = 0;  // decimal exponent of the first non-zero digit
  bool found = false;
  bool afterPoint = false;
  long long integerDigits = 0;
  long long leadingFractionZeros = 0;
  for (; i < token.size() && token[i] != 'e'; ++i) {
    const char c = token[i];
    if (c == '.') {
      afterPoint = true;
    } else if (!found) {
      if (c != '0') {
        found = true;
        if (afterPoint) {
          position = -(leadingFractionZeros + 1);
        } else {
          integerDigits = 1;
        }
      } else if (afterPoint) {
        ++leadingFractionZeros;
      }
    } else if (!afterPoint) {
      ++integerDigits;
    }
  }
  if (found && integerDigits > 0) position = integerDigits - 1;
  long long exp = 0;
  bool negative = false;
  if (i < token.size()) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    for (; i < token.size(); ++i) {
      if (exp < 1000000000LL) exp = exp * 10 + (token[i] - '0');
    }
  }
  return position + (negative ? -exp : exp) > 0;
}

template <typename T>
std::optional<T> extractFloating(std::string_view text) {
  std::string token = floatToken(text);
  if (token.empty()) return std::nullopt;
  const char* first = token.data();
  if (*first == '+') ++first;
  const char* last = token.data() + token.size();
  T value{};
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (end != last) return std::nullopt;  // "1e", "-", "." and the like
  if (ec == std::errc::result_out_of_range) {
    if (tooLarge(token)) return std::nullopt;
    return token[0] == '-' ? -T(0) : T(0);  // underflow reads as zero
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int32_t> extractInt(std::string_view text) {
  size_t i = skipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digits = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i == digits) return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data() + digits, text.data() + i, magnitude);
  if (ec != std::errc() || end != text.data() + i) return std::nullopt;
  if (negative) {
    if (magnitude > static_cast<uint64_t>(INT32_MAX) + 1) return std::nullopt;
    return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  }
  if (magnitude > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;
  return static_cast<int32_t>(magnitude);
}

std::optional<float> extractFloat(std::string_view text) { return extractFloating<float>(text); }

std::optional<double> extractDouble(std::string_view text) { return extractFloating<double>(text); }

std::optional<int32_t> wholeInt(std::string_view text) {
  // Leading blanks and a sign as a base-10 conversion takes them, then
  // digits up to the end.
  size_t i = skipBlanks(text);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digits = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i == digits || i != text.size()) return std::nullopt;
  return extractInt(text);
}

}  // namespace fpu
