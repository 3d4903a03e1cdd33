// The stream-info front end hands out the maker's metadata of a file: the
// maker's uuid box inside moov first, then the first udta box.
#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxDescriptor.h"
#include "libs/container/maker/VppMetadata.h"
#include "libs/container/tests/ContainerTestUtil.h"
#include "libs/container/maker/tests/MakerTestUtil.h"
#include "platform/text/Text.h"
#include "tests/support/boxes/MovieFixture.h"
#include "tests/support/jpeg/MakerMovie.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace makertest;

// Writes the movie to a temp file and opens it through a location list, as Open takes paths and
// not bytes. A constructor cannot use the ASSERT_ macros, which return from a void function, so a
// failed open is kept in opened and the tests check it before they use info.
struct OpenedClip {
  VppStreamInfo info;
  bool opened = false;

  explicit OpenedClip(const Bytes& movie) {
    const std::string path = containertest::TempPath("maker.mp4");
    EXPECT_TRUE(hlx::testsupport::WriteFile(path, movie));
    YbxLocationList list;
    YbxLocation location;
    const std::u16string wide = hlx::text::Utf8ToUtf16(path);
    // The length counts UTF-16 code units, not bytes.
    YbxCellSetText16(wide.data(), true, static_cast<uint32_t>(wide.size()), location.value.Cell());
    list.Append(location);
    opened = info.Open(list);
  }
};

hlx::testjpeg::MakerMovieOptions MakerOptions(bool raw) {
  hlx::testjpeg::CameraStillOptions still;
  // The still's options are settled before the two calls below that read them, so the embedded
  // JPEG and the first QMT stream describe the same camera picture.
  still.thumbnail = false;
  hlx::testjpeg::MakerMovieOptions options;
  options.raw = raw;
  options.boxInsideMovie = true;
  options.qzdaJpeg = hlx::testjpeg::BuildCameraStill(still);
  options.qmt[0] = hlx::testjpeg::CameraExif(still).Tiff();
  return options;
}

TEST(VppStreamInfoMetadata, MakerBoxInsideTheMovieGivesTheFrontEndOfItsKind) {
  const std::string model = hlx::testjpeg::FixtureCameraAt(0).model;
  for (bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw movie" : "MP4");
    OpenedClip clip(hlx::testjpeg::BuildMakerMovie(MakerOptions(raw)));
    ASSERT_TRUE(clip.opened);
    // The caller owns the returned object; declared after clip, it is also destroyed before it.
    std::unique_ptr<YbxMetadata> metadata(clip.info.CreateMetadata(0));
    ASSERT_NE(metadata, nullptr);
    // An MP4 has to give a VppMetadata and a raw movie some other YbxMetadata, so the cast must
    // succeed exactly when raw is false.
    EXPECT_EQ(dynamic_cast<VppMetadata*>(metadata.get()) != nullptr, !raw);
    YbxVAR out;
    ASSERT_TRUE(metadata->GetProperty(0x0110, out, 0, nullptr));
    // The answer keeps the terminating zero of the stored text, hence one character more than the
    // model name.
    EXPECT_EQ(TextOf(out), model + '\0');
    EXPECT_EQ(clip.info.CreateMetadata(1), nullptr);  // no such file
  }
}

TEST(VppStreamInfoMetadata, UdtaServesWhenTheMakerBoxCannotBeRead) {
  const Bytes payload = hlx::testjpeg::MakerBoxPayload(MakerOptions(false));
  const uint8_t uuid[16] = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                            0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
  for (bool unreadableUuid : {false, true}) {
    SCOPED_TRACE(unreadableUuid ? "after a maker box of nothing readable" : "udta alone");
    hlx::testsupport::MovieSpec plan;
    hlx::testsupport::TrackPlan video;
    video.sampleEntries = {hlx::testsupport::VisualSampleEntry("avc1", 64, 48)};
    video.sizes = {10, 10};
    plan.tracks = {video};
    hlx::testsupport::BoxWriter extra;
    // This box goes in ahead of udta, so the second pass shows that a uuid box whose four bytes
    // yield no metadata does not end the search.
    if (unreadableUuid) hlx::testsupport::WriteUuid(extra, uuid, {1, 2, 3, 4});
    extra.Begin("udta").Bytes(payload).End();
    plan.moovExtra = extra.Take();
    OpenedClip clip(hlx::testsupport::BuildMovie(plan));
    ASSERT_TRUE(clip.opened);
    std::unique_ptr<YbxMetadata> metadata(clip.info.CreateMetadata(0));
    // The udta box's contents are read as an MP4's maker metadata.
    ASSERT_NE(metadata, nullptr);
    EXPECT_NE(dynamic_cast<VppMetadata*>(metadata.get()), nullptr);
  }
}

// The clip still opens: a null result here means that there is no metadata, not that the movie
// could not be read.
TEST(VppStreamInfoMetadata, MovieWithoutMakerBoxOrUdtaHasNone) {
  hlx::testsupport::MovieSpec plan;
  hlx::testsupport::TrackPlan video;
  video.sampleEntries = {hlx::testsupport::VisualSampleEntry("avc1", 64, 48)};
  video.sizes = {10, 10};
  plan.tracks = {video};
  OpenedClip clip(hlx::testsupport::BuildMovie(plan));
  ASSERT_TRUE(clip.opened);
  EXPECT_EQ(clip.info.CreateMetadata(0), nullptr);
}

}  // namespace
