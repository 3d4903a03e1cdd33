/*
 * Checks the text conversions, bounded copies, formatting and ASCII case comparison against
 * literal results. Conversions and wide formats run as tables, where one parameterised test body
 * compares each row; the rest are plain tests on small buffers. Many rows sit on an edge:
 * malformed or truncated sequences, a buffer one unit too short, a width just past the cap. The
 * narrow format test changes the process locale for a moment and puts it back.
 */
#include "platform/text/Text.h"

#include <gtest/gtest.h>

#include <climits>

#include <clocale>
#include <string>

using namespace hlx::text;

namespace {

struct Utf8Case {
  // Becomes the suffix of the test name, so it must be unique in its table and use only letters,
  // digits and underscores.
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

class Utf8ToUtf16Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16Table, Decodes) { EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16); }

// Replacement counts follow the decoder's restart rule. In E0 80 AF the 80 is below the 0xA0
// floor, so E0 is replaced alone and the other two bytes fail as leads: three in all. E6 97 at the
// end is a valid prefix and gives just one. The literal "a\x80" "b" is split because 'b' would
// otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUtf16Table,
    ::testing::Values(
        Utf8Case{"empty", "", u""}, Utf8Case{"ascii", "CLIP0001.MP4", u"CLIP0001.MP4"},
        Utf8Case{"two_byte", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        Utf8Case{"three_byte", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
        Utf8Case{"four_byte_pair", "\xF0\x9F\x8E\xA5", u"\U0001F3A5"},
        Utf8Case{"lone_continuation", "a\x80" "b", u"a\uFFFDb"},
        Utf8Case{"overlong_slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        Utf8Case{"overlong_three", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"encoded_surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"above_max", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"truncated_at_end", "ab\xE6\x97", u"ab\uFFFD"},
        Utf8Case{"truncated_then_ascii", "\xE6\x97x", u"\uFFFDx"},
        Utf8Case{"invalid_lead", "\xFF\xFE", u"\uFFFD\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Utf16Case {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

class Utf16ToUtf8Table : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8Table, Encodes) { EXPECT_EQ(Utf16ToUtf8(GetParam().utf16), GetParam().utf8); }

// Lone surrogates are built from numbers because a universal character name may not denote one.
// The embedded NUL row passes explicit lengths, as a plain literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16ToUtf8Table,
    ::testing::Values(Utf16Case{"ascii", u"abc", "abc"}, Utf16Case{"bmp", u"\u00E9\u65E5", "\xC3\xA9\xE6\x97\xA5"},
                      Utf16Case{"pair", u"\U0001F3A5", "\xF0\x9F\x8E\xA5"},
                      Utf16Case{"lone_high", std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},
                      Utf16Case{"lone_low", std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
                      Utf16Case{"high_at_end", u"a" + std::u16string(1, char16_t(0xDBFF)), "a\xEF\xBF\xBD"},
                      Utf16Case{"embedded_nul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextCounted, NulCountingSizeQueriesAndTooSmallBuffers) {
  EXPECT_EQ(Utf8ToUtf16("h\xC3\xA9", -1, nullptr, 0), 3u);  // h, é, NUL
  EXPECT_EQ(Utf8ToUtf16("h\xC3\xA9", 3, nullptr, 0), 2u);   // explicit length counts no NUL
  // Filled with 'x' so that the terminator checked below must come from the call.
  char16_t wide[3] = {u'x', u'x', u'x'};
  EXPECT_EQ(Utf8ToUtf16("h\xC3\xA9", -1, wide, 3), 3u);
  EXPECT_EQ(std::u16string(wide), u"h\u00E9");
  char16_t small[2] = {u'x', u'x'};
  // Three units are needed and two are there: the result is 0 and only an empty text is left.
  EXPECT_EQ(Utf8ToUtf16("h\xC3\xA9", -1, small, 2), 0u);
  EXPECT_EQ(small[0], 0);

  EXPECT_EQ(Utf16ToUtf8(u"\u00E9", -1, nullptr, 0), 3u);
  char narrow[3];
  EXPECT_EQ(Utf16ToUtf8(u"\u00E9", -1, narrow, 3), 3u);
  EXPECT_STREQ(narrow, "\xC3\xA9");
  // Two bytes for the letter plus the NUL make 3, one more than the capacity passed.
  EXPECT_EQ(Utf16ToUtf8(u"\u00E9", -1, narrow, 2), 0u);
  EXPECT_EQ(Utf16ToUtf8(nullptr, -1, narrow, 3), 0u);
}

TEST(TextBigEndian, RoundTripsAndDropsOddByte) {
  const std::u16string text = u"A\u65E5";
  const std::string be = Utf16ToUtf16BE(text);
  // The explicit length keeps the leading zero byte, and splitting the literal stops 'A' from
  // joining the \x00 escape.
  EXPECT_EQ(be, std::string("\x00" "A" "\x65\xE5", 4));
  EXPECT_EQ(Utf16BEToUtf16(be), text);
  EXPECT_EQ(Utf16BEToUtf16(be + "\x01"), text);
}

TEST(TextBounded, CopiesReportTruncation) {
  char16_t w[4];
  EXPECT_TRUE(CopyBounded(w, 4, u"abc"));
  EXPECT_FALSE(CopyBounded(w, 4, u"abcd"));
  EXPECT_EQ(std::u16string(w), u"abc");
  // Even an empty source fails with no room for the NUL.
  EXPECT_FALSE(CopyBounded(w, 0, u""));
  char n[2];
  EXPECT_FALSE(CopyBounded(n, 2, "ab"));
  EXPECT_STREQ(n, "a");
}

TEST(TextFormat, NarrowIsLocaleFreeAndBounded) {
  // A comma-decimal locale must not leak into written numbers.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that was returned.
  const std::string saved = previous ? previous : "C";
  // If the locale is missing, setlocale returns null and changes nothing, so the check below still
  // runs in the current locale.
  const bool haveComma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(Format("%.2f", 0.5), "0.50");
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!haveComma) GTEST_LOG_(INFO) << "no de_DE locale installed; checked the C locale only";

  char buf[8];
  EXPECT_TRUE(FormatBounded(buf, sizeof buf, "%s_%02u", "A", 7u));
  EXPECT_STREQ(buf, "A_07");
  // The full text "CLIP_00000001" has 13 characters; a buffer of 8 keeps the first 7.
  EXPECT_FALSE(FormatBounded(buf, sizeof buf, "%s_%08u", "CLIP", 1u));
  EXPECT_STREQ(buf, "CLIP_00");
}

struct WideFormatCase {
  const char* name;
  std::u16string expected;
  // Computed while the table is built, so the Format calls run before the test body does.
  std::u16string actual;
};

class WideFormatTable : public ::testing::TestWithParam<WideFormatCase> {};

TEST_P(WideFormatTable, Formats) { EXPECT_EQ(GetParam().actual, GetParam().expected); }

// A refused format gives an empty text even if part of it was already built, as in "abc%". The
// star rows use 100001, one past the cap, and INT_MIN, which cannot be negated. The %n row may
// pass null because the directive is refused without fetching its argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, WideFormatTable,
    ::testing::Values(
        WideFormatCase{"wide_string", u"C:/clip_00000012.DPX", Format(u"%s_%08u.DPX", u"C:/clip", 12u)},
        WideFormatCase{"narrow_string", u"<ab>", Format(u"<%hs>", "ab")},
        WideFormatCase{"capital_s_is_narrow", u"<\u00E9>", Format(u"<%S>", "\xC3\xA9")},
        WideFormatCase{"width_and_left", u"[  ab|ab  ]", Format(u"[%4s|%-4s]", u"ab", u"ab")},
        WideFormatCase{"precision_string", u"ab", Format(u"%.2s", u"abcdef")},
        WideFormatCase{"star_width", u"   7", Format(u"%*d", 4, 7)},
        WideFormatCase{"negative_star_width_is_left", u"7   |", Format(u"%*d|", -4, 7)},
        // A width or precision taken from the arguments has the written one's cap.
        WideFormatCase{"star_width_beyond_the_cap", u"", Format(u"%*d", 100001, 7)},
        WideFormatCase{"star_width_int_min", u"", Format(u"%*d", INT_MIN, 7)},
        WideFormatCase{"star_precision_beyond_the_cap", u"", Format(u"%.*f", 100001, 1.0)},
        WideFormatCase{"int64", u"-9000000000", Format(u"%I64d", -9000000000LL)},
        WideFormatCase{"long_long_hex", u"ffffffffff", Format(u"%llx", 0xFFFFFFFFFFULL)},
        WideFormatCase{"double", u"1.250", Format(u"%.3f", 1.25)},
        WideFormatCase{"char", u"x=\u65E5", Format(u"x=%c", static_cast<int>(u'\u65E5'))},
        WideFormatCase{"percent", u"100%", Format(u"%d%%", 100)},
        WideFormatCase{"null_string", u"(null)", Format(u"%s", static_cast<const char16_t*>(nullptr))},
        WideFormatCase{"refuses_n", u"", Format(u"%n", static_cast<int*>(nullptr))},
        WideFormatCase{"dangling_percent", u"", Format(u"abc%")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextFormat, WideBoundedReportsTruncation) {
  char16_t buf[6];
  // Five units and the NUL fill the buffer exactly; the '!' in the next call is one too many.
  EXPECT_TRUE(FormatBounded(buf, 6, u"%s", u"abcde"));
  EXPECT_FALSE(FormatBounded(buf, 6, u"%s!", u"abcde"));
  EXPECT_EQ(std::u16string(buf), u"abcde");
}

TEST(TextCase, AsciiOnlyFolding) {
  EXPECT_TRUE(EqualsIgnoreAsciiCase(u".mp4", u".MP4"));
  EXPECT_TRUE(EqualsIgnoreAsciiCase(std::string_view("DCIM"), std::string_view("dcim")));
  // The two code points are the upper and lower case of one accented letter.
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"\u00C9", u"\u00E9"));  // no folding beyond ASCII
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"abc", u"ab"));
}

}  // namespace
