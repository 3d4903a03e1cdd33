// The library's small objects: the memory stream's growth and in-place
// writes, frame rates as floats, date texts and descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "libs/dpx/VPPObjects.h"

namespace {

using VPP::CUMemoryStream;

// A capacity of zero gives a null pointer, not an empty stream, so callers have to check the
// result.
TEST(MemoryStream, CapacityZeroGivesNoStream) { EXPECT_EQ(CUMemoryStream::Create(0), nullptr); }

// Writing 120 bytes into a capacity of 100 grows it to 120 and not to a rounded or doubled size.
TEST(MemoryStream, GrowsToExactlyTheLengthNeeded) {
  auto stream = CUMemoryStream::Create(100);
  ASSERT_NE(stream, nullptr);
  std::vector<uint8_t> bytes(120);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(stream->Write(bytes.data(), 120, 0), 120u);
  EXPECT_EQ(stream->GetCapacity(), 120u);
  EXPECT_EQ(stream->GetLength(), 120u);
  EXPECT_EQ(std::memcmp(stream->Data(), bytes.data(), 120), 0);
}

// A write that ends before the current length leaves length and capacity alone; the length isn't
// cut back to the end of the write at byte 20.
TEST(MemoryStream, WriteInsideChangesOnlyThoseBytes) {
  auto stream = CUMemoryStream::Create(8192);
  ASSERT_NE(stream, nullptr);
  std::vector<uint8_t> fill(8192, 0xAB);
  ASSERT_EQ(stream->Write(fill.data(), fill.size(), 0), 8192u);
  const uint8_t four[4] = {1, 2, 3, 4};
  // The arguments are data, size and offset, so this replaces bytes 16 to 19.
  EXPECT_EQ(stream->Write(four, 4, 16), 4u);
  EXPECT_EQ(stream->GetLength(), 8192u);
  EXPECT_EQ(stream->GetCapacity(), 8192u);
  for (size_t i = 0; i < 8192; ++i) {
    const uint8_t want = i >= 16 && i < 20 ? four[i - 16] : 0xAB;
    ASSERT_EQ(stream->Data()[i], want) << i;
  }
}

TEST(MemoryStream, GapBeforeAWriteReadsZeroAndOverflowIsRefused) {
  auto stream = CUMemoryStream::Create(4);
  ASSERT_NE(stream, nullptr);
  const uint8_t one = 7;
  // One byte at offset 10 makes the length 11, and the ten bytes never written must read as zero
  // although the stream started with room for four.
  EXPECT_EQ(stream->Write(&one, 1, 10), 1u);
  EXPECT_EQ(stream->GetLength(), 11u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(stream->Data()[i], 0) << i;
  // UINT64_MAX + 2 wraps to 1, which would look like a write that fits. The refusal returns 0 and
  // leaves the length as it was.
  EXPECT_EQ(stream->Write(&one, 2, UINT64_MAX), 0u);
  EXPECT_EQ(stream->GetLength(), 11u);
}

TEST(FrameRate, FloatOfEachRational) {
  struct Case {
    int32_t n;
    uint32_t d;
    uint32_t bits;  // the float's bit pattern
  };
  // Comparing bit patterns catches a difference in the last place, such as one from rounding in
  // another order. A denominator of 0 gives 0.0 and not infinity.
  const Case cases[] = {
      {24, 1, 0x41C00000},      {25, 1, 0x41C80000},      {50, 1, 0x42480000},
      {24000, 1001, 0x41BFCEE6}, {30000, 1001, 0x41EFC29F}, {60000, 1001, 0x426FC29F},
      {48, 1, 0x42400000},      {30, 0, 0},
  };
  for (const Case& c : cases) {
    const float f = VPP::FrameRateFromRational(std::make_shared<VPP::CKrxRational>(c.n, c.d));
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(bits, c.bits) << c.n << "/" << c.d;
  }
  EXPECT_EQ(VPP::FrameRateFromRational(nullptr), 0.0f);
}

TEST(DateAndTime, TextOfEachZoneForm) {
  struct Case {
    uint8_t sign, utc;
    const char16_t* text;
  };
  // A sign of 255 is -1 in an unsigned byte and gives a minus. Sign 0 leaves the zone out although
  // its hours are set to 5, and the UTC flag wins over a sign and writes Z.
  const Case cases[] = {
      {255, 0, u"2023:05:01:10:20:30-0500"},
      {1, 0, u"2023:05:01:10:20:30+0500"},
      {0, 0, u"2023:05:01:10:20:30"},
      {1, 1, u"2023:05:01:10:20:30Z"},
  };
  for (const Case& c : cases) {
    VPP::CKrxXsdDateAndTime date;
    date.year = 2023;
    date.month = 5;
    date.day = 1;
    date.hour = 10;
    date.minute = 20;
    date.second = 30;
    date.zoneSign = c.sign;
    date.zoneHours = 5;
    date.zoneMinutes = 0;
    date.utc = c.utc;
    auto text = date.ToText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), c.text);
  }
}

TEST(Descriptions, ArrayListsEachElementAndEmptyOnes) {
  auto array = VPP::CUMutableArray::Create();
  ASSERT_NE(array, nullptr);
  // A null element is accepted and kept; the description lists it as <NULL>, on a line of its own
  // behind a tab.
  ASSERT_TRUE(array->Add(nullptr));
  auto text = array->Description();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Text(), u"{\r\n\t<NULL>\r\n}");

  ASSERT_TRUE(array->Add(VPP::CUString::Create("inner")));
  EXPECT_EQ(array->Description()->Text(), u"{\r\n\t<NULL>\r\n\tinner\r\n}");

  auto stream = VPP::CUMemoryStream::Create(1);
  const std::u16string own = stream->Description()->Text();
  // The digits after 0x differ between runs, so the prefix alone is compared. rfind with position
  // 0 looks for a match at the very start.
  EXPECT_EQ(own.rfind(u"VPP::CUMemoryStream(0x", 0), 0u) << std::string(own.begin(), own.end());
}

// Empty text and null text both give a null pointer, so there is no string object of length zero
// to expect from Create.
TEST(Strings, EmptyOrNullTextGivesNoString) {
  EXPECT_EQ(VPP::CUString::Create(nullptr), nullptr);
  EXPECT_EQ(VPP::CUString::Create(""), nullptr);
  auto a = VPP::CUString::Create("ab");
  auto b = VPP::CUString::Create("cd");
  EXPECT_EQ(a->Append(*b)->Text(), u"abcd");
  EXPECT_EQ(VPP::CUString::Format(nullptr), nullptr);
}

}  // namespace
