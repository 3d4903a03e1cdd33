/*
 * Exercises the extraction of numbers from text. The extract functions skip leading blanks, read
 * the longest number at the front and ignore what follows, returning no value when there is none
 * or it is out of range. Two tables spell out the results, and a third test compares them with a
 * real stream. wholeInt is stricter about what may follow the number.
 */
#include "libs/kpmatch/ValueText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <sstream>
#include <string>

namespace {

using fpu::extractDouble;
using fpu::extractFloat;
using fpu::extractInt;

TEST(ValueText, IntegersAsAStreamExtractionReadsThem) {
  struct Case {
    const char* text;
    std::optional<int32_t> want;
  };
  // Reading is decimal and stops at the first character that does not fit: "0x1F" gives 0, "1e3"
  // gives 1 and "7.9" gives 7. One step beyond either end of the 32 bit range gives no value, not
  // the nearest limit.
  const Case cases[] = {
      {"7.9", 7},       {"12abc", 12},   {" +3", 3},          {"-0", 0},       {"\t\n 42 ", 42},
      {"007", 7},       {"0x1F", 0},     {"2147483647", 2147483647},         {"-2147483648", INT32_MIN},
      {"abc", {}},      {"inf", {}},     {"", {}},            {"+", {}},       {"- 5", {}},
      {"2147483648", {}}, {"-2147483649", {}}, {"99999999999999999999999", {}}, {"1e3", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(extractInt(c.text), c.want) << '"' << c.text << '"';
}

TEST(ValueText, FloatsAsAStreamExtractionReadsThem) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // An exponent once begun must have digits: "1e" and "1e+" fail and do not fall back to 1. A
  // second exponent just ends the number, so "1e5e3" is 1e5. Overflow fails, but underflow gives
  // 0.
  const Case cases[] = {
      {"0.5", 0.5},   {" -2.25x", -2.25}, {"+.5", 0.5},  {"5.", 5.0},      {"1e3", 1000.0}, {"1.5E-1", 0.15},
      {"1e5e3", 1e5}, {"1.2.3", 1.2},     {"abc", {}},   {"inf", {}},      {"nan", {}},     {"1e", {}},
      {"1e+", {}},    {".", {}},          {"-", {}},     {"e5", {}},       {"1e999", {}},   {"1e-999", 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(extractDouble(c.text), c.want) << '"' << c.text << '"';
}

// The reference: the standard library's own stream extraction in the
// classic locale, whatever the process locale is.
template <typename T>
std::optional<T> streamExtract(const std::string& text) {
  std::istringstream in(text);
  // A new stream takes the global C++ locale, which might use another decimal point or digit
  // grouping.
  in.imbue(std::locale::classic());
  T value{};
  in >> value;
  // On overflow the stream stores the limit of the type in value, so only the fail state tells it
  // from a real result.
  if (in.fail()) return std::nullopt;
  return value;
}

TEST(ValueText, AgreesWithTheClassicLocaleStreamOnAWideTable) {
  // Some entries separate the types: "3.5e38" is too large for a float but not for a double, and
  // "1e-46" is below the smallest float yet an ordinary double.
  const char* texts[] = {
      "0",      "-0",       "+0",        "12",        "-12",        "  12  ",     "12abc",   "1.",
      ".5",     "-.5",      "+.5",       "1e10",      "1E-10",      "1e+10",      "1e",      "1e-",
      "1.5e3x", "3.40282e38", "3.5e38",  "1e-38",     "1e-40",      "1e-46",      "-1e-46",  "1e308",
      "2e308",  "1e-320",   "1e-400",    "0.000000000000000000000000000000000000000000000001",
      "123456789012345678901234567890", "00012.5000", "1,5",       "1_000",       "0x10",     "  \t-7.25e-2,",
      "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296",
  };
  std::setlocale(LC_ALL, "C");
  for (const char* t : texts) {
    // Adds the current text to each failure message, since the comparisons below do not print it.
    SCOPED_TRACE(t);
    EXPECT_EQ(extractInt(t), streamExtract<int32_t>(t));
    EXPECT_EQ(extractFloat(t), streamExtract<float>(t));
    EXPECT_EQ(extractDouble(t), streamExtract<double>(t));
  }
}

TEST(ValueText, WholeIntegersUseEveryCharacter) {
  EXPECT_EQ(fpu::wholeInt("10"), 10);
  EXPECT_EQ(fpu::wholeInt("-5"), -5);
  // Blanks are accepted before the number but not after it, where they count as unused characters.
  EXPECT_EQ(fpu::wholeInt(" 5"), 5);
  EXPECT_EQ(fpu::wholeInt("5 "), std::nullopt);
  EXPECT_EQ(fpu::wholeInt("5.0"), std::nullopt);
  EXPECT_EQ(fpu::wholeInt("x"), std::nullopt);
  EXPECT_EQ(fpu::wholeInt(""), std::nullopt);
}

}  // namespace
