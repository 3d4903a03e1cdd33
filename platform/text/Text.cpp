/*
 * Converts text between UTF-8, UTF-16 and big-endian UTF-16 bytes, and formats printf-style text
 * in narrow and wide form. The UTF-8 and UTF-16 converters decode to code points, turn malformed
 * input into U+FFFD and re-encode into a growing string, which the counted overloads then copy to
 * the caller's buffer. Formatting also builds the whole text first, and the bounded forms cut it
 * to size afterwards, so truncation and a bad format both come back as false. FormatWide walks the
 * directives itself and hands numbers and pointers to snprintf one at a time. Both formatters hold
 * a CLocaleScope while they run.
 */
#include "platform/text/Text.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace hlx::text {
namespace {

// Decodes one code point from UTF-8 at s[i..n); advances i. Bad sequences
// give U+FFFD and consume the maximal invalid prefix (at least one byte).
char32_t DecodeUtf8(const unsigned char* s, std::size_t n, std::size_t& i) {
  const unsigned char b0 = s[i];
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int need;
  char32_t cp;
  // Accepted range of the next continuation byte. Some lead bytes narrow it for the first
  // continuation byte, and the loop widens it again after that one.
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 fall through to the final branch: they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;   // no overlong forms
    if (b0 == 0xED) hi = 0x9F;   // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
  } else {
    ++i;
    return kReplacement;
  }
  ++i;
  for (int k = 0; k < need; ++k) {
    // The offending byte is not consumed, so the next call starts on it. E6 97 78 gives U+FFFD and
    // then 'x'; ED A0 80 stops after ED, and A0 and 80 then fail as lead bytes, which makes three
    // replacements.
    if (i >= n || s[i] < lo || s[i] > hi) return kReplacement;
    cp = (cp << 6) | (s[i] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
    ++i;
  }
  return cp;
}

// Ends because DecodeUtf8 advances i by at least one byte on every path, bad input included.
template <typename Sink>
void ForEachUtf8CodePoint(const char* src, std::size_t n, Sink&& sink) {
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  std::size_t i = 0;
  while (i < n) sink(DecodeUtf8(s, n, i));
}

template <typename Sink>
void ForEachUtf16CodePoint(const char16_t* s, std::size_t n, Sink&& sink) {
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        // Each surrogate carries ten bits: D83C DFA5 gives 0x10000 + (0x3C << 10) + 0x3A5 =
        // U+1F3A5.
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        ++i;
      } else {
        // The unit after a lone high surrogate is not skipped; the next round judges it by itself.
        c = kReplacement;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = kReplacement;
    }
    sink(c);
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
    return;
  }
  // Reverse of the pairing above: U+1F3A5 leaves 0xF3A5, whose upper bits 0x3C give D83C and lower
  // ten bits 0x3A5 give DFA5.
  cp -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// Shared tail of the counted conversions. Without countNul no terminator is written, so the caller
// has to use the returned count. An empty text with an explicit length also returns 0, so 0 by
// itself does not prove that the buffer was too small.
template <typename Unit, typename Text>
std::size_t CopyCounted(const Text& converted, bool countNul, Unit* dst, std::size_t dstCap) {
  const std::size_t needed = converted.size() + (countNul ? 1 : 0);
  if (dst == nullptr || dstCap == 0) return needed;
  if (needed > dstCap) {
    dst[0] = 0;
    return 0;
  }
  // The size is in units, hence the factor; Unit must be the character type of the converted text.
  std::memcpy(dst, converted.data(), converted.size() * sizeof(Unit));
  if (countNul) dst[converted.size()] = 0;
  return needed;
}

