/*
 * Feeds YbvTovinMetadataBox payloads built in memory and checks what its numbered queries return.
 * FullPayload supplies one box of most kinds for the lookup tests, while the later tests build
 * small payloads with a single irregularity. Parsed keeps the payload, the parse result and the
 * box together. Parsing and querying are checked apart, since a payload can parse and still leave
 * some ids unanswered.
 */
#include "libs/container/maker/YbvTovinMetadataBox.h"
#include "libs/container/maker/tests/MakerTestUtil.h"

using namespace makertest;
namespace mk = hlx::testmaker;

namespace {

// Not a real JPEG, only a byte pattern: byte 37 is 259 mod 256, which is 3. Neighbouring bytes
// differ, so a copy that starts at the wrong offset does not compare equal.
Bytes Jpeg(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7);
  return b;
}

Bytes TiffWith(uint16_t tag, const std::string& text) {
  ExifBuilder b(false);
  b.Ascii(Ifd::Ifd0, tag, text);
  return b.Tiff();
}

// The bytes rise from 0xA0 to 0xBF, so a shifted or reversed copy shows.
std::array<uint8_t, 32> IdBytes() {
  std::array<uint8_t, 32> id{};
  for (int i = 0; i < 32; ++i) id[i] = static_cast<uint8_t>(0xA0 + i);
  return id;
}

// Every kind of child the box knows.
Bytes FullPayload() {
  // Two QTBO numbers lie above 32 bits, so a narrowed read changes them. QMT1 holds only tag
  // 0x010F and QMT2 only 0x0110, which tells which box answered. QMT3 has a TIFF header whose
  // directory offset, 0xFFFFFFFF, lies far outside its eight bytes. There is no QMT4.
  return mk::Concat({
      mk::Qzcv("cover text"),
      mk::Qxtp(0x11111111, {{1, 2, 3}, {4, 5, 6}}),
      mk::Qtbo({{10, 0x100000000ull, 0x200000001ull}, {20, 30, 40}}),
      mk::Qzop({mk::Qzfb("first", "second", "third"), mk::Qzmi(0x1234), mk::Qzok(0x5678),
                mk::Qzcm("MODEL-0123456789", "v1.2", "SN42", 0xBEEF, 0x7A), mk::Qzid(IdBytes())}),
      mk::Thmb(160, 120, Jpeg(5000), 9),
      mk::Qmt(1, TiffWith(0x010F, "Tovin")),
      mk::Qmt(2, TiffWith(0x0110, "Cam-2")),
      mk::Qmt(3, {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xFF}),
  });
}

// The payload is moved in before the box is built from its pointer, and is destroyed after the box
// because it is declared first.
struct Parsed {
  Bytes payload;
  bool ok = false;
  std::unique_ptr<YbvTovinMetadataBox> box;
  explicit Parsed(Bytes p) : payload(std::move(p)) {
    box = std::make_unique<YbvTovinMetadataBox>(payload.data(), static_cast<uint32_t>(payload.size()), &ok);
  }
  // An index is passed with every query. Rows that hold a single value are asked with the default
  // of 0.
  bool Get(uint32_t id, YbxVAR& out, uint32_t filter = 0, uint32_t index = 0) {
    const YbxVAR i = Index(index);
    return box->GetProperty(id, out, filter, &i);
  }
};

}  // namespace

// Table rows take the index as the entry number. With the QXTP children {1, 2, 3} and {4, 5, 6},
// id 0x20006 at index 1 gives 4, the first number of the second child, and 0x20007 gives 6, its
// third.
TEST(YbvTovinMetadataBox, AnswersEveryNumberedRow) {
  struct Case {
    uint32_t id;
    uint32_t index;
    uint32_t kind;
    uint64_t value;
  } cases[] = {
      {0x20001, 0, kYbxKindU16, 160},        {0x20002, 0, kYbxKindU16, 120},
      {0x20004, 0, kYbxKindU32, 0x11111111}, {0x20005, 0, kYbxKindU32, 2},
      {0x20006, 0, kYbxKindU32, 1},          {0x20006, 1, kYbxKindU32, 4},
      {0x20007, 1, kYbxKindU32, 6},          {0x2000b, 0, kYbxKindU32, 0x1234},
      {0x2000c, 0, kYbxKindU32, 0x5678},     {0x2000d, 0, kYbxKindU32, 5000},
      {0x2000e, 0, kYbxKindU16, 9},          {0x2000f, 0, kYbxKindU32, 2},
      {0x20011, 1, kYbxKindU32, 20},         {0x20012, 0, kYbxKindU64, 0x100000000ull},
      {0x20013, 0, kYbxKindU64, 0x200000001ull}, {0x4000e, 0, kYbxKindU16, 0xBEEF},
      {0x4000f, 0, kYbxKindU8, 0x7A},
  };
  Parsed p(FullPayload());
  ASSERT_TRUE(p.ok);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << " [" << c.index << "]");
    YbxVAR out;
    ASSERT_TRUE(p.Get(c.id, out, 0, c.index));
    EXPECT_EQ(out.Kind(), c.kind);
    // The cell's value is compared directly because the QTBO rows hold numbers such as
    // 0x200000001, which a 32-bit read would cut to 1.
    EXPECT_EQ(out.Cell()->value, c.value);
  }
}

