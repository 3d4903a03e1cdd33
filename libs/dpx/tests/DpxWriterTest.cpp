// The DPX writer and the file-data generator: a small golden header read
// field by field, the big-endian form, and the texts and dates the
// generator puts in.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "libs/dpx/PNXDPXExporter.h"
#include "libs/dpx/PackRGB48.h"
#include "libs/dpx/VPPFrameData.h"
#include "libs/dpx/tests/DpxTestSupport.h"

namespace {

using dpx_test::FloatAt;
using dpx_test::TextAt;
using dpx_test::U16At;
using dpx_test::U32At;
using dpx_test::U32BEAt;

// The default first sample of the generator, also given to frames whose test does not look at the
// time code.
constexpr uint8_t kNoSample[4] = {0, 0, 0, 0};

// Passes the same rate and scale for both pairs that Create takes. A base of 0 is replaced by the
// whole frames per second: 24000 / 1000 is 24 and 30000 / 1000 is 30. The fixed maker, clip name,
// serial text and 240 come back in the golden header at offsets 160, 1432, 1588 and 1716.
std::unique_ptr<CHLXDPXFileDataGeneratorImpl> Generator(int32_t rate, int32_t scale, int32_t bits,
                                                        const uint8_t first[4] = kNoSample, int32_t drop = 0,
                                                        int32_t base = 0) {
  return CHLXDPXFileDataGeneratorImpl::Create("Halvista", u"CLIP0001.MP4", "SN1234", rate, scale, rate, scale, drop,
                                              base != 0 ? base : rate / 1000, first, 240, bits);
}

// Copies the bytes, so the result outlives the file object. Failure gives an empty vector, which a
// test must rule out before it reads at an offset.
std::vector<uint8_t> Frame(CHLXDPXFileDataGeneratorImpl& g, const CVPPRGBData& pixels, const CVPPFrameMetadata& m,
                           const char16_t* name, uint32_t position) {
  auto file = g.CreateFrameFileData(&pixels, &m, name, position);
  if (!file) return {};
  uint64_t length = 0;
  const uint8_t* bytes = file->Bytes(&length);
  return std::vector<uint8_t>(bytes, bytes + length);
}

// Fills `source` with three 16-bit components per pixel and no row padding. The pattern runs 1, 8,
// 15 and so on, and repeats only after 256 bytes, so swapped or shifted bytes in a small frame
// show up. The caller keeps `source` to compare the written rows with.
std::unique_ptr<CVPPRGBDataImpl> Pixels16(uint32_t width, uint32_t height, std::vector<uint8_t>& source,
                                          const CVPPImageInfo& info) {
  source.resize(uint64_t{width} * height * 6);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
  return CVPPRGBDataImpl::Create(width, height, width * 6, &info, source.data(), width * 6, nullptr);
}

// All bits set is how DPX marks a 32-bit field as undefined, as opposed to a real zero.
void ExpectUndefined32(const std::vector<uint8_t>& f, std::initializer_list<size_t> offsets) {
  for (size_t at : offsets) EXPECT_EQ(U32At(f, at), 0xFFFFFFFFu) << "offset " << at;
}

// ASSERT leaves only this helper at the first wrong byte: a bad range reports one failure instead
// of thousands, and the calling test goes on.
void ExpectFilled(const std::vector<uint8_t>& f, size_t at, size_t length, uint8_t value) {
  for (size_t i = at; i < at + length; ++i) ASSERT_EQ(f[i], value) << "offset " << i;
}

// Pins each region of the header, so a moved or resized field fails at its own offset. The checks
// follow the file order up to the rows at 8192.
TEST(DpxHeader, GoldenSixteenBitFrameFieldByField) {
  const CVPPImageInfo info(16, CVPPImageInfo::kPixelKindRGB);
  std::vector<uint8_t> source;
  auto pixels = Pixels16(3, 2, source, info);
  ASSERT_NE(pixels, nullptr);
  auto g = Generator(24000, 1001, 16);
  // 2021-03-04 05:06:07 UTC, zone +09:00, frame 48 (+2 seconds at 23.976).
  const uint8_t sample[4] = {0, 0, 0, 48};
  // Frame 48 starts 48 x 1001 / 24000 = 2.002 seconds into the clip. The whole 2 seconds bring
  // 05:06:07 to 05:06:09, and the zone of 540 minutes makes it 14:06:09.
  CHLXMP4FrameMetadata meta(48, 24000, 1001, 1614834367, 540, sample);
  const std::vector<uint8_t> f = Frame(*g, *pixels, meta, u"CLIP0001_00000049.DPX", 49);
  // Two rows of 3 pixels at 6 bytes each follow the header without padding, 8228 bytes in all.
  ASSERT_EQ(f.size(), 8192u + 2 * 18);

  // File information header.
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "XPDS");
  // The same four bytes read as a little-endian number: the magic is stored reversed, which tells
  // a reader the byte order.
  EXPECT_EQ(U32At(f, 0), 0x53445058u);
  EXPECT_EQ(U32At(f, 4), 8192u);
  EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), std::string("V2.0\0\0\0\0", 8));
  EXPECT_EQ(U32At(f, 16), f.size());
  EXPECT_EQ(U32At(f, 20), 1u);
  EXPECT_EQ(U32At(f, 24), 1664u);
  EXPECT_EQ(U32At(f, 28), 384u);
  EXPECT_EQ(U32At(f, 32), 0xFFFFFFFFu);
  EXPECT_EQ(TextAt(f, 36, 100), "CLIP0001_00000049.DPX");
  // A whole-hour zone is written here without its minutes, +09 and not +0900.
  EXPECT_EQ(TextAt(f, 136, 24), "2021:03:04:14:06:09+09");
  EXPECT_EQ(TextAt(f, 160, 100), "Halvista");
  ExpectFilled(f, 260, 400, 0);
  EXPECT_EQ(U32At(f, 660), 0xFFFFFFFFu);
  ExpectFilled(f, 664, 104, 0xFF);

  // Image information header and element 1.
  EXPECT_EQ(U16At(f, 768), 0);
  EXPECT_EQ(U16At(f, 770), 1);
  EXPECT_EQ(U32At(f, 772), 3u);
  EXPECT_EQ(U32At(f, 776), 2u);
  EXPECT_EQ(U32At(f, 780), 0u);
  ExpectUndefined32(f, {784, 788, 792, 796});
  EXPECT_EQ(f[800], 50);
  EXPECT_EQ(f[801], 4);
  EXPECT_EQ(f[802], 4);
  EXPECT_EQ(f[803], 16);
  EXPECT_EQ(U16At(f, 804), 1);
  EXPECT_EQ(U16At(f, 806), 0);
  EXPECT_EQ(U32At(f, 808), 8192u);
  EXPECT_EQ(U32At(f, 812), 0u);
  EXPECT_EQ(U32At(f, 816), 0u);
  ExpectFilled(f, 820, 32, 0);
  // The seven unused image elements take 72 bytes each from 852 on: 40 bytes of undefined values,
  // then 32 bytes of empty text. The last one ends at 1356, where the next check begins.
  for (size_t e = 1; e < 8; ++e) {
    const size_t at = 780 + 72 * e;
    ExpectFilled(f, at, 40, 0xFF);
    ExpectFilled(f, at + 40, 32, 0);
  }
  ExpectFilled(f, 1356, 52, 0xFF);

  // Orientation header.
  ExpectUndefined32(f, {1408, 1412, 1416, 1420, 1424, 1428});
  EXPECT_EQ(TextAt(f, 1432, 100), "CLIP0001.MP4");
  EXPECT_EQ(TextAt(f, 1532, 24), "2021:03:04:14:06:09+09");
  ExpectFilled(f, 1556, 32, 0);
  EXPECT_EQ(TextAt(f, 1588, 32), "SN1234");
  ExpectFilled(f, 1620, 8, 0xFF);
  EXPECT_EQ(U32At(f, 1628), 1u);
  EXPECT_EQ(U32At(f, 1632), 1u);
  ExpectUndefined32(f, {1636, 1640});
  ExpectFilled(f, 1644, 20, 0xFF);

  // Film industry header.
  ExpectFilled(f, 1664, 48, 0);
  // The frame position is the number passed to CreateFrameFileData, not the metadata's frame index
  // of 48.
  EXPECT_EQ(U32At(f, 1712), 49u);
  EXPECT_EQ(U32At(f, 1716), 240u);
  EXPECT_EQ(U32At(f, 1720), 1u);
  EXPECT_EQ(U32At(f, 1724), 0x41BFCEE6u);  // 23.976025
  EXPECT_EQ(U32At(f, 1728), 0xFFFFFFFFu);
  ExpectFilled(f, 1732, 132, 0);
  ExpectFilled(f, 1864, 56, 0xFF);

  // Television industry header: frame count 48 at 24 fps is 00:00:02:00.
  EXPECT_EQ(U32At(f, 1920), 0x00000200u);
  EXPECT_EQ(U32At(f, 1924), 0u);
  EXPECT_EQ(f[1928], 0);
  EXPECT_EQ(f[1929], 0xFF);
  EXPECT_EQ(f[1930], 0xFF);
  EXPECT_EQ(f[1931], 0);
  ExpectUndefined32(f, {1932, 1936});
  EXPECT_EQ(U32At(f, 1940), 0x41BFCEE6u);
  ExpectUndefined32(f, {1944, 1948, 1952, 1956, 1960, 1964, 1968});
  ExpectFilled(f, 1972, 76, 0xFF);

  // User data and the rows.
  ExpectFilled(f, 2048, 32, 0);
  // The filler runs from 2080 to 8192, so it ends exactly where the header says the pixels begin.
  ExpectFilled(f, 2080, 6112, 0xFF);
  EXPECT_EQ(std::memcmp(f.data() + 8192, source.data(), source.size()), 0);
}