// The process locale may be a user's (Qt sets it); numbers in our texts are
// always written with the C locale, switched for this thread only.
class CLocaleScope {
 public:
  CLocaleScope() {
    // Created once, on first use, and shared by later scopes. If creation fails, previous_ stays
    // null and the thread keeps its current locale.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    previous_ = c ? uselocale(c) : static_cast<locale_t>(0);
  }
  ~CLocaleScope() {
    // For a thread that followed the global locale, uselocale returned LC_GLOBAL_LOCALE, so this
    // puts it back to following the global one.
    if (previous_) uselocale(previous_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

// Copies even when ok is false, so dst is terminated after a bad format too.
bool FinishBounded(char* dst, std::size_t cap, const std::string& text, bool ok) {
  if (cap == 0) return false;
  const bool fits = CopyBounded(dst, cap, text);
  return ok && fits;
}

bool FormatNarrow(std::string& out, const char* format, std::va_list args) {
  CLocaleScope c;
  std::va_list probe;
  // The measuring pass uses up the list it is given, so it runs on a copy and args stays intact
  // for the writing pass.
  va_copy(probe, args);
  const int n = std::vsnprintf(nullptr, 0, format, probe);
  va_end(probe);
  if (n < 0) return false;
  // n leaves out the NUL that vsnprintf writes, so the string gets one extra char and drops it
  // afterwards: "A_07" measures 4, is written into 5 and ends as 4.
  out.assign(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.pop_back();
  return true;
}

void AppendPadded(std::u16string& out, std::u16string_view text, int width, bool left) {
  // Width is a minimum counted in UTF-16 units; longer text is not cut. The sign test comes first
  // because -1, meaning no width, would become a huge size_t.
  const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > text.size() ? width - text.size() : 0;
  if (!left) out.append(pad, u' ');
  out.append(text);
  if (left) out.append(pad, u' ');
}

// The widest field and the longest precision a directive may ask for.
constexpr int kMaxFieldWidth = 100000;

// Wide printf with the platform's wide conventions (%s is a wide string).
bool FormatWide(std::u16string& out, const char16_t* format, std::va_list args) {
  CLocaleScope c;
  out.clear();
  if (format == nullptr) return false;
  for (const char16_t* p = format; *p; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    ++p;
    if (*p == u'%') {
      out.push_back(u'%');
      continue;
    }
    // Collects flags, width and precision for snprintf. Strings and characters do not use it; they
    // are padded from width and left.
    std::string directive = "%";
    bool left = false;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
      if (*p == u'-') left = true;
      directive.push_back(static_cast<char>(*p++));
    }
    int width = -1;
    if (*p == u'*') {
      width = va_arg(args, int);
      // The same cap as a written width; INT_MIN has no positive counterpart.
      if (width < -kMaxFieldWidth || width > kMaxFieldWidth) return false;
      // A negative '*' width means left alignment: -4 with the value 7 builds "%-4d" and prints
      // "7" followed by three spaces.
      if (width < 0) {
        left = true;
        width = -width;
        directive.push_back('-');
      }
      directive += std::to_string(width);
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9') {
        width = (width < 0 ? 0 : width) * 10 + (*p - u'0');
        // Checked after each digit, so width is at most 100000 before the next multiplication and
        // cannot overflow int.
        if (width > kMaxFieldWidth) return false;
        directive.push_back(static_cast<char>(*p++));
      }
    }
    // -1 means no precision was given; a bare '.' means 0.
    int precision = -1;
    if (*p == u'.') {
      directive.push_back('.');
      ++p;
      precision = 0;
      if (*p == u'*') {
        precision = va_arg(args, int);
        if (precision > kMaxFieldWidth) return false;
        if (precision < 0) precision = -1;
        directive += std::to_string(precision < 0 ? 0 : precision);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') {
          precision = precision * 10 + (*p - u'0');
          if (precision > kMaxFieldWidth) return false;
          directive.push_back(static_cast<char>(*p++));
        }
      }
    }
    enum class Len { kNone, kHH, kH, kL, kLL, kZ, kJ, kT, kBigL } len = Len::kNone;
    // Two-letter modifiers are tested before their one-letter prefixes, otherwise "hh" would be
    // taken as "h" and leave a stray 'h' as the conversion.
    if (p[0] == u'h' && p[1] == u'h') { len = Len::kHH; p += 2; }
    else if (*p == u'h') { len = Len::kH; ++p; }
    else if (p[0] == u'l' && p[1] == u'l') { len = Len::kLL; p += 2; }
    else if (*p == u'l') { len = Len::kL; ++p; }
    else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') { len = Len::kLL; p += 3; }
    else if (*p == u'z') { len = Len::kZ; ++p; }
    else if (*p == u'j') { len = Len::kJ; ++p; }
    else if (*p == u't') { len = Len::kT; ++p; }
    else if (*p == u'L') { len = Len::kBigL; ++p; }
    const char16_t conv = *p;
    // Catches a format that ends inside a directive, before the loop's ++p could step past the
    // terminator.
    if (conv == 0) return false;
    char buffer[512];
    // Rebuilds the directive with a modifier that matches the C++ type of value, not the one
    // written in the format: "%I64d" goes to snprintf as "%lld". The output is widened char by
    // char into UTF-16.
    auto narrow = [&](auto value, const char* modifier) {
      std::string full = directive + modifier + static_cast<char>(conv);
      const int n = std::snprintf(buffer, sizeof buffer, full.c_str(), value);
      if (n < 0) return false;
      // snprintf reports the full length even when it cuts the output, so a result of 512 or more
      // is formatted again into a string of the right size. Wide fields get here easily.
      if (static_cast<std::size_t>(n) >= sizeof buffer) {
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        std::snprintf(big.data(), big.size(), full.c_str(), value);
        big.pop_back();
        for (char ch : big) out.push_back(static_cast<unsigned char>(ch));
        return true;
      }
      for (int k = 0; k < n; ++k) out.push_back(static_cast<unsigned char>(buffer[k]));
      return true;
    };
    switch (conv) {
      case u'd':
      case u'i':
        switch (len) {
          case Len::kLL: case Len::kJ: if (!narrow(va_arg(args, long long), "ll")) return false; break;
          // z and t are read as long, which relies on size_t and ptrdiff_t having the size of
          // long. A va_arg type of another size would also shift the arguments that follow.
          case Len::kL: case Len::kZ: case Len::kT: if (!narrow(va_arg(args, long), "l")) return false; break;
          // Variadic calls promote short and char to int, so an int is read and then cut back: 300
          // under %hhd prints 44.
          case Len::kH: if (!narrow(static_cast<short>(va_arg(args, int)), "")) return false; break;
          case Len::kHH: if (!narrow(static_cast<signed char>(va_arg(args, int)), "")) return false; break;
          default: if (!narrow(va_arg(args, int), "")) return false; break;
        }
        break;
      case u'u': case u'o': case u'x': case u'X':
        switch (len) {
          case Len::kLL: case Len::kJ: if (!narrow(va_arg(args, unsigned long long), "ll")) return false; break;
          case Len::kL: case Len::kZ: case Len::kT: if (!narrow(va_arg(args, unsigned long), "l")) return false; break;
          case Len::kH: if (!narrow(static_cast<unsigned short>(va_arg(args, unsigned)), "")) return false; break;
          case Len::kHH: if (!narrow(static_cast<unsigned char>(va_arg(args, unsigned)), "")) return false; break;
          default: if (!narrow(va_arg(args, unsigned), "")) return false; break;
        }
        break;
      case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
        // long double has its own argument type and must be fetched as such. Any other length
        // modifier is ignored here, so %lf reads a double.
        if (len == Len::kBigL) {
          if (!narrow(va_arg(args, long double), "L")) return false;
        } else if (!narrow(va_arg(args, double), "")) {
          return false;
        }
        break;
      case u'p':
        if (!narrow(va_arg(args, void*), "")) return false;
        break;
      case u'c':
      case u'C': {
        const int v = va_arg(args, int);
        // %C and %hc keep the low byte of the argument, while plain %c keeps a whole UTF-16 unit.
        char16_t ch = static_cast<char16_t>(conv == u'C' || len == Len::kH ? static_cast<unsigned char>(v) : v);
        AppendPadded(out, std::u16string_view(&ch, 1), width, left);
        break;
      }
      case u's':
      case u'S': {
        const bool narrowArg = conv == u'S' || len == Len::kH;
        std::u16string text;
        if (narrowArg) {
          const char* s = va_arg(args, const char*);
          // The narrow argument is converted up to its NUL even when a precision is given, so it
          // has to be terminated.
          text = s ? Utf8ToUtf16(s) : u"(null)";
        } else {
          const char16_t* s = va_arg(args, const char16_t*);
          // With a precision, at most that many units are read, so the array needs no terminator
          // within them.
          text = s ? std::u16string(s, precision >= 0 ? LengthBounded(s, precision) : Length(s)) : u"(null)";
        }
        // Cuts converted narrow text and "(null)" as well. Precision therefore counts UTF-16 units
        // of the result, not bytes of the UTF-8 argument.
        if (precision >= 0 && text.size() > static_cast<std::size_t>(precision)) text.resize(precision);
        AppendPadded(out, text, width, left);
        break;
      }
      default:
        return false;  // %n and unknown conversions are refused
    }
  }
  return true;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+65E5 splits into 6, 0x17 and 0x25 and becomes E6 97 A5.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: one to three bytes give one unit, four bytes give two, and a bad
  // sequence uses at least one byte for its one replacement.
  out.reserve(utf8.size());
  ForEachUtf8CodePoint(utf8.data(), utf8.size(), [&](char32_t cp) { AppendUtf16(out, cp); });
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // A lower bound only, since a single unit can take three bytes.
  out.reserve(utf16.size());
  ForEachUtf16CodePoint(utf16.data(), utf16.size(), [&](char32_t cp) { AppendUtf8(out, cp); });
  return out;
}

std::size_t Utf8ToUtf16(const char* src, std::ptrdiff_t srcLen, char16_t* dst, std::size_t dstCap) {
  if (src == nullptr) return 0;
  // A length of 0 is an explicit empty source, not a request to search for the NUL.
  const bool countNul = srcLen < 0;
  const std::size_t n = countNul ? std::strlen(src) : static_cast<std::size_t>(srcLen);
  return CopyCounted(Utf8ToUtf16(std::string_view(src, n)), countNul, dst, dstCap);
}

std::size_t Utf16ToUtf8(const char16_t* src, std::ptrdiff_t srcLen, char* dst, std::size_t dstCap) {
  if (src == nullptr) return 0;
  const bool countNul = srcLen < 0;
  const std::size_t n = countNul ? Length(src) : static_cast<std::size_t>(srcLen);
  return CopyCounted(Utf16ToUtf8(std::u16string_view(src, n)), countNul, dst, dstCap);
}

std::string Utf16ToUtf16BE(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (char16_t c : utf16) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

std::u16string Utf16BEToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  // Written as i + 1 < size() because size() - 1 would wrap around for empty input.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Without the unsigned casts a byte such as 0xE5 could be sign-extended and overwrite the high
    // half.
    out.push_back(static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                        static_cast<unsigned char>(bytes[i + 1])));
  }
  return out;
}

