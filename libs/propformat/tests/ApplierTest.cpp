// The table applier over the modules' own tables and a few small tables of
// the test's own.
#include <gtest/gtest.h>

#include "libs/propformat/PropFormatTables.h"
#include "libs/propformat/ResourceModule.h"
#include "libs/propformat/tests/CoreFixture.h"
#include "libs/sharedprops/SharedPropsModule.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace propformat::test {
namespace {

// The real texts of a built module, read in this process.
Ref<CipResourceModule_i> ModuleTexts(const char* name) {
    Ref<CipResourceModule_i> res;
    EXPECT_EQ(ResourceModuleObject::CreateInstance(&kIID_CipResourceModule_i, reinterpret_cast<void**>(res.put())), 0);
    const std::u16string path = hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, name));
    EXPECT_EQ(res->LoadModule(path.c_str()), 0);
    return res;
}

Bytes Value16(std::uint16_t v) { return std::move(Bytes(10).U16(8, v)); }
Bytes Value32(std::uint32_t v) { return std::move(Bytes(12).U32(8, v)); }

// Rows of the test's own: a mapped row with units and a signed rational.
constexpr ValueMapEntry kUnitMap[] = {{1, 10443, 10444}, {2, 10443, 0}};
constexpr FormatRow kOwnRows[] = {
    {0x7001, 10000, mxkplug::kTypeUInt16, 8, kUnitMap, 2, 10093, nullptr, kRequireName | kRequireValue},
    {0x7002, 10000, mxkplug::kTypeSRational, 8, nullptr, 0, 0, nullptr, kRequireName | kRequireValue},
    {0x7003, 10000, mxkplug::kTypeText, 40, nullptr, 0, 0, nullptr, kRequireName | kRequireValue},
};
constexpr DisplayEntry kOwnDisplay[] = {{0x7001, nullptr, 0}};
constexpr FormatTableSelector kOwnTables[] = {{0, 0, 0, 0, kOwnRows, kOwnDisplay, 3, 1}, {}};

class Applier : public testing::Test {
protected:
    CoreObjects core_;
    Ref<CipResourceModule_i> texts_ = ModuleTexts("propformat");
};

