// Every enumerated member: its value read at its offset, its text and its
// validity rule, and the display calls it makes.
#include <gtest/gtest.h>

#include <set>

#include "libs/propformat/EnumeratedFormatters.h"
#include "libs/propformat/EnumeratedMembers.h"
#include "libs/propformat/ResourceModule.h"
#include "libs/propformat/tests/CoreFixture.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace propformat::test {
namespace {

// Runs the formatter of each enumerated property id on an item of exact bytes and compares the
// display calls it records. ItemWith builds the shortest item that holds a value at the place
// LayoutOf gives. Run looks the formatter up by id and calls it with the core's factory, a
// recording display and the texts SetUp loaded. One test checks text and validity value by value;
// the other checks which calls are made when the item is null or too short, or when no value is
// asked for.
struct Layout {
    std::uint32_t offset, width;
};

// Offset and width of each member's value, as an item is laid out.
Layout LayoutOf(std::uint32_t id) {
    // An id without a case falls to two bytes at offset 8. A member laid out elsewhere needs its
    // own case here, or ItemWith puts the value where the formatter does not read it.
    switch (id) {
    case 0x40000199: return {68, 4};
    case 0x400001A1: return {72, 4};
    case 0x400001A2: return {76, 4};
    case 0x40000047: return {34, 2};
    case 0x40000056: return {36, 2};
    case 0x4000016B: return {38, 2};
    case 0x24000041: return {10, 2};
    case 0x24000042: return {12, 2};
    case 0x24000043: return {14, 4};
    case 0x4000004E: return {12, 4};
    case 0x4000004F: return {16, 4};
    case 0x4000019A: return {20, 4};
    case 0x40000178: return {24, 4};
    case 0x40000179: return {28, 4};
    case 0x40000040: case 0x40000052: case 0x40000188: case 0x40000053: case 0x40000173:
    case 0x4000017A: case 0x40000043: case 0x400001A9: return {8, 4};
    default: return {8, 2};
    }
}

// The item ends right after the value: 0x40000199 sits at 68 with width 4, so its item is 72 bytes
// long. Two-byte members keep the low 16 bits of the value. U32 and U16 return a reference to b,
// hence the move into the result.
Bytes ItemWith(std::uint32_t id, std::uint32_t value) {
    const Layout l = LayoutOf(id);
    Bytes b(l.offset + l.width);
    return std::move(l.width == 4 ? b.U32(l.offset, value) : b.U16(l.offset, static_cast<std::uint16_t>(value)));
}

class Enumerated : public testing::Test {
protected:
    void SetUp() override {
        // Both steps are fatal on failure, since a resource module with nothing loaded gives empty
        // texts and the text comparisons would then fail for the wrong reason.
        ASSERT_EQ(ResourceModuleObject::CreateInstance(&kIID_CipResourceModule_i, reinterpret_cast<void**>(texts_.put())), 0);
        const std::u16string path = hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "propformat"));
        ASSERT_EQ(texts_->LoadModule(path.c_str()), 0);
    }
    std::vector<std::string> Run(std::uint32_t id, std::uint32_t flags, const Bytes* bytes, RecordingDisplay& d,
                                 Result expect = 0) {
        PropertyFormatter f = EnumeratedFormatterFor(id);
        EXPECT_NE(f, nullptr);
        // A null bytes pointer becomes a null item, which is a different case from an item that is
        // too short.
        Ref<mxkplug::PropertyItem> item = bytes ? core_.Item(bytes->b) : Ref<mxkplug::PropertyItem>();
        EXPECT_EQ(f(flags, core_.Factory(), item.get(), &d, texts_.get()), expect);
        return d.calls;
    }
    CoreObjects core_;
    Ref<CipResourceModule_i> texts_;
};

