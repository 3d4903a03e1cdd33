/*
 * Checks the TIFF directory reader on streams built in memory: how values of the different types
 * come back, and which streams, tags and value offsets it turns down. Reader parses a stream on
 * construction, and the tests then ask its tiff member for properties, with an index for one
 * element or nullptr for the whole value. Most value tests share one big-endian sample, while the
 * range tests use a hand-laid stream with a single entry so that offsets can be set to the byte.
 * The last test wraps such streams in QMT boxes and checks that the box adds its own limits on
 * number and size.
 */
#include "libs/container/maker/YbvTIFFIDF.h"
#include "libs/container/maker/tests/MakerTestUtil.h"

using namespace makertest;

namespace {

// Holds the bytes next to the parser. stream is declared before tiff, so it is filled before Parse
// reads it and destroyed after tiff.
struct Reader {
  Bytes stream;
  YbvTIFFIDF tiff;
  bool ok = false;
  explicit Reader(Bytes s) : stream(std::move(s)) {
    ok = tiff.Parse(stream.data(), static_cast<uint32_t>(stream.size()));
  }
};

// Mixes values that fit the entry's 4-byte field with values that do not: {7} is stored inline,
// while "Cam-1" with its zero takes 6 bytes and sits elsewhere in the stream. The FLOAT and DOUBLE
// entries are there to be turned down.
Bytes BigEndianSample() {
  ExifBuilder b(true);
  b.Ascii(Ifd::Ifd0, 0x0110, "Cam-1")
      .Shorts(Ifd::Ifd0, 0x0101, {100, 200, 300})
      .Shorts(Ifd::Ifd0, 0x0102, {7})
      .Longs(Ifd::Ifd0, 0x0103, {0x01020304})
      .Rationals(Ifd::Ifd0, 0x011A, {{72, 1}})
      .SRationals(Ifd::Ifd0, 0x9204, {{-3, 10}, {5, 7}})
      .SLongs(Ifd::Ifd0, 0x0104, {-5})
      .Raw(Ifd::Ifd0, 0x0105, 8, 2, {0xFF, 0xFE, 0x00, 0x02})  // SSHORT -2, 2
      .Raw(Ifd::Ifd0, 0x0106, 6, 1, {0x80, 0, 0, 0})         // SBYTE -128
      .Raw(Ifd::Ifd0, 0x0107, 11, 1, {0x3F, 0x80, 0, 0})     // FLOAT
      .Raw(Ifd::Ifd0, 0x0108, 12, 1, Bytes(8, 0))            // DOUBLE
      .Undefined(Ifd::Ifd0, 0x0109, {1, 2, 3, 4, 5});
  return b.Tiff();
}

}  // namespace

TEST(YbvTIFFIDF, AsciiTagOutOfLineKeepsItsTerminatingZero) {
  Reader r(BigEndianSample());
  ASSERT_TRUE(r.ok);
  YbxVAR out;
  ASSERT_TRUE(r.tiff.GetProperty(0x0110, out, 0, nullptr));
  EXPECT_EQ(out.Cell()->extra, 8u);
  EXPECT_EQ(BytesOf(out), (Bytes{'C', 'a', 'm', '-', '1', 0}));
  EXPECT_FALSE(r.tiff.IsLittleEndian());
}

TEST(YbvTIFFIDF, ShortArrayAndIndexedElements) {
  Reader r(BigEndianSample());
  ASSERT_TRUE(r.ok);
  YbxVAR all;
  ASSERT_TRUE(r.tiff.GetProperty(0x0101, all, 0, nullptr));
  EXPECT_EQ(all.Cell()->extra, 3u);
  EXPECT_EQ(all.Cell()->elementSize, 2u);
  EXPECT_EQ(ElementsOf<uint16_t>(all), (std::vector<uint16_t>{100, 200, 300}));

  YbxVAR middle;
  const YbxVAR one = Index(1);
  ASSERT_TRUE(r.tiff.GetProperty(0x0101, middle, 0, &one));
  EXPECT_EQ(middle.Kind(), kYbxKindU16);
  EXPECT_EQ(middle.GetUInt32(), 200u);

  // An index past the count answers true and leaves the output as it was.
  YbxVAR kept;
  // A U32 marker differs in kind as well as value from the tag's U16 elements, so any write to the
  // output would show.
  const uint32_t marker = 77;
  kept.Variant().SetKind4(&marker);
  const YbxVAR three = Index(3);
  // True therefore does not prove that a value was delivered; a caller who needs to know has to
  // look at the output.
  EXPECT_TRUE(r.tiff.GetProperty(0x0101, kept, 0, &three));
  EXPECT_EQ(kept.Kind(), kYbxKindU32);
  EXPECT_EQ(kept.GetUInt32(), 77u);
}

