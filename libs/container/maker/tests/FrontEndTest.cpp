/*
 * Builds maker boxes in memory, parses them through the two metadata readers, and compares
 * numbered property queries with the values written. The VppMetadata tests go through Front, which
 * holds the payload, the parse result and the reader together. The later tests construct
 * YbvMetadata directly, or take whichever reader YbvCreateMakerMetadata picks for the same bytes.
 */
#include "libs/container/maker/VppMetadata.h"
#include "libs/container/maker/tests/MakerTestUtil.h"
#include "tests/support/jpeg/MakerMovie.h"

using namespace makertest;
namespace mk = hlx::testmaker;

namespace {

// The JPEG is only a start and an end marker with the TIFF stream added, so the Exif tags are all
// a reader can find in it. The model text tells one thumbnail from another.
Bytes ExifJpeg(const std::string& model) {
  ExifBuilder b(false);
  b.Ascii(Ifd::Ifd0, 0x0110, model).Shorts(Ifd::Exif, 0x8827, {800});
  const Bytes tiff = b.Tiff();
  return hlx::testjpeg::AssembleJpeg({0xFF, 0xD8, 0xFF, 0xD9}, &tiff);
}

std::array<uint8_t, 32> Id() {
  std::array<uint8_t, 32> id{};
  id.fill(0x5C);
  return id;
}

// The numbers 11 to 15 all differ, so a query that reads a neighbouring field gives a wrong value.
// The model has exactly 16 characters, which leaves no zero inside its 16-byte text.
Bytes Qzop() {
  return mk::Qzop({mk::Qzfb("A", "B", "C"), mk::Qzlg(11, 12), mk::Qzrf(13), mk::Qzlc(14, 15),
                   mk::Qzcm("MODEL-0123456789", "1.00", "SER", 0x0102, 3), mk::Qzid(Id())});
}

// bytes is declared before metadata, so it is filled before the reader gets its pointer and is
// destroyed after the reader. The pointer therefore stays valid for as long as metadata can be
// queried.
struct Front {
  Bytes bytes;
  bool ok = false;
  std::unique_ptr<VppMetadata> metadata;
  explicit Front(Bytes b) : bytes(std::move(b)) {
    metadata = std::make_unique<VppMetadata>(bytes.data(), static_cast<uint32_t>(bytes.size()), &ok);
  }
  // A box code of 0 sets no restriction on which box may answer.
  bool Get(uint32_t id, YbxVAR& out, uint32_t box = 0) { return metadata->GetProperty(id, out, box, nullptr); }
};

}  // namespace

TEST(VppMetadata, AnswersTheQzBoxes) {
  Front f(mk::Concat({mk::Qzcv("cover"), Qzop(), mk::Qzth({mk::Qzda(ExifJpeg("First"))})}));
  ASSERT_TRUE(f.ok);
  struct Case {
    uint32_t id;
    uint32_t kind;
    uint32_t value;
  } numbers[] = {{0x40004, kYbxKindU32, 11}, {0x40005, kYbxKindU32, 12}, {0x40006, kYbxKindU32, 13},
                 {0x40009, kYbxKindU32, 14}, {0x4000a, kYbxKindU32, 15}, {0x4000e, kYbxKindU16, 0x0102},
                 {0x4000f, kYbxKindU8, 3}};
  for (const Case& c : numbers) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    YbxVAR out;
    ASSERT_TRUE(f.Get(c.id, out));
    // GetUInt32 also reads the 16-bit and 8-bit values, so the stored width has to be compared
    // separately through Kind.
    EXPECT_EQ(out.Kind(), c.kind);
    EXPECT_EQ(out.GetUInt32(), c.value);
  }
  const auto id = Id();
  // The blocks come back at their padded width, not at the length of the text: "A" gives 16 bytes
  // and "1.00" gives 9. The model's 16 characters are followed by one more zero, 17 bytes in all.
  // The struct's name ends in an underscore because its own member needs the type Bytes.
  struct Bytes_ {
    uint32_t id;
    Bytes expected;
    uint32_t extra;
  } blocks[] = {
      {0x40001, mk::Padded("A", 16), 2},
      {0x40003, mk::Padded("C", 16), 2},
      {0x40007, mk::Padded("cover", 30), 2},
      {0x40008, ExifJpeg("First"), 2},
      {0x4000b, mk::Concat({mk::Padded("MODEL-0123456789", 16), {0}}), 8},
      {0x4000c, mk::Padded("1.00", 9), 8},
      {0x4000d, mk::Padded("SER", 17), 8},
      {0x40010, Bytes(id.begin(), id.end()), 2},
  };
  for (const Bytes_& c : blocks) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    YbxVAR out;
    ASSERT_TRUE(f.Get(c.id, out));
    EXPECT_EQ(out.Cell()->extra, c.extra);
    EXPECT_EQ(BytesOf(out), c.expected);
  }
  // Other ids are the thumbnail's tags.
  YbxVAR model;
  ASSERT_TRUE(f.Get(0x0110, model));
  // The length of 6 takes in the terminating zero, which an Exif ASCII value counts as part of
  // itself.
  EXPECT_EQ(TextOf(model), std::string("First", 6));
}