TEST_F(Applier, RowEdgeCases) {
    struct Case {
        const char* what;
        const FormatTableSelector* tables;
        std::uint32_t id, flags;
        Bytes item;
        std::vector<std::string> calls;  // calls after the id and the first SetValid(false)
        bool valid;
    };
    const Case cases[] = {
        {"AE lock none, value only", PropFormatTables(), 0x4000003A, 0x2, Value16(0xFFFF), {}, false},
        {"AE lock none, name and value", PropFormatTables(), 0x4000003A, 0x3, Value16(0xFFFF), {"name:AE lock"}, false},
        {"AE lock on", PropFormatTables(), 0x4000003A, 0x3, Value16(1), {"name:AE lock", "value:ON", "valid:1"}, true},
        {"metering", PropFormatTables(), 0x4000000B, 0x2, Value16(3), {"value:Evaluative Metering"}, false},
        {"file size in KB", PropFormatTables(), 0x40000028, 0x7, Value32(1234),
         {"name:File Size", "value:1234", "unit:KB", "valid:1"}, true},
        {"unit of the map entry", kOwnTables, 0x7001, 0x4, Value16(1), {"unit:Enable"}, false},
        {"unit of the row", kOwnTables, 0x7001, 0x4, Value16(2), {"unit:KB"}, false},
        {"unit of the row, no entry", kOwnTables, 0x7001, 0x4, Value16(9), {"unit:KB"}, false},
        {"signed rational", kOwnTables, 0x7002, 0x2, std::move(Bytes(16).U32(8, 2).U32(12, std::uint32_t(-3))),
         {"value:-3/2"}, false},
        {"text past the item", kOwnTables, 0x7003, 0x2, Value16(1), {}, false},
        {"no row", PropFormatTables(), 0x4000ABCD, 0xF, Value16(1), {}, false},
        {"name-only row", PropFormatTables(), 0x40000027, 0xF, Value16(1), {"name:Noise Reduction", "valid:1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CipPropTableApplier applier;
        ASSERT_EQ(applier.SelectTable(0, 0, c.tables), 0);
        RecordingDisplay display;
        Ref<mxkplug::PropertyItem> item = core_.Item(c.item.b);
        ASSERT_EQ(applier.Apply(c.id, c.flags, core_.Factory(), texts_.get(), item.get(), &display), 0);
        ASSERT_GE(display.calls.size(), 2u);
        EXPECT_EQ(display.calls[0], "id:" + std::to_string(c.id));
        EXPECT_EQ(display.calls[1], "valid:0");
        EXPECT_EQ(std::vector<std::string>(display.calls.begin() + 2, display.calls.end()), c.calls);
        EXPECT_EQ(display.valid, c.valid);
    }
}

TEST_F(Applier, FailuresAndListing) {
    CipPropTableApplier applier;
    RecordingDisplay display;
    mxkplug::PropertyIdList* none = nullptr;
    EXPECT_EQ(applier.Apply(0x40000001, 0x3, core_.Factory(), texts_.get(), nullptr, &display), kApplierNoTable);
    EXPECT_EQ(applier.ListProperties(0, texts_.get(), none), kApplierNullPointer);
    ASSERT_EQ(applier.SelectTable(5, 0x1234, PropFormatTables()), 0);
    EXPECT_EQ(applier.Apply(0x40000001, 0x3, core_.Factory(), texts_.get(), nullptr, nullptr), kApplierNullPointer);
    // Neither an item nor a display: the name is already set.
    Ref<mxkplug::ValueBuffer> stranger = MakeValueBuffer(core_.Factory());
    EXPECT_EQ(applier.Apply(0x40000001, 0x3, core_.Factory(), texts_.get(), stranger.get(), &display),
              kApplierBadItem);
    EXPECT_EQ(hlx::text::Utf16ToUtf8(display.name), "File Name");

    Ref<hlx::mxk::PropertyIdListImpl> list(new hlx::mxk::PropertyIdListImpl);
    ASSERT_EQ(applier.ListProperties(0, texts_.get(), list.get()), 0);
    ASSERT_EQ(list->Ids().size(), 129u);
    EXPECT_EQ(list->Ids().front(), 0x40000001u);
    EXPECT_EQ(list->Ids().back(), 0x4000002Au);
    EXPECT_EQ(PropFormatTables()->rowCount, 138u);
}

TEST_F(Applier, ChildrenAreAttachedValidOrNot) {
    CipPropTableApplier applier;
    ASSERT_EQ(applier.SelectTable(0, 0, PropFormatTables()), 0);
    Ref<mxkplug::PropertyDisplay> display = core_.Display();
    Ref<mxkplug::PropertyItem> item = core_.Item(Value32(0).b);
    ASSERT_EQ(applier.Apply(0x4000019D, 0xF, core_.Factory(), texts_.get(), item.get(), display.get()), 0);
    ASSERT_EQ(display->GetChildCount(), 2u);
    Ref<mxkplug::PropertyDisplay> second;
    ASSERT_EQ(display->GetChild(1, second.put()), 0);
    EXPECT_EQ(second->GetPropertyId(), 0x4000019Fu);
    const Shown s = core_.Read(second.get());
    EXPECT_EQ(s.name, "");
    EXPECT_EQ(s.value, "");
    EXPECT_FALSE(s.valid);
}

TEST_F(Applier, CopyModeInBothModules) {
    Ref<CipResourceModule_i> french = ModuleTexts("sharedprops");
    struct Case {
        const char* module;
        const FormatTableSelector* tables;
        CipResourceModule_i* texts;
        bool formatAfterCopy;
        bool valid;
    };
    const Case cases[] = {
        {"propformat", PropFormatTables(), texts_.get(), false, true},
        {"sharedprops", sharedprops::SharedPropsTables(), french.get(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        CipPropTableApplier applier(c.formatAfterCopy);
        ASSERT_EQ(applier.SelectTable(0, 0, c.tables), 0);
        Ref<mxkplug::PropertyDisplay> from = core_.Display();
        from->SetValueText(u"1/250");
        from->SetUnitText(u"s");
        Ref<mxkplug::PropertyDisplay> to = core_.Display();
        ASSERT_EQ(applier.Apply(0x40000009, 0x7, core_.Factory(), c.texts, from.get(), to.get()), 0);
        const Shown s = core_.Read(to.get());
        EXPECT_EQ(s.value, "1/250");
        EXPECT_EQ(s.unit, "s");
        EXPECT_FALSE(s.name.empty());
        EXPECT_EQ(s.valid, c.valid);
    }
}

TEST(ApplierSelection, SharedPropsTables) {
    const FormatTableSelector* list = sharedprops::SharedPropsTables();
    struct Case {
        std::uint32_t format;
        std::ptrdiff_t entry;
    };
    const Case cases[] = {{0x0300, 7}, {0x0207, 2}, {0x0305, 2}, {0x0A00, 8}, {0x0101, 0}, {0x0206, 4}, {0x0800, 6}};
    for (const Case& c : cases) {
        CipPropTableApplier applier;
        ASSERT_EQ(applier.SelectTable(0, c.format, list), 0);
        EXPECT_EQ(applier.CurrentTable() - list, c.entry) << std::hex << c.format;
    }
    EXPECT_EQ(list[0].rowCount, 3u);
    EXPECT_EQ(list[8].rowCount, 15u);
    EXPECT_EQ(list[8].displayCount, 9u);
    // Nothing matches an empty list; the table in place stays.
    constexpr FormatTableSelector kOnlyOne[] = {{0, 0, 0x0100, 0xFF00, kOwnRows, kOwnDisplay, 3, 1}, {}};
    CipPropTableApplier applier;
    ASSERT_EQ(applier.SelectTable(0, 0x0100, kOnlyOne), 0);
    EXPECT_EQ(applier.SelectTable(0, 0x0200, kOnlyOne), ipCOMNs::kNotSupported);
    EXPECT_EQ(applier.CurrentTable(), kOnlyOne);
}

}  // namespace
}  // namespace propformat::test
