/*
 * Tests the readers of the raw video sample entry from the inside out: the QMP1 and IAD1 boxes,
 * the QDI1 box that holds an IAD1, the QRAW entry that needs both QMP1 and QDI1, and the
 * descriptor that takes the entry from a media box. The Sample functions give valid input, and
 * most refusal tests change one thing in it. ParsedAs turns bytes into a parsed object or null,
 * and Get queries boxes, entries and the descriptor alike.
 */
#include "libs/container/YbxMakeShared.h"
#include "libs/container/YbxMediaBox.h"
#include "libs/container/maker/YbvQRAWDescriptor.h"
#include "libs/container/maker/tests/MakerTestUtil.h"

using namespace makertest;
namespace mk = hlx::testmaker;

namespace {

// Gives null when the box refuses its bytes. By default the whole buffer is available; a smaller
// number offers fewer bytes than the box's own size states. The parameter is a signed 64-bit
// number so that -1 cannot be mistaken for a length.
template <class Box>
std::shared_ptr<Box> ParsedAs(const Bytes& b, int64_t available = -1) {
  return ybx_make_shared_helper<Box>(b.data(), static_cast<uint32_t>(available < 0 ? b.size() : available));
}

uint32_t U(const YbxVAR& v) { return v.GetUInt32(); }

// Works on anything with a matching GetProperty. The index variant is a local that lives until the
// call returns, as the query takes it by pointer.
template <class Box>
bool Get(Box& box, uint32_t id, YbxVAR& out, uint32_t filter = 0, uint32_t index = 0) {
  const YbxVAR i = Index(index);
  return box.GetProperty(id, out, filter, &i);
}

mk::Qmp1 SampleQmp1() {
  mk::Qmp1 q;
  q.u16 = {1, 2, 3, 4};
  q.u32 = {10, 20, 30, 40};
  q.depth = 12;
  // The high half of this byte counts the plane entries, so 0x21 has to agree with the two planes
  // written below. If planes are added, this byte must change too.
  q.byte33 = 0x21;
  q.byte34 = 0x5A;
  q.byte35 = 0x80;
  q.value36 = 0xCAFE;
  q.planes = {{7, 8, 0x0910}, {11, 12, 0x1314}};
  return q;
}

// Two ob rectangles are given, against one in the other groups, so that an index other than 0 can
// be tested.
mk::Iad1 SampleIad1() {
  mk::Iad1 a;
  a.value12 = 100;
  a.value14 = 200;
  a.image = {{{0, 0, 64, 48}}};
  a.ob = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
  a.available = {{{2, 2, 60, 44}}};
  return a;
}

// The u16 values at 84, 86 and 88 all differ, which lets the descriptor test tell which one was
// returned.
Bytes SampleEntry(const mk::Qmp1& q = SampleQmp1(), const mk::Iad1& a = SampleIad1()) {
  mk::Qraw r;
  r.value86 = 0x0860;
  r.value88 = 0x0880;
  r.preDefined84 = 0x0840;
  r.children = {q.Write(), mk::Qdi1(a.Write())};
  return r.Write();
}

}  // namespace