std::size_t Length(const char16_t* s) {
  if (s == nullptr) return 0;
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

std::size_t LengthBounded(const char16_t* s, std::size_t max) {
  if (s == nullptr) return 0;
  // The limit is tested before s[n] is read, so s[max] is never touched.
  std::size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

bool CopyBounded(char16_t* dst, std::size_t cap, std::u16string_view src) {
  if (dst == nullptr || cap == 0) return false;
  // Keeps one unit for the NUL: with cap 4, three units fit whole and four are cut to three.
  const std::size_t n = src.size() < cap ? src.size() : cap - 1;
  std::memcpy(dst, src.data(), n * sizeof(char16_t));
  dst[n] = 0;
  return n == src.size();
}

bool CopyBounded(char* dst, std::size_t cap, std::string_view src) {
  if (dst == nullptr || cap == 0) return false;
  const std::size_t n = src.size() < cap ? src.size() : cap - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
  return n == src.size();
}

bool FormatBoundedV(char* dst, std::size_t cap, const char* format, std::va_list args) {
  std::string text;
  const bool ok = format != nullptr && FormatNarrow(text, format, args);
  return FinishBounded(dst, cap, text, ok);
}

bool FormatBounded(char* dst, std::size_t cap, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const bool ok = FormatBoundedV(dst, cap, format, args);
  va_end(args);
  return ok;
}

bool FormatBoundedV(char16_t* dst, std::size_t cap, const char16_t* format, std::va_list args) {
  std::u16string text;
  const bool ok = FormatWide(text, format, args);
  if (cap == 0 || dst == nullptr) return false;
  // On a bad format the text built before the failing directive is still copied: "abc%" leaves
  // "abc" in dst and returns false.
  const bool fits = CopyBounded(dst, cap, text);
  return ok && fits;
}

bool FormatBounded(char16_t* dst, std::size_t cap, const char16_t* format, ...) {
  std::va_list args;
  va_start(args, format);
  const bool ok = FormatBoundedV(dst, cap, format, args);
  va_end(args);
  return ok;
}

bool FormatV(std::string& out, const char* format, std::va_list args) {
  const bool ok = format != nullptr && FormatNarrow(out, format, args);
  // FormatNarrow leaves out untouched when measuring fails, so the caller's earlier text would
  // otherwise survive.
  if (!ok) out.clear();
  return ok;
}

bool FormatV(std::u16string& out, const char16_t* format, std::va_list args) {
  // FormatWide clears out before it reads the format, so neither the format nor a string argument
  // may point into out.
  const bool ok = FormatWide(out, format, args);
  if (!ok) out.clear();
  return ok;
}

std::string Format(const char* format, ...) {
  std::string text;
  std::va_list args;
  va_start(args, format);
  if (format == nullptr || !FormatNarrow(text, format, args)) text.clear();
  va_end(args);
  return text;
}

std::u16string Format(const char16_t* format, ...) {
  std::u16string text;
  std::va_list args;
  va_start(args, format);
  if (!FormatWide(text, format, args)) text.clear();
  va_end(args);
  return text;
}

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Bytes from 0x80 up lie outside A to Z, so non-ASCII letters in UTF-8 must match byte for byte.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(static_cast<unsigned char>(a[i])) != AsciiLower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace hlx::text