// Drives the exporter directly, without the generator, because the byte order is set through the
// property object. Numbers must be swapped while the row bytes pass through unchanged.
TEST(DpxHeader, BigEndianFormSwapsHeaderValuesButNotRows) {
  auto property = std::make_shared<PNXDPXExportFrameProperty>();
  property->width = 2;
  property->height = 1;
  property->bitDepth = 16;
  property->framePosition = 5;
  property->byteOrder = 1;
  property->frameRate = std::make_shared<VPP::CKrxRational>(25, 1);
  // Room for exactly the header and one row of 2 pixels at 6 bytes, the 8204 bytes checked below.
  auto stream = VPP::CUMemoryStream::Create(8192 + 12);
  CVPPDPXExporter writer;
  writer.SetPropertySet(property);
  writer.SetOutputStream(stream);
  const uint8_t row[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_EQ(writer.Export(row, sizeof row), 0);
  const std::vector<uint8_t> f(stream->Data(), stream->Data() + stream->GetLength());
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "SDPX");
  EXPECT_EQ(U32BEAt(f, 4), 8192u);
  EXPECT_EQ(U32BEAt(f, 16), 8204u);
  EXPECT_EQ(U32BEAt(f, 772), 2u);
  EXPECT_EQ(U32BEAt(f, 1712), 5u);
  EXPECT_EQ(U32BEAt(f, 1724), 0x41C80000u);  // 25.0
  EXPECT_EQ(std::memcmp(f.data() + 8192, row, sizeof row), 0);
  // A byte order outside 0 and 1 is taken as little-endian.
  property->byteOrder = 7;
  // A new stream makes sure that the magic read below comes from the second export and not from
  // bytes left by the first.
  auto second = VPP::CUMemoryStream::Create(8192 + 12);
  writer.SetOutputStream(second);
  ASSERT_EQ(writer.Export(row, sizeof row), 0);
  EXPECT_EQ(std::memcmp(second->Data(), "XPDS", 4), 0);
}

