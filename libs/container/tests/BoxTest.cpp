/*
 * Checks the layer that walks and copies MP4 boxes, the edit list parser and the file reader below
 * them. BoxWriter lays out the bytes, some with sizes that do not match their content, and the
 * tests hand them to a cursor or to ybx_make_shared_helper, which gives null when a box type
 * refuses its input. Edit lists are tried in both versions. The file reader tests work on real
 * files and cover short reads, seeks, and paths that are not regular files.
 */
#include "libs/container/YbxBox.h"
#include "libs/container/YbxDataHandler.h"
#include "libs/container/YbxMakeShared.h"

#include "ContainerTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

using namespace containertest;
using hlx::testsupport::ElstEntry;
using hlx::testsupport::WriteElst;

namespace {

std::vector<uint8_t> Parent(const std::vector<uint8_t>& children) {
  BoxWriter w;
  w.Begin("test").Bytes(children).End();
  return w.Take();
}

// Writes a bare 8-byte header whose size field can claim anything; the caller adds whatever bytes
// should follow.
std::vector<uint8_t> SizedChild(uint32_t size, const char* type) {
  BoxWriter w;
  w.U32(size).FourCC(type);
  return w.Take();
}

TEST(YbxBoxCursor, WalksChildrenInOrder) {
  BoxWriter c;
  c.Box("aaaa", {1, 2}).Box("bbbb", {}).Box("cccc", {3});
  const auto box = Parent(c.Take());
  YbxBoxCursor cursor(box.data(), box.size());
  std::vector<uint32_t> types;
  while (cursor.Next()) types.push_back(cursor.ChildType());
  EXPECT_EQ(types, (std::vector<uint32_t>{Code("aaaa"), Code("bbbb"), Code("cccc")}));
  // Next returns null both at the normal end and on a bad child, so Malformed is what tells the
  // two apart.
  EXPECT_FALSE(cursor.Malformed());
}

// Sizes 1 and 7 are below the 8-byte header and count as malformed. Size 0 and a size larger than
// the parent end the walk too, but without that mark.
struct CursorCase {
  const char* name;
  uint32_t firstChildSize;
  bool malformed;
};

class CursorEnds : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorEnds, OnAChildThatIsNoWholeBox) {
  auto children = SizedChild(GetParam().firstChildSize, "bad ");
  // Padding to 32 bytes makes sure that the size field ends the walk and not a lack of data.
  children.resize(32, 0);
  const auto box = Parent(children);
  YbxBoxCursor cursor(box.data(), box.size());
  EXPECT_EQ(cursor.Next(), nullptr);
  EXPECT_EQ(cursor.Malformed(), GetParam().malformed);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CursorEnds,
                         ::testing::Values(CursorCase{"size_zero", 0, false}, CursorCase{"size_one", 1, true},
                                           CursorCase{"size_seven", 7, true},
                                           CursorCase{"larger_than_parent", 1000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YbxBoxCursor, TrailingBytesShorterThanAHeaderEndTheWalk) {
  BoxWriter c;
  // Four bytes cannot hold an 8-byte header, so the cursor stops before reading a size from them.
  c.Box("aaaa", {}).U32(0);  // a 4-byte terminator, as some writers add
  const auto box = Parent(c.Take());
  YbxBoxCursor cursor(box.data(), box.size());
  EXPECT_NE(cursor.Next(), nullptr);
  EXPECT_EQ(cursor.Next(), nullptr);
  EXPECT_FALSE(cursor.Malformed());
}

TEST(YbxBoxCursor, ParentSizeFieldBoundsTheWalk) {
  BoxWriter c;
  c.Box("aaaa", {}).Box("bbbb", {});
  auto box = Parent(c.Take());
  // Claim only the first child while the buffer holds both.
  box[3] = 16;
  YbxBoxCursor cursor(box.data(), box.size());
  EXPECT_NE(cursor.Next(), nullptr);
  EXPECT_EQ(cursor.Next(), nullptr);
}

TEST(YbxBox, CopiesExactlyTheFirstBox) {
  const uint8_t seven[7] = {0, 0, 0, 7, 'f', 'r', 'e'};
  EXPECT_EQ(ybx_make_shared_helper<YbxBox>(seven, 7), nullptr);

  BoxWriter w;
  w.Box("free", {}).Box("skip", {1, 2, 3});
  const auto two = w.Take();
  // The input holds 19 bytes, 8 for "free" and 11 for "skip"; the box takes its length from its
  // own size field and ignores the rest.
  auto box = ybx_make_shared_helper<YbxBox>(two.data(), static_cast<uint32_t>(two.size()));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Size(), 8u);
  EXPECT_EQ(box->Type(), Code("free"));
  EXPECT_EQ(std::memcmp(box->Data(), two.data(), 8), 0);
  // The box holds its own copy, so it does not depend on the input buffer staying alive.
  EXPECT_NE(box->Data(), two.data());
}

// The size_one bytes form a consistent box with a 64-bit size of 16, so that case shows that the
// large-size form is refused altogether. In size_past_end the box claims 9 bytes and 8 are given.
struct BoxRefusal {
  const char* name;
  std::vector<uint8_t> bytes;
};

class YbxBoxRefuses : public ::testing::TestWithParam<BoxRefusal> {};

TEST_P(YbxBoxRefuses, MalformedSizes) {
  const auto& b = GetParam().bytes;
  EXPECT_EQ(ybx_make_shared_helper<YbxBox>(b.data(), static_cast<uint32_t>(b.size())), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, YbxBoxRefuses,
                         ::testing::Values(BoxRefusal{"size_zero", {0, 0, 0, 0, 'a', 'b', 'c', 'd'}},
                                           BoxRefusal{"size_one", {0, 0, 0, 1, 'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0, 16}},
                                           BoxRefusal{"size_past_end", {0, 0, 0, 9, 'a', 'b', 'c', 'd'}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YbxBox, NullBytesAreRefused) { EXPECT_EQ(ybx_make_shared_helper<YbxBox>(nullptr, 8u), nullptr); }

TEST(YbxUuidBox, NeedsHeaderAndExtendedType) {
  // A uuid box needs 8 bytes of header and 16 of extended type. The size field says 23 and 23
  // bytes are there, so the refusal comes from the missing last byte and not from a size mismatch.
  std::vector<uint8_t> b23 = SizedChild(23, "uuid");
  b23.resize(23, 0xAB);
  EXPECT_EQ(ybx_make_shared_helper<YbxUuidBox>(b23.data(), 23u), nullptr);
  std::vector<uint8_t> b24 = SizedChild(24, "uuid");
  for (int i = 0; i < 16; ++i) b24.push_back(static_cast<uint8_t>(i));
  auto box = ybx_make_shared_helper<YbxUuidBox>(b24.data(), 24u);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Size(), 24u);
  const uint8_t uuid[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_TRUE(box->HasExtendedType(uuid));
}

// Null stands for a refused edts box; the time scale is handed through for MovieTimeScale to
// report.
std::shared_ptr<YbxEditListBox> EditList(const std::vector<uint8_t>& edts, uint32_t scale = 600) {
  return ybx_make_shared_helper<YbxEditListBox>(edts.data(), static_cast<uint32_t>(edts.size()), scale);
}

class EditListVersions : public ::testing::TestWithParam<uint8_t> {};

TEST_P(EditListVersions, ReadsEntriesInFileOrder) {
  BoxWriter w;
  // Version 1 stores 64-bit fields, so its duration is one that does not fit in 32 bits and would
  // show a cut value. In version 0 the -1 is stored as the 32-bit FFFFFFFF and has to come back as
  // -1, not 4294967295.
  const std::vector<ElstEntry> entries = {{1000, -1}, {GetParam() == 1 ? 0x123456789ull : 5000, 1024, 1, 0}};
  WriteElst(w, GetParam(), entries);
  auto list = EditList(w.Take(), 90000);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Entries().size(), 2u);
  EXPECT_EQ(list->EditList()->entryCount, 2u);
  EXPECT_EQ(list->Entries()[0].segmentDuration, 1000u);
  EXPECT_EQ(list->Entries()[0].mediaTime, -1);
  EXPECT_EQ(list->Entries()[1].segmentDuration, entries[1].segmentDuration);
  EXPECT_EQ(list->Entries()[1].mediaTime, 1024);
  EXPECT_EQ(list->Entries()[1].mediaRateInteger, 1);
  EXPECT_EQ(list->MovieTimeScale(), 90000u);
}

INSTANTIATE_TEST_SUITE_P(Versions, EditListVersions, ::testing::Values(0, 1),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

// Both lists are well formed and differ in duration, 10 against 99, so the result shows which one
// was used and that they are not joined.
TEST(YbxEditListBox, OnlyTheFirstElstCounts) {
  BoxWriter w;
  w.Begin("edts");
  w.BeginFull("elst", 0, 0).U32(1).U32(10).U32(20).U16(1).U16(0).End();
  w.BeginFull("elst", 0, 0).U32(1).U32(99).U32(99).U16(1).U16(0).End();
  w.End();
  auto list = EditList(w.Take());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Entries().size(), 1u);
  EXPECT_EQ(list->Entries()[0].segmentDuration, 10u);
}

TEST(YbxEditListBox, EmptyEdtsGivesAnEmptyTable) {
  BoxWriter w;
  w.Begin("edts").End();
  auto list = EditList(w.Take());
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->Entries().empty());
  // An edts box without elst is accepted, so callers have to expect a null EditList() on a valid
  // object.
  EXPECT_EQ(list->EditList(), nullptr);
}

TEST(YbxEditListBox, CountLargerThanTheBoxIsRefused) {
  BoxWriter w;
  // The count says 2 but a single 12-byte entry follows: two 4-byte fields and two 2-byte ones.
  w.Begin("edts").BeginFull("elst", 0, 0).U32(2).U32(10).U32(20).U16(1).U16(0).End().End();
  EXPECT_EQ(EditList(w.Take()), nullptr);
  BoxWriter v1;  // version 1 entries are 20 bytes: 12 bytes do not hold one
  v1.Begin("edts").BeginFull("elst", 1, 0).U32(1).U32(10).U32(20).U16(1).U16(0).End().End();
  EXPECT_EQ(EditList(v1.Take()), nullptr);
}

TEST(YbxEditListBox, NullOrEmptyInputFails) {
  const uint8_t b[8] = {};
  EXPECT_EQ(ybx_make_shared_helper<YbxEditListBox>(nullptr, 8u, 1u), nullptr);
  EXPECT_EQ(ybx_make_shared_helper<YbxEditListBox>(b, 0u, 1u), nullptr);
}

TEST(YbxDataHandler, ReadsSeeksAndReportsTheSize) {
  std::vector<uint8_t> bytes(100);
  // Each byte equals its offset, so buf[0] also shows where a read began.
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<uint8_t>(i);
  auto h = OpenBytes(bytes);
  ASSERT_NE(h, nullptr);
  uint64_t size = 0, at = 0;
  ASSERT_TRUE(h->GetFileSize(&size));
  EXPECT_EQ(size, 100u);
  ASSERT_TRUE(h->SeekTo(90));
  uint8_t buf[20];
  uint32_t got = 0;
  ASSERT_TRUE(h->Read(buf, 20, &got));  // a read at the end comes short
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(buf[0], 90);
  // The short read left the position at the end. Read reports fewer bytes as a success, while
  // ReadExactly fails if it cannot fill the request.
  EXPECT_FALSE(h->ReadExactly(buf, 1));
  ASSERT_TRUE(h->SeekTo(10));
  ASSERT_TRUE(h->SeekBy(-5));
  ASSERT_TRUE(h->GetPosition(&at));
  EXPECT_EQ(at, 5u);
  // From position 5 this would land at -1, before the start of the file.
  EXPECT_FALSE(h->SeekBy(-6));
}

TEST(YbxDataHandler, OpensOnlyExistingRegularFiles) {
  YbxDataHandler h;
  EXPECT_FALSE(h.Open(u""));
  EXPECT_FALSE(h.Open(hlx::text::Utf8ToUtf16(TempPath("missing.mp4"))));
  EXPECT_FALSE(h.Open(hlx::text::Utf8ToUtf16(::testing::TempDir())));
  const std::string fifo = TempPath("pipe");
  // Opening a pipe for reading normally waits for a writer, so a handler that opened it first and
  // checked its type later could hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(h.Open(hlx::text::Utf8ToUtf16(fifo)));  // never blocks on a pipe
  ::unlink(fifo.c_str());
  // The same handler went through all the failed opens above and must still count as closed, with
  // reads failing instead of touching a stale file.
  EXPECT_FALSE(h.IsOpen());
  uint8_t b;
  EXPECT_FALSE(h.ReadExactly(&b, 1));
}

}  // namespace