// Id 0x40001 belongs to QZFB. Naming another box must fail even though the value is present, while
// QZFB or 0 finds it.
TEST(VppMetadata, BoxCodeMustNameTheIdsBox) {
  Front f(Qzop());
  ASSERT_TRUE(f.ok);
  YbxVAR wrong;
  EXPECT_FALSE(f.Get(0x40001, wrong, FourCC("QZLG")));
  YbxVAR right;
  EXPECT_TRUE(f.Get(0x40001, right, FourCC("QZFB")));
  YbxVAR any;
  EXPECT_TRUE(f.Get(0x40001, any, 0));
  // No QZCV and no thumbnail here.
  YbxVAR missing;
  EXPECT_FALSE(f.Get(0x40007, missing));
  EXPECT_FALSE(f.Get(0x0110, missing));
}

// The payload is accepted bare or behind the maker's uuid header, but a uuid box with another UUID
// is refused.
TEST(VppMetadata, UuidHeaderAndFailures) {
  const Bytes payload = mk::Concat({Qzop()});
  EXPECT_TRUE(Front(mk::MakerUuidBox(payload)).ok);
  EXPECT_FALSE(Front(mk::ForeignUuidBox(payload)).ok);
  EXPECT_TRUE(Front(payload).ok);
  // A QZOP without QZCM or QZID fails.
  EXPECT_FALSE(Front(mk::Qzop({mk::Qzfb("A", "B", "C"), mk::Qzid(Id())})).ok);
  EXPECT_FALSE(Front(mk::Qzop({mk::Qzcm("M", "V", "S", 1, 2)})).ok);
  // Nothing known: true.
  EXPECT_TRUE(Front(mk::Qzmi(1)).ok);
  // A null payload of length 0 must leave an object that can still be queried and answers false.
  VppMetadata none(nullptr, 0);
  YbxVAR out;
  EXPECT_FALSE(none.GetProperty(0x40001, out, 0, nullptr));
}

TEST(VppMetadata, ThumbnailBoxes) {
  // Two QZDA children: the second's thumbnail replaces the first.
  Front two(mk::Qzth({mk::Qzda(ExifJpeg("First")), mk::Qzda(ExifJpeg("Second"))}));
  ASSERT_TRUE(two.ok);
  YbxVAR model;
  ASSERT_TRUE(two.Get(0x0110, model));
  EXPECT_EQ(TextOf(model), std::string("Second", 7));

  // A first child that is not QZDA ends the walk: no thumbnail.
  Front other(mk::Qzth({mk::Qzmi(1), mk::Qzda(ExifJpeg("First"))}));
  EXPECT_TRUE(other.ok);
  // The parse succeeds here, so a caller has to test Thumbnail() for null and cannot rely on ok.
  EXPECT_EQ(other.metadata->Thumbnail(), nullptr);
  YbxVAR none;
  EXPECT_FALSE(other.Get(0x50000, none));

  // A thumbnail that does not parse fails the metadata.
  Front damaged(mk::Qzth({mk::Qzda({0xFF, 0xD8, 0xFF, 0xE0, 0, 0})}));
  // The segment after the start marker states a length of 0, yet a JPEG segment length counts its
  // own two bytes and cannot be below 2.
  EXPECT_FALSE(damaged.ok);
  Front empty(mk::Qzth({mk::Qzda({})}));
  // A QZDA without content counts as a thumbnail that does not parse, not as an absent one.
  EXPECT_FALSE(empty.ok);
}