TEST(YbvQRXCompressedVideoBox, HeaderFieldsAndPlaneEntries) {
  const Bytes box = SampleQmp1().Write();
  auto qmp1 = ParsedAs<YbvQRXCompressedVideoBox>(box);
  ASSERT_NE(qmp1, nullptr);
  // Several ids read parts of one byte: 0x21 gives 2 and 1, 0x5A gives 5 and 10, and 0x80 gives 1
  // and 0. The index matters only for the plane rows, where 0x800801c at index 1 is the first byte
  // of the second plane, 11.
  struct Case {
    uint32_t id;
    uint32_t index;
    uint32_t kind;
    uint32_t value;
  } cases[] = {
      {0x800800b, 0, kYbxKindU16, 1}, {0x800800d, 0, kYbxKindU16, 3},  {0x800800e, 0, kYbxKindU32, 10},
      {0x8008011, 0, kYbxKindU32, 40}, {0x8008012, 0, kYbxKindU8, 12}, {0x8008013, 0, kYbxKindU8, 2},
      {0x8008014, 0, kYbxKindU8, 1},  {0x8008015, 0, kYbxKindU8, 5},   {0x8008016, 0, kYbxKindU8, 10},
      {0x8008017, 0, kYbxKindU8, 1},  {0x8008018, 0, kYbxKindU8, 0},   {0x8008019, 0, kYbxKindU32, 0xCAFE},
      {0x800801a, 0, kYbxKindU8, 0},  {0x800801c, 1, kYbxKindU8, 11},  {0x800801d, 0, kYbxKindU8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    YbxVAR out;
    ASSERT_TRUE(Get(*qmp1, c.id, out, 0, c.index));
    EXPECT_EQ(out.Kind(), c.kind);
    EXPECT_EQ(U(out), c.value);
  }
  YbxVAR plane;
  // A plane entry is four bytes: two single bytes and then a u16 in host order at offset 2. Plane
  // 1 is {11, 12, 0x1314}.
  ASSERT_TRUE(Get(*qmp1, 0x800801b, plane, 0, 1));
  const Bytes p = BytesOf(plane);
  ASSERT_EQ(p.size(), 4u);
  uint16_t v = 0;
  std::memcpy(&v, p.data() + 2, 2);
  EXPECT_EQ(p[0], 11);
  EXPECT_EQ(v, 0x1314);
  YbxVAR past;
  EXPECT_FALSE(Get(*qmp1, 0x800801c, past, 0, 2));
  EXPECT_EQ(past.Kind(), kYbxKindEmpty);

  YbxVAR whole, unfiltered;
  ASSERT_TRUE(Get(*qmp1, 0, whole, FourCC("QMP1")));
  EXPECT_EQ(BytesOf(whole), box);
  // Id 0 asks for the whole box and works only when the box is named. With no filter it is
  // refused.
  EXPECT_FALSE(Get(*qmp1, 0, unfiltered, 0));
  EXPECT_FALSE(Get(*qmp1, 0x8008021, unfiltered));  // no extension
}

TEST(YbvQRXCompressedVideoBox, MainExtension) {
  mk::MainExtension e;
  e.value = 0x0E0E;
  e.flags4 = 0xC0;
  e.flags7 = 0x01;
  e.bufferModel = {21, 22, 23, 24, 25, 26};
  e.bitDepth = 14;
  e.userData = {'u', 's', 'e', 'r'};
  mk::Qmp1 q = SampleQmp1();
  // Bit 0x80 of this byte announces the extension. Without it, as in the previous test, 0x800801a
  // gives 0 and the extension's ids are not answered.
  q.byte40 = 0x80;
  q.extension = e.Write();
  auto qmp1 = ParsedAs<YbvQRXCompressedVideoBox>(q.Write());
  ASSERT_NE(qmp1, nullptr);
  // The buffer model numbers run from 21 to 26, so its first and last ids show that all six fields
  // are in place. Id 0x8008027 gives the length of the user data, 4 for "user".
  struct Case {
    uint32_t id;
    uint32_t value;
  } cases[] = {{0x800801a, 1}, {0x800801e, 0x0E0E}, {0x800801f, 1}, {0x8008020, 1}, {0x8008021, 21},
               {0x8008026, 26}, {0x8008027, 4},     {0x8008040, 1}, {0x8008041, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    YbxVAR out;
    ASSERT_TRUE(Get(*qmp1, c.id, out));
    EXPECT_EQ(U(out), c.value);
  }
  YbxVAR user;
  ASSERT_TRUE(Get(*qmp1, 0x8008028, user));
  EXPECT_EQ(TextOf(user), "user");
}

TEST(YbvQRXCompressedVideoBox, RefusedBoxes) {
  mk::MainExtension shortModel;
  // Sets only the bit for the buffer model, so the cut made below falls into the model itself.
  shortModel.flags4 = 0x80;
  mk::Qmp1 cut = SampleQmp1();
  cut.byte40 = 0x80;
  Bytes ext = shortModel.Write();
  ext.resize(31);  // a buffer model needs 32 bytes
  cut.extension = ext;

  mk::MainExtension longUser;
  longUser.flags7 = 0x01;
  longUser.userData = {1, 2, 3};
  Bytes userExt = longUser.Write();
  userExt[11] = 200;  // claims 200 bytes of user data
  mk::Qmp1 user = SampleQmp1();
  user.byte40 = 0x80;
  user.extension = userExt;

  mk::Qmp1 manyPlanes = SampleQmp1();
  manyPlanes.byte33 = 0xF0;  // 15 entries, two written

  Bytes wrongType = SampleQmp1().Write();
  // Changes the last letter of the type, so the box reads QMP2 while the rest stays valid.
  wrongType[7] = '2';
  Bytes shortHead = hlx::testsupport::BoxWriter().Begin("QMP1").Zeros(20).End().Take();

  struct Case {
    const char* name;
    Bytes box;
  } cases[] = {
      {"buffer model cut short", cut.Write()}, {"user data past the end", user.Write()},
      {"more planes than bytes", manyPlanes.Write()}, {"wrong type", wrongType},
      {"head shorter than 44 bytes", shortHead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParsedAs<YbvQRXCompressedVideoBox>(c.box), nullptr);
  }
  const Bytes good = SampleQmp1().Write();
  // The box is well formed, but one byte less is available than its size field states, so it must
  // be refused before its fields are used.
  EXPECT_EQ(ParsedAs<YbvQRXCompressedVideoBox>(good, static_cast<int64_t>(good.size()) - 1), nullptr);
}

TEST(YbvImageAreaDescriptionBox, RectanglesByGroup) {
  auto iad = ParsedAs<YbvImageAreaDescriptionBox>(SampleIad1().Write());
  ASSERT_NE(iad, nullptr);
  // Ids 0x800802d to 0x800802f count the rectangles of the three groups: 1, 2 and 1. The later ids
  // pick one number of a rectangle, so 0x8008036 at index 1 is the second number of {5, 6, 7, 8},
  // which is 6.
  struct Case {
    uint32_t id;
    uint32_t index;
    uint32_t value;
  } cases[] = {{0x800802b, 0, 100}, {0x800802c, 0, 200}, {0x800802d, 0, 1}, {0x800802e, 0, 2},
               {0x800802f, 0, 1},   {0x8008033, 0, 64},  {0x8008036, 1, 6}, {0x8008038, 0, 4},
               {0x800803c, 0, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    YbxVAR out;
    ASSERT_TRUE(Get(*iad, c.id, out, 0, c.index));
    EXPECT_EQ(out.Kind(), kYbxKindU16);
    EXPECT_EQ(U(out), c.value);
  }
  // Whole rectangles come back as four u16 values. Id 0x800803e belongs to the ob group although
  // its number follows those of the available group. The u suffixes give all the tuples the same
  // type, which the braced list needs.
  for (auto [id, index, expected] : {std::tuple{0x8008030u, 0u, std::vector<uint16_t>{0, 0, 64, 48}},
                                     std::tuple{0x800803eu, 1u, std::vector<uint16_t>{5, 6, 7, 8}},
                                     std::tuple{0x8008039u, 0u, std::vector<uint16_t>{2, 2, 60, 44}}}) {
    YbxVAR out;
    ASSERT_TRUE(Get(*iad, id, out, 0, index));
    EXPECT_EQ(out.Cell()->extra, 3u);
    EXPECT_EQ(ElementsOf<uint16_t>(out), expected);
  }
  YbxVAR none;
  EXPECT_FALSE(Get(*iad, 0x8008035, none, 0, 2));
  EXPECT_FALSE(Get(*iad, 0x800803f, none));
}

TEST(YbvDisplayInformationSpecificBox, NeedsAWholeImageAreaDescription) {
  EXPECT_NE(ParsedAs<YbvDisplayInformationSpecificBox>(mk::Qdi1(SampleIad1().Write())), nullptr);
  mk::Iad1 promising = SampleIad1();
  // Promises 40 rectangles where two are written. The description fails by itself, and the QDI1
  // around it must fail with it.
  promising.ob_count = 40;
  EXPECT_EQ(ParsedAs<YbvImageAreaDescriptionBox>(promising.Write()), nullptr);
  EXPECT_EQ(ParsedAs<YbvDisplayInformationSpecificBox>(mk::Qdi1(promising.Write())), nullptr);

  // The object is made by hand because ParsedAs gives only null after a failure, and the state
  // left behind is what matters here.
  YbvDisplayInformationSpecificBox bare;
  const Bytes empty = mk::Qdi1({});
  EXPECT_FALSE(bare.Parse(empty.data(), 12));
  EXPECT_EQ(bare.ImageAreaDescription(), nullptr);
  EXPECT_FALSE(bare.Parse(empty.data(), 8));
}

TEST(YbvQRAWEntry, ParsesStoredAndHostOrderHeads) {
  const Bytes stored = SampleEntry();
  auto entry = ParsedAs<YbvQRAWEntry>(stored);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Head().visual.width, 64);
  EXPECT_EQ(entry->Head().visual.head.format, FourCC("QRAW"));

  // The converted head followed by the same children parses to the same values.
  Bytes host(stored.size());
  // The parsed head is in host order while the children stay as stored. The entry therefore has to
  // recognise the byte order of its first 90 bytes on its own, with nothing passed in to tell it.
  std::memcpy(host.data(), &entry->Head(), 90);
  std::copy(stored.begin() + 90, stored.end(), host.begin() + 90);
  auto again = ParsedAs<YbvQRAWEntry>(host);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::memcmp(&again->Head(), &entry->Head(), 90), 0);
  // The ids cover the head, the QMP1 box and the image areas. Index 1 is meant for 0x8008036,
  // which reads the second ob rectangle.
  for (uint32_t id : {0x8000001u, 0x8000008u, 0x8000009u, 0x8008012u, 0x8008036u}) {
    YbxVAR a, b;
    ASSERT_TRUE(Get(*entry, id, a, 0, 1)) << std::hex << id;
    ASSERT_TRUE(Get(*again, id, b, 0, 1)) << std::hex << id;
    EXPECT_EQ(U(a), U(b));
  }
}

// Both child boxes are required, and a damaged child refuses the whole entry. The short case has
// 89 bytes, one less than the head needs.
TEST(YbvQRAWEntry, RefusedEntries) {
  mk::Iad1 truncated = SampleIad1();
  truncated.available_count = 9;
  mk::Qraw onlyQmp1;
  onlyQmp1.children = {SampleQmp1().Write()};
  mk::Qraw onlyQdi1;
  onlyQdi1.children = {mk::Qdi1(SampleIad1().Write())};
  Bytes wrongFormat = SampleEntry();
  wrongFormat[7] = 'X';
  Bytes sizeTooLarge = SampleEntry();
  sizeTooLarge[0] = 0x7F;
  Bytes shortHead = SampleEntry();
  shortHead.resize(89);
  struct Case {
    const char* name;
    Bytes entry;
  } cases[] = {
      {"no QDI1", onlyQmp1.Write()},
      {"no QMP1", onlyQdi1.Write()},
      {"truncated IAD1", SampleEntry(SampleQmp1(), truncated)},
      {"wrong format", wrongFormat},
      {"size above the length", sizeTooLarge},
      {"shorter than its head", shortHead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParsedAs<YbvQRAWEntry>(c.entry), nullptr);
  }
}

namespace {

// Wraps the entry in the smallest media box these tests need, with the sample description as the
// only box in stbl. The three End calls close stbl, minf and mdia in that order.
std::shared_ptr<YbxMediaBox> RawMedia(const std::string& handler, const Bytes& entry) {
  hlx::testsupport::BoxWriter w;
  w.Begin("mdia");
  hlx::testsupport::WriteMdhd(w, 0, 25, 0);
  hlx::testsupport::WriteHdlr(w, handler, "raw");
  w.Begin("minf");
  hlx::testsupport::WriteDinf(w);
  w.Begin("stbl");
  hlx::testsupport::WriteStsd(w, {entry});
  w.End().End().End();
  const Bytes mdia = w.Take();
  return ybx_make_shared_helper<YbxMediaBox>(mdia.data(), static_cast<uint32_t>(mdia.size()));
}

}  // namespace

// Several sources could answer the same question, so the order counts. GetDepth gives 12 from
// QMP1, while id 0x8000007 gives the 24 of the visual entry.
TEST(YbvQRAWDescriptor, AnswersFromRecordThenEntryThenBoxes) {
  auto media = RawMedia("vide", SampleEntry());
  ASSERT_NE(media, nullptr);
  YbvQRAWDescriptor d;
  ASSERT_TRUE(d.Init(media));
  EXPECT_EQ(d.GetDepth(), 12);  // the QMP1 depth byte
  EXPECT_EQ(d.GetWidth(), 64);
  struct Case {
    uint32_t id;
    uint32_t index;
    uint32_t value;
  } cases[] = {
      {kYbxPropDataReferenceIndex, 0, 1},
      {kYbxPropSampleEntryType, 0, FourCC("QRAW")},
      {0x8000002, 0, 48},
      {0x8000007, 0, 24},      // the visual entry's own depth field
      {0x8000008, 0, 0x0860},  // the entry's u16 at 86
      {0x8000009, 0, 0x0840},  // the record's pre-defined at 84, not the entry's u16 at 88
      {0x8008013, 0, 2},
      {0x8008036, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    YbxVAR out;
    ASSERT_TRUE(Get(d, c.id, out, 0, c.index));
    EXPECT_EQ(U(out), c.value);
  }
  YbxVAR name;
  ASSERT_TRUE(Get(d, 0x8000006, name));
  EXPECT_EQ(name.Kind(), kYbxKindText);
  // The name is a fixed field of 32 bytes whose first byte is its length. All 32 are returned as
  // 16-bit characters, so the first letter stands at position 1.
  EXPECT_EQ(name.Cell()->count, 32u);
  EXPECT_EQ(name.Cell()->text[1], u'r');
  YbxVAR none;
  EXPECT_FALSE(Get(d, 0x9000000, none));
}

// One descriptor goes through all three refusals: no media, a sound handler with a valid entry,
// and an entry without QDI1. Afterwards it must hold no entry.
TEST(YbvQRAWDescriptor, InitRefusals) {
  YbvQRAWDescriptor d;
  EXPECT_FALSE(d.Init(nullptr));
  EXPECT_FALSE(d.Init(RawMedia("soun", SampleEntry())));
  mk::Qraw noQdi1;
  noQdi1.children = {SampleQmp1().Write()};
  EXPECT_FALSE(d.Init(RawMedia("vide", noQdi1.Write())));
  EXPECT_EQ(d.Entry(), nullptr);
}

namespace {

// The box with its size field lowered by `cut` bytes and `tail` more bytes
// after it, so that what the box claims past its own size is there to read.
Bytes Shrunk(Bytes box, uint32_t cut, std::size_t tail = 64) {
  // The size is read and written back in big-endian order. cut must not exceed the stored size,
  // because the unsigned difference would wrap.
  const uint32_t size = ybx::LoadBE32(box.data()) - cut;
  for (int i = 0; i < 4; ++i) box[i] = static_cast<uint8_t>(size >> (24 - 8 * i));
  box.insert(box.end(), tail, 0);
  return box;
}

}  // namespace

// A child of the raw entry reads its own bytes only, never those that follow
// it: otherwise a chain of children each claiming the rest of the entry costs
// time quadratic in the entry's length.
TEST(YbvRawChildren, ReadOnlyTheirOwnBytes) {
  mk::MainExtension withUser;
  withUser.flags7 = 0x01;
  withUser.userData = {'u', 's', 'e', 'r'};
  mk::Qmp1 user = SampleQmp1();
  user.byte40 = 0x80;
  user.extension = withUser.Write();
  mk::Qmp1 planes = SampleQmp1();
  struct Case {
    const char* name;
    // Both boxes lose exactly the item at their end: 4 bytes are the whole text "user", or one
    // plane entry.
    Bytes qmp1;
  } qmp1Cases[] = {
      {"user data past the box", Shrunk(user.Write(), 4)},
      {"plane entry past the box", Shrunk(planes.Write(), 4)},
  };
  for (const Case& c : qmp1Cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParsedAs<YbvQRXCompressedVideoBox>(c.qmp1), nullptr);
  }
  // The rectangles of an image area description lie inside its own box and
  // inside the display information box that holds it.
  EXPECT_EQ(ParsedAs<YbvImageAreaDescriptionBox>(Shrunk(SampleIad1().Write(), 8)), nullptr);
  EXPECT_EQ(ParsedAs<YbvDisplayInformationSpecificBox>(Shrunk(mk::Qdi1(SampleIad1().Write()), 8)), nullptr);

  // In an entry, a QMP1 whose user data would be the QDI1 after it fails.
  const Bytes qdi1 = mk::Qdi1(SampleIad1().Write());
  mk::MainExtension claiming;
  claiming.flags7 = 0x01;
  claiming.userData = qdi1;
  mk::Qmp1 overlapping = SampleQmp1();
  overlapping.byte40 = 0x80;
  overlapping.extension = claiming.Write();
  mk::Qraw entry;
  // Lowering the size by the length of the user data turns those bytes into a QDI1 that follows
  // the QMP1. The entry then has both required children, and what refuses it is the QMP1's claim
  // on bytes after its end. The tail is 0 because the QDI1 itself is what follows.
  entry.children = {Shrunk(overlapping.Write(), static_cast<uint32_t>(qdi1.size()), 0)};
  EXPECT_EQ(ParsedAs<YbvQRAWEntry>(entry.Write()), nullptr);
  // The counterpart that must pass: the user data lies inside the QMP1, and a separate QDI1
  // follows.
  mk::Qraw whole;
  whole.children = {user.Write(), mk::Qdi1(SampleIad1().Write())};
  EXPECT_NE(ParsedAs<YbvQRAWEntry>(whole.Write()), nullptr);
}
