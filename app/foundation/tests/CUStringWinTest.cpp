/*
 * Tests CUStringWin from construction through encoding, comparison, searching and slicing to path
 * operations, with tables wherever one operation has many inputs. Three states recur and must not
 * be mixed up: an empty pointer, a string that was never set, and a string that is set but has
 * length 0. Lengths and positions count UTF-16 units, while the buffer sizes passed to
 * GetMultiByteString and GetWideString count bytes including the terminator. Refusals come back as
 * a failure result or an empty pointer, and the path tables also check that a failed call leaves
 * its output alone.
 */
#include "app/foundation/CUArray.h"
#include "app/foundation/CUStringWin.h"
#include "app/foundation/tests/FoundationTestFiles.h"
#include "tests/support/gtest/CaseName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using foundation_test::Str;

namespace {

// Gives a valid pointer to a string that was never set, which is a different input from an empty
// pointer.
CUSharedPtr<CUStringWin> Unset() { return CUSharedPtr<CUStringWin>(new CUStringWin()); }

// Asks for the size first, then converts into a buffer of that size. The size includes the
// terminator, so the last byte is dropped: "abc" reports 4, fills 4 bytes and is cut back to 3. An
// unset string gives "<failed>", which shows up plainly in a comparison.
std::string Utf8Of(const CUStringWin& s) {
  std::size_t size = 0;
  if (CUFailed(s.GetMultiByteString(nullptr, kCUEncodingUTF8, &size))) return "<failed>";
  std::string bytes(size, '\0');
  if (CUFailed(s.GetMultiByteString(bytes.data(), kCUEncodingUTF8, &size))) return "<failed>";
  bytes.resize(size - 1);
  return bytes;
}

TEST(CUStringWin, UnsetAndEmptyDiffer) {
  CUStringWin unset;
  CUStringWin empty("");
  CUStringWin fromNull(nullptr);
  EXPECT_EQ(unset.GetWideChars(), nullptr);
  ASSERT_NE(empty.GetWideChars(), nullptr);
  EXPECT_EQ(empty.GetWideChars()[0], u'\0');
  EXPECT_TRUE(fromNull.IsSet());
  EXPECT_EQ(fromNull.Length(), 0u);

  std::size_t size = 0;
  EXPECT_EQ(unset.GetWideString(nullptr, &size), kCUResultFailure);
  EXPECT_EQ(empty.GetWideString(nullptr, &size), kCUResultSuccess);
  // Even an empty string needs its terminator, one 16-bit unit, hence 2 bytes. The unset string
  // above fails instead of reporting a size.
  EXPECT_EQ(size, 2u);

  CUSharedPtr<CUStringWin> description = unset.Description();
  ASSERT_TRUE(description);
  EXPECT_FALSE(description->IsSet());
  // An unset string equals nothing, not even itself, so equality cannot be used to detect that
  // state.
  EXPECT_FALSE(unset.IsEqualToString(unset));
}

TEST(CUStringWin, Utf8ConstructionReplacesMalformedSequences) {
  // The literal is split because a hex escape takes every hex digit that follows, and b is one.
  // The stray FF byte becomes the replacement character, while the valid pair C3 A9 becomes one
  // unit.
  CUStringWin s("a\xFF" "b\xC3\xA9");
  EXPECT_EQ(s.View(), u"a\uFFFDb\u00E9");
}

// GetMultiByteString: size queries and conversions, per encoding.
struct MultiByteCase {
  const char* name;
  const char* text;
  int encoding;
  std::size_t expectedSize;  // from the null-buffer query
  std::vector<unsigned char> expectedBytes;
};

class MultiByteTable : public ::testing::TestWithParam<MultiByteCase> {};

TEST_P(MultiByteTable, QueryThenConvert) {
  const MultiByteCase& c = GetParam();
  CUStringWin s(c.text);
  std::size_t size = 0;
  ASSERT_EQ(s.GetMultiByteString(nullptr, c.encoding, &size), kCUResultSuccess);
  EXPECT_EQ(size, c.expectedSize);
  // The filler makes a byte that the conversion fails to write visible, since the whole buffer is
  // compared, terminator included.
  std::vector<char> buffer(size, '\x55');
  ASSERT_EQ(s.GetMultiByteString(buffer.data(), c.encoding, &size), kCUResultSuccess);
  EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.end()), c.expectedBytes);
}