TEST_F(Enumerated, EveryMember) {
    struct Case {
        std::uint32_t id, value;
        const char* text;
        bool valid;
    };
    // Text and validity are separate expectations: 0x40000052 with value 0 shows "Disable" and is
    // still invalid, while 0x400001A9 with 0 shows nothing and is invalid.
    const Case cases[] = {
        {0x40000199, 2, "Left eye", true}, {0x40000199, 0xFFFFFFFF, "", false},
        {0x400001A1, 1, "Enable", true}, {0x400001A2, 0, "Soccer", true}, {0x400001A2, 3, "American football", true},
        {0x40000047, 4, "Automatic selection", true}, {0x40000047, 11, "Live view multi-zone AF", true},
        {0x40000047, 12, "Live view multi-zone AF", true}, {0x40000047, 4109, "1-point AF", true},
        {0x40000056, 7, "[ Left Center Right ]", true}, {0x40000056, 0xFFFF, "", false}, {0x40000056, 0, "", false},
        {0x4000016B, 0, "Disable", true}, {0x24000040, 4, "Auto", true}, {0x24000041, 4098, "Enable", true},
        {0x24000042, 8196, "Multi Shot Noise Reduction", true}, {0x24000043, 2, "Strong", true},
        {0x4000003C, 4098, "Enhanced", true}, {0x4000003F, 3, "3:Disable", true},
        {0x40000177, 1, "Enable", true}, {0x40000193, 1, "Enable", true},
        {0x40000040, 2, "Enable(Correction data not available)", true}, {0x4000004E, 1, "Enable", true},
        {0x4000004F, 0, "Disable", true}, {0x4000019A, 1, "Enable", true}, {0x40000178, 1, "Enable", true},
        {0x40000179, 4098, "High(Correction data not available)", true}, {0x400001AB, 14, "AccentRed", true},
        {0x4000017E, 166, "Auto", true}, {0x4000017E, 0xFFFF, "", false},
        {0x40000052, 0, "Disable", false}, {0x40000052, 1, "Enable", true},
        {0x40000188, 1, "Enable", true}, {0x40000189, 0, "Disable", false}, {0x40000053, 1, "Enable", true},
        {0x40000173, 0, "Disable", false}, {0x4000017A, 1, "Enable", true}, {0x40000043, 1, "Yes", true},
        {0x40000029, 17, "Custom high speed cont", true}, {0x40000029, 0xFFFF, "", false},
        {0x40000029, 99, "", false}, {0x40000044, 0, "OFF", true}, {0x400001A9, 1, "On", true},
        {0x400001A9, 0, "", false}, {0x400001A9, 0xFFFF, "", false},
    };
    std::set<std::uint32_t> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " = " << c.value);
        seen.insert(c.id);
        RecordingDisplay d;
        const Bytes item = ItemWith(c.id, c.value);
        Run(c.id, kWantValue, &item, d);
        // Guards the three indexed reads below. More than three calls are allowed, because some
        // members finish their display twice when the value is asked.
        ASSERT_GE(d.calls.size(), 3u);
        EXPECT_EQ(d.calls[0], std::string("value:") + c.text);
        EXPECT_EQ(d.calls[1], std::string("valid:") + (c.valid ? "1" : "0"));
        EXPECT_EQ(d.calls[2], "fixed:1");
        EXPECT_EQ(d.valid, c.valid);
    }
    // A member added to the table without a case above fails here, and the fixed count catches one
    // that is added or dropped.
    for (std::size_t i = 0; i < kEnumeratedMemberCount; ++i)
        EXPECT_TRUE(seen.count(kEnumeratedMembers[i].propertyId)) << std::hex << kEnumeratedMembers[i].propertyId;
    EXPECT_EQ(kEnumeratedMemberCount, 32u);
}

TEST_F(Enumerated, CallsByFinishKind) {
    using Calls = std::vector<std::string>;
    // Each short item lacks the last byte of its value: 68 + 4 needs 72 bytes and gets 71, 8 + 2
    // needs 10 and gets 9.
    const Bytes eyeShort(71), driveShort(9), eye = ItemWith(0x40000199, 1), drive = ItemWith(0x40000029, 1);
    struct Case {
        const char* what;
        std::uint32_t id, flags;
        const Bytes* item;
        Calls calls;
    };
    // Two kinds of member are compared. 0x40000199 finishes its display whenever there is an item,
    // even one too short; 0x40000029 makes no call unless it has a value to show. Flags 0x1 and
    // 0x5 both lack bit 0x2, which asks for the value.
    const Case cases[] = {
        {"null item, always", 0x40000199, 0xF, nullptr, {}},
        {"null item, with text", 0x40000029, 0xF, nullptr, {}},
        {"one byte short, always", 0x40000199, 0xF, &eyeShort, {"valid:0", "fixed:1"}},
        {"one byte short, with text", 0x40000029, 0xF, &driveShort, {}},
        {"no value asked, always", 0x40000199, 0x1, &eye, {"valid:1", "fixed:1"}},
        {"no value asked, with text", 0x40000029, 0x5, &drive, {}},
        {"value asked, always", 0x40000199, 0x2, &eye, {"value:Auto", "valid:1", "fixed:1", "valid:1", "fixed:1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDisplay d;
        EXPECT_EQ(Run(c.id, c.flags, c.item, d), c.calls);
    }
}

}  // namespace
}  // namespace propformat::test