// A depth of 14 has no form of its own and must be written as 10; the other four depths keep their
// number.
TEST(DpxHeader, BitSizeFollowsTheDepthWithTenForOthers) {
  for (const auto& [depth, size] : std::vector<std::pair<int, int>>{{10, 10}, {16, 16}, {14, 10}, {8, 8}, {12, 12}}) {
    auto property = std::make_shared<PNXDPXExportFrameProperty>();
    property->width = 1;
    property->height = 1;
    property->bitDepth = depth;
    // One byte of capacity forces the stream to grow during the export. Data() is therefore read
    // only afterwards, since growing can move the buffer.
    auto stream = VPP::CUMemoryStream::Create(1);
    CVPPDPXExporter writer;
    writer.SetPropertySet(property);
    writer.SetOutputStream(stream);
    // Eight bytes cover the largest row here, one pixel of 6 bytes at depth 16.
    const uint8_t row[8] = {};
    ASSERT_EQ(writer.Export(row, sizeof row), 0);
    EXPECT_EQ(stream->Data()[803], size) << depth;
  }
}

TEST(DpxHeader, NamesFillTheirFieldAndNonAsciiBecomesQuestionMarks) {
  const CVPPImageInfo info(16, CVPPImageInfo::kPixelKindRGB);
  std::vector<uint8_t> source;
  auto pixels = Pixels16(1, 1, source, info);
  auto g = Generator(25000, 1000, 16);
  // A creation time of -1 stands for none. Zero would not do, since it is a real time,
  // 1970:01:01:00:00:00.
  CHLXMP4FrameMetadata meta(0, 25000, 1000, -1, 0, kNoSample);
  // Exactly the length of the name field, so there is no room for a terminating zero.
  const std::u16string hundred(100, u'a');
  std::vector<uint8_t> f = Frame(*g, *pixels, meta, hundred.c_str(), 1);
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 136), std::string(100, 'a'));
  EXPECT_EQ(f[136], 0);  // no terminator: the next field follows at once
  // Without a creation time both date fields stay zero.
  ExpectFilled(f, 136, 24, 0);
  ExpectFilled(f, 1532, 24, 0);

  // The 30 characters beyond the field must be cut and not run into the date that follows.
  const std::u16string longer(130, u'b');
  f = Frame(*g, *pixels, meta, longer.c_str(), 1);
  EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 136), std::string(100, 'b'));

  // One question mark stands for one character, not one UTF-16 unit: the emoji is a surrogate
  // pair, yet gives a single mark.
  f = Frame(*g, *pixels, meta, u"caf\u00e9_\U0001F600.DPX", 1);
  EXPECT_EQ(TextAt(f, 36, 100), "caf?_?.DPX");
}