// The sizes follow from the encoding: "abc" takes 3 + 1 bytes in UTF-8 but (3 + 1) * 2 = 8 in
// big-endian UTF-16. An encoding code without a meaning of its own, such as 7, falls back to
// UTF-8. The utf8_pair row needs two UTF-16 units inside the string, which must join again into
// one four-byte sequence.
INSTANTIATE_TEST_SUITE_P(
    Encodings, MultiByteTable,
    ::testing::Values(
        MultiByteCase{"utf8_ascii", "abc", kCUEncodingUTF8, 4, {'a', 'b', 'c', 0}},
        MultiByteCase{"utf8_any_other_code", "abc", 7, 4, {'a', 'b', 'c', 0}},
        MultiByteCase{"ansi_is_utf8", "\xC3\xA9", kCUEncodingANSI, 3, {0xC3, 0xA9, 0}},
        MultiByteCase{"utf16be_ascii", "abc", kCUEncodingUTF16BE, 8, {0, 'a', 0, 'b', 0, 'c', 0, 0}},
        MultiByteCase{"utf16be_bmp", "\xE6\x97\xA5", kCUEncodingUTF16BE, 4, {0x65, 0xE5, 0, 0}},
        MultiByteCase{"utf8_pair", "\xF0\x9F\x8E\xA5", kCUEncodingUTF8, 5, {0xF0, 0x9F, 0x8E, 0xA5, 0}},
        MultiByteCase{"utf8_empty", "", kCUEncodingUTF8, 1, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CUStringWin, MultiByteRefusals) {
  CUStringWin unset;
  CUStringWin abc("abc");
  std::size_t size = 16;
  char buffer[16];
  EXPECT_EQ(unset.GetMultiByteString(nullptr, kCUEncodingUTF8, &size), kCUResultFailure);
  EXPECT_EQ(abc.GetMultiByteString(buffer, kCUEncodingUTF8, nullptr), kCUResultFailure);
  size = 0;
  EXPECT_EQ(abc.GetMultiByteString(buffer, kCUEncodingUTF8, &size), kCUResultFailure);
  // UTF-8 output is refused when it does not fit whole, and the buffer is left starting with a
  // terminator, so it reads as empty text.
  size = 3;  // no room for the terminator
  EXPECT_EQ(abc.GetMultiByteString(buffer, kCUEncodingUTF8, &size), kCUResultFailure);
  EXPECT_EQ(buffer[0], '\0');
  size = 1;
  EXPECT_EQ(abc.GetMultiByteString(buffer, kCUEncodingUTF16BE, &size), kCUResultFailure);
  // A big-endian buffer below the queried size keeps whole units and its terminator.
  std::memset(buffer, 0x55, sizeof buffer);
  // Five bytes hold two whole units. One carries the letter a, the other the terminator, and the
  // odd fifth byte must be zero as well. Unlike UTF-8, this encoding shortens the text and reports
  // success; only a size below one unit, as with 1 above, is refused.
  size = 5;
  EXPECT_EQ(abc.GetMultiByteString(buffer, kCUEncodingUTF16BE, &size), kCUResultSuccess);
  const unsigned char expected[5] = {0, 'a', 0, 0, 0};
  EXPECT_EQ(std::memcmp(buffer, expected, 5), 0);
}

TEST(CUStringWin, WideStringSizesInBytes) {
  CUStringWin abc("abc");
  std::size_t size = 0;
  ASSERT_EQ(abc.GetWideString(nullptr, &size), kCUResultSuccess);
  // Three units and the terminator make 4 * 2 = 8 bytes, so the size of 7 tried next is one byte
  // short.
  EXPECT_EQ(size, 8u);
  char16_t buffer[8];
  size = 7;
  EXPECT_EQ(abc.GetWideString(buffer, &size), kCUResultFailure);
  size = 0;
  EXPECT_EQ(abc.GetWideString(buffer, &size), kCUResultFailure);
  size = sizeof buffer;
  ASSERT_EQ(abc.GetWideString(buffer, &size), kCUResultSuccess);
  EXPECT_EQ(std::u16string(buffer), u"abc");
}

// Option 0 compares exactly and option 1 ignores the case of ASCII letters. With another value the
// answer is false even for identical texts, as the row with option 2 shows.
struct CompareCase {
  const char* a;
  const char* b;
  int option;
  bool equal;
};

class CompareTable : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTable, IsEqualToStringWithOption) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(CUStringWin(c.a).IsEqualToStringWithOption(CUStringWin(c.b), c.option), c.equal);
  EXPECT_EQ(CUStringWin(c.a).IsEqualToStringWithOption(Str(c.b), c.option), c.equal);
}