TEST(YbvTIFFIDF, IndexedValuesOfEveryReadableType) {
  struct Case {
    uint16_t tag;
    uint32_t index;
    uint32_t kind;
    // Signed types are sign-extended: the SSHORT bytes FF FE are -2 and read as 0xFFFFFFFE, and
    // the SBYTE 80 is -128 and reads as 0xFFFFFF80.
    uint32_t value;  // as GetUInt32 reports it
  } cases[] = {
      {0x0102, 0, kYbxKindU16, 7},
      {0x0103, 0, kYbxKindU32, 0x01020304},
      {0x0104, 0, kYbxKindS32, static_cast<uint32_t>(-5)},
      {0x0105, 0, kYbxKindS16, static_cast<uint32_t>(-2)},
      {0x0105, 1, kYbxKindS16, 2},
      {0x0106, 0, kYbxKindS8, static_cast<uint32_t>(-128)},
      {0x0109, 4, kYbxKindU8, 5},
  };
  Reader r(BigEndianSample());
  ASSERT_TRUE(r.ok);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    YbxVAR out;
    const YbxVAR index = Index(c.index);
    ASSERT_TRUE(r.tiff.GetProperty(c.tag, out, 0, &index));
    EXPECT_EQ(out.Kind(), c.kind);
    EXPECT_EQ(out.GetUInt32(), c.value);
  }
}

TEST(YbvTIFFIDF, RationalsComeInHostOrder) {
  Reader r(BigEndianSample());
  ASSERT_TRUE(r.ok);
  YbxVAR one;
  const YbxVAR zero = Index(0);
  ASSERT_TRUE(r.tiff.GetProperty(0x011A, one, 0, &zero));
  // One rational is one 8-byte element, though it holds two numbers; the swap to host order works
  // on each 4-byte half, giving 72 and 1.
  EXPECT_EQ(one.Cell()->elementSize, 8u);
  EXPECT_EQ(one.Cell()->count, 1u);
  EXPECT_EQ(one.Cell()->extra, 9u);
  EXPECT_EQ(ElementsOf<uint32_t>(one), (std::vector<uint32_t>{72, 1}));

  YbxVAR all;
  ASSERT_TRUE(r.tiff.GetProperty(0x9204, all, 0, nullptr));
  EXPECT_EQ(all.Cell()->extra, 14u);
  EXPECT_EQ(ElementsOf<int32_t>(all), (std::vector<int32_t>{-3, 10, 5, 7}));
}

TEST(YbvTIFFIDF, UnreadableTypesAndTagsAreNotFound) {
  Reader r(BigEndianSample());
  ASSERT_TRUE(r.ok);
  // The first two tags exist with types that are not answered, and 0x0200 is absent. 0x10110 has
  // 0x0110 in its low 16 bits, so a reader that cut the number to 16 bits would wrongly find
  // "Cam-1".
  for (uint32_t tag : {0x0107u, 0x0108u, 0x0200u, 0x10110u}) {
    YbxVAR out;
    EXPECT_FALSE(r.tiff.GetProperty(tag, out, 0, nullptr)) << tag;
    EXPECT_EQ(out.Kind(), kYbxKindEmpty);
  }
}

TEST(YbvTIFFIDF, LittleEndianStreamReadsTheSameValues) {
  ExifBuilder b(false);
  b.Shorts(Ifd::Ifd0, 0x0101, {100, 200, 300}).Longs(Ifd::Ifd0, 0x0103, {0x01020304});
  Reader r(b.Tiff());
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.tiff.IsLittleEndian());
  YbxVAR all;
  ASSERT_TRUE(r.tiff.GetProperty(0x0101, all, 0, nullptr));
  EXPECT_EQ(ElementsOf<uint16_t>(all), (std::vector<uint16_t>{100, 200, 300}));
  YbxVAR l;
  const YbxVAR zero = Index(0);
  ASSERT_TRUE(r.tiff.GetProperty(0x0103, l, 0, &zero));
  EXPECT_EQ(l.GetUInt32(), 0x01020304u);
}