// Zones are in minutes, and 0 is written as Z. Elapsed time counts in whole seconds: frame 29 is
// at 29 x 1001 / 30000 = 0.97 and adds nothing, while frame 30 adds one. A zone of -330 takes the
// epoch back over midnight to 18:30 on the last day of 1969.
TEST(FrameDates, TextOfEachZoneAndElapsedSeconds) {
  struct Case {
    int64_t creation;
    int32_t zone;
    uint32_t frameIndex;
    int32_t rate, scale;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, 0, 30000, 1001, "1970:01:01:00:00:00Z"},
      {0, 0, 29, 30000, 1001, "1970:01:01:00:00:00Z"},
      {0, 0, 30, 30000, 1001, "1970:01:01:00:00:01Z"},  // 30 x 1001 / 30000 = 1.001
      {0, 540, 0, 30000, 1001, "1970:01:01:09:00:00+09"},
      {0, -330, 0, 30000, 1001, "1969:12:31:18:30:00-0530"},
  };
  const CVPPImageInfo info(16, CVPPImageInfo::kPixelKindRGB);
  std::vector<uint8_t> source;
  auto pixels = Pixels16(1, 1, source, info);
  for (const Case& c : cases) {
    auto g = Generator(c.rate, c.scale, 16);
    CHLXMP4FrameMetadata meta(c.frameIndex, c.rate, c.scale, c.creation, c.zone, kNoSample);
    const std::vector<uint8_t> f = Frame(*g, *pixels, meta, u"a.DPX", 1);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(TextAt(f, 136, 24), c.text);
    EXPECT_EQ(TextAt(f, 1532, 24), c.text);
  }
}

// Builds a record that starts with its own size and a type of 1, with the date from byte 12 on.
// The year is stored low byte first: 0xE7, 0x07 is 0x07E7, or 2023. A size below 21 leaves the
// date out, because its last byte is at index 20; the two memcpy calls need at least 8.
std::vector<uint8_t> FrameRecord(uint8_t zone, uint8_t hours, size_t size = 24) {
  std::vector<uint8_t> r(size, 0);
  const uint32_t length = static_cast<uint32_t>(size);
  const uint32_t type = 1;
  std::memcpy(r.data(), &length, 4);
  std::memcpy(r.data() + 4, &type, 4);
  if (size >= 21) {
    r[12] = zone;
    r[13] = hours;
    r[14] = 0xE7;  // 2023
    r[15] = 0x07;
    r[16] = 5;
    r[17] = 1;
    r[18] = 10;
    r[19] = 20;
    r[20] = 30;
  }
  return r;
}