INSTANTIATE_TEST_SUITE_P(Options, CompareTable,
                         ::testing::Values(CompareCase{"Clip.MP4", "Clip.MP4", 0, true},
                                           CompareCase{"Clip.MP4", "clip.mp4", 0, false},
                                           CompareCase{"Clip.MP4", "clip.mp4", 1, true},
                                           CompareCase{"\xC3\x89", "\xC3\xA9", 1, false},  // only ASCII folds
                                           CompareCase{"abc", "abc", 2, false},
                                           CompareCase{"", "", 0, true},
                                           CompareCase{"ab", "abc", 1, false}),
                         [](const auto& info) {
                           // The option belongs in the name because two rows compare the same pair
                           // of texts, and gtest needs a distinct name for each case.
                           return hlx::testsupport::CaseNamePart(info.param.a) + "_vs_" + hlx::testsupport::CaseNamePart(info.param.b) + "_option" +
                                  std::to_string(info.param.option);
                         });

TEST(CUStringWin, ComparisonsWithUnsetOrEmptyPointers) {
  CUStringWin abc("abc");
  EXPECT_FALSE(abc.IsEqualToStringWithOption(CUSharedPtr<CUStringWin>(), 0));
  EXPECT_FALSE(abc.IsEqualToStringWithOption(*Unset(), 0));
  // An unset string is not less on either side, so sorting by IsLessThan cannot place it before or
  // after set ones.
  EXPECT_FALSE(abc.IsLessThan(*Unset()));
  EXPECT_FALSE(Unset()->IsLessThan(abc));
}

TEST(CUStringWin, IsLessThanComparesUnsignedUnits) {
  CUStringWin high;
  // As a signed 16-bit value, 0xE000 would be negative and sort below z. Only an unsigned
  // comparison puts it above, as the test expects.
  const char16_t highUnit[] = {0xE000, 0};
  high.SetWideString(highUnit);
  EXPECT_TRUE(CUStringWin("ab").IsLessThan(CUStringWin("abc")));
  EXPECT_FALSE(CUStringWin("abc").IsLessThan(CUStringWin("ab")));
  EXPECT_TRUE(CUStringWin("B").IsLessThan(CUStringWin("a")));
  EXPECT_TRUE(CUStringWin("z").IsLessThan(high));
  EXPECT_FALSE(CUStringWin("x").IsLessThan(CUStringWin("x")));
}

struct RangeCase {
  const char* name;
  const char* text;
  const char* needle;  // nullptr: an empty needle pointer
  int option;
  std::uint64_t location;
  std::uint64_t length;
};

class RangeTable : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeTable, RangeOfString) {
  const RangeCase& c = GetParam();
  const CURange r = CUStringWin(c.text).RangeOfString(c.needle ? Str(c.needle) : CUSharedPtr<CUStringWin>(), c.option);
  EXPECT_EQ(r.location, c.location);
  EXPECT_EQ(r.length, c.length);
}

