// UTF-8 against iconv, the number test, and the name texts and checks.
#include "app/shell/common/HalvistaCommon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/foundation/HLXSharedConstants.h"
#include "platform/fs/tests/TempFolder.h"
#include "platform/text/Text.h"

namespace {

using hlx::fs::test_support::ReadFile;
using hlx::fs::test_support::TempFolder;
using hlx::fs::test_support::WriteFile;

// Puts the low byte first whatever the host's byte order and writes no byte order mark, since
// iconv is told UTF-16LE and would convert a mark as text. A supplementary character is already
// two units here and simply gives four bytes.
std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

TEST(ConvertToUtf8, EqualsIconvForBmpAndSupplementaryCharacters) {
  // The characters cover each UTF-8 length: ASCII takes one byte, the accented e two, the euro
  // sign and the Japanese text three, and the last two escapes four.
  const std::u16string text = u"clip \u00E9t\u00E9 \u65E5\u672C \u20AC \U0001F3A5 \U00010348 end";
  TempFolder temp;
  WriteFile(temp / "in.txt", Utf16LeBytes(text));
  const std::string command = "iconv -f UTF-16LE -t UTF-8 '" + (temp / "in.txt") + "' > '" + (temp / "out.txt") + "'";
  // Without a successful run there is no reference output to compare with, so the test stops here.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(HalvistaCommon::ConvertToUtf8(text), ReadFile(temp / "out.txt"));
}

TEST(ConvertToUtf8, LoneSurrogatesAndEmptyText) {
  const std::u16string high{u'a', static_cast<char16_t>(0xD83C), u'b'};
  const std::u16string low{static_cast<char16_t>(0xDF65)};
  const std::u16string reversed{static_cast<char16_t>(0xDF65), static_cast<char16_t>(0xD83C)};
  // Each unpaired unit becomes U+FFFD, bytes EF BF BD, and the letter after it survives. The
  // literal is split because b is a hex digit and would otherwise be taken into the \xBD escape.
  EXPECT_EQ(HalvistaCommon::ConvertToUtf8(high), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(HalvistaCommon::ConvertToUtf8(low), "\xEF\xBF\xBD");
  // In the right order these two units would form the single character U+1F365; reversed, each is
  // unpaired and is replaced on its own.
  EXPECT_EQ(HalvistaCommon::ConvertToUtf8(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(HalvistaCommon::ConvertToUtf8(u""), "");
}

TEST(IsNumericText, AcceptsPlainDecimalsOnly) {
  struct Case {
    std::u16string text;
    bool numeric;
  };
  // In the last row the literal is split so that \0 is not read together with the 2 as an octal
  // escape, and the length of 3 keeps the zero unit. Without the length the text would end after
  // the 1 and count as numeric.
  const Case cases[] = {
      {u"12", true}, {u"-0.5", true}, {u".5", true}, {u"+7", true}, {u"0", true}, {u"007.250", true},
      {u"-.5", true}, {u"", false}, {u"1.", false}, {u"1e3", false}, {u" 12", false}, {u"12 ", false},
      {u"1,5", false}, {u"+", false}, {u"-", false}, {u".", false}, {u"+-1", false}, {u"1.2.3", false},
      {u"1_000", false}, {u"0x10", false},
      // Non-ASCII units are refused rather than narrowed: U+0131 and
      // U+0431 end in the byte of "1", U+FF11 is a full-width digit.
      {u"\u0131", false}, {u"1\u0431", false}, {u"\uFF11", false}, {u"\u0130\u0132", false},
      {std::u16string(u"1\0" u"2", 3), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HalvistaCommon::IsNumericText(c.text), c.numeric) << hlx::text::Utf16ToUtf8(c.text);
}

TEST(TrimTrailingDotsAndSpaces, BothEnds) {
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      {u" .clip. . ", u"clip"}, {u"", u""}, {u". . ..", u""}, {u"clip", u"clip"}, {u"a. b", u"a. b"},
      {u"clip.", u"clip"}, {u"\tclip", u"\tclip"},
  };
  for (const Case& c : cases) {
    std::u16string text = c.in;
    // The text is trimmed in place and the same object comes back, so comparing addresses catches
    // a returned copy. Inner dots and blanks stay, and a tab is not trimmed.
    EXPECT_EQ(&TrimTrailingDotsAndSpaces(text), &text);
    EXPECT_EQ(text, c.out) << hlx::text::Utf16ToUtf8(c.in);
  }
}

// The whole name has to match, whatever its case: COM10 and CON.txt are not found. A blank or tab
// at the end is ignored, while a blank in front prevents the match.
TEST(NameChecks, ReservedNames) {
  struct Case {
    std::u16string name;
    bool found;
  };
  const Case cases[] = {
      {u"lpt1", true}, {u"Nul", true}, {u"COM1 ", true}, {u"CON", true}, {u"con\t", true}, {u"aux", true},
      {u" COM1", false}, {u"CONSOLE", false}, {u"CON.txt", false}, {u"", false}, {u"COM10", false},
      // Lower-casing is locale-free: the dotless and dotted i are no "I".
      {u"CON\u0130", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HalvistaCommon::IsNameInList(c.name, ReservedDeviceNames), c.found) << hlx::text::Utf16ToUtf8(c.name);
  // The lookup folds case, and this makes sure that it does so without altering the shared list.
  const std::vector<std::u16string> before = ReservedDeviceNames;
  HalvistaCommon::IsNameInList(u"prn", ReservedDeviceNames);
  EXPECT_EQ(ReservedDeviceNames, before);
}

TEST(NameChecks, RefusedCharactersAndLeadingDotsOrBlanks) {
  struct Case {
    std::u16string name;
    bool refused;
  };
  const Case cases[] = {
      {u"a:b", true}, {u"a\"b", true}, {u"a*", true}, {u"x/y", true}, {u"<", true}, {u"a>b", true},
      {u"?", true}, {u"a\\b", true}, {u"a|b", true}, {u"a.b", false}, {u"", false}, {u"clip 1", false},
  };
  // One refused character at any position is enough. An empty name has none and passes, so
  // emptiness is left for the caller to check.
  for (const Case& c : cases)
    EXPECT_EQ(HalvistaCommon::CheckCtypeName(c.name, RefusedFileNameCharacters), c.refused)
        << hlx::text::Utf16ToUtf8(c.name);

  const auto text = [](std::u16string_view t) { return CUStringWin::CreateWithText(t); };
  EXPECT_TRUE(HalvistaCommon::StartsWithDot(text(u".clip")));
  EXPECT_FALSE(HalvistaCommon::StartsWithDot(text(u"clip.")));
  EXPECT_FALSE(HalvistaCommon::StartsWithDot(text(u"")));
  // A null handle, and below it a string object that was given no text, answer like an empty text,
  // so callers need no check of their own.
  EXPECT_FALSE(HalvistaCommon::StartsWithDot(CUSharedPtr<CUStringWin>()));
  EXPECT_FALSE(HalvistaCommon::StartsWithDot(CUMakeShared<CUStringWin>()));
  EXPECT_TRUE(HalvistaCommon::StartsWithSpace(text(u" clip")));
  EXPECT_FALSE(HalvistaCommon::StartsWithSpace(text(u"\u3000clip")));  // only the ASCII blank
  EXPECT_FALSE(HalvistaCommon::StartsWithSpace(text(u"")));
}

TEST(NameTexts, TokensReplacementsAndSuffixes) {
  EXPECT_EQ(HalvistaCommon::GetLastToken(u"/Out/clip/", u"/"), u"clip");
  EXPECT_EQ(HalvistaCommon::GetLastToken(u"clip", u"/"), u"clip");
  // Delimiters at the end are skipped before the token is cut, so the result is b and not an empty
  // text.
  EXPECT_EQ(HalvistaCommon::GetLastToken(u"a//b//", u"/"), u"b");
  // The second argument is a set of single characters, not one separator: the slash and the
  // backslash each split.
  EXPECT_EQ(HalvistaCommon::GetLastToken(u"a/b\\c", u"/\\"), u"c");
  EXPECT_EQ(HalvistaCommon::GetLastToken(u"///", u"/"), u"");
  EXPECT_EQ(HalvistaCommon::GetLastToken(u"", u"/"), u"");
  // An empty set gives an empty text, unlike a text that merely lacks the delimiter, which comes
  // back whole.
  EXPECT_EQ(HalvistaCommon::GetLastToken(u"a/b", u""), u"");

  EXPECT_EQ(HalvistaCommon::ReplaceLastOccurrence(u"a_b_c", u"_", u"-"), u"a_b-c");
  EXPECT_EQ(HalvistaCommon::ReplaceLastOccurrence(u"aaaa", u"aa", u"X"), u"aaX");  // overlapping finds count
  EXPECT_EQ(HalvistaCommon::ReplaceLastOccurrence(u"clip.MP4", u".MP4", u""), u"clip");
  EXPECT_EQ(HalvistaCommon::ReplaceLastOccurrence(u"clip", u"x", u"y"), u"clip");
  // An empty search text changes nothing. A plain search from the end would find it after the last
  // character and give clipy.
  EXPECT_EQ(HalvistaCommon::ReplaceLastOccurrence(u"clip", u"", u"y"), u"clip");
  EXPECT_EQ(HalvistaCommon::ReplaceLastOccurrence(u"", u"a", u"y"), u"");

  std::u16string out = u"old";
  EXPECT_TRUE(HalvistaCommon::ReplaceSuffix(u"clip.MP4", out, u".MP4", u""));
  EXPECT_EQ(out, u"clip");
  // Without a match the output still receives the input unchanged, replacing what the call before
  // left there. The comparison is exact in case.
  EXPECT_FALSE(HalvistaCommon::ReplaceSuffix(u"clip.mp4", out, u".MP4", u""));
  EXPECT_EQ(out, u"clip.mp4");
  EXPECT_TRUE(HalvistaCommon::ReplaceSuffix(u"clip.KRX", out, u".KRX", u".XML"));
  EXPECT_EQ(out, u"clip.XML");
  EXPECT_FALSE(HalvistaCommon::ReplaceSuffix(u"MP4", out, u".MP4", u""));
  EXPECT_EQ(out, u"MP4");

  EXPECT_TRUE(HalvistaCommon::EndsWith(u"clip.MP4", u".MP4"));
  EXPECT_TRUE(HalvistaCommon::EndsWith(u"clip", u""));
  // The text is shorter than the suffix, so the lengths have to be compared first; an unsigned
  // difference of 3 - 4 would wrap around.
  EXPECT_FALSE(HalvistaCommon::EndsWith(u"MP4", u".MP4"));
  EXPECT_FALSE(HalvistaCommon::EndsWith(u"clip.mp4", u".MP4"));
}

}  // namespace