// The zone byte and the hours byte together choose the suffix: 0x1E is 30, so with 9 hours it
// gives +0930; 0x40 with 5 gives -0500; 0x3F with 0xFF must fall back to +0000. The minutes are
// written here even when zero, so the text takes all 24 bytes of the field and has no terminator.
TEST(FrameDates, RawRecordZoneForms) {
  struct Case {
    uint8_t zone, hours;
    const char* text;
  };
  const Case cases[] = {
      {0x40, 5, "2023:05:01:10:20:30-0500"},
      {0x3F, 0xFF, "2023:05:01:10:20:30+0000"},
      {0x1E, 9, "2023:05:01:10:20:30+0930"},
  };
  const CVPPImageInfo info(16, CVPPImageInfo::kPixelKindRGB);
  std::vector<uint8_t> source;
  auto pixels = Pixels16(1, 1, source, info);
  auto g = Generator(30000, 1001, 16);
  for (const Case& c : cases) {
    CVPPKRXFrameMetadataImple meta(0, 30000, 1001, FrameRecord(c.zone, c.hours), kNoSample);
    const std::vector<uint8_t> f = Frame(*g, *pixels, meta, u"a.DPX", 1);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(TextAt(f, 136, 24), c.text);
    EXPECT_EQ(TextAt(f, 1532, 24), c.text);
  }
  // A record too short for the date: the frame is written with no date.
  CVPPKRXFrameMetadataImple shortMeta(0, 30000, 1001, FrameRecord(0, 0, 20), kNoSample);
  const std::vector<uint8_t> f = Frame(*g, *pixels, shortMeta, u"a.DPX", 1);
  ASSERT_FALSE(f.empty());
  ExpectFilled(f, 136, 24, 0);
}

TEST(PixelData, RowBytesBelowWhatThePixelsNeedAreRefused) {
  const CVPPImageInfo info(16, CVPPImageInfo::kPixelKindRGB);
  const std::vector<uint8_t> source(64);
  // Starts at a value that neither call is expected to leave, so both the refusal and the success
  // must write it.
  int error = -1;
  // Four pixels of three 16-bit components need 24 bytes, so 23 is the largest row size that must
  // be refused.
  EXPECT_EQ(CVPPRGBDataImpl::Create(4, 1, 23, &info, source.data(), 24, &error), nullptr);
  EXPECT_EQ(error, CVPPRGBDataImpl::kRowBytesTooSmall);
  EXPECT_NE(CVPPRGBDataImpl::Create(4, 1, 24, &info, source.data(), 24, &error), nullptr);
  EXPECT_EQ(error, 0);
  // Components for the kinds 0 to 7 in order; the kinds at both ends give 0.
  const int expected[] = {0, 4, 4, 3, 4, 4, 3, 0};
  for (int kind = 0; kind < 8; ++kind) EXPECT_EQ(ComponentsOfPixelKind(kind), static_cast<uint32_t>(expected[kind]));
}

}  // namespace

namespace {

// Widths 0 to 40 take the vector form through short rows, full blocks and leftovers of different
// lengths, with the scalar form as the reference.
TEST(TenBitPacker, VectorFormGivesTheScalarWordsForEveryWidth) {
  // Holds the widest row of 40 pixels at 6 bytes. Reading starts 2 bytes in, so 14 bytes remain
  // after that row.
  std::vector<uint8_t> source(6 * 40 + 16);
  uint32_t seed = 77;
  for (auto& b : source) {
    // A fixed seed gives the same bytes on each run. The top byte is taken because the low bits of
    // such a generator repeat after a short period.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  // Calling the vector form on a processor without these instructions would stop the program with
  // an illegal instruction.
  if (!__builtin_cpu_supports("sse4.1")) GTEST_SKIP() << "no SSE4.1";
  for (uint32_t width = 0; width <= 40; ++width) {
    // The 4 extra bytes and the 0xAA fill expose a write past the row by one form alone, since the
    // whole vectors are compared.
    std::vector<uint8_t> scalar(width * 4 + 4, 0xAA), vector(width * 4 + 4, 0xAA);
    PackRGB48RowTo10BitScalar(source.data() + 2, width, scalar.data());
    PackRGB48RowTo10BitSSE41(source.data() + 2, width, vector.data());
    EXPECT_EQ(scalar, vector) << width;
  }
  const uint16_t pixel[3] = {0xFFFF, 0x0000, 0xFFFF};
  uint32_t word = 0;
  PackRGB48RowTo10BitScalar(reinterpret_cast<const uint8_t*>(pixel), 1, reinterpret_cast<uint8_t*>(&word));
  // Full red is 0x3FF shifted up 22 bits, 0xFFC00000; green adds nothing; full blue is 0x3FF
  // shifted up 2 bits, 0xFFC. The two lowest bits stay zero as padding.
  EXPECT_EQ(word, 0xFFC00FFCu);
}

}  // namespace
