/*
 * Checks which kind, count and elementSize a cell takes from each setter used here, and what
 * GetUInt32 makes of the result. The tests fill a cell through the SetKind methods or through the
 * YbxCellSet functions on Cell(), then read its fields directly. The copy tests destroy or
 * overwrite the source before looking at the copy, so storage shared between the two would show up
 * there.
 */
#include "libs/container/YbxVariant.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(YbxVariant, StartsEmpty) {
  YbxVAR v;
  const YbxValueCell* c = v.Cell();
  EXPECT_EQ(c->kind, 0u);
  EXPECT_EQ(c->count, 0u);
  EXPECT_EQ(c->elementSize, 0u);
  EXPECT_EQ(v.GetUInt32(), 0u);
}

TEST(YbxVariant, ScalarOverTextFreesTextAndTakesTheScalarShape) {
  YbxVAR v;
  const char16_t text[] = u"clip";
  YbxCellSetText16(text, true, 4, v.Cell());
  ASSERT_EQ(v.Kind(), kYbxKindText);
  const uint16_t x = 7;
  // The cell still holds four text units here, so count must fall from 4 to 1 and the kind must
  // change with it.
  v.Variant().SetKind3(&x);
  EXPECT_EQ(v.Cell()->kind, 3u);
  EXPECT_EQ(v.Cell()->elementSize, 2u);
  EXPECT_EQ(v.Cell()->count, 1u);
  EXPECT_EQ(v.GetUInt32(), 7u);
}

TEST(YbxVariant, SameKindTwiceChangesOnlyTheValue) {
  YbxVariant v;
  const uint32_t a = 1, b = 0xDEADBEEF;
  v.SetKind4(&a).SetKind4(&b);
  EXPECT_EQ(v.Cell()->kind, 4u);
  EXPECT_EQ(v.Cell()->count, 1u);
  EXPECT_EQ(v.Cell()->value, 0xDEADBEEFu);
}

TEST(YbxVariant, BigEndianText16IsSwapped) {
  const uint8_t be[] = {0x00, 0x61, 0x00, 0x62, 0x00, 0x63};
  char16_t units[3];
  // On a little-endian host the bytes 00 61 load as 0x6100; the false argument asks for the swap
  // that gives 0x0061, 'a'.
  std::memcpy(units, be, sizeof(be));
  YbxVAR v;
  YbxCellSetText16(units, false, 3, v.Cell());
  EXPECT_EQ(v.Cell()->count, 3u);
  EXPECT_EQ(v.Cell()->elementSize, 2u);
  // The string is built from a bare pointer and ends at the first zero unit, so this also needs a
  // terminator after the third unit.
  EXPECT_EQ(std::u16string(v.Cell()->text), u"abc");
}

TEST(YbxVariant, Text8WidensEachByteAndTerminates) {
  // 0xE9 is above 0x7F: widening it as a signed byte would give 0xFFE9 instead of 0x00E9.
  const uint8_t bytes[10] = {'a', 'b', 0xE9, 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
  YbxVAR v;
  YbxCellSetText8(bytes, 10, v.Cell());
  EXPECT_EQ(v.Cell()->count, 10u);
  EXPECT_EQ(v.Cell()->text[2], char16_t(0x00E9));
  EXPECT_EQ(v.Cell()->text[10], char16_t(0));
}

TEST(YbxVariant, NullSourceKeepsTheOldValue) {
  YbxVAR v;
  const uint32_t x = 5;
  v.Variant().SetKind4(&x);
  // The lengths are not zero, so it is the null pointer alone that must leave kind 4 and value 5
  // in place.
  YbxCellSetText8(nullptr, 3, v.Cell());
  YbxCellSetBytes(nullptr, 1, 3, 0, v.Cell());
  EXPECT_EQ(v.Kind(), 4u);
  EXPECT_EQ(v.GetUInt32(), 5u);
}

TEST(YbxVariant, CopiedBytesAreIndependent) {
  uint8_t data[16];
  for (int i = 0; i < 16; ++i) data[i] = static_cast<uint8_t>(i * 3);
  auto source = std::make_unique<YbxVAR>();
  YbxCellSetBytes(data, 1, 16, 5, source->Cell());
  YbxVAR copy(*source);
  EXPECT_NE(copy.Cell()->bytes, source->Cell()->bytes);
  source.reset();
  EXPECT_EQ(copy.Cell()->kind, 7u);
  EXPECT_EQ(copy.Cell()->extra, 5u);
  // Only the product is fixed at 16; how it divides between count and elementSize is left open.
  EXPECT_EQ(copy.Cell()->count * copy.Cell()->elementSize, 16u);
  EXPECT_EQ(std::memcmp(copy.Cell()->bytes, data, 16), 0);
}

TEST(YbxVariant, CopiedTextIsIndependentAndAssignmentIsDeep) {
  YbxVAR a;
  const char16_t text[] = u"/media/CLIP0001.MP4";
  YbxCellSetText16(text, true, 19, a.Cell());
  YbxVAR b;
  b = a;
  YbxCellSetText8(reinterpret_cast<const uint8_t*>("x"), 1, a.Cell());
  EXPECT_EQ(std::u16string(b.Cell()->text), u"/media/CLIP0001.MP4");
  b = b;  // self-assignment keeps the value
  EXPECT_EQ(b.Cell()->count, 19u);
}

// The setter is a plain function pointer, so the lambdas in the table cannot capture. The name
// becomes the test's suffix and must be unique, using letters, digits and underscores.
struct UInt32Case {
  const char* name;
  void (*set)(YbxVAR&);
  uint32_t expected;
};

class GetUInt32Table : public ::testing::TestWithParam<UInt32Case> {};

TEST_P(GetUInt32Table, ReadsEachKind) {
  YbxVAR v;
  GetParam().set(v);
  EXPECT_EQ(v.GetUInt32(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GetUInt32Table,
    ::testing::Values(
        UInt32Case{"u8", [](YbxVAR& v) { const uint8_t x = 200; v.Variant().SetKind2(&x); }, 200},
        UInt32Case{"u16", [](YbxVAR& v) { const uint16_t x = 65000; v.Variant().SetKind3(&x); }, 65000},
        UInt32Case{"u64_low_bits", [](YbxVAR& v) { const uint64_t x = 0x100000002ull; v.Variant().SetKind5(&x); }, 2},
        UInt32Case{"s8", [](YbxVAR& v) { const int8_t x = -1; v.Variant().SetKind10(&x); }, 0xFFFFFFFFu},
        UInt32Case{"s16", [](YbxVAR& v) { const int16_t x = -2; v.SetKind11(&x); }, 0xFFFFFFFEu},
        UInt32Case{"flag", [](YbxVAR& v) { const uint8_t x = 1; v.Variant().SetKind6(&x); }, 0},
        UInt32Case{"text", [](YbxVAR& v) { YbxCellSetText16(u"12", true, 2, v.Cell()); }, 0},
        UInt32Case{"bytes", [](YbxVAR& v) { const uint8_t b[4] = {1, 2, 3, 4}; YbxCellSetBytes(b, 1, 4, 0, v.Cell()); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(YbxLocationList, CountsItsLocations) {
  YbxLocationList list;
  EXPECT_EQ(list.GetCount(), 0u);
  YbxLocation location;
  YbxCellSetText16(u"/a.MP4", true, 6, location.value.Cell());
  // Appending the same location twice makes two entries; duplicates are not merged.
  list.Append(location);
  list.Append(location);
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(std::u16string(list.At(1).value.Cell()->text), u"/a.MP4");
}

}  // namespace