// A miss is reported as kCUNotFound with length 0, and bad options or needles end the same way. In
// "DCIM/DCIM" the needle "CIM" occurs at 1 and at 6, and the first match wins, giving location 1
// and length 3.
INSTANTIATE_TEST_SUITE_P(Cases, RangeTable,
                         ::testing::Values(RangeCase{"folded", "abc", "B", 1, 1, 1},
                                           RangeCase{"exact_misses_case", "abc", "B", 0, kCUNotFound, 0},
                                           RangeCase{"first_of_two", "DCIM/DCIM", "CIM", 0, 1, 3},
                                           RangeCase{"bad_option", "abc", "b", 3, kCUNotFound, 0},
                                           RangeCase{"empty_pointer", "abc", nullptr, 0, kCUNotFound, 0},
                                           RangeCase{"longer_needle", "ab", "abc", 0, kCUNotFound, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CUStringWin, RangeOfStringWithUnsetSides) {
  EXPECT_EQ(Unset()->RangeOfString(Str("a"), 0).location, kCUNotFound);
  EXPECT_EQ(CUStringWin("a").RangeOfString(Unset(), 0).location, kCUNotFound);
}

TEST(CUStringWin, LengthAndCharacterCountWithSurrogates) {
  CUStringWin s;
  // The first two units form a surrogate pair and count as one character, so 3 units make 2
  // characters.
  const char16_t text[] = {0xD83C, 0xDFA5, u'x', 0};
  s.SetWideString(text);
  EXPECT_EQ(s.Length(), 3u);
  EXPECT_EQ(s.CharacterCount(), 2u);
  const char16_t lone[] = {0xDFA5, 0xD83C, 0};  // low before high: both count
  s.SetWideString(lone);
  EXPECT_EQ(s.CharacterCount(), 2u);
  EXPECT_EQ(Unset()->Length(), 0u);
  EXPECT_EQ(Unset()->CharacterCount(), 0u);
}

struct SubstringCase {
  const char* name;
  std::uint64_t location;
  std::uint64_t length;
  const char* expected;  // nullptr: an empty pointer
};

class SubstringTable : public ::testing::TestWithParam<SubstringCase> {};

TEST_P(SubstringTable, SubstringWithRangeOfAbc) {
  const SubstringCase& c = GetParam();
  CUSharedPtr<CUStringWin> piece = CUStringWin("abc").SubstringWithRange(c.location, c.length);
  if (c.expected == nullptr) {
    EXPECT_TRUE(piece.IsEmpty());
  } else {
    ASSERT_TRUE(piece);
    EXPECT_EQ(Utf8Of(*piece), c.expected);
  }
}

// A range is valid when it ends at or before the length, 3 here. Location 3 with length 0
// therefore gives an empty string, while 2 + 2 = 4 gives an empty pointer. In wrapping_sum, 1 plus
// the largest 64-bit value wraps to 0, so a plain check of the sum would let it pass. The location
// 0x80000000 would turn negative if it were narrowed to a 32-bit int.
INSTANTIATE_TEST_SUITE_P(Cases, SubstringTable,
                         ::testing::Values(SubstringCase{"middle", 1, 1, "b"}, SubstringCase{"whole", 0, 3, "abc"},
                                           SubstringCase{"past_end", 2, 2, nullptr},
                                           SubstringCase{"empty_at_end", 3, 0, ""},
                                           SubstringCase{"location_above_int", 0x80000000ull, 0, nullptr},
                                           SubstringCase{"wrapping_sum", 1, 0xFFFFFFFFFFFFFFFFull, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CUStringWin, SubstringFromIndex) {
  CUStringWin abc("abc");
  ASSERT_TRUE(abc.SubstringFromIndex(1));
  EXPECT_EQ(Utf8Of(*abc.SubstringFromIndex(1)), "bc");
  ASSERT_TRUE(abc.SubstringFromIndex(3));
  EXPECT_EQ(abc.SubstringFromIndex(3)->Length(), 0u);
  // Index 3, the length, still yields an empty string; one further yields an empty pointer.
  EXPECT_TRUE(abc.SubstringFromIndex(4).IsEmpty());
  EXPECT_TRUE(Unset()->SubstringFromIndex(0).IsEmpty());
}

TEST(CUStringWin, AppendingSettingAndCopying) {
  CUStringWin abc("abc");
  EXPECT_EQ(Utf8Of(abc.StringByAppendingString(CUStringWin("de"))), "abcde");
  EXPECT_EQ(Utf8Of(abc.StringByAppendingString(CUStringWin())), "abc");
  CUStringWin fromUnset = CUStringWin().StringByAppendingString(CUStringWin("x"));
  EXPECT_EQ(Utf8Of(fromUnset), "x");
  // The result is returned by value and no CUSharedPtr has taken it, so its count stays 0.
  EXPECT_EQ(fromUnset.ReferenceCount(), 0);

  CUStringWin target("old");
  target.SetString(abc);
  EXPECT_TRUE(target.IsEqualToString(abc));
  EXPECT_NE(target.GetWideChars(), abc.GetWideChars());  // copied, not shared
  // Copying from an unset string makes the target unset, whereas SetWideString with a null pointer
  // below makes it set and empty.
  target.SetString(CUStringWin());
  EXPECT_FALSE(target.IsSet());

  const char16_t withNul[] = {u'a', 0, u'b'};
  // The view carries its own length, so the zero in the middle is kept as text and does not end
  // the string.
  target.SetText(std::u16string_view(withNul, 3));
  EXPECT_EQ(target.Length(), 3u);
  CUSharedPtr<CUStringWin> created = CUStringWin::CreateWithText(u"made");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->View(), u"made");
  EXPECT_EQ(created->ReferenceCount(), 1);

  target.SetWideString(nullptr);
  EXPECT_TRUE(target.IsSet());
  EXPECT_EQ(target.Length(), 0u);

  EXPECT_TRUE(CUStringWin::CreateWithString(CUSharedPtr<CUStringWin>()).IsEmpty());
  EXPECT_TRUE(CUStringWin::CreateWithString(Unset()).IsEmpty());
  CUSharedPtr<CUStringWin> source = Str("abc");
  CUSharedPtr<CUStringWin> copy = CUStringWin::CreateWithString(source);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.Get(), source.Get());
  EXPECT_TRUE(copy->IsEqualToString(*source));
  EXPECT_EQ(copy->ReferenceCount(), 1);
}

TEST(CUStringWin, StringWithFormat) {
  // In this format %s takes UTF-16 text and %S takes UTF-8 text. Passing the wrong kind would
  // misread the argument, since variadic arguments carry no type.
  CUSharedPtr<CUStringWin> formatted =
      CUStringWin::StringWithFormat(Str("%s=%S, %d, %.1f"), u"name", "\xC3\xA9", 42, 0.5);
  ASSERT_TRUE(formatted);
  EXPECT_EQ(formatted->View(), u"name=\u00E9, 42, 0.5");

  // Longer than any first guess at the size.
  const std::u16string longText(5000, u'x');
  CUSharedPtr<CUStringWin> wide = CUStringWin::StringWithFormat(Str("[%s]"), longText.c_str());
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->Length(), 5002u);

  EXPECT_TRUE(CUStringWin::StringWithFormat(CUSharedPtr<CUStringWin>()).IsEmpty());
  EXPECT_TRUE(CUStringWin::StringWithFormat(Unset()).IsEmpty());
  int written = 0;
  // A format containing %n is refused as a whole, so the text before it is not returned either.
  EXPECT_TRUE(CUStringWin::StringWithFormat(Str("a%n"), &written).IsEmpty());
}

// Path operations on POSIX paths.
enum class PathOp { kParent, kFileName, kStem, kExtension, kLastComponent };

struct PathCase {
  const char* name;
  PathOp op;
  const char* path;
  const char* expected;  // nullptr: the operation fails
};

class PathTable : public ::testing::TestWithParam<PathCase> {};

// The output starts with a known text, so a failing operation that still wrote to it would be
// noticed. The preset failure result is overwritten by the one operation the case selects.
TEST_P(PathTable, Operation) {
  const PathCase& c = GetParam();
  CUStringWin path(c.path);
  CUStringWin out("untouched");
  CUResult result = kCUResultFailure;
  switch (c.op) {
    case PathOp::kParent: result = path.GetParentPath(out); break;
    case PathOp::kFileName: result = path.GetFileName(out); break;
    case PathOp::kStem: result = path.GetFileNameWithoutExtension(out); break;
    case PathOp::kExtension: result = path.GetExtension(out); break;
    case PathOp::kLastComponent: result = path.GetLastPathComponent(out); break;
  }
  if (c.expected == nullptr) {
    EXPECT_EQ(result, kCUResultFailure);
    EXPECT_EQ(Utf8Of(out), "untouched");
  } else {
    EXPECT_EQ(result, kCUResultSuccess);
    EXPECT_EQ(Utf8Of(out), c.expected);
  }
}

// The parent is the text before the last separator, so "/a/b/" loses only its trailing separator
// and "/a/b/" has the parent "/a/b". The extension starts at the last dot of the file name and
// includes it, but a dot that opens the name does not count. The last component, unlike the file
// name, ignores a trailing separator and gives the root for "/".
INSTANTIATE_TEST_SUITE_P(
    Posix, PathTable,
    ::testing::Values(
        PathCase{"parent_of_file", PathOp::kParent, "/a/b", "/a"},
        PathCase{"parent_is_root", PathOp::kParent, "/a", "/"},
        PathCase{"root_has_no_parent", PathOp::kParent, "/", nullptr},
        PathCase{"empty_has_no_parent", PathOp::kParent, "", nullptr},
        PathCase{"trailing_separator_goes", PathOp::kParent, "/a/b/", "/a/b"},
        PathCase{"relative_name", PathOp::kParent, "clip.mp4", ""},
        PathCase{"file_name", PathOp::kFileName, "/m/DCIM/CLIP0001.MP4", "CLIP0001.MP4"},
        PathCase{"file_name_of_folder_path", PathOp::kFileName, "/m/DCIM/", ""},
        PathCase{"stem", PathOp::kStem, "/m/clip.take.MP4", "clip.take"},
        PathCase{"extension", PathOp::kExtension, "/m/clip.take.MP4", ".MP4"},
        PathCase{"extension_only_in_name", PathOp::kExtension, "/m.d/clip", ""},
        PathCase{"hidden_name_has_no_extension", PathOp::kExtension, "/m/.thumbs", ""},
        PathCase{"hidden_name_stem", PathOp::kStem, "/m/.thumbs", ".thumbs"},
        PathCase{"trailing_dot", PathOp::kExtension, "/m/clip.", "."},
        PathCase{"last_of_root", PathOp::kLastComponent, "/", "/"},
        PathCase{"last_of_folder", PathOp::kLastComponent, "/dir/", "dir"},
        PathCase{"last_of_file", PathOp::kLastComponent, "/dir/file.txt", "file.txt"},
        PathCase{"last_of_relative", PathOp::kLastComponent, "file.txt", "file.txt"},
        PathCase{"last_of_empty", PathOp::kLastComponent, "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct AppendCase {
  const char* name;
  const char* base;
  const char* component;
  const char* expected;  // nullptr: the join is refused
};

class AppendTable : public ::testing::TestWithParam<AppendCase> {};

// Runs the same join through both interfaces, so the result word and the returned pointer must
// agree on success and on refusal.
TEST_P(AppendTable, AppendPathComponent) {
  const AppendCase& c = GetParam();
  CUStringWin out("untouched");
  const CUResult result = CUStringWin(c.base).AppendPathComponent(CUStringWin(c.component), out);
  CUSharedPtr<CUStringWin> joined = CUStringWin(c.base).StringByAppendingPathComponent(Str(c.component));
  if (c.expected == nullptr) {
    EXPECT_EQ(result, kCUResultFailure);
    EXPECT_TRUE(joined.IsEmpty());
  } else {
    EXPECT_EQ(result, kCUResultSuccess);
    EXPECT_EQ(Utf8Of(out), c.expected);
    ASSERT_TRUE(joined);
    EXPECT_EQ(Utf8Of(*joined), c.expected);
  }
}

// The cases store bare c_str pointers, so these strings must live unchanged as long as the tests
// run. They sit on both sides of the length limit: 1 + 257 = 258 units pass, and 1 + 259 = 260 are
// refused.
const std::string k259(259, 'a');
const std::string k258WithRoot = "/" + std::string(257, 'a');
const std::string k260WithRoot = "/" + k259;

// The join inserts one separator where none is present and resolves the dot steps. Steps above the
// root vanish, but a relative path keeps them: in "a/../../b" the first step cancels a and the
// second stays, giving "../b". In result_too_long both parts fit alone, but 258 units plus a
// separator and c make 260.
INSTANTIATE_TEST_SUITE_P(
    Posix, AppendTable,
    ::testing::Values(AppendCase{"plain", "/a/b", "c", "/a/b/c"},
                      AppendCase{"base_with_separator", "/a/b/", "c", "/a/b/c"},
                      AppendCase{"component_with_separator", "/a/b", "/c", "/a/b/c"},
                      AppendCase{"parent_step", "/a/b", "../c", "/a/c"},
                      AppendCase{"current_step", "/a/./b", "./c", "/a/b/c"},
                      AppendCase{"parent_above_root", "/", "../../c", "/c"},
                      AppendCase{"keeps_trailing", "/a", "b/", "/a/b/"},
                      AppendCase{"onto_root", "/", "c", "/c"},
                      AppendCase{"empty_component", "/a/b", "", "/a/b"},
                      AppendCase{"relative_base", "a", "b", "a/b"},
                      AppendCase{"relative_keeps_leading_parent_steps", "a", "../../b", "../b"},
                      AppendCase{"back_to_nothing", "a", "..", "."},
                      AppendCase{"just_fits", k258WithRoot.c_str(), "", k258WithRoot.c_str()},
                      AppendCase{"base_too_long", k260WithRoot.c_str(), "c", nullptr},
                      AppendCase{"result_too_long", k258WithRoot.c_str(), "c", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CUStringWin, PathOperationsRefuseUnsetAndOverlongPaths) {
  CUStringWin unset;
  CUStringWin overlong(("/" + k259).c_str());  // 260 units: does not fit
  CUStringWin out;
  // Both strings must fail every operation, the unset one for lack of text and the overlong one
  // for its length.
  for (const CUStringWin* path : {&unset, &overlong}) {
    EXPECT_EQ(path->GetParentPath(out), kCUResultFailure);
    EXPECT_EQ(path->GetFileName(out), kCUResultFailure);
    EXPECT_EQ(path->GetFileNameWithoutExtension(out), kCUResultFailure);
    EXPECT_EQ(path->GetExtension(out), kCUResultFailure);
    EXPECT_EQ(path->GetLastPathComponent(out), kCUResultFailure);
    EXPECT_EQ(path->AppendPathComponent(CUStringWin("x"), out), kCUResultFailure);
  }
  EXPECT_TRUE(CUStringWin("/a").StringByAppendingPathComponent(CUSharedPtr<CUStringWin>()).IsEmpty());
  EXPECT_EQ(CUStringWin("/a").AppendPathComponent(unset, out), kCUResultFailure);
}

// Owns its path as std::string because one row builds it at run time, so a bare pointer to the
// temporary would dangle.
struct ComponentsCase {
  const char* name;
  std::string path;
  std::vector<std::string> pieces;
};

class ComponentsTable : public ::testing::TestWithParam<ComponentsCase> {};

TEST_P(ComponentsTable, GetPathComponents) {
  const ComponentsCase& c = GetParam();
  CUSharedPtr<CUArray> pieces;
  ASSERT_EQ(CUStringWin(c.path.c_str()).GetPathComponents(pieces), kCUResultSuccess);
  ASSERT_TRUE(pieces);
  std::vector<std::string> got;
  for (std::size_t i = 0; i < pieces->Count(); ++i) {
    CUSharedPtr<CUStringWin> piece = pieces->ObjectAtIndex(i).DynamicCastToString();
    ASSERT_TRUE(piece);
    got.push_back(Utf8Of(*piece));
  }
  EXPECT_EQ(got, c.pieces);
}

// Splits at each separator and keeps empty pieces, so a leading separator yields a first piece of
// "" and "a//b" a middle one. A single trailing separator adds no piece, which is why "/" gives
// one empty piece and not two. The last row is 303 units long and still works, unlike the
// operations refused above for their length.
INSTANTIATE_TEST_SUITE_P(
    Posix, ComponentsTable,
    ::testing::Values(ComponentsCase{"absolute_with_trailing", "/a/b/", {"", "a", "b"}},
                      ComponentsCase{"relative", "a/b", {"a", "b"}},
                      ComponentsCase{"double_leading", "//a", {"", "", "a"}},
                      ComponentsCase{"empty", "", {""}},
                      ComponentsCase{"root", "/", {""}},
                      ComponentsCase{"inner_empty", "a//b", {"a", "", "b"}},
                      ComponentsCase{"no_length_limit", "/" + std::string(300, 'x') + "/y",
                                     {"", std::string(300, 'x'), "y"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CUStringWin, GetPathComponentsOfUnsetFails) {
  CUSharedPtr<CUArray> pieces;
  EXPECT_EQ(CUStringWin().GetPathComponents(pieces), kCUResultFailure);
  // On failure the output pointer stays empty; there is no empty array to count.
  EXPECT_TRUE(pieces.IsEmpty());
}

}  // namespace
