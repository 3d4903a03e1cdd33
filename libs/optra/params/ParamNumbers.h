#pragma once
// Number texts of the lens parameter format, never dependent on the process
// locale: the readings of an item's text and the fixed-decimal forms the
// engine stores and prints.
#include <cstdint>
#include <string>
#include <string_view>

namespace hlx::optra {

// The leading decimal integer of a text: optional white space and sign first;
// a text without digits reads as 0; values beyond 64 bits saturate.
std::int64_t ParamTextToInteger(std::string_view text);

// The leading number of a text, as the C library's decimal conversion reads
// it (white space, sign, decimal or 0x hexadecimal digits with an optional
// exponent, inf, nan); 0.0 when there is none. Overflow gives an infinity,
// underflow zero.
double ParamTextToDouble(std::string_view text);

// The value with exactly `decimals` digits after the point ("%1.30f",
// "%1.10f"); "inf", "-inf", "nan" or "-nan" for the non-finite values.
std::string FormatFixedDecimals(double value, int decimals);

// The shortest fixed-notation text that reads back as the same double, with
// at least one digit after the point so the parameter language reads it as a
// floating-point literal ("3840.0", "0.5", "-0.0000001"). Empty for a value
// that is not finite: the language has no literal for it.
std::string FormatRoundTripDecimal(double value);

std::string FormatInteger(std::int64_t value);

}  // namespace hlx::optra
