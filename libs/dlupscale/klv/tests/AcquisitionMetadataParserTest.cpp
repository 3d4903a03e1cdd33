// The acquisition metadata parser over blocks built by the test KLV writer:
// the three containers and the single record, the item tables of every set,
// and the refusals of damaged blocks.
#include "libs/dlupscale/klv/TovinAcquisitionMetadataParser.h"
#include "tests/support/klv/KlvWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

using namespace hlx::testsupport;
using QAM::QAMItem;
using QAM::QAMVAR;
using QAM::TovinAcquisitionMetadataParserImpl;

namespace {

// Fills n bytes with a rising ramp, not one repeated value: byte i is first + i, wrapped to 8
// bits. Repeat(0x10, 16) gives 0x10 to 0x1F, so a shifted or reordered copy fails the comparison.
Bytes Repeat(uint8_t first, std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

// Builds n big-endian half floats with consecutive bit patterns from 0x3C00, which is 1.0. Each
// element differs, so its position can be checked: the last of Halves(10) is 0x3C09.
Bytes Halves(std::size_t n) {
  Bytes out;
  for (std::size_t i = 0; i < n; ++i) out = Concat({out, BE16(static_cast<uint16_t>(0x3C00 + i))});
  return out;
}

// A stream with one item of each of several kinds in every set.
Bytes FullStream() {
  // The lengths matter as much as the values here. 0x8003 carries 7 to show that a flag is
  // normalised, and 0x8007 carries four letters that must not reach the decoded text.
  const Bytes set1 = Concat({KlvItem(0x8000, BE16(1200)), KlvItem(0x8001, BE16(0xFFFE)), KlvItem(0x8003, {7}),
                             KlvItem(0x8007, {'L', 'E', 'N', 'S'}), KlvItem(0x800C, {0x42}),
                             KlvItem(0x800D, {0x99})});
  // 0x8117 and 0x8118 start with an 8-byte header, the element count and then the element size.
  // For 0x8118 that is 9 and 8, so 9 * 8 = 72 bytes must follow.
  const Bytes set2 = Concat({KlvItem(0x8100, Repeat(0x10, 16)), KlvItem(0x8101, {5}),
                             KlvItem(0x8106, Concat({BE32(24000), BE32(1001)})), KlvItem(0x810A, BE16(0xFF9C)),
                             KlvItem(0x810B, BE16(800)), KlvItem(0x811E, BE32(12800)),
                             KlvItem(0x8117, Concat({BE32(10), BE32(2), Halves(10)})),
                             KlvItem(0x8118, Concat({BE32(9), BE32(8), Repeat(0, 72)})),
                             KlvItem(0x8113, {'x', 'y'})});
  // The user-defined packets share one key, so the label item must come first: its number picks
  // the set. Labels 1, 2, 3 and 4 lead to sets 3, 4, 101 and 102.
  const Bytes set3 = Concat({KlvUserLabelItem(1), KlvItem(0xE10B, BE32(0x3FC00000)),
                             KlvItem(0xE108, {'A', 'B', 'C', 0, 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N'}),
                             KlvItem(0xE11D, Concat({BE32(0xDEADBEEF), BE32(7)})), KlvItem(0xE103, BE16(0x8000))});
  // Arrays in the user sets have no count header. 0xE21F is 63 bare half floats, 126 bytes, unlike
  // 0x8117 in set 2.
  const Bytes set4 = Concat({KlvUserLabelItem(2), KlvItem(0xE203, Concat({BE16(3), BE16(4)})),
                             KlvItem(0xE21E, {16, 2, 0}), KlvItem(0xE21F, Halves(63)), KlvItem(0xE20B, {1}),
                             KlvItem(0xE209, BE32(0x01020304))});
  const Bytes set101 = Concat({KlvUserLabelItem(3), KlvItem(0xE300, Repeat(1, 210))});
  const Bytes set102 = Concat({KlvUserLabelItem(4), KlvItem(0xE400, {'S', 'E', 'R', 'I', 'A', 'L', '0', '0', '1'}),
                               KlvItem(0xE405, BE32(77)), KlvItem(0xE40C, BE16(0xFFFF))});
  // The lens packet goes first because the container test expects the front of the item list to be
  // tag 0x8000 of set 1.
  return Concat({KlvPacket(KlvSetKey::LensUnit, set1), KlvPacket(KlvSetKey::CameraUnit, set2),
                 KlvPacket(KlvSetKey::UserDefined, set3), KlvPacket(KlvSetKey::UserDefined, set4),
                 KlvPacket(KlvSetKey::UserDefined, set101), KlvPacket(KlvSetKey::UserDefined, set102)});
}

// Reads a scalar without checking the kind, for kinds that have no typed getter. The storage is a
// byte array, so memcpy avoids alignment and aliasing trouble. T must be trivially copyable and at
// + sizeof(T) must not pass 16.
template <typename T>
T ScalarOf(const QAMVAR& v, std::size_t at = 0) {
  T out;
  std::memcpy(&out, v.Record().scalar + at, sizeof(T));
  return out;
}

// Uses EXPECT_TRUE because the ASSERT macros need a function returning void. For a missing item
// the failure is recorded and a holder of kind 0 comes back, so a typed getter called on it then
// throws.
QAMVAR ValueOf(TovinAcquisitionMetadataParserImpl& p, uint32_t set, uint16_t tag) {
  QAMVAR v;
  EXPECT_TRUE(p.GetValue(set, tag, v)) << "set " << set << " tag " << std::hex << tag;
  return v;
}

// The block builder is a plain function pointer, so the lambdas in the table must stay without
// captures.
struct ContainerCase {
  const char* name;
  int32_t type;  // 0: ParseRecord
  Bytes (*block)(const Bytes& klv);
};

// The type1 and type2 blocks put a record of another type before the one with the stream, so the
// parser has to step over it by its length. The single record has no such neighbour, since
// ParseRecord does not search.
const ContainerCase kContainers[] = {
    {"type1", 1,
     [](const Bytes& klv) { return Concat({KlvContainer1Record(5, {1, 2, 3}), KlvContainer1Record(2, klv)}); }},
    {"type2", 2,
     [](const Bytes& klv) { return Concat({KlvContainer2Record(4, {9, 9}), KlvContainer2Record(13, klv)}); }},
    {"type3", 3,
     [](const Bytes& klv) {
       // Integer division rounds down, so the last fragment takes the remainder: 100 bytes would
       // split into 33, 33 and 34. The cuts ignore packet borders, so the fragments must be joined
       // before the KLV parsing starts.
       const std::size_t third = klv.size() / 3;
       return KlvContainer3({Bytes(klv.begin(), klv.begin() + third),
                             Bytes(klv.begin() + third, klv.begin() + 2 * third), Bytes(klv.begin() + 2 * third, klv.end())});
     }},
    {"record", 0, [](const Bytes& klv) { return KlvContainer2Record(13, klv); }},
};

class Containers : public ::testing::TestWithParam<ContainerCase> {};

// Every container yields the same stream and the same decoded values.
TEST_P(Containers, UnwrapAndDecodeEverySet) {
  const Bytes klv = FullStream();
  const Bytes block = GetParam().block(klv);
  TovinAcquisitionMetadataParserImpl p;
  const int32_t result = GetParam().type == 0 ? p.ParseRecord(block.data(), block.size())
                                              : p.Parse(GetParam().type, block.data(), block.size());
  // Stops here on failure, since the lookups below would only add follow-on errors.
  ASSERT_EQ(result, 0);
  Bytes stream;
  ASSERT_TRUE(p.GetKLVData(stream));
  EXPECT_EQ(stream, klv);

  // Set 1.
  EXPECT_EQ(ValueOf(p, 1, 0x8000).GetUInt16(), 1200);
  EXPECT_EQ(ScalarOf<uint16_t>(ValueOf(p, 1, 0x8001)), 0xFFFE);
  EXPECT_EQ(ValueOf(p, 1, 0x8003).Record().scalar[0], 1);  // a flag: non-zero becomes 1
  EXPECT_EQ(ValueOf(p, 1, 0x8007).Record().text, "");     // a text of count 0
  EXPECT_EQ(ValueOf(p, 1, 0x800C).Record().scalar[0], 0x42);
  EXPECT_EQ(ValueOf(p, 1, 0x800D).GetKind(), 22);
  // Set 2.
  const QAMVAR label = ValueOf(p, 2, 0x8100);
  EXPECT_EQ(label.GetKind(), 1);
  EXPECT_EQ(Bytes(label.Record().scalar, label.Record().scalar + 16), Repeat(0x10, 16));
  const QAMVAR rate = ValueOf(p, 2, 0x8106);
  EXPECT_EQ(rate.GetKind(), 15);
  EXPECT_EQ(ScalarOf<uint32_t>(rate, 0), 24000u);
  EXPECT_EQ(ScalarOf<uint32_t>(rate, 4), 1001u);
  // 0xFF9C is 65436 unsigned; as a signed 16-bit value it is 65436 - 65536 = -100.
  EXPECT_EQ(ScalarOf<int16_t>(ValueOf(p, 2, 0x810A)), -100);
  EXPECT_EQ(ValueOf(p, 2, 0x810B).GetUInt16(), 800);
  EXPECT_EQ(ValueOf(p, 2, 0x811E).GetUInt32(), 12800u);
  const QAMVAR halves = ValueOf(p, 2, 0x8117);
  ASSERT_EQ(halves.GetArraySize(), 10u);
  EXPECT_EQ(halves.GetHalfFloatArray()[9], 0x3C09);
  const QAMVAR pairs = ValueOf(p, 2, 0x8118);
  EXPECT_EQ(pairs.GetKind(), 16);
  // The size counts pairs, not words or bytes: 72 bytes of 8-byte pairs give 9.
  EXPECT_EQ(pairs.GetArraySize(), 9u);
  // Set 3.
  const QAMVAR f = ValueOf(p, 3, 0xE10B);
  EXPECT_EQ(f.GetKind(), 29);
  // 0x3FC00000 has exponent 127 and half of the mantissa range set, which is 1.5. The check holds
  // only if the bytes were swapped to host order before being stored.
  EXPECT_EQ(ScalarOf<float>(f), 1.5f);
  EXPECT_EQ(ValueOf(p, 3, 0xE108).Record().text, "ABC");  // cut at the NUL
  const QAMVAR longs = ValueOf(p, 3, 0xE11D);
  ASSERT_EQ(longs.GetArraySize(), 2u);
  EXPECT_EQ(longs.Record().longsC[0], 0xDEADBEEFu);
  EXPECT_EQ(ScalarOf<int16_t>(ValueOf(p, 3, 0xE103)), -32768);
  EXPECT_EQ(ValueOf(p, 3, 0xE000).GetKind(), 1);  // the label is an item of its set
  // Set 4.
  const QAMVAR pair = ValueOf(p, 4, 0xE203);
  // Two 16-bit values form an array of kind 10, not a scalar, so they land in shortsB and are read
  // through the record.
  EXPECT_EQ(pair.GetKind(), 10);
  EXPECT_EQ(pair.Record().shortsB, (std::vector<uint16_t>{3, 4}));
  EXPECT_EQ(ValueOf(p, 4, 0xE21E).GetUInt8Array(), (Bytes{16, 2, 0}));
  EXPECT_EQ(ValueOf(p, 4, 0xE21F).GetHalfFloatArray().size(), 63u);
  EXPECT_EQ(ValueOf(p, 4, 0xE209).GetUInt32(), 0x01020304u);
  // Sets 101 and 102.
  EXPECT_EQ(ValueOf(p, 101, 0xE300).GetUInt8Array(), Repeat(1, 210));
  EXPECT_EQ(ValueOf(p, 102, 0xE400).Record().text, "SERIAL001");
  EXPECT_EQ(ValueOf(p, 102, 0xE405).GetUInt32(), 77u);
  EXPECT_EQ(ScalarOf<int16_t>(ValueOf(p, 102, 0xE40C)), -1);

  // Items keep their bytes as in the stream.
  std::vector<QAMItem> items;
  ASSERT_TRUE(p.GetItems(items));
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front().set, 1u);
  // The raw bytes are the six bytes 80 00 00 02 04 B0: tag, length 2 and 1200 still in big-endian
  // order, although the decoded value is in host order.
  EXPECT_EQ(items.front().raw, KlvItem(0x8000, BE16(1200)));
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(All, Containers, ::testing::ValuesIn(kContainers),
                         [](const auto& info) { return std::string(info.param.name); });

// The block is held by value and built during static initialisation, unlike the builder functions
// of the container cases.
struct ErrorCase {
  const char* name;
  int32_t type;  // 0: ParseRecord
  Bytes block;
  int32_t expected;
};

Bytes Packet2(const Bytes& value) { return KlvPacket(KlvSetKey::CameraUnit, value); }
Bytes User(const Bytes& value) { return KlvPacket(KlvSetKey::UserDefined, value); }
Bytes InType1(const Bytes& klv) { return KlvContainer1Record(2, klv); }
// Must stay above kErrors, whose blocks are built from it: globals in one source file are
// initialised from top to bottom. Its bytes are 81 0B 00 02 01 90, so offset 3 is the low byte of
// the length.
const Bytes kItem = KlvItem(0x810B, BE16(400));

// Takes the block by value, so the caller's copy stays intact and calls can be nested to damage
// two bytes. The offset is not checked and must lie inside the block.
Bytes WithByte(Bytes b, std::size_t at, uint8_t v) {
  b[at] = v;
  return b;
}

// Most rows damage one field of a valid block, so the expected code points at one check.
// Neighbouring rows pin the order of checks: a user set of 19 bytes is too short, while one of 20
// bytes with another tag has no label. A walk that ends exactly at the end finds no record, but
// leftover bytes make the container malformed. In item_too_long the length goes from 2 to 3 with
// two value bytes present.
const ErrorCase kErrors[] = {
    {"unknown_container", 4, InType1(Packet2(kItem)), QAM::kQAMUnknownContainer},
    {"type1_no_record_exact", 1, KlvContainer1Record(7, {1, 2, 3, 4}), QAM::kQAMRecordNotFound},
    {"type1_no_record_trailing", 1, Concat({KlvContainer1Record(7, {1}), Bytes(5, 0)}), QAM::kQAMContainerMalformed},
    {"type1_length_past_end", 1, WithByte(InType1(Packet2(kItem)), 4, 0xFF), QAM::kQAMContainerMalformed},
    {"type2_no_record", 2, KlvContainer2Record(3, {1, 2}), QAM::kQAMRecordNotFound},
    {"type2_size_too_small", 2, WithByte(KlvContainer2Record(13, Packet2(kItem)), 0, 12), QAM::kQAMContainerMalformed},
    {"type2_size_past_end", 2, WithByte(KlvContainer2Record(13, Packet2(kItem)), 1, 0xFF),
     QAM::kQAMContainerMalformed},
    {"type2_trailing", 2, Concat({KlvContainer2Record(3, {1}), Bytes(4, 0)}), QAM::kQAMContainerMalformed},
    {"type3_empty", 3, KlvContainer3({}), QAM::kQAMStreamTooShort},
    {"type3_count_past_end", 3, WithByte(KlvContainer3({Packet2(kItem)}), 1, 2), QAM::kQAMContainerMalformed},
    {"type3_body_past_end", 3, WithByte(KlvContainer3({Packet2(kItem)}), 2 + 6, 0x01), QAM::kQAMContainerMalformed},
    {"type3_chunk_past_fragment", 3, WithByte(KlvContainer3({Packet2(kItem)}), 2 + 4, 0x40),
     QAM::kQAMContainerMalformed},
    {"type3_chunk_field_below_4", 3, WithByte(WithByte(KlvContainer3({Packet2(kItem)}), 2 + 4, 0), 2 + 5, 3),
     QAM::kQAMContainerMalformed},
    {"type3_no_count", 3, Bytes{1}, QAM::kQAMContainerMalformed},
    {"record_type", 0, KlvContainer2Record(12, Packet2(kItem)), QAM::kQAMRecordTypeWrong},
    {"record_size_field", 0, WithByte(KlvContainer2Record(13, Packet2(kItem)), 0, 0x10), QAM::kQAMRecordSizeWrong},
    {"record_too_short", 0, KlvContainer2Record(13, {}), QAM::kQAMRecordSizeWrong},
    {"stream_20_bytes", 1, InType1(Bytes(20, 0)), QAM::kQAMStreamTooShort},
    {"length_form", 1, InType1(WithByte(Packet2(kItem), 16, 0x82)), QAM::kQAMPacketLengthWrong},
    {"length_past_end", 1, InType1(WithByte(Packet2(kItem), 19, 0x7F)), QAM::kQAMPacketLengthWrong},
    {"key_prefix", 1, InType1(WithByte(Packet2(kItem), 0, 0x07)), QAM::kQAMUnknownKey},
    {"key_set", 1, InType1(WithByte(Packet2(kItem), 12, 0x03)), QAM::kQAMUnknownKey},
    {"set_twice", 1, InType1(Concat({Packet2(kItem), Packet2(kItem)})), QAM::kQAMSetRepeated},
    {"user_set_twice", 1,
     InType1(Concat({User(KlvUserLabelItem(2)), User(Concat({KlvUserLabelItem(2), Bytes(4, 0)}))})),
     QAM::kQAMSetRepeated},
    {"user_set_short", 1, InType1(User(Concat({KlvItem(0xE000, Bytes(15, 0))}))), QAM::kQAMUserSetTooShort},
    {"user_set_no_label", 1, InType1(User(KlvItem(0xE001, Bytes(16, 0)))), QAM::kQAMUserSetWithoutLabel},
    {"user_set_label_length", 1, InType1(User(Concat({BE16(0xE000), BE16(17), Bytes(17, 0)}))),
     QAM::kQAMUserSetWithoutLabel},
    {"user_set_unknown", 1, InType1(User(KlvUserLabelItem(5))), QAM::kQAMUnknownUserSet},
    {"user_label_other", 1, InType1(User(WithByte(KlvUserLabelItem(1), 4, 0x07))), QAM::kQAMUnknownUserSet},
    {"item_too_long", 1, InType1(Packet2(WithByte(kItem, 3, 3))), QAM::kQAMItemTooLong},
};

class Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, ReturnCode) {
  const Bytes& b = GetParam().block;
  // A fresh parser per case keeps set flags and items of one case from changing the code of the
  // next.
  TovinAcquisitionMetadataParserImpl p;
  const int32_t result = GetParam().type == 0 ? p.ParseRecord(b.data(), b.size()) : p.Parse(GetParam().type, b.data(), b.size());
  EXPECT_EQ(result, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(All, Errors, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Parse must drop the stream, the items and the set flags of the previous call. With stale flags
// the second call would return kQAMSetRepeated, and with stale items the list would double.
TEST(AcquisitionMetadata, ParsingTwiceGivesTheSameList) {
  const Bytes block = InType1(FullStream());
  TovinAcquisitionMetadataParserImpl p;
  ASSERT_EQ(p.Parse(1, block.data(), block.size()), 0);
  std::vector<QAMItem> first, second;
  p.GetItems(first);
  ASSERT_EQ(p.Parse(1, block.data(), block.size()), 0);
  p.GetItems(second);
  // Must be an ASSERT: the loop indexes both lists by the size of the first.
  ASSERT_EQ(first.size(), second.size());
  // Compares the raw bytes because QAMVAR defines no equality operator.
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].raw, second[i].raw);
}

// The copies hold 400 and 3200, so the value read back tells which one was kept. The repeat is an
// error, yet the item of the first copy is neither removed nor overwritten.
TEST(AcquisitionMetadata, SecondCopyOfASetStopsAfterTheFirstCopysItems) {
  const Bytes block = InType1(Concat({Packet2(kItem), Packet2(KlvItem(0x810B, BE16(3200)))}));
  TovinAcquisitionMetadataParserImpl p;
  EXPECT_EQ(p.Parse(1, block.data(), block.size()), QAM::kQAMSetRepeated);
  EXPECT_EQ(ValueOf(p, 2, 0x810B).GetUInt16(), 400);
}

// An unknown tag is stepped over by its own length, here 4 + 3 = 7 bytes, and gets no entry in the
// list. That differs from a known tag with a short value, which is listed with kind 0.
TEST(AcquisitionMetadata, UnknownTagIsSkippedAndLaterItemsDecoded) {
  const Bytes block = InType1(Packet2(Concat({KlvItem(0x9999, {1, 2, 3}), kItem})));
  TovinAcquisitionMetadataParserImpl p;
  ASSERT_EQ(p.Parse(1, block.data(), block.size()), 0);
  QAMVAR v;
  EXPECT_FALSE(p.GetValue(2, 0x9999, v));
  EXPECT_EQ(ValueOf(p, 2, 0x810B).GetUInt16(), 400);
  std::vector<QAMItem> items;
  p.GetItems(items);
  EXPECT_EQ(items.size(), 1u);
}

// The header agrees with its data, 9 elements of 2 bytes, but not with the count of 10 that this
// tag needs. Parse still returns 0; the item is present with kind 0, so callers must check the
// kind after a successful GetValue.
TEST(AcquisitionMetadata, HeaderedArrayWithWrongCountIsListedEmpty) {
  const Bytes block = InType1(Packet2(KlvItem(0x8117, Concat({BE32(9), BE32(2), Halves(9)}))));
  TovinAcquisitionMetadataParserImpl p;
  ASSERT_EQ(p.Parse(1, block.data(), block.size()), 0);
  QAMVAR v;
  ASSERT_TRUE(p.GetValue(2, 0x8117, v));
  EXPECT_EQ(v.GetKind(), 0);
  EXPECT_THROW(v.GetHalfFloatArray(), std::runtime_error);
}

// The kind stays 21 with an empty string, so this is not the kind 0 of a refused item. A caller
// who needs the letters has to take them from raw, after the 4 bytes of tag and length.
TEST(AcquisitionMetadata, TextOfCountZeroIsEmptyWhileRawKeepsTheBytes) {
  for (uint16_t tag : {0x8113, 0x8114, 0x8122}) {
    const Bytes item = KlvItem(tag, {'a', 'b', 'c'});
    const Bytes block = InType1(Packet2(item));
    TovinAcquisitionMetadataParserImpl p;
    ASSERT_EQ(p.Parse(1, block.data(), block.size()), 0);
    std::vector<QAMItem> items;
    p.GetItems(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].value.GetKind(), 21);
    EXPECT_EQ(items[0].value.Record().text, "");
    EXPECT_EQ(items[0].raw, item);
  }
}

// Items shorter than their kind's size are listed without a value; nothing
// is read past the item.
TEST(AcquisitionMetadata, ShortItemsAreListedEmpty) {
  struct Case {
    uint16_t tag;
    Bytes value;
  };
  // Each value falls just below what its tag needs: 1 of 2 bytes, 3 of 4, 7 of 8, 15 of 16, 9 of
  // 10 half floats, 79 of 80 bytes and 0 of 1.
  const Case cases[] = {{0x810B, {1}},          {0x811E, {1, 2, 3}},       {0x8106, Bytes(7, 0)},
                        {0x8100, Bytes(15, 0)}, {0x8117, Concat({BE32(10), BE32(2), Halves(9)})},
                        {0x8118, Bytes(8 + 71, 0)}, {0x8101, {}}};
  for (const Case& c : cases) {
    // The trace prints the tag in decimal, so 0x810B appears as 33035.
    SCOPED_TRACE(c.tag);
    // The item behind the short one shows that the walk advances by the length in the stream, not
    // by the size of the kind; otherwise 0x8115 would be missed.
    const Bytes block = InType1(Packet2(Concat({KlvItem(c.tag, c.value), KlvItem(0x8115, BE16(400))})));
    TovinAcquisitionMetadataParserImpl p;
    ASSERT_EQ(p.Parse(1, block.data(), block.size()), 0);
    EXPECT_EQ(ValueOf(p, 2, c.tag).GetKind(), 0);
    EXPECT_EQ(ValueOf(p, 2, 0x8115).GetUInt16(), 400);
  }
  // User-set arrays and texts likewise.
  const Bytes set4 = User(Concat({KlvUserLabelItem(2), KlvItem(0xE21E, {1, 2}), KlvItem(0xE210, Bytes(63, 'a'))}));
  // 0xE21E has 2 of its 3 bytes. The 63 letters of 0xE210 are too few as well, and such a text is
  // refused whole instead of being kept in part.
  const Bytes block = InType1(set4);
  TovinAcquisitionMetadataParserImpl p;
  ASSERT_EQ(p.Parse(1, block.data(), block.size()), 0);
  EXPECT_EQ(ValueOf(p, 4, 0xE21E).GetKind(), 0);
  EXPECT_EQ(ValueOf(p, 4, 0xE210).GetKind(), 0);
}

// Four bytes are just a tag and a length, and 20 bytes just a key and a length, so both loops stop
// there. Were they read as headers, 0xEEEE would be an item too long and the key would be unknown.
// A stream of 20 bytes in total is still refused as too short.
TEST(AcquisitionMetadata, TrailingBytesAfterPacketsAndItemsAreIgnored) {
  const Bytes block = InType1(Concat({Packet2(Concat({kItem, Bytes(4, 0xEE)})), Bytes(20, 0xEE)}));
  TovinAcquisitionMetadataParserImpl p;
  EXPECT_EQ(p.Parse(1, block.data(), block.size()), 0);
  EXPECT_EQ(ValueOf(p, 2, 0x810B).GetUInt16(), 400);
}

// Zeroing the first key byte makes the second packet fail after the first was decoded. Nothing is
// rolled back, so a non-zero result does not mean that the list is empty.
TEST(AcquisitionMetadata, ItemsBeforeAnErrorStayFindable) {
  const Bytes block = InType1(Concat({Packet2(kItem), WithByte(User(KlvUserLabelItem(1)), 0, 0)}));
  TovinAcquisitionMetadataParserImpl p;
  EXPECT_EQ(p.Parse(1, block.data(), block.size()), QAM::kQAMUnknownKey);
  EXPECT_EQ(ValueOf(p, 2, 0x810B).GetUInt16(), 400);
}

// A null pointer counts as no data whatever size is passed, so the code is the one for an empty
// input and depends on the entry point: an empty type 1 walk finds no record, while type 3 lacks
// its fragment count.
TEST(AcquisitionMetadata, NullDataIsRefused) {
  TovinAcquisitionMetadataParserImpl p;
  EXPECT_EQ(p.Parse(1, nullptr, 100), QAM::kQAMRecordNotFound);
  EXPECT_EQ(p.Parse(3, nullptr, 100), QAM::kQAMContainerMalformed);
  EXPECT_EQ(p.ParseRecord(nullptr, 100), QAM::kQAMRecordSizeWrong);
  EXPECT_EQ(p.ParseKLV(nullptr, 100), QAM::kQAMStreamTooShort);
}

TEST(QAMVAR, CopiesOnlyTheStorageOfItsKind) {
  QAMVAR a;
  a.Record().kind = 6;
  a.Record().bytesB = {1, 2, 3};
  // The text is filled although kind 6 does not use it, to show that the copy follows the kind and
  // leaves other storage behind.
  a.Record().text = "not copied";
  QAMVAR b(a);
  // Changing the source after the copy proves that the two holders do not share the array.
  a.Record().bytesB[0] = 9;
  EXPECT_EQ(b.GetUInt8Array(), (Bytes{1, 2, 3}));
  EXPECT_EQ(b.Record().text, "");
  QAMVAR c;
  c.Record().kind = 21;
  c.Record().text = "t";
  // Assigning over a holder of another kind must also free its old text, or stale data would stay
  // beside the new array.
  c = b;
  EXPECT_EQ(c.GetKind(), 6);
  EXPECT_EQ(c.Record().text, "");
  c.ClearValue();
  // Since the kind survives the clearing, the size is 0 here instead of a "Not Array" exception.
  EXPECT_EQ(c.GetKind(), 6);
  EXPECT_EQ(c.GetArraySize(), 0u);
}

TEST(QAMVAR, AccessorsReportTheKindMismatch) {
  QAMVAR v;
  // Turns the outcome of a read into a string, so a missing exception shows up as "no throw" in
  // the comparison. Other exception types pass through and fail the test.
  auto message = [&](auto read) {
    try {
      read();
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("no throw");
  };
  // A new holder has kind 0, which matches none of the getters, so each of them throws.
  EXPECT_EQ(message([&] { v.GetArraySize(); }), "Not Array");
  EXPECT_EQ(message([&] { v.GetUInt16(); }), "Not UInt16");
  EXPECT_EQ(message([&] { v.GetUInt32(); }), "Not UInt32");
  EXPECT_EQ(message([&] { v.GetUInt8Array(); }), "Not UInt8Array");
  EXPECT_EQ(message([&] { v.GetHalfFloatArray(); }), "Not HalfFloatArray");
  // The arrays were never filled, so this also shows that an empty array of a right kind has a
  // size and does not throw.
  for (int32_t kind : {4, 6, 8, 10, 12, 14, 16, 18, 20, 30}) {
    v.Record().kind = kind;
    EXPECT_EQ(message([&] { v.GetArraySize(); }), "no throw") << kind;
  }
}

TEST(QAMVAR, GetValueReplacesWhatTheHolderHeld) {
  const Bytes block = InType1(Packet2(kItem));
  TovinAcquisitionMetadataParserImpl p;
  ASSERT_EQ(p.Parse(1, block.data(), block.size()), 0);
  QAMVAR v;
  // Gives the holder an array first, so the lookup has old storage to release when it stores a
  // scalar.
  v.Record().kind = 6;
  v.Record().bytesB = {1};
  ASSERT_TRUE(p.GetValue(2, 0x810B, v));
  EXPECT_EQ(v.GetUInt16(), 400);
  EXPECT_TRUE(v.Record().bytesB.empty());
  // The tag exists in set 2 but is asked for in set 1, so the set must take part in the match.
  // Kind 13 serves as a marker that would be lost if a failed lookup wrote to the holder.
  QAMVAR untouched;
  untouched.Record().kind = 13;
  EXPECT_FALSE(p.GetValue(1, 0x810B, untouched));
  EXPECT_EQ(untouched.GetKind(), 13);
}

}  // namespace
