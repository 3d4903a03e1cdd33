// AF point properties over memory stores: the layouts read into the point
// list, the list written back, the guarded and primary rules, and hostile
// arrays.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "libs/metarules/AfPoints.h"
#include "libs/metarules/tests/RuleFixtures.h"

namespace {
namespace af_points_test {

using namespace rulefix;
using metarules::AfPoint;
using metarules::AfPointList;

constexpr std::uint32_t kJpeg = 0x0201, kPlain = 0x999;

std::int32_t Half(std::int32_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// A wide layout of n points, each 10 wide and 20 high, point i at
// (10 i, 5 i) from the centre; the image 400 x 300, the AF image as given.
std::vector<std::uint16_t> Wide(std::size_t n, std::uint16_t afWidth, std::uint16_t afHeight, std::uint16_t focusBits,
                                std::uint16_t primary = 7, std::uint16_t adjust = 0) {
    const std::size_t b = (n + 15) / 16;
    std::vector<std::uint16_t> a(4 * n + 3 * b + 11, 0);
    a[0] = static_cast<std::uint16_t>(8 * n + 6 * b + 22);
    a[1] = 3;
    a[2] = a[3] = static_cast<std::uint16_t>(n);
    a[4] = 400, a[5] = 300, a[6] = afWidth, a[7] = afHeight;
    for (std::size_t i = 0; i < n; ++i) {
        a[8 + i] = 10;
        a[8 + n + i] = 20;
        a[8 + 2 * n + i] = static_cast<std::uint16_t>(10 * i);
        a[8 + 3 * n + i] = static_cast<std::uint16_t>(5 * i);
    }
    a[8 + 4 * n] = focusBits;
    a[4 * n + 3 * b + 8] = 0xFFFF;
    a[4 * n + 3 * b + 9] = adjust;
    a[4 * n + 3 * b + 10] = primary;
    return a;
}

std::optional<AfPointList> ListOf(std::uint32_t model, const std::vector<Value>& values) {
    auto* store = Store(kJpeg, model, values);
    t::ValueBuffer* b = nullptr;
    EXPECT_EQ(hlx::mxk::CreateValueBuffer(&b), 0);
    metarules::StoreReader in(store, b);
    auto list = metarules::BuildAfPointList(in);
    b->Release();
    store->Release();
    return list;
}

TEST(AfPoints, WideLayoutOfNinePoints) {
    const auto a = Wide(9, 400, 300, 0x0005, 77);
    ASSERT_EQ(a.size(), 50u);  // 100 bytes
    EXPECT_EQ(a[0], 100);
    EXPECT_EQ(a[47], 0xFFFF);
    EXPECT_EQ(a[49], 77);
    EXPECT_EQ(metarules::PrimaryElementIndex(a), 49u);
    const auto list = ListOf(kPlain, {U16s(u"/$(MAKERNOTE)/{ushort=0x0026}", a)});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->right, 399);
    EXPECT_EQ(list->bottom, 299);
    ASSERT_EQ(list->points.size(), 9u);
    // Point 1: x 10 right of the centre, y 5 up (tag 0x0026 counts y upward).
    EXPECT_EQ(list->points[1], (AfPoint{0, 1, 0, 200 + 10 - 5, 200 + 10 - 5 + 9, 150 - 5 - 10, 150 - 5 - 10 + 19}));
    EXPECT_EQ(list->points[0].focus, 1);
    EXPECT_EQ(list->points[2].focus, 1);
}

TEST(AfPoints, SizeAdjustmentOfTheDownwardLayout) {
    for (auto [adjust, width] : {std::pair<std::uint16_t, std::int32_t>{0x7FFF, 10}, {10, 11}}) {
        SCOPED_TRACE(adjust);
        const auto list = ListOf(kPlain, {U16s(u"/$(MAKERNOTE)/{ushort=0x003c}", Wide(2, 200, 150, 0, 0, adjust))});
        ASSERT_TRUE(list);
        // A scale of 2 on both axes.
        EXPECT_EQ(list->points[1].x1 - list->points[1].x0 + 1, 2 * width);
        EXPECT_EQ(list->points[1].y0, 150 + 10 - Half(2 * (adjust == 10 ? 22 : 20)));
    }
}

TEST(AfPoints, WritingAndReadingBackGivesTheSameBoxes) {
    AfPointList list;
    list.right = 639;
    list.bottom = 479;
    list.points = {{0, 1, 1, 100, 131, 50, 73}, {0, 0, 0, 300, 339, 200, 231}, {0, 1, 0, 500, 519, 400, 419}};
    for (bool layout3c : {false, true}) {
        SCOPED_TRACE(layout3c);
        std::vector<std::uint16_t> old = Wide(1, 1, 1, 0, 1234);
        const auto wide = metarules::WriteWideAfLayout(list, &old, layout3c);
        ASSERT_TRUE(wide);
        EXPECT_EQ((*wide)[1], 3);  // the old AF area mode
        EXPECT_EQ((*wide)[metarules::PrimaryElementIndex(*wide)], 1234);
        std::vector<Value> values = {U16s(layout3c ? u"/$(MAKERNOTE)/{ushort=0x003c}" : u"/$(MAKERNOTE)/{ushort=0x0026}", *wide)};
        const auto back = ListOf(kPlain, values);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->points.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(back->points[i].x0, list.points[i].x0);
            EXPECT_EQ(back->points[i].x1, list.points[i].x1);
            EXPECT_EQ(back->points[i].y0, list.points[i].y0);
            EXPECT_EQ(back->points[i].y1, list.points[i].y1);
            EXPECT_EQ(back->points[i].focus, list.points[i].focus);
            EXPECT_EQ(back->points[i].enabled, list.points[i].enabled);
        }
        // y is stored upward in 0x0026 and downward in 0x003c.
        const std::int16_t y = static_cast<std::int16_t>((*wide)[8 + 9]);
        EXPECT_EQ(y, layout3c ? 12 + 50 - 240 : 240 - 12 - 50);
    }
}

TEST(AfPoints, BuiltInLayoutCountsOnlyFilledSlots) {
    // Model 0x301 has the first built-in layout; bit 2 of byte 1 is slot 2,
    // the first filled one.
    const auto list = ListOf(0x301, {Bytes(u"/$(MAKERNOTE)/{ushort=0x0094}", {0, 0x04})});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->points.size(), 45u);
    EXPECT_EQ(list->points[0].index, 0);
    EXPECT_EQ(list->points[0].focus, 1);
    EXPECT_EQ(list->points[44].index, 44);
    EXPECT_EQ(list->points[1].focus, 0);
    EXPECT_EQ(list->right, 2463);
    // A body without a built-in layout has no list, and the point layout
    // after it is not tried.
    EXPECT_FALSE(ListOf(kPlain, {Bytes(u"/$(MAKERNOTE)/{ushort=0x0094}", {0, 1})}));
}

