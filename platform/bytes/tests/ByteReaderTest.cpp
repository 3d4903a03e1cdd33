/*
 * Checks the byte-order loads against fixed values and ByteReader against its bounds. Two
 * parameterised tables carry the repeated cases: one runs each load over the same eight bytes, the
 * other runs each kind of read on a block too short for it. The single tests cover field order,
 * the byte order option, a skip large enough to overflow, raw copies and a null block.
 */
#include "platform/bytes/ByteReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

using namespace hlx::bytes;

namespace {

// Eight bytes whose every position differs, so a swapped, shifted or
// dropped byte shows in the value read.
constexpr std::array<uint8_t, 8> kBytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// One load and the value it must give. The result is widened to 64 bits so that loads of every
// width fit one function pointer type.
struct LoadCase {
  const char* name;
  uint64_t (*load)(const uint8_t*);
  uint64_t expected;
};

// GoogleTest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadTable : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTable, ReadsTheFieldInItsByteOrder) { EXPECT_EQ(GetParam().load(kBytes.data()), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Loads, LoadTable,
    ::testing::Values(LoadCase{"be16", [](const uint8_t* p) -> uint64_t { return LoadBE16(p); }, 0x0123},
                      LoadCase{"be24", [](const uint8_t* p) -> uint64_t { return LoadBE24(p); }, 0x012345},
                      LoadCase{"be32", [](const uint8_t* p) -> uint64_t { return LoadBE32(p); }, 0x01234567},
                      LoadCase{"be64", [](const uint8_t* p) -> uint64_t { return LoadBE64(p); }, 0x0123456789ABCDEF},
                      LoadCase{"le16", [](const uint8_t* p) -> uint64_t { return LoadLE16(p); }, 0x2301},
                      LoadCase{"le32", [](const uint8_t* p) -> uint64_t { return LoadLE32(p); }, 0x67452301},
                      LoadCase{"le64", [](const uint8_t* p) -> uint64_t { return LoadLE64(p); }, 0xEFCDAB8967452301}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadBytes, HighBitsAreNotSignExtended) {
  // Every byte has its top bit set. A byte shifted as a signed int would turn negative and fill
  // the upper half of a 64-bit value with ones, which LoadBE64 and LoadLE64 would show.
  const uint8_t ones[8] = {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8};
  EXPECT_EQ(LoadBE16(ones), 0xFFFEu);
  EXPECT_EQ(LoadBE24(ones), 0xFFFEFDu);
  EXPECT_EQ(LoadBE32(ones), 0xFFFEFDFCu);
  EXPECT_EQ(LoadBE64(ones), 0xFFFEFDFCFBFAF9F8u);
  EXPECT_EQ(LoadLE16(ones), 0xFEFFu);
  EXPECT_EQ(LoadLE32(ones), 0xFCFDFEFFu);
  EXPECT_EQ(LoadLE64(ones), 0xF8F9FAFBFCFDFEFFu);
}

TEST(ByteReader, ReadsFieldsInOrderBigEndianByDefault) {
  ByteReader r(kBytes.data(), kBytes.size());
  EXPECT_EQ(r.U8(), 0x01);
  EXPECT_EQ(r.U16(), 0x2345);
  // Starts at offset 3, so this also reads a field that is not aligned to its size.
  EXPECT_EQ(r.U32(), 0x6789ABCDu);
  EXPECT_EQ(r.Position(), 7u);
  EXPECT_EQ(r.Remaining(), 1u);
  EXPECT_EQ(r.U8(), 0xEF);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteReader, ReadsLittleEndianWhenTold) {
  ByteReader r(kBytes.data(), kBytes.size(), ByteOrder::Little);
  EXPECT_EQ(r.U16(), 0x2301);
  EXPECT_EQ(r.U16(), 0x6745);
  EXPECT_EQ(r.U32(), 0xEFCDAB89u);
  EXPECT_TRUE(r.Ok());
  // A fresh reader, since the first has used up its eight bytes.
  ByteReader wide(kBytes.data(), kBytes.size(), ByteOrder::Little);
  EXPECT_EQ(wide.U64(), 0xEFCDAB8967452301u);
}

TEST(ByteReader, SizedFieldFollowsTheVersion) {
  ByteReader narrow(kBytes.data(), kBytes.size());
  EXPECT_EQ(narrow.Sized(false), 0x01234567u);
  // The position shows how wide the field was: 4 bytes for false, 8 for true.
  EXPECT_EQ(narrow.Position(), 4u);
  ByteReader wide(kBytes.data(), kBytes.size());
  EXPECT_EQ(wide.Sized(true), 0x0123456789ABCDEFu);
  EXPECT_EQ(wide.Position(), 8u);
}

struct PastEndCase {
  const char* name;
  // Also the position expected after the failure, because a read that does not fit must not
  // advance.
  std::size_t skipFirst;  // bytes read before the field that does not fit
  uint64_t (*read)(ByteReader&);
};

void PrintTo(const PastEndCase& c, std::ostream* os) { *os << c.name; }

class ReadPastEnd : public ::testing::TestWithParam<PastEndCase> {};

// Three bytes of kBytes are visible to the reader; the bytes after them are
// there in memory, so a reader that looked past its bound would read them
// and return a value other than 0.
TEST_P(ReadPastEnd, ReadsZeroFailsAndStaysWhereItWas) {
  ByteReader r(kBytes.data(), 3);
  r.Skip(GetParam().skipFirst);
  // The skip itself must fit, so that the failure comes from the read under test. Skipping 3 of 3
  // bytes is still allowed.
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(GetParam().read(r), 0u);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Position(), GetParam().skipFirst);
  // Once failed, even a field that would fit reads as 0.
  EXPECT_EQ(r.U8(), 0u);
  EXPECT_FALSE(r.Ok());
}