TEST(YbvTovinMetadataBox, AnswersTextsAndByteBlocks) {
  Parsed p(FullPayload());
  ASSERT_TRUE(p.ok);
  const auto id = IdBytes();
  struct Case {
    uint32_t id;
    Bytes expected;
    uint32_t extra;
  } cases[] = {
      {0x40001, mk::Padded("first", 16), 2},
      {0x40002, mk::Padded("second", 16), 2},
      {0x40003, mk::Padded("third", 16), 2},
      {0x40007, mk::Padded("cover text", 30), 2},
      {0x40008, Jpeg(5000), 2},
      {0x4000b, mk::Concat({mk::Padded("MODEL-0123456789", 16), {0}}), 8},
      {0x4000c, mk::Padded("v1.2", 9), 8},
      {0x4000d, mk::Padded("SN42", 17), 8},
      {0x40010, Bytes(id.begin(), id.end()), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    YbxVAR out;
    ASSERT_TRUE(p.Get(c.id, out));
    EXPECT_EQ(out.Cell()->extra, c.extra);
    EXPECT_EQ(BytesOf(out), c.expected);
  }
  // A QTBO entry as 20 host-order bytes.
  YbxVAR entry;
  ASSERT_TRUE(p.Get(0x20010, entry, 0, 1));
  const Bytes b = BytesOf(entry);
  // Entry 1 is {20, 30, 40}, packed as 4 + 8 + 8 bytes without padding. The second number
  // therefore starts at offset 4, and memcpy reads it without needing alignment. The size is
  // asserted first so that the copies stay inside the block.
  ASSERT_EQ(b.size(), 20u);
  uint32_t a = 0;
  uint64_t second = 0;
  std::memcpy(&a, b.data(), 4);
  std::memcpy(&second, b.data() + 4, 8);
  EXPECT_EQ(a, 20u);
  EXPECT_EQ(second, 30u);
}

TEST(YbvTovinMetadataBox, FilterSelectsTheBox) {
  Parsed p(FullPayload());
  ASSERT_TRUE(p.ok);
  YbxVAR out;
  EXPECT_TRUE(p.Get(0x20001, out, FourCC("THMB")));
  // These three ids are answered from THMB. With the filter set to another box the query must fail
  // and also leave the output empty.
  for (uint32_t id : {0x20001u, 0x20002u, 0x40008u}) {
    YbxVAR wrong;
    EXPECT_FALSE(p.Get(id, wrong, FourCC("QZCM"))) << std::hex << id;
    EXPECT_EQ(wrong.Kind(), kYbxKindEmpty);
  }
  // Indices past a table's count.
  YbxVAR past;
  // Both tables hold two entries, so index 2 is the first one past the end.
  EXPECT_FALSE(p.Get(0x20007, past, 0, 2));
  EXPECT_FALSE(p.Get(0x20011, past, 0, 2));
  EXPECT_FALSE(p.Get(0x30000, past));
}

TEST(YbvTovinMetadataBox, QmtBoxesAnswerTagsInCodeOrder) {
  Parsed p(FullPayload());
  // The unreadable directory in QMT3 does not fail the parse. It shows only when a tag is asked of
  // that box.
  ASSERT_TRUE(p.ok);
  YbxVAR model;
  ASSERT_TRUE(p.Get(0x0110, model));
  EXPECT_EQ(TextOf(model), std::string("Cam-2", 6));
  YbxVAR fromFirst;
  // The same tag was found without a filter, so this failure shows that a filter keeps the search
  // from moving on to QMT2.
  EXPECT_FALSE(p.Get(0x0110, fromFirst, FourCC("QMT1")));
  YbxVAR make;
  EXPECT_TRUE(p.Get(0x010F, make, FourCC("QMT1")));

  // Id 0 gives the whole box, header included, also for the damaged QMT3.
  YbxVAR raw;
  ASSERT_TRUE(p.Get(0, raw, FourCC("QMT3")));
  EXPECT_EQ(BytesOf(raw), mk::Qmt(3, {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xFF}));
  YbxVAR none;
  EXPECT_FALSE(p.Get(0, none, FourCC("QMT4")));
  EXPECT_FALSE(p.Get(0x0110, none, FourCC("QMT3")));
}

TEST(YbvTovinMetadataBox, UuidHeaderIsCheckedAndSkipped) {
  Parsed wrapped(mk::MakerUuidBox(FullPayload()));
  EXPECT_TRUE(wrapped.ok);
  YbxVAR w;
  EXPECT_TRUE(wrapped.Get(0x20001, w));

  Parsed foreign(mk::ForeignUuidBox(FullPayload()));
  EXPECT_FALSE(foreign.ok);
  YbxVAR f;
  // After a refusal nothing is kept: neither a THMB row nor a QMT tag answers.
  EXPECT_FALSE(foreign.Get(0x20001, f));
  EXPECT_FALSE(foreign.Get(0x0110, f));
}

// Each damaged child sits between two THMB boxes. The parse must report failure, yet the width of
// the first THMB, 1, stays available. The QTBO count of 0x10000000 at 20 bytes an entry needs
// 0x140000000 bytes, a product that does not fit in 32 bits.
TEST(YbvTovinMetadataBox, DamagedChildrenFailButKeepWhatCameBefore) {
  struct Case {
    const char* name;
    Bytes child;
  } cases[] = {
      // A QXTP shorter than its 20-byte header.
      {"short QXTP", hlx::testsupport::BoxWriter().Begin("QXTP").U32(0).U32(0).End().Take()},
      {"QXTP counting more children than it holds", mk::Qxtp(1, {{1, 2, 3}}, 3)},
      {"QTBO counting more entries than it holds", mk::Qtbo({{1, 2, 3}}, 0x10000000)},
      {"QTBO shorter than its count", hlx::testsupport::BoxWriter().Begin("QTBO").End().Take()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed q(mk::Concat({mk::Thmb(1, 2, {}), c.child, mk::Thmb(3, 4, {})}));
    EXPECT_FALSE(q.ok);
    YbxVAR width;
    ASSERT_TRUE(q.Get(0x20001, width));
    EXPECT_EQ(width.GetUInt32(), 1u);
  }
}

// The box states a JPEG length of 11 but holds 10 bytes. The parse succeeds and the stated length
// is reported as stored, but the JPEG itself is withheld, so the length alone does not prove that
// there is data.
TEST(YbvTovinMetadataBox, ThumbnailLengthBeyondTheBoxIsNotAnswered) {
  Parsed p(mk::Thmb(160, 120, Jpeg(10), 1, 11));
  ASSERT_TRUE(p.ok);
  YbxVAR jpeg;
  EXPECT_FALSE(p.Get(0x40008, jpeg));
  YbxVAR length;
  ASSERT_TRUE(p.Get(0x2000d, length));
  EXPECT_EQ(length.GetUInt32(), 11u);
}

TEST(YbvTovinMetadataBox, ShortBoxesAnswerOnlyWhatTheyHold) {
  // A QZCV of 12 bytes has no 30-byte text, a QZCM of 10 no fields.
  Parsed p(mk::Concat({hlx::testsupport::BoxWriter().Begin("QZCV").U32(1).End().Take(),
                       mk::Qzop({hlx::testsupport::BoxWriter().Begin("QZCM").U16(1).End().Take()})}));
  ASSERT_TRUE(p.ok);
  // The boxes are accepted although they are short. Each row fails on its own when its field does
  // not lie inside the box.
  for (uint32_t id : {0x40007u, 0x4000bu, 0x4000eu, 0x4000fu}) {
    YbxVAR out;
    EXPECT_FALSE(p.Get(id, out)) << std::hex << id;
  }
}

TEST(YbvTovinMetadataBox, WalkEndsAtBadSizes) {
  // A size of 0, of 4 (less than a header) or one past the end ends the
  // walk quietly; the boxes before are kept.
  for (uint32_t size : {0u, 4u, 1000u}) {
    SCOPED_TRACE(size);
    Bytes bad = {0, 0, 0, 0, 'Q', 'Z', 'M', 'I', 0, 0, 0, 0};
    // Writes the size in big-endian order: 1000 is 0x3E8, so the last two bytes become 0x03 and
    // 0xE8. The byte at index 1 stays 0 because none of the three sizes reaches it.
    bad[0] = static_cast<uint8_t>(size >> 24);
    bad[2] = static_cast<uint8_t>(size >> 8);
    bad[3] = static_cast<uint8_t>(size);
    Parsed p(mk::Concat({mk::Thmb(7, 8, {}), bad, mk::Thmb(9, 9, {})}));
    EXPECT_TRUE(p.ok);
    YbxVAR w;
    ASSERT_TRUE(p.Get(0x20001, w));
    EXPECT_EQ(w.GetUInt32(), 7u);
  }
  YbvTovinMetadataBox none(nullptr, 0);
  YbxVAR out;
  EXPECT_FALSE(none.GetProperty(0x20001, out, 0, nullptr));
}