TEST(AfPoints, HostileArraysGiveNoList) {
    auto shortArray = Wide(9, 400, 300, 0);
    shortArray.resize(20);
    auto overCount = Wide(4, 400, 300, 0);
    overCount[3] = 60000;  // more valid points than the array holds
    const std::vector<std::pair<const char*, std::vector<std::uint16_t>>> cases = {
        {"AF size 0", Wide(3, 0, 300, 0)}, {"short", shortArray}, {"empty", {}}, {"no points", Wide(0, 400, 300, 0)}};
    for (const auto& [name, a] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ListOf(kPlain, {U16s(u"/$(MAKERNOTE)/{ushort=0x0026}", a)}));
    }
    const auto capped = ListOf(kPlain, {U16s(u"/$(MAKERNOTE)/{ushort=0x0026}", overCount)});
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->points.size(), 4u);
    // A point layout shorter than its count.
    EXPECT_FALSE(ListOf(kPlain, {U16s(u"/$(MAKERNOTE)/{ushort=0x0012}", {500, 0, 400, 300, 400, 300, 10, 10})}));
    // A list longer than the block.
    std::vector<std::uint8_t> bytes(20 + 28, 0);
    bytes[16] = 2;
    EXPECT_FALSE(metarules::AfListFromBytes(bytes));
}

// Coordinates at the ends of the int range, as a hostile block can carry
// them: every size and offset is kept to its field's width by wrapping,
// never by a signed overflow.
TEST(AfPoints, ExtremeCoordinatesWrapToTheirFields) {
    std::vector<std::uint8_t> bytes(20 + 28, 0);
    const std::int32_t words[] = {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 1};
    std::memcpy(bytes.data(), words, sizeof words);
    const auto read = metarules::AfListFromBytes(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->right, -1);   // 2^32 - 1, wrapped
    EXPECT_EQ(read->bottom, 1);   // 1 - 2^32, wrapped

    AfPointList list;
    list.right = INT32_MAX;
    list.bottom = INT32_MIN;
    list.points = {{0, 1, 1, INT32_MIN + 5, INT32_MAX - 2, INT32_MAX, INT32_MIN}};
    for (bool layout3c : {false, true}) {
        SCOPED_TRACE(layout3c);
        const auto wide = metarules::WriteWideAfLayout(list, nullptr, layout3c);
        ASSERT_TRUE(wide);
        EXPECT_EQ((*wide)[4], 0);        // frame width 2^31
        EXPECT_EQ((*wide)[5], 1);        // frame height 1 - 2^31
        EXPECT_EQ((*wide)[8], 65529);    // width 2^32 - 7
        EXPECT_EQ((*wide)[9], 2);        // height 2 - 2^32
        // x = floor(w / 2) + x0 - floor(fw / 2) = 2^31 - 4 + (5 - 2^31) - 2^30
        EXPECT_EQ((*wide)[10], 1);
        // y down = floor(h / 2) + y0 - floor(fh / 2) = (1 - 2^31) + (2^31 - 1) + 2^30
        // y up   = floor(fh / 2) - floor(h / 2) - y0 = -2^30 + (2^31 - 1) - (2^31 - 1)
        EXPECT_EQ((*wide)[11], 0);
    }
}