// Each case leaves fewer bytes than its read needs: u16_one_short, for example, skips 2 of 3 and
// has one byte left for a two-byte field.
INSTANTIATE_TEST_SUITE_P(
    Fields, ReadPastEnd,
    ::testing::Values(PastEndCase{"u8_at_end", 3, [](ByteReader& r) -> uint64_t { return r.U8(); }},
                      PastEndCase{"u16_one_short", 2, [](ByteReader& r) -> uint64_t { return r.U16(); }},
                      PastEndCase{"u32_one_short", 0, [](ByteReader& r) -> uint64_t { return r.U32(); }},
                      PastEndCase{"u64_past_end", 0, [](ByteReader& r) -> uint64_t { return r.U64(); }},
                      PastEndCase{"sized_wide", 0, [](ByteReader& r) -> uint64_t { return r.Sized(true); }},
                      PastEndCase{"skip_past_end", 1,
                                  [](ByteReader& r) -> uint64_t {
                                    r.Skip(3);
                                    // Skip returns nothing, so the 0 is a filler; this case is
                                    // judged by Ok and Position.
                                    return 0;
                                  }},
                      PastEndCase{"copy_past_end", 2,
                                  [](ByteReader& r) -> uint64_t {
                                    uint8_t out[2] = {0, 0};
                                    r.Copy(out, 2);
                                    // Both bytes go into the result, so a partial copy would show:
                                    // the one byte that remains is 0x45, and the value would no
                                    // longer be 0.
                                    return uint64_t{out[0]} | uint64_t{out[1]} << 8;
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ByteReader, HugeSkipDoesNotWrapTheBound) {
  ByteReader r(kBytes.data(), kBytes.size());
  r.U8();
  // At position 1, adding SIZE_MAX wraps to 0, so a test of position plus length against the size
  // would let it pass. Has compares the length with the 7 bytes that remain.
  r.Skip(SIZE_MAX);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Position(), 1u);
  EXPECT_EQ(r.U8(), 0u);
}

TEST(ByteReader, CopyTakesTheBytesAsStored) {
  // Little-endian on purpose: the order applies to fields, not to Copy, so offsets 2 to 5 arrive
  // as 0x45 through 0xAB.
  ByteReader r(kBytes.data(), kBytes.size(), ByteOrder::Little);
  r.Skip(2);
  uint8_t out[4] = {};
  r.Copy(out, 4);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(out[0], 0x45);
  EXPECT_EQ(out[3], 0xAB);
  EXPECT_EQ(r.Position(), 6u);
}

TEST(ByteReader, NullBlockHasNothingToRead) {
  // The constructor takes the size of a null block as 0 whatever it is told, so the read fails
  // before the pointer is used.
  ByteReader r(nullptr, 16);
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_FALSE(r.Ok());
}

}  // namespace
