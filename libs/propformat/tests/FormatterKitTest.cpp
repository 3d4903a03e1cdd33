// The shared formatter routines and the string-section reader.
#include <gtest/gtest.h>

#include <climits>

#include <cstdlib>
#include <fstream>

#include "libs/propformat/StringSection.h"
#include "libs/propformat/tests/CoreFixture.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace propformat::test {
namespace {

TEST(FormatterKit, FormatFraction) {
    struct Case {
        bool plus;
        std::int32_t den, num;
        const char* text;
    };
    const Case cases[] = {
        {true, 3, 4, "+1 1/3"}, {true, 3, -1, "-1/3"}, {true, 2, 4, "+2"}, {false, 2, 4, "2"},
        {true, 3, 0, ""}, {true, 0, 0, "0"}, {true, 0, 5, ""}, {false, -3, 7, "2 1/-3"},
        {true, -1, INT32_MIN, "-2147483648"}, {false, INT32_MIN, INT32_MIN, "-1"},
    };
    for (const Case& c : cases) {
        std::u16string out;
        FormatFraction(c.plus, out, c.den, c.num);
        EXPECT_EQ(hlx::text::Utf16ToUtf8(out), c.text) << c.num << "/" << c.den;
    }
}

// Three children, the middle one failing: the other two are still made and
// attached; only valid children are attached.
Result ValidChild(std::uint32_t, mxkplug::CoreObjectFactory*, mxkplug::PropertyItem*, mxkplug::PropertyDisplay* d,
                  CipResourceModule_i*) {
    d->SetValueText(u"x");
    d->SetValid(true);
    return 0;
}
Result FailingChild(std::uint32_t, mxkplug::CoreObjectFactory*, mxkplug::PropertyItem*, mxkplug::PropertyDisplay* d,
                    CipResourceModule_i*) {
    d->SetValid(true);
    return static_cast<Result>(0x80004005);
}
Result InvalidChild(std::uint32_t, mxkplug::CoreObjectFactory*, mxkplug::PropertyItem*, mxkplug::PropertyDisplay*,
                    CipResourceModule_i*) {
    return 0;
}

TEST(FormatterKit, FormatComposite) {
    CoreObjects core;
    Ref<mxkplug::PropertyItem> item = core.Item(Bytes(4).b);
    const PropertyFormatter three[] = {&ValidChild, &FailingChild, &ValidChild, nullptr};
    RecordingDisplay d;
    EXPECT_EQ(FormatComposite(three, kWantValue, core.Factory(), item.get(), &d, nullptr), 0);
    EXPECT_EQ(d.children, 3u);
    EXPECT_EQ(d.calls.back(), "fixed:1");
    EXPECT_TRUE(d.valid);

    const PropertyFormatter none[] = {&InvalidChild, nullptr};
    RecordingDisplay e;
    EXPECT_EQ(FormatComposite(none, kWantName, core.Factory(), item.get(), &e, nullptr), 0);
    EXPECT_TRUE(e.calls.empty());  // no child attached, no value asked
    RecordingDisplay f;
    EXPECT_EQ(FormatComposite(none, kWantValue, core.Factory(), nullptr, &f, nullptr), 0);
    EXPECT_TRUE(f.calls.empty());
}

TEST(FormatterKit, LocalDateTimeAndNarrowText) {
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(hlx::text::Utf16ToUtf8(FormatLocalDateTime(2024, 1, 15, 12, 5, 9, 32)), "01/15/24 12:05:09");
    EXPECT_EQ(hlx::text::Utf16ToUtf8(FormatLocalDateTime(2024, 1, 15, 12, 5, 9, 17)), "01/15/24");  // no room
    EXPECT_EQ(FormatLocalDateTime(2024, 1, 15, 12, 5, 9, 8), u"");
    EXPECT_EQ(FormatLocalDateTime(0, 1, 15, 12, 5, 9, 32), u"");
    EXPECT_EQ(FormatLocalDateTime(2024, 0, 15, 12, 5, 9, 32), u"");
    unsetenv("LC_ALL");
}

// The six fields are whatever ints a file holds: a date outside the calendar
// has no text, a time outside the day leaves the date alone.
TEST(FormatterKit, LocalDateTimeOutsideTheCalendar) {
    setenv("LC_ALL", "C", 1);
    struct Case {
        int year, month, day, hour, minute, second;
        const char* text;
    };
    const Case cases[] = {
        {INT_MIN, 1, 15, 12, 5, 9, ""},  // year - 1900 overflows
        {2024, INT_MIN, 15, 12, 5, 9, ""},
        {2024, 13, 15, 12, 5, 9, ""},
        {2024, 1, 0, 12, 5, 9, ""},
        {2024, 1, 32, 12, 5, 9, ""},
        {2023, 2, 29, 12, 5, 9, ""},
        {1600, 12, 31, 12, 5, 9, ""},
        {30828, 1, 1, 12, 5, 9, ""},
        {2024, 2, 29, 12, 5, 9, "02/29/24 12:05:09"},
        {2024, 1, 15, 24, 5, 9, "01/15/24"},
        {2024, 1, 15, 12, INT_MAX, 9, "01/15/24"},
        {2024, 1, 15, 12, 5, -1, "01/15/24"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hlx::text::Utf16ToUtf8(FormatLocalDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, 32)),
                  c.text)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
    }
    unsetenv("LC_ALL");

    EXPECT_EQ(ToAnsiText(u"Caf\u00e9"), "Caf\xc3\xa9");
    EXPECT_EQ(ToAnsiText(std::u16string(u"\xFEFF") + u"ab"), "ab");
    EXPECT_EQ(ToAnsiText(std::u16string(u"\xFFFE") + char16_t(0x6100) + char16_t(0x6200)), "ab");
}

// The section reader refuses damaged module files without reading past them.
TEST(StringSection, MalformedImages) {
    std::ifstream in(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "sharedprops"), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(ReadElfSection(good, kStringSectionName).empty());
    EXPECT_EQ(LookUpString(ReadElfSection(good, kStringSectionName), 118), u"sRVB");
    EXPECT_TRUE(ReadElfSection(good, ".no_such_section").empty());

    auto patched = [&](std::size_t at, std::uint64_t v, unsigned bytes) {
        std::string s = good;
        for (unsigned i = 0; i < bytes; ++i)
            s[at + i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    const std::string cases[] = {
        good.substr(0, 63),                  // shorter than the header
        patched(4, 1, 1),                    // 32-bit class
        patched(0x28, good.size(), 8),       // section headers past the end
        patched(0x3A, 8, 2),                 // section header entries too small
        patched(0x3E, 0xFFFF, 2),            // name table index out of range
        good.substr(0, good.size() / 2),     // cut in the middle
    };
    for (const std::string& s : cases)
        EXPECT_TRUE(ReadElfSection(s, kStringSectionName).empty());

    // Blocks that claim more than the section holds give no text.
    const std::vector<std::uint8_t> lying = {8, 0, 0, 0, 0xFF, 0xFF, 0, 0, 1, 0, 'A', 0};
    EXPECT_EQ(LookUpString(lying, 118), u"");
    const std::vector<std::uint8_t> shortEntry = {8, 0, 0, 0, 4, 0, 0, 0, 9, 0, 'A', 0};
    EXPECT_EQ(LookUpString(shortEntry, 112), u"");
}

}  // namespace
}  // namespace propformat::test