namespace {

// A little-endian stream with IFD0 at 8 and one entry.
Bytes OneEntryStream(uint16_t type, uint32_t count, uint32_t valueOffset, std::size_t tail = 0) {
  // The entry's tag is at 10, type at 12, count at 14 and value field at 18; the next-IFD field
  // follows at 22, so the tail starts at 26.
  Bytes s = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x10, 0x01};
  auto put16 = [&s](uint16_t v) { s.push_back(v & 0xFF); s.push_back(v >> 8); };
  auto put32 = [&s](uint32_t v) { for (int i = 0; i < 4; ++i) s.push_back((v >> (8 * i)) & 0xFF); };
  put16(type);
  put32(count);
  put32(valueOffset);
  put32(0);  // next IFD
  s.resize(s.size() + tail, 'x');
  return s;
}

}  // namespace

TEST(YbvTIFFIDF, RefusedStreamsAndOutOfRangeValues) {
  // With a tail of 8 the stream ends at 34: eight bytes from 26 just fit, and from 27 they end at
  // 35. A failed parse and a failed lookup are told apart by parses and tagFound.
  struct Case {
    const char* name;
    Bytes stream;
    bool parses;
    bool tagFound;
  } cases[] = {
      {"wrong byte order mark", {'I', 'M', 42, 0, 8, 0, 0, 0}, false, false},
      {"IFD0 past the end", {'I', 'I', 42, 0, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, false},
      {"entries past the end", {'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, false},
      {"value inside", OneEntryStream(2, 8, 26, 8), true, true},
      {"value one byte past the end", OneEntryStream(2, 8, 27, 8), true, false},
      // 0x20000001 LONGs would wrap a 32-bit byte size to 4 and read inline.
      {"count times size wraps in 32 bits", OneEntryStream(4, 0x40000001, 8, 16), true, false},
      {"RATIONAL count overflowing", OneEntryStream(5, 0x20000000, 8, 16), true, false},
      {"offset near 2^32", OneEntryStream(2, 8, 0xFFFFFFFC, 8), true, false},
  };
  // The last three cases need sums wider than 32 bits. 0x40000001 LONGs take 0x100000004 bytes,
  // which would wrap to 4; 0x20000000 RATIONALs would wrap to 0; and 0xFFFFFFFC plus 8 would wrap
  // to 4, inside the stream.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r(c.stream);
    EXPECT_EQ(r.ok, c.parses);
    YbxVAR out;
    EXPECT_EQ(r.tiff.GetProperty(0x0110, out, 0, nullptr), c.tagFound);
  }
  YbvTIFFIDF empty;
  // Null is refused even with a length given, and the two calls below cover lengths too short for
  // a TIFF header.
  EXPECT_FALSE(empty.Parse(nullptr, 10));
  const uint8_t ii[2] = {'I', 'I'};
  EXPECT_FALSE(empty.Parse(ii, 0));
  EXPECT_FALSE(empty.Parse(ii, 2));
}

TEST(YbvQMTBox, ParsesItsStreamAndRefusesOtherBoxes) {
  ExifBuilder b(true);
  b.Ascii(Ifd::Ifd0, 0x010F, "Tovin");
  const Bytes tiff = b.Tiff();
  // Numbers 1 and 4 are accepted and 5 is not. The two cases with their own available value pass a
  // good box but admit to fewer bytes than its size field claims.
  struct Case {
    const char* name;
    Bytes box;
    uint32_t available;  // 0: the box's size
    bool ok;
  } cases[] = {
      {"QMT1", hlx::testmaker::Qmt(1, tiff), 0, true},
      {"QMT4", hlx::testmaker::Qmt(4, tiff), 0, true},
      {"QMT5", hlx::testmaker::Qmt(5, tiff), 0, false},
      {"length 8", hlx::testmaker::Qmt(1, tiff), 8, false},
      {"size above the length", hlx::testmaker::Qmt(1, tiff), 20, false},
      {"damaged stream", hlx::testmaker::Qmt(2, {'X', 'X', 0, 0}), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    YbvQMTBox box;
    EXPECT_EQ(box.Parse(c.box.data(), c.available ? c.available : static_cast<uint32_t>(c.box.size())), c.ok);
    YbxVAR out;
    // A refused box must answer no tag either, so both calls share one expected result.
    EXPECT_EQ(box.GetProperty(0x010F, out, 0, nullptr), c.ok);
    if (c.ok) {
      EXPECT_EQ(TextOf(out), std::string("Tovin", 6));
    }
  }
}
