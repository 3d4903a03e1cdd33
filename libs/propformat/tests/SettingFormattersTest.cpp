// The camera-setting formatters (white balance, autofocus, picture presets
// and colour, rows with rules of their own, custom functions, GPS): each
// through its format row, on the core's own property items holding exact
// record bytes, with the module's real texts. Flat rows state the whole
// sequence of display calls; composite rows are read back from the core's
// own displays, children included.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "libs/propformat/CustomFunctionLists.h"
#include "libs/propformat/PropFormatTables.h"
#include "libs/propformat/ResourceModule.h"
#include "libs/propformat/SettingFormatters.h"
#include "libs/propformat/SettingMembers.h"
#include "libs/propformat/tests/FormatterCases.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace propformat::test {
namespace {
namespace setting_formatters_test {

// Runs the camera-setting formatters on items of exact bytes and checks what they display. Flat
// rows go through RunAll with a recording display, and Value and Named build the exact call
// sequence expected, order included. Composite rows go through Run on the core's own display,
// which is read back with its children into a Tree. The last two tests sweep the listed rows over
// truncated and random items and look up the text ids in use. All of it needs the resource module
// that the base fixture loads in SetUp.
Calls Value(const std::string& text, bool valid) {
    return {"value:" + text, std::string("valid:") + (valid ? "1" : "0"), "fixed:1"};
}
// Puts the name call ahead of the others: Named("Servo AF", Finished(true)) gives name, valid and
// fixed, in that order. The list is taken by value, so the caller's copy does not change.
Calls Named(const std::string& name, Calls rest) {
    rest.insert(rest.begin(), "name:" + name);
    return rest;
}

// A display read back with its children.
struct Tree {
    Shown self;
    // One level only: children of children are not read.
    std::vector<Shown> children;
};

class SettingFormatters : public FormatterCases {
protected:
    // Uses a real display instead of a recording one, because children can then be fetched from
    // it. The order of the calls is lost, and only the final state can be compared.
    Tree Run(PropertyFormatter f, std::uint32_t flags, const Bytes& bytes) {
        Ref<mxkplug::PropertyDisplay> d = core_.Display();
        Ref<mxkplug::PropertyItem> item = core_.Item(bytes.b);
        EXPECT_EQ(f(flags, core_.Factory(), item.get(), d.get(), texts_.get()), 0);
        Tree t{core_.Read(d.get()), {}};
        // Children are read in index order, so the expected lists have to state them in that order
        // too. The holder c is new on each pass and gives up its child at the end of it.
        for (std::uint32_t i = 0; i < d->GetChildCount(); ++i) {
            Ref<mxkplug::PropertyDisplay> c;
            EXPECT_EQ(d->GetChild(i, c.put()), 0);
            t.children.push_back(core_.Read(c.get()));
        }
        return t;
    }
    // The id must have a format row: RowFormatter returns null for one it does not find, and Run
    // calls the pointer directly.
    Tree RunRow(std::uint32_t id, std::uint32_t flags, const Bytes& bytes) { return Run(RowFormatter(id), flags, bytes); }
};

using NameValue = std::vector<std::pair<std::string, std::string>>;
// Keeps names and values only. Validity, unit and the fixed flag of a child have to be checked
// separately.
NameValue NamesAndValues(const Tree& t) {
    NameValue out;
    for (const Shown& s : t.children)
        out.emplace_back(s.name, s.value);
    return out;
}

// Kept by hand and used by both the null-item test and the random-item test. A new setting row is
// covered by them only once its id is added here.
constexpr std::uint32_t kSettingRows[] = {
    0x4000001E, 0x40000033, 0x40000030, 0x4000001F, 0x40000166, 0x40000167, 0x40000168, 0x40000169, 0x400001A8,
    0x40000185, 0x40000187, 0x40000186, 0x40000194, 0x40000038, 0x40000021, 0x40000020, 0x40000183, 0x40000026,
    0x40000031, 0x24000050, 0x24000051, 0x40000190, 0x4000002B, 0x40000180, 0x40000039, 0x4000002A, 0x40000191};

// A null item returns 0; only the body number and the variable amount
// finish their display invalid.
TEST_F(SettingFormatters, NullItems) {
    for (std::uint32_t id : kSettingRows) {
        SCOPED_TRACE(testing::Message() << std::hex << id);
        PropertyFormatter f = RowFormatter(id);
        ASSERT_NE(f, nullptr);
        RecordingDisplay d;
        // All four low flag bits are set, so name and value are both asked for and the absence of
        // calls is due to the null item alone.
        EXPECT_EQ(f(0xF, core_.Factory(), nullptr, &d, texts_.get()), 0);
        EXPECT_EQ(d.calls, (id == 0x4000002A || id == 0x40000191) ? Finished(false) : kNone);
    }
}

TEST_F(SettingFormatters, WhiteBalance) {
    // The mode is the word at 8 and the colour temperature the word at 10. Only mode 8 is given a
    // temperature here, and it shows it as "Color Temperature (5600K)".
    auto mode = [](std::uint16_t v, std::uint16_t k = 0) { return std::move(Bytes(12).U16(8, v).U16(10, k)); };
    // Each word is written only if it fits, so the item keeps the length asked for: 77 bytes hold
    // neither word, 79 hold the one at 76 only, and 80 hold both.
    auto shift = [](std::size_t n, std::int16_t a, std::int16_t g) {
        Bytes b(n);
        if (n >= 78)
            b.U16(76, static_cast<std::uint16_t>(a));
        if (n >= 80)
            b.U16(78, static_cast<std::uint16_t>(g));
        return b;
    };
    // The bracketing word ends exactly at the item's end, 80 + 2 = 82, so the 81-byte case below
    // misses it by one byte.
    auto bracket = [](std::int16_t v) { return U16At(82, 80, static_cast<std::uint16_t>(v)); };
    // The mode row reports validity before its value and gives the value even with flags 0; the
    // shift and bracketing rows start with the value. A mode without a table entry, 17, is valid
    // with an empty text, while 0xFFFF is invalid. In the shift, the sign picks the letter: -2 and
    // 3 give "B2, G3", and a missing second word counts as 0. Bracketing 0x7FFF still prints
    // "+32767" but is invalid.
    RunAll({
        {"mode with flags 0", 0x4000001E, 0x0, mode(1), {"valid:1", "fixed:1", "value:Daylight"}},
        {"mode colour temperature", 0x4000001E, 0x2, mode(8, 5600), {"valid:1", "fixed:1", "value:Color Temperature (5600K)"}},
        {"mode unrecorded", 0x4000001E, 0x2, mode(0xFFFF), {"valid:0", "fixed:1", "value:"}},
        {"mode without entry", 0x4000001E, 0x2, mode(17), {"valid:1", "fixed:1", "value:"}},
        {"mode star", 0x4000001E, 0x2, mode(16), {"valid:1", "fixed:1", "value:Star"}},
        {"mode item of 9 bytes", 0x4000001E, 0x2, Sized(9), kNone},
        {"shift 77 bytes", 0x40000033, 0x2, shift(77, 5, 5), Value("0, 0", false)},
        {"shift blue, green", 0x40000033, 0x2, shift(80, -2, 3), Value("B2, G3", true)},
        {"shift magenta only", 0x40000033, 0x2, shift(80, 0, -1), Value("0, M1", true)},
        {"shift amber, no green word", 0x40000033, 0x2, shift(79, 4, 0), Value("A4, 0", true)},
        {"shift not asked", 0x40000033, 0x1, shift(80, 1, 1), kNone},
        {"bracketing unrecorded", 0x40000030, 0x2, bracket(0x7FFF), Value("+32767", false)},
        {"bracketing -1", 0x40000030, 0x2, bracket(-1), Value("-1", true)},
        {"bracketing 0", 0x40000030, 0x2, bracket(0), Value("0", true)},
        {"bracketing 81 bytes", 0x40000030, 0x2, Sized(81), kNone},
    });
}

TEST_F(SettingFormatters, Autofocus) {
    // One 32-bit word in an otherwise zero record. 80 bytes is the least these rows accept as a
    // record: the 40-byte case finishes invalid although the word at 22 would fit in it.
    auto af = [](std::uint32_t at, std::uint32_t v) { return U32At(80, at, v); };
    // The case is at 10, the case type at 14 and the AF kind at 48. A case of all ones makes the
    // row fall back to the type, and the kind only decides the name.
    auto config = [](std::uint32_t c, std::uint32_t t, std::uint32_t m) {
        return std::move(Bytes(80).U32(10, c).U32(14, t).U32(48, m));
    };
    // Case texts count from one, so case value 2 reads "Case 3". AF kinds 0 and 1 give the names
    // "Servo AF" and "Continuous AF"; 5 and 9 give no name call. The rows treat large values
    // differently: all ones is a valid -1 for the sensitivity but an invalid 4294967295 for auto
    // switching. For case auto, 0x7FFFFFF, one digit shorter than 0x7FFFFFFF, is invalid yet
    // printed, while the longer one has no text. Two rows share the word at 52: 0x10001 is
    // "People" for the subject and nothing for the priority.
    RunAll({
        {"case 3, servo", 0x40000166, 0x2, config(2, 0, 0), Named("Servo AF", Value("Case 3", true))},
        {"case 3 with flags 0", 0x40000166, 0x0, config(2, 0, 0), Named("Servo AF", Finished(true))},
        {"case A, continuous", 0x40000166, 0x2, config(10, 0, 1), Named("Continuous AF", Value("Case A", true))},
        {"case type manual", 0x40000166, 0x2, config(0xFFFFFFFF, 1, 5), Value("Case Manual", true)},
        {"neither case nor type", 0x40000166, 0x2, config(0xFFFFFFFF, 0xFFFFFFFF, 0), kNone},
        {"type without text", 0x40000166, 0x2, config(0x7FFFFFFF, 7, 9), Value("", false)},
        {"configuration without record", 0x40000166, 0x2, Sized(79), Finished(false)},
        {"sensitivity auto", 0x40000167, 0x2, af(18, 127), Value("AUTO", true)},
        {"sensitivity -1", 0x40000167, 0x2, af(18, 0xFFFFFFFF), Value("-1", true)},
        {"sensitivity unrecorded", 0x40000167, 0x2, af(18, 0x7FFFFFFF), Value("2147483647", false)},
        {"sensitivity not asked", 0x40000167, 0x1, af(18, 1), Finished(true)},
        {"accel./decel. reads 22", 0x40000168, 0x2, af(22, 2), Value("2", true)},
        {"accel./decel. without record", 0x40000168, 0x2, Sized(40), Finished(false)},
        {"auto switching 0", 0x40000169, 0x2, af(26, 0), Value("0", true)},
        {"auto switching all ones", 0x40000169, 0x2, af(26, 0xFFFFFFFF), Value("4294967295", false)},
        {"auto switching unrecorded", 0x40000169, 0x2, af(26, 0x7FFFFFFF), Value("", false)},
        {"case auto absent marker", 0x400001A8, 0x2, af(30, 0x7FFFFFF), Value("134217727", false)},
        {"case auto unrecorded", 0x400001A8, 0x2, af(30, 0x7FFFFFFF), Value("", false)},
        {"case auto 5", 0x400001A8, 0x2, af(30, 5), Value("5", true)},
        {"case auto -2", 0x400001A8, 0x2, af(30, 0xFFFFFFFE), Value("-2", true)},
        {"people priority of a subject word", 0x40000185, 0x2, af(52, 0x10001), Value("", false)},
        {"people priority enable", 0x40000185, 0x2, af(52, 1), Value("Enable", true)},
        {"people priority not asked", 0x40000185, 0x1, af(52, 1), Finished(true)},
        {"subject to detect people", 0x40000187, 0x2, af(52, 0x10001), Value("People", true)},
        {"subject to detect without record", 0x40000187, 0x2, Sized(0), Finished(false)},
        {"subject switching 59 bytes", 0x40000186, 0x2, Sized(59), kNone},
        {"subject switching slow", 0x40000186, 0x2, U32At(60, 56, 1), Value("Enable (slow)", true)},
        {"subject switching unrecorded", 0x40000186, 0x2, U32At(60, 56, 0xFFFFFFFF), Value("", false)},
        {"AF mode servo", 0x4000001F, 0x2, U16At(10, 8, 0x10), Value("Servo AF", true)},
        {"AF mode without text", 0x4000001F, 0x2, U16At(10, 8, 5), Value("", false)},
        {"AF mode manual", 0x4000001F, 0x2, U16At(10, 8, 3), Value("Manual focusing", true)},
        {"AF mode 9 bytes", 0x4000001F, 0x2, Sized(9), kNone},
    });
}

TEST_F(SettingFormatters, PictureValues) {
    // The colour space number is the word at 8, followed from 10 by a stored name that is used
    // when the number is 0x1000.
    auto name = [](std::uint16_t v, const std::u16string& stored) {
        Bytes b(12);
        b.U16(8, v);
        return std::move(b.Text(10, stored));
    };
    // Clarity is signed and carries a plus, so 0xFFFE reads -2 and 5 reads "+5". Background
    // clarity is unsigned, so 0xFFFF reads 65535 and is invalid. A 9-byte item finishes the
    // clarity row as invalid, but the other two rows make no call. A stored colour space name is
    // valid even when it is empty, unlike an unknown number.
    RunAll({
        {"clarity 0", 0x40000183, 0x2, U16At(10, 8, 0), Value("0", true)},
        {"clarity 5", 0x40000183, 0x2, U16At(10, 8, 5), Value("+5", true)},
        {"clarity -2", 0x40000183, 0x2, U16At(10, 8, 0xFFFE), Value("-2", true)},
        {"clarity unrecorded", 0x40000183, 0x2, U16At(10, 8, 0x7FFF), Value("+32767", false)},
        {"clarity not asked", 0x40000183, 0x1, U16At(10, 8, 5), Finished(true)},
        {"clarity 9 bytes", 0x40000183, 0x2, Sized(9), Finished(false)},
        {"background clarity 7", 0x40000190, 0x2, U16At(10, 8, 7), Value("7", true)},
        {"background clarity unrecorded", 0x40000190, 0x2, U16At(10, 8, 0xFFFF), Value("65535", false)},
        {"background clarity 9 bytes", 0x40000190, 0x2, Sized(9), kNone},
        {"colour space gamut", 0x40000026, 0x2, U16At(10, 8, 5), Value("Kinora Gamut", true)},
        {"colour space sRGB", 0x40000026, 0x2, U16At(10, 8, 1), Value("sRGB", true)},
        {"colour space unknown", 0x40000026, 0x2, U16At(10, 8, 9), Value("", false)},
        {"colour space named empty", 0x40000026, 0x2, name(0x1000, u""), Value("", true)},
        {"colour space named", 0x40000026, 0x2, name(0x1000, u"Wide Space"), Value("Wide Space", true)},
        {"colour space 9 bytes", 0x40000026, 0x2, Sized(9), kNone},
    });
}

TEST_F(SettingFormatters, PicturePresetAndMatrixChildren) {
    // The preset is the word at 8 and its base the word at 10. The length decides whether detail
    // values exist: the default of 12 bytes ends before the first of them at 76.
    auto preset = [](std::uint16_t p, std::uint16_t base, std::size_t n = 12) {
        return std::move(Bytes(n).U16(8, p).U16(10, base));
    };
    Bytes named = preset(34, 0x1000, 80);
    // Base 0x1000 makes the row take the name stored from 12 on. The short text ends well before
    // 76, so the contrast there is still 0.
    named.Text(12, u"My Look");
    // The detail values of a 92-byte item, fineness and threshold unset.
    auto details = [](std::size_t n, std::uint16_t fineness, std::uint16_t threshold) {
        Bytes b(n);
        b.U16(8, 129).U16(10, 0xFFFF);
        // Skips words that would end past n, so that a short item keeps its length. With n = 79
        // only the word at 76 is written, since the one at 78 needs 80 bytes.
        auto put = [&](std::size_t at, std::uint16_t v) {
            if (at + 2 <= n)
                b.U16(at, v);
        };
        // The words from 76 are contrast, sharpness strength, fineness, threshold, saturation,
        // colour tone, filter and toning. The children come in another order, with sharpness ahead
        // of contrast.
        put(76, static_cast<std::uint16_t>(-2));
        put(78, 3);
        put(80, fineness);
        put(82, threshold);
        put(84, 0);
        put(86, 3);
        put(88, 2);
        put(90, 1);
        return b;
    };
    struct P {
        const char* what;
        Bytes item;
        std::string value;
        bool valid;
        NameValue children;
    };
    // With the value asked, the detail step's validity is the row's: an
    // 80-byte item holds the contrast detail (0), a 12-byte one none.
    const std::vector<P> cases = {
        {"user preset on a base", preset(34, 131, 80), "User Defined 2(Landscape)", true, {{"Contrast", "0"}}},
        {"user preset with a stored name", named, "User Defined 2(My Look)", true, {{"Contrast", "0"}}},
        {"user preset without base", preset(34, 0xFFFF, 80), "User Defined 2()", true, {{"Contrast", "0"}}},
        {"user preset without details", preset(33, 130), "User Defined 1(Portrait)", false, {}},
        {"preset unrecorded", preset(0xFFFF, 0, 92), "", false, {}},
        {"preset without text", preset(7, 0, 92), "", false, {}},
        {"details, no fineness or threshold",
         details(92, 0xFFFF, 0xFFFF),
         "Standard",
         true,
         {{"Sharpness", "3"}, {"Contrast", "-2"}, {"Saturation", "0"}, {"Color tone", "3"}, {"Filter effect", "Or:Orange"},
          {"Toning effect", "S :Sepia"}}},
        {"details, all three sharpness words",
         details(92, 4, 5),
         "Standard",
         true,
         {{"Sharpness:Strength", "3"}, {"Sharpness:Fineness", "4"}, {"Sharpness:Threshold", "5"}, {"Contrast", "-2"},
          {"Saturation", "0"}, {"Color tone", "3"}, {"Filter effect", "Or:Orange"}, {"Toning effect", "S :Sepia"}}},
        {"details of 78 bytes", details(78, 0xFFFF, 0xFFFF), "Standard", true, {{"Contrast", "-2"}}},
        {"details of 79 bytes", details(79, 0xFFFF, 0xFFFF), "Standard", true, {{"Contrast", "-2"}}},
        // The threshold word ends at 84: a shorter item holds no sharpness.
        {"details of 83 bytes", details(83, 0xFFFF, 0xFFFF), "Standard", true, {{"Contrast", "-2"}}},
    };
    for (const P& c : cases) {
        SCOPED_TRACE(c.what);
        // Flags 0x3 ask for name and value together, since the children are compared by both.
        const Tree t = RunRow(0x40000020, 0x3, c.item);
        EXPECT_EQ(t.self.value, c.value);
        EXPECT_EQ(t.self.valid, c.valid);
        EXPECT_EQ(NamesAndValues(t), c.children);
    }

    // Parameters: the tone curve's bit 0x10 is the manual curve.
    Bytes params(26);
    // Nine words from 8 to 24 fill the 26 bytes.
    params.U16(8, 1).U16(10, 0xFFFF).U16(12, 6).U16(14, 1).U16(16, 3).U16(18, 0).U16(20, 0x13).U16(22, 4).U16(24, 2);
    Tree p = RunRow(0x40000021, 0x3, params);
    // These children carry label and value in one text and have an empty name. The runs of spaces
    // belong to the texts, so "Color tone    -2" needs its four spaces to match.
    EXPECT_EQ(NamesAndValues(p), (NameValue{{"", "Tone Curve  Manual set"}, {"", "Contrast  Low"}, {"", "Sharpness level  5"},
                                            {"", "Sharpening Target  Fine"}, {"", "Color saturation  High"},
                                            {"", "Color tone    -2"}, {"", "Filter effect  Green"}, {"", "Toning effect  Blue"}}));
    EXPECT_TRUE(p.self.valid);
    // Nine bytes cut the first word in half, and no child is attached.
    EXPECT_EQ(RunRow(0x40000021, 0x3, Sized(9)).children.size(), 0U);

    // The matrix: its own value and validity over its children's.
    Bytes matrix(16);
    // 65534 is -2 in a signed 16-bit word. The first word belongs to the row itself: 0xFFFF shows
    // dashes and makes the row invalid, although three valid children follow from the other words.
    matrix.U16(8, 0xFFFF).U16(10, 1).U16(12, 65534).U16(14, 0);
    Tree m = RunRow(0x40000031, 0x3, matrix);
    EXPECT_EQ(m.self.value, "---------");
    EXPECT_FALSE(m.self.valid);
    EXPECT_EQ(NamesAndValues(m), (NameValue{{"", "Color Space   sRGB"}, {"", "Color Saturation  Low"}, {"", "Color tone    0"}}));
    Bytes matrix2(12);
    // The opposite case: the row's own value is valid, and the item ends after a word of 0xFFFF,
    // so there are no children.
    matrix2.U16(8, 4).U16(10, 0xFFFF);
    Tree m2 = RunRow(0x40000031, 0x3, matrix2);
    EXPECT_EQ(m2.self.value, "4Adobe RGB");
    EXPECT_TRUE(m2.self.valid);
    EXPECT_EQ(m2.children.size(), 0U);
}

TEST_F(SettingFormatters, RowsWithRulesOfTheirOwn) {
    // The setting is at 60 and the kind at 64. The kind is written only if it fits, because
    // writing past the end would lengthen the item and spoil the 64-byte case.
    auto tracking = [](std::size_t n, std::uint32_t setting, std::uint32_t kind) {
        Bytes b(n);
        b.U32(60, setting);
        if (n >= 68)
            b.U32(64, kind);
        return b;
    };
    // Ratio stores the denominator first, so it lands at 40 and the numerator at 44. The item ends
    // at 48, one byte more than the 47-byte case below.
    auto micro = [](std::int32_t num, std::int32_t den) {
        Bytes b(48);
        return std::move(Ratio(b, 40, static_cast<std::uint32_t>(num), static_cast<std::uint32_t>(den)));
    };
    // The kind at 8 picks the table in which the filter at 12 is looked up: filter 3 is "Toy
    // camera effect" for kind 0 and "Dream" for kind 1.
    auto filters = [](std::size_t n, std::uint32_t kind, std::uint32_t filter) {
        Bytes b(n);
        b.U32(8, kind);
        if (n >= 16)
            b.U32(12, filter);
        return b;
    };
    // The kind is at 8, the switch at 16 and the key at 28. With the switch at 0 the row makes no
    // call, even if the key has a text.
    auto adjust = [](std::uint32_t on, std::uint32_t kind, std::uint32_t key, std::size_t n = 32) {
        return std::move(Bytes(n).U32(8, kind).U32(16, on).U32(28, key));
    };
    // The kind is at 8, the stated length at 12 and the text from 16. The length is given apart
    // from the text, so the two need not agree.
    auto body = [](std::uint32_t kind, std::uint32_t length, const std::u16string& text) {
        Bytes b(16);
        b.U32(8, kind).U32(12, length);
        return std::move(b.Text(16, text));
    };
    // The switch is at 8 and the amount an 8-byte double at 12, which fills the 20 bytes exactly.
    auto amount = [](std::uint32_t on, double v) {
        Bytes b(20);
        b.U32(8, on);
        return std::move(F64(b, 12, v));
    };
    // Fractions print a whole part and a remainder: -9/4 is "-2 1/4", and -1/3 has no whole part
    // and keeps its sign. With a zero denominator, numerator 0 gives "0" and 7 gives nothing, both
    // invalid. INT_MIN over -1 has a quotient too large for 32 bits and is expected to print as
    // the numerator. Zero images is invalid without a text, while a zero amount with its switch on
    // is valid. A body number of kind 5 is valid but empty; for kind 17 a length of 0 makes it
    // invalid.
    RunAll({
        {"tracking whole area on", 0x40000194, 0x2, tracking(68, 1, 1), Named("Whole-area tracking", Value("On", true))},
        {"tracking whole area, not asked", 0x40000194, 0x1, tracking(68, 0, 1), Named("Whole-area tracking", kNone)},
        {"tracking enable", 0x40000194, 0x2, tracking(68, 1, 0), Value("Enable", true)},
        {"tracking off", 0x40000194, 0x2, tracking(68, 0, 0), Value("", false)},
        {"tracking without its kind word", 0x40000194, 0x2, tracking(64, 1, 1), kNone},
        {"micro 0/0", 0x40000038, 0x2, micro(0, 0), Value("0", false)},
        {"micro 7/0", 0x40000038, 0x2, micro(7, 0), Value("", false)},
        {"micro -9/4", 0x40000038, 0x2, micro(-9, 4), Value("-2 1/4", true)},
        {"micro 5/3", 0x40000038, 0x2, micro(5, 3), Value("1 2/3", true)},
        {"micro -1/3", 0x40000038, 0x2, micro(-1, 3), Value("-1/3", true)},
        {"micro 4/2", 0x40000038, 0x2, micro(4, 2), Value("2", true)},
        {"micro INT_MIN/-1", 0x40000038, 0x2, micro(INT_MIN, -1), Value("-2147483648", true)},
        {"micro 47 bytes", 0x40000038, 0x2, Sized(47), kNone},
        {"filters toy camera", 0x24000050, 0x2, filters(16, 0, 3), Value("Toy camera effect", true)},
        {"filters dream", 0x24000050, 0x2, filters(16, 1, 3), Value("Dream", true)},
        {"filters unrecorded", 0x24000050, 0x2, filters(16, 0, 0xFFFFFFFF), Value("", false)},
        {"filters 14 bytes", 0x24000050, 0x2, filters(14, 0, 3), kNone},
        {"adjustment off", 0x24000051, 0x2, adjust(0, 0, 0x07010002), kNone},
        {"adjustment deep colour", 0x24000051, 0x2, adjust(1, 0, 0x07010002), Value("Color density:Deep", true)},
        {"adjustment movie high", 0x24000051, 0x2, adjust(1, 1, 2), Value("Effect:High", true)},
        {"adjustment unrecorded key", 0x24000051, 0x2, adjust(1, 0, 0xFFFFFFFF), Value("", false)},
        {"adjustment 31 bytes", 0x24000051, 0x2, Sized(31), kNone},
        {"images 0", 0x40000180, 0x2, U32At(12, 8, 0), Value("", false)},
        {"images 5", 0x40000180, 0x2, U32At(12, 8, 5), Value("5", true)},
        {"images not asked", 0x40000180, 0x1, U32At(12, 8, 5), Finished(true)},
        {"images 11 bytes", 0x40000180, 0x2, Sized(11), Finished(false)},
        {"body number other kind", 0x4000002A, 0x2, body(5, 8, u"12345678"), Value("", true)},
        {"body number text", 0x4000002A, 0x2, body(17, 8, u"A1234567"), Value("A1234567", true)},
        {"body number length 0", 0x4000002A, 0x2, body(17, 0, u""), Value("", false)},
        {"amount off", 0x40000191, 0x2, amount(0, 2.0), Finished(false)},
        {"amount half", 0x40000191, 0x2, amount(1, 0.5), Value("+0.5", true)},
        {"amount negative", 0x40000191, 0x2, amount(1, -1.25), Value("-1.25", true)},
        {"amount zero", 0x40000191, 0x2, amount(1, 0.0), Value("0", true)},
    });
}

TEST_F(SettingFormatters, CustomFunctions) {
    // The list kind is at 8, the count at 12, and one 32-bit word per function follows from 16.
    // The count is passed apart from the words, so a case can claim more functions than the item
    // holds. Writing the words lengthens the item as needed.
    auto functions = [](std::uint32_t kind, std::uint32_t count, std::vector<std::uint32_t> words) {
        Bytes b(16);
        b.U32(8, kind).U32(12, count);
        for (std::size_t i = 0; i < words.size(); ++i)
            b.U32(16 + 4 * i, words[i]);
        return b;
    };
    struct F {
        const char* what;
        Bytes item;
        bool valid;
        NameValue children;
    };
    // A word holds the function number in its second byte and the setting in its lowest: 0x0C03 is
    // function 12 with setting 3. Kinds 0, 1 and 2 pick a named list, while kind 4 prints numbers
    // only, so 0x0305 becomes "C.Fn:03-5". A function missing from the list is skipped, but an
    // unknown setting keeps its child with an empty value. A count of 5 over two words gives the
    // two children that are there.
    const std::vector<F> cases = {
        {"list A",
         functions(0, 2, {0x0101, 0x0C03}),
         true,
         {{"    01:Long exposure noise reduction", "    1:On"}, {"    12:SET button func, when shooting", "    3:Change parameters"}}},
        {"list A has no function 14", functions(0, 2, {0x0E00, 0x0D01}), true, {{"    13:Sensor cleaning", "    1:Enable"}}},
        {"list A unknown setting", functions(0, 1, {0x0105}), true, {{"    01:Long exposure noise reduction", ""}}},
        {"list B", functions(1, 1, {0x0F01}), true, {{"    15:Shutter release without CF card", "    1:Not possible"}}},
        {"list C", functions(2, 3, {0x0000, 0x0702, 0x1404}), true,
         {{"    00:Focusing Screen", "    0:Standard focusing screen"},
          {"    07:Lens drive when AF impossible", "    2:Always turned off"},
          {"    20:Continuous AF tracking sensitivity", "    4:Fast"}}},
        {"numeric list", functions(4, 2, {0x0305, 0x0A02}), true, {{"", "C.Fn:03-5"}, {"", "C.Fn:10-2"}}},
        {"kind 3", functions(3, 1, {0x0101}), true, {}},
        {"count 0", functions(0, 0, {0x0101}), false, {}},
        {"kind unrecorded", functions(0xFFFFFFFF, 1, {0x0101}), false, {}},
        {"count past the words", functions(0, 5, {0x0101, 0x0201}), true,
         {{"    01:Long exposure noise reduction", "    1:On"}, {"    02:Shutter button/AE lock button", "    1:AE lock /AF"}}},
    };
    for (const F& c : cases) {
        SCOPED_TRACE(c.what);
        const Tree t = RunRow(0x4000002B, 0x3, c.item);
        EXPECT_EQ(t.self.valid, c.valid);
        // The row has no text of its own, even with the value asked for: the settings are found in
        // its children only.
        EXPECT_EQ(t.self.value, "");
        EXPECT_EQ(NamesAndValues(t), c.children);
        for (const Shown& s : t.children)
            EXPECT_TRUE(s.valid);
    }
    // Without the value asked, the named children get their names only.
    const Tree names = RunRow(0x4000002B, 0x1, functions(0, 1, {0x0101}));
    EXPECT_EQ(NamesAndValues(names), (NameValue{{"    01:Long exposure noise reduction", ""}}));
    // The row does not finish its own display when only names are asked for.
    EXPECT_FALSE(names.self.fixed);
}

// The GPS record with every field present under status 1.
Bytes GpsRecord(std::uint32_t recorded = 1, std::uint16_t status = 1) {
    // Each group starts with a 32-bit presence word: date at 14, latitude at 46, longitude at 76,
    // altitude at 106 and datum at 120. The latitude, longitude and altitude groups follow it with
    // a 16-bit reference and then ratios of eight bytes each, so latitude fills 46 to 76 and
    // longitude starts right after it. The tests below change single words of this record, which
    // is why its offsets reappear there.
    Bytes b(252);
    b.U32(8, recorded).U16(12, status).U32(14, 1);
    const std::uint32_t date[6] = {2024, 1, 15, 13, 45, 30};
    for (int i = 0; i < 6; ++i)
        b.U32(18 + 4 * i, date[i]);
    b.U32(46, 1).U16(50, 0);
    Ratio(b, 52, 35, 1);
    Ratio(b, 60, 39, 1);
    // 29.25 seconds, which the latitude text rounds to one decimal as 29.3.
    Ratio(b, 68, 2925, 100);
    b.U32(76, 1).U16(80, 1);
    Ratio(b, 82, 139, 1);
    Ratio(b, 90, 41, 1);
    Ratio(b, 98, 3, 10);
    b.U32(106, 1).U16(110, 1);
    Ratio(b, 112, 4000, 100);
    b.U32(120, 1).Text(124, u"WGS-84");
    return b;
}

TEST_F(SettingFormatters, GpsData) {
    const char* saved = std::getenv("LC_ALL");
    // Copied at once, because the setenv below may change or free the text that getenv returned.
    // After that, saved only tells whether the variable was set.
    const std::string keep = saved ? saved : "";
    // The date text follows the locale. In the C locale it reads month, day and two-digit year, as
    // the expected values below assume.
    setenv("LC_ALL", "C", 1);

    const Tree full = RunRow(0x40000039, 0xF, GpsRecord());
    EXPECT_TRUE(full.self.valid);
    EXPECT_EQ(NamesAndValues(full), (NameValue{{"Satellite signal status", "OK"},
                                               {"Date/Time(UTC)", "01/15/24 13:45:30"},
                                               {"Latitude", "35 39 29.3 N"},
                                               {"Longitude", "139 41 0.3 E"},
                                               {"Altitude", "40.00"},
                                               {"Geographic coordinate system", "WGS-84"}}));
    // Fatal, because the next line reads the fifth child.
    ASSERT_EQ(full.children.size(), 6U);
    EXPECT_EQ(full.children[4].unit, "m");

    // Each child on its own, so that invalid ones can be read too.
    const PropertyFormatter* child = still::GpsChildFormatters();
    auto one = [&](int index, std::uint32_t flags, const Bytes& b) { return Run(child[index], flags, b).self; };
    struct G {
        const char* what;
        int child;
        Bytes item;
        std::string value, unit;
        bool valid;
    };
    // Recording flag 0 with status 1: the status child still reads "OK", but it and the other
    // children checked are invalid.
    Bytes unrecorded = GpsRecord(0, 1);
    Bytes partial = GpsRecord(1, 2);
    // Under status 2 a field counts only if its presence word is set, so latitude is dropped here
    // and longitude stays.
    partial.U32(46, 0).U32(76, 1);
    Bytes noRef = GpsRecord();
    noRef.U16(50, 0xFFFF);
    Bytes carry = GpsRecord();
    // 35 degrees, 59 minutes and 59.96 seconds. The seconds round to 60.0, which carries into the
    // minutes and from there into the degrees, so "36 00 0.0 N" is expected and never 60 seconds.
    Ratio(carry, 60, 59, 1);
    Ratio(carry, 68, 5996, 100);
    Bytes small = GpsRecord();
    Ratio(small, 52, 5, 1);
    Bytes zeroDen = GpsRecord();
    // The ratio at 60 holds the minutes. One unusable part leaves the whole latitude without a
    // text.
    Ratio(zeroDen, 60, 1, 0);
    Bytes west = GpsRecord();
    west.U16(80, 0);
    Bytes below = GpsRecord();
    // The altitude reference acts as a sign: 1 is above, 0xFFFF is below, and 0 gives no text.
    // 1234/10 then prints as "-123.40", with two decimals.
    below.U16(110, 0xFFFF);
    Ratio(below, 112, 1234, 10);
    Bytes noAltitude = GpsRecord();
    noAltitude.U16(110, 0);
    Bytes noYear = GpsRecord();
    noYear.U32(18, 0);
    Bytes emptyDatum = GpsRecord();
    emptyDatum.Text(124, u"");
    // Validity follows the presence of a field, not whether it can be printed. A missing
    // reference, a zero denominator, a year of 0 and an empty datum all give an empty text on a
    // valid display. Invalid means that the record or the field is absent.
    const std::vector<G> cases = {
        {"status unrecorded", 0, unrecorded, "OK", "", false},
        {"latitude unrecorded", 2, unrecorded, "", "", false},
        {"altitude unrecorded", 4, unrecorded, "", "", false},
        {"datum unrecorded", 5, unrecorded, "", "", false},
        {"status 2", 0, partial, "", "", false},
        {"latitude without presence", 2, partial, "", "", false},
        {"longitude with presence", 3, partial, "139 41 0.3 E", "", true},
        {"latitude without reference", 2, noRef, "", "", true},
        {"seconds carry into degrees", 2, carry, "36 00 0.0 N", "", true},
        {"one-digit degrees", 2, small, "05 39 29.3 N", "", true},
        {"zero denominator", 2, zeroDen, "", "", true},
        {"longitude reference 0", 3, west, "139 41 0.3 W", "", true},
        {"altitude below", 4, below, "-123.40", "m", true},
        {"altitude without sign", 4, noAltitude, "", "", true},
        {"date without year", 1, noYear, "", "", true},
        {"datum stored empty", 5, emptyDatum, "", "", true},
        {"latitude of a short item", 2, Sized(11), "", "", false},
    };
    for (const G& c : cases) {
        SCOPED_TRACE(c.what);
        const Shown s = one(c.child, 0xF, c.item);
        EXPECT_EQ(s.value, c.value);
        EXPECT_EQ(s.unit, c.unit);
        EXPECT_EQ(s.valid, c.valid);
        // Each child finishes its display, even for an item of 11 bytes that is too short for the
        // record.
        EXPECT_TRUE(s.fixed);
    }
    // Recording flag 0: no child is attached.
    const Tree none = RunRow(0x40000039, 0xF, unrecorded);
    EXPECT_EQ(none.children.size(), 0U);
    EXPECT_FALSE(none.self.valid);
    // Status 2: only the fields with their presence word.
    Bytes mixed = GpsRecord(1, 2);
    // Clears the presence words of date, latitude, altitude and datum. The one at 76 stays set,
    // and status 2 itself has no text, so only longitude is attached.
    mixed.U32(14, 0).U32(46, 0).U32(106, 0).U32(120, 0);
    EXPECT_EQ(NamesAndValues(RunRow(0x40000039, 0xF, mixed)), (NameValue{{"Longitude", "139 41 0.3 E"}}));

    // The date child sets its value whatever the flags; names only with 0x1.
    RecordingDisplay d;
    Ref<mxkplug::PropertyItem> item = core_.Item(GpsRecord().b);
    EXPECT_EQ(child[1](0x0, core_.Factory(), item.get(), &d, texts_.get()), 0);
    EXPECT_EQ(d.calls, (Calls{"value:01/15/24 13:45:30", "valid:1", "fixed:1"}));
    RecordingDisplay n;
    // A child given a null item still sets its name and finishes as invalid, whereas the GPS row
    // as a whole makes no call for one.
    EXPECT_EQ(child[4](0x1, core_.Factory(), nullptr, &n, texts_.get()), 0);
    EXPECT_EQ(n.calls, (Calls{"name:Altitude", "valid:0", "fixed:1"}));

    // Later tests in the same process must find the variable as it was. If it had not been set, it
    // is removed, since an empty variable would not be the same state.
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// Every formatter of these rows over every prefix of full records and over
// random items: each call ends with 0 or a core failure, never a crash or a
// read past the item (the sanitizer builds watch the latter).
TEST_F(SettingFormatters, TruncatedAndRandomItems) {
    std::vector<Bytes> full = {GpsRecord(), GpsRecord(1, 2)};
    Bytes af(92);
    // Each word repeats its own offset in all four bytes, so the word at 4 is 0x04040404 and the
    // one at 88 is 0x58585858.
    for (std::size_t i = 0; i < 92; i += 4)
        af.U32(i, static_cast<std::uint32_t>(i * 0x01010101U));
    full.push_back(af);
    Bytes cf(40);
    // A custom function record of kind 2 with six functions. Function i has setting i, so the last
    // word is 0x505 and the record ends at 16 + 24 = 40 bytes.
    cf.U32(8, 2).U32(12, 6);
    for (int i = 0; i < 6; ++i)
        cf.U32(16 + 4 * i, static_cast<std::uint32_t>(i * 0x101));
    full.push_back(cf);
    // The fixed seed gives the same items on each run, so a failing one can be met again.
    std::mt19937 random(84);
    std::vector<Bytes> items;
    for (const Bytes& f : full)
        for (std::size_t n = 0; n <= f.b.size(); ++n)
            items.push_back(Bytes(n)), items.back().b.assign(f.b.begin(), f.b.begin() + static_cast<long>(n));
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 0 to 259, a little past the 252 bytes of the longest record above.
        Bytes b(random() % 260);
        // About a quarter of the bytes are 0xFF and the rest are 0, 1 or 2. Such small numbers and
        // runs of ones match flags, kinds and unset markers far more often than evenly spread
        // bytes would.
        for (auto& byte : b.b)
            byte = static_cast<std::uint8_t>(random() % 4 == 0 ? 0xFF : random() % 3);
        items.push_back(std::move(b));
    }
    for (std::uint32_t id : kSettingRows) {
        PropertyFormatter f = RowFormatter(id);
        for (const Bytes& b : items) {
            Ref<mxkplug::PropertyDisplay> d = core_.Display();
            Ref<mxkplug::PropertyItem> item = core_.Item(b.b);
            const Result r = f(0xF, core_.Factory(), item.get(), d.get(), texts_.get());
            // Failure codes are negative, so the check rejects only positive results.
            EXPECT_TRUE(r == 0 || r < 0) << std::hex << id << " size " << std::dec << b.b.size();
        }
    }
}

// Every text id the setting rows, their maps and their formatters use has
// its text in the module's table.
TEST_F(SettingFormatters, EveryUsedTextIsInTheTable) {
    using namespace still::settings;
    // Ids the formatters use directly, so they cannot be collected from a map or a row. The set
    // drops ids that several maps share.
    std::set<std::uint32_t> ids = {10760, 10758, 10759, 10850, 10367, 10661, 10662, 10663, 10368, 10369, 10370,
                                   10371, 10372, 10164, 10165, 10166, 10167, 10403, 10404};
    // Entries with text id 0 have no text to look up and are skipped; they would also fail the
    // range check below.
    auto add = [&](const EnumeratedMapEntry* map, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (map[i].textId)
                ids.insert(map[i].textId);
    };
// A macro rather than a call, because std::size needs the array itself and would not compile for a
// pointer. A map missing from the list below is not checked, so a new one has to be added there.
#define HLX_ADD(map) add(map, std::size(map))
    HLX_ADD(kWhiteBalanceMap); HLX_ADD(kAfModeMap); HLX_ADD(kSubjectSwitchingMap); HLX_ADD(kAfPriorityPeopleMap);
    HLX_ADD(kSubjectToDetectMap); HLX_ADD(kAfCaseTypeMap); HLX_ADD(kToneCurveMap); HLX_ADD(kContrastMap);
    HLX_ADD(kSharpnessMap); HLX_ADD(kSharpnessLevelMap); HLX_ADD(kSharpeningTargetMap); HLX_ADD(kParamSaturationMap);
    HLX_ADD(kParamColorToneMap); HLX_ADD(kParamFilterMap); HLX_ADD(kParamToningMap); HLX_ADD(kColorMatrixMap);
    HLX_ADD(kMatrixColorSpaceMap); HLX_ADD(kMatrixSaturationMap); HLX_ADD(kMatrixColorToneMap); HLX_ADD(kColorSpaceMap);
    HLX_ADD(kPresetMap); HLX_ADD(kPresetFilterMap); HLX_ADD(kPresetToningMap); HLX_ADD(kWholeAreaTrackingMap);
    HLX_ADD(kSubjectTrackingMap); HLX_ADD(kCreativeFilterMap); HLX_ADD(kCreativeMovieFilterMap);
    HLX_ADD(kCreativeAdjustmentMap); HLX_ADD(kCreativeMovieAdjustmentMap); HLX_ADD(kGpsStatusMap);
    HLX_ADD(kListANames); HLX_ADD(kListASettings); HLX_ADD(kListBNames); HLX_ADD(kListBSettings);
    HLX_ADD(kListCNames); HLX_ADD(kListCSettings);
#undef HLX_ADD
    const FormatTableSelector* t = PropFormatTables();
    // Row names go in without the zero check used for the maps, so each row needs a real name
    // text. The fixed count of 138 makes a change to the table visible here.
    for (std::uint32_t i = 0; i < t->rowCount; ++i)
        ids.insert(t->rows[i].nameTextId);
    EXPECT_EQ(t->rowCount, 138U);
    for (std::uint32_t id : ids) {
        EXPECT_GE(id, 10000U);
        EXPECT_LE(id, 10904U);
        // Cleared on each pass, so a text from the previous id cannot hide a missing one. A lookup
        // that writes nothing leaves the terminator and fails the check below.
        char16_t buffer[512] = {};
        texts_->LoadString(id, buffer, 512);
        EXPECT_NE(buffer[0], u'\0') << id;
    }
}

}  // namespace setting_formatters_test
}  // namespace
}  // namespace propformat::test
