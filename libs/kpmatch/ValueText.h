#pragma once
// Numbers from parameter texts, read the way a stream extraction in the
// classic locale reads them: leading blanks are skipped, the longest number
// at the front is taken and trailing text is ignored ("7.9" as an int is 7,
// "12abc" is 12, " +3" is 3). Text that does not start with a number, an
// out-of-range value, "inf" and "nan" give no value. Independent of the
// process locale.
#include <cstdint>
#include <optional>
#include <string_view>

namespace fpu {

std::optional<int32_t> extractInt(std::string_view text);
std::optional<float> extractFloat(std::string_view text);
std::optional<double> extractDouble(std::string_view text);

// A whole base-10 integer: after leading blanks and a sign, every character
// is a digit (and the value fits 32 bits).
std::optional<int32_t> wholeInt(std::string_view text);

}  // namespace fpu