TEST(YbvMetadata, ForwardsToTheMakerBox) {
  const Bytes payload = mk::Concat({mk::Thmb(160, 120, {1, 2, 3}), mk::Qzop({mk::Qzmi(99)})});
  bool ok = false;
  YbvMetadata metadata(payload.data(), static_cast<uint32_t>(payload.size()), &ok);
  ASSERT_TRUE(ok);
  YbxVAR width;
  ASSERT_TRUE(metadata.GetProperty(0x20001, width, 0, nullptr));
  EXPECT_EQ(width.GetUInt32(), 160u);
  YbxVAR mi;
  ASSERT_TRUE(metadata.GetProperty(0x2000b, mi, FourCC("QZMI"), nullptr));
  EXPECT_EQ(mi.GetUInt32(), 99u);
}

// Both calls get the same bytes and differ only in the last argument: true gives a YbvMetadata,
// false a VppMetadata. The caller owns the returned object. The THMB width and the QZLG number
// then show that the chosen reader has parsed the box.
TEST(YbvCreateMakerMetadata, ChoosesTheFrontEndByFileKind) {
  const Bytes maker = mk::MakerUuidBox(mk::Concat({mk::Thmb(160, 120, {1}), Qzop()}));
  std::unique_ptr<YbxMetadata> raw(YbvCreateMakerMetadata(maker.data(), static_cast<uint32_t>(maker.size()), true));
  ASSERT_NE(raw, nullptr);
  EXPECT_NE(dynamic_cast<YbvMetadata*>(raw.get()), nullptr);
  YbxVAR width;
  EXPECT_TRUE(raw->GetProperty(0x20001, width, 0, nullptr));

  std::unique_ptr<YbxMetadata> mp4(YbvCreateMakerMetadata(maker.data(), static_cast<uint32_t>(maker.size()), false));
  ASSERT_NE(mp4, nullptr);
  EXPECT_NE(dynamic_cast<VppMetadata*>(mp4.get()), nullptr);
  YbxVAR lg;
  EXPECT_TRUE(mp4->GetProperty(0x40004, lg, 0, nullptr));

  const Bytes foreign = mk::ForeignUuidBox({});
  // A foreign UUID gives a null pointer for both kinds of file, not an object that answers
  // nothing.
  EXPECT_EQ(YbvCreateMakerMetadata(foreign.data(), static_cast<uint32_t>(foreign.size()), true), nullptr);
  EXPECT_EQ(YbvCreateMakerMetadata(foreign.data(), static_cast<uint32_t>(foreign.size()), false), nullptr);
}

TEST(YbvCreateMakerMetadata, ReadsTheMakerMoviePayload) {
  // The payload the maker's movies carry: the camera's Exif JPEG in QZTH,
  // its TIFF stream in QMT1 and a thumbnail.
  hlx::testjpeg::CameraStillOptions still;
  still.thumbnail = false;
  const Bytes jpeg = hlx::testjpeg::BuildCameraStill(still);
  hlx::testjpeg::MakerMovieOptions options;
  options.qzdaJpeg = jpeg;
  options.qmt[0] = hlx::testjpeg::CameraExif(still).Tiff();
  options.thumbnailJpeg = Bytes{0xFF, 0xD8, 0xFF, 0xD9};
  const Bytes payload = hlx::testjpeg::MakerBoxPayload(options);
  const std::string model = hlx::testjpeg::FixtureCameraAt(0).model;

  // The model is stored twice, in the QZDA JPEG and in QMT1, so both readers give the same text
  // although they take it from different boxes.
  for (bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw movie" : "MP4");
    std::unique_ptr<YbxMetadata> metadata(
        YbvCreateMakerMetadata(payload.data(), static_cast<uint32_t>(payload.size()), raw));
    ASSERT_NE(metadata, nullptr);
    YbxVAR out;
    ASSERT_TRUE(metadata->GetProperty(0x0110, out, 0, nullptr));
    EXPECT_EQ(TextOf(out), model + '\0');
    // The thumbnail reader follows IFD0 to the maker note; a QMT box's
    // reader knows IFD0 alone.
    YbxVAR code;
    const YbxVAR zero = Index(0);
    // Only the MP4 reader is expected to find tag 0x0010; for the raw reader the query has to
    // fail.
    ASSERT_EQ(metadata->GetProperty(0x0010, code, 0, &zero), !raw);
    if (!raw) {
      EXPECT_EQ(code.GetUInt32(), hlx::testjpeg::FixtureCameraAt(0).modelCode);
    }
  }
}