TEST(AfPoints, PropertiesThroughThePolicy) {
    Policy policy;
    auto* store = Store(kJpeg, kPlain, {U16s(u"/$(MAKERNOTE)/{ushort=0x0026}", Wide(9, 400, 300, 1, 77))});
    std::vector<std::uint8_t> block;
    ASSERT_EQ(policy.Get(0x80000060, store, &block), 0);
    EXPECT_EQ(At<std::uint32_t>(block, 0), 1u);
    EXPECT_EQ(block.size(), 8u + 20 + 28 * 9);
    EXPECT_EQ(At<std::uint32_t>(block, 8 + 16), 9u);
    ASSERT_EQ(policy.Get(0x8000002D, store, &block), 0);
    EXPECT_EQ(At<std::uint16_t>(block, 8), 77u);
    // The guarded property needs maker-note word 0x4016[7] of 0 when 0x4018 says so.
    auto* guarded = Store(kJpeg, kPlain,
                          {U16s(u"/$(MAKERNOTE)/{ushort=0x0026}", Wide(2, 400, 300, 0)),
                           U32s(u"/$(MAKERNOTE)/{ushort=0x4018}", {0, 0, 0, 0, 0, 0, 0, 1, 5}),
                           U32s(u"/$(MAKERNOTE)/{ushort=0x4016}", {0, 0, 0, 0, 0, 0, 0, 2})});
    EXPECT_EQ(policy.Get(0x8000002C, guarded, &block), static_cast<std::int32_t>(0xC022C003));
    EXPECT_EQ(policy.Get(0x80000060, guarded, &block), 0);
    guarded->Release();
    // No AF source at all: the zero list and "nothing found".
    auto* none = Store(kJpeg, kPlain, {});
    EXPECT_EQ(policy.Get(0x80000060, none, &block), static_cast<std::int32_t>(0x80100001));
    EXPECT_EQ(At<std::uint32_t>(block, 0), 0u);
    EXPECT_EQ(block.size(), 56u);

    // Setting the list into another store writes its wide layout and removes
    // the other layouts; the primary point value follows.
    ASSERT_EQ(policy.Get(0x80000060, store, &block), 0);
    auto* other = Store(kJpeg, kPlain, {Bytes(u"/$(MAKERNOTE)/{ushort=0x0094}", {1, 2}),
                                        U16s(u"/$(MAKERNOTE)/{ushort=0x0026}", Wide(1, 400, 300, 0, 5))});
    hlx::mxk::PropertyItemImpl* item = nullptr;
    ASSERT_EQ(hlx::mxk::PropertyItemImpl::Create(&item), 0);
    ASSERT_EQ(item->WriteBytes(0, block.data(), static_cast<std::uint32_t>(block.size())), 0);
    EXPECT_EQ(policy->SetPropertyValue(0x80000060, other, item), 0);
    EXPECT_FALSE(other->Has(u"/$(MAKERNOTE)/{ushort=0x0094}"));
    std::vector<std::uint8_t> again;
    ASSERT_EQ(policy.Get(0x80000060, other, &again), 0);
    EXPECT_EQ(again, block);
    const std::uint8_t primary[12] = {1, 0, 0, 0, 2, 0, 0, 0, 42, 0, 0, 0};
    ASSERT_EQ(item->SetSize(0), 0);
    ASSERT_EQ(item->WriteBytes(0, primary, 12), 0);
    EXPECT_EQ(policy->SetPropertyValue(0x8000002D, other, item), 0);
    ASSERT_EQ(policy.Get(0x8000002D, other, &again), 0);
    EXPECT_EQ(At<std::uint16_t>(again, 8), 42u);
    // A block whose point count runs past its end is refused.
    std::vector<std::uint8_t> lying = block;
    lying[8 + 16] = 200;
    ASSERT_EQ(item->SetSize(0), 0);
    ASSERT_EQ(item->WriteBytes(0, lying.data(), static_cast<std::uint32_t>(lying.size())), 0);
    EXPECT_LT(policy->SetPropertyValue(0x80000060, other, item), 0);
    item->Release();
    other->Release();
    none->Release();
    store->Release();
}

}  // namespace af_points_test
}  // namespace
