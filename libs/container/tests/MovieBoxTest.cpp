#include "libs/container/YbxBox.h"
#include "libs/container/YbxMovieBox.h"

#include "ContainerTestUtil.h"
#include "tests/support/boxes/MovieFixture.h"

#include <gtest/gtest.h>

using namespace containertest;
using namespace hlx::testsupport;

namespace {

std::shared_ptr<YbxFileTypeBox> FileType(const std::vector<uint8_t>& bytes) {
  auto h = OpenBytes(bytes);
  if (!h) return nullptr;
  return ybx_make_shared_helper<YbxFileTypeBox>(h);
}

std::vector<uint8_t> Ftyp(const std::string& major, const std::vector<std::string>& brands) {
  BoxWriter w;
  WriteFtyp(w, major, 0x200, brands);
  w.Box("free", {});
  return w.Take();
}

TEST(YbxFileTypeBox, ReadsBrands) {
  auto none = FileType(Ftyp("mp42", {}));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->majorBrand, Code("mp42"));
  EXPECT_EQ(none->minorVersion, 0x200u);
  EXPECT_TRUE(none->compatibleBrands.empty());
  auto two = FileType(Ftyp("mp42", {"isom", "QAEP"}));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->compatibleBrands, (std::vector<uint32_t>{Code("isom"), Code("QAEP")}));
}

struct FtypRefusal {
  const char* name;
  std::vector<uint8_t> bytes;
};

class FileTypeRefuses : public ::testing::TestWithParam<FtypRefusal> {};

TEST_P(FileTypeRefuses, Malformed) { EXPECT_EQ(FileType(GetParam().bytes), nullptr); }

std::vector<uint8_t> FtypSized(uint32_t size, std::size_t fileBytes) {
  BoxWriter w;
  w.U32(size).FourCC("ftyp").FourCC("mp42").U32(0);
  auto b = w.Take();
  b.resize(fileBytes, 0x20);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, FileTypeRefuses,
    ::testing::Values(FtypRefusal{"size_18", FtypSized(18, 40)}, FtypRefusal{"size_15", FtypSized(15, 40)},
                      FtypRefusal{"size_past_file", FtypSized(48, 40)}, FtypRefusal{"file_of_7_bytes", FtypSized(16, 7)},
                      FtypRefusal{"cut_inside_brands", FtypSized(16, 12)},
                      FtypRefusal{"not_ftyp", std::vector<uint8_t>{0, 0, 0, 16, 'm', 'o', 'o', 'v', 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BrandCase {
  const char* name;
  std::string major;
  std::vector<std::string> brands;
  bool accepted;
};

class BrandCheck : public ::testing::TestWithParam<BrandCase> {};

TEST_P(BrandCheck, Decides) {
  auto box = std::make_shared<YbxFileTypeBox>();
  box->majorBrand = CodeOf(GetParam().major);
  for (const auto& b : GetParam().brands) box->compatibleBrands.push_back(CodeOf(b));
  EXPECT_EQ(YbxCheckFileType(box), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Brands, BrandCheck,
                         ::testing::Values(BrandCase{"mp42_with_maker", "mp42", {"isom", "QAEP"}, true},
                                           BrandCase{"mp42_alone", "mp42", {"mp42"}, false},
                                           BrandCase{"qt_with_maker", "qt  ", {"QAEP"}, true},
                                           BrandCase{"raw_movie", "qrx ", {"qrx "}, true},
                                           BrandCase{"qt_with_raw_brand", "qt  ", {"qrx "}, false},
                                           BrandCase{"video_brand", "ZRVC", {"ZRVC"}, true},
                                           BrandCase{"isom_with_maker", "isom", {"QAEP"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YbxCheckFileType, NoBoxIsRefused) { EXPECT_FALSE(YbxCheckFileType(nullptr)); }

TrackPlan VideoTrack(uint32_t id = 1) {
  TrackPlan t;
  t.trackId = id;
  t.timeScale = 12800;
  t.sampleEntries = {VisualSampleEntry("avc1", 64, 48, "Fixture")};
  t.sizes = {100, 40, 41, 42};
  t.timeToSample = {{4, 512}};
  t.writeSync = true;
  t.syncSamples = {1};
  return t;
}

TrackPlan SoundTrack(uint32_t id = 2) {
  TrackPlan t;
  t.handler = "soun";
  t.trackId = id;
  t.timeScale = 48000;
  t.sampleEntries = {SoundSampleEntry("mp4a", 0, 2, 16, 48000)};
  t.sizes = {10, 11, 12};
  t.timeToSample = {{3, 1024}};
  return t;
}

// Reads ftyp then moov from a whole file, as a clip is opened.
std::shared_ptr<YbxMovieBox> MovieOf(const std::vector<uint8_t>& bytes) {
  auto h = OpenBytes(bytes);
  if (!h || !ybx_make_shared_helper<YbxFileTypeBox>(h)) return nullptr;
  return ybx_make_shared_helper<YbxMovieBox>(h);
}

TEST(YbxMovieBox, ReadsTracksHeadersAndMedia) {
  MovieSpec plan;
  plan.movieTimeScale = 600;
  plan.tracks = {VideoTrack(), SoundTrack()};
  auto movie = MovieOf(BuildMovie(plan));
  ASSERT_NE(movie, nullptr);
  ASSERT_NE(movie->movieHeader, nullptr);
  EXPECT_EQ(movie->movieHeader->timeScale, 600u);
  EXPECT_EQ(movie->movieHeader->duration, 96u);  // 2048/12800 s at 600
  EXPECT_EQ(movie->movieHeader->nextTrackId, 3u);
  ASSERT_EQ(movie->tracks.size(), 2u);
  const auto& video = *movie->tracks[0];
  EXPECT_EQ(video.trackHeader->trackId, 1u);
  EXPECT_EQ(video.trackHeader->width, 64u << 16);
  EXPECT_TRUE(video.trackHeader->IsEnabled());
  EXPECT_EQ(video.movieTimeScale, 600u);
  EXPECT_EQ(video.editList, nullptr);
  EXPECT_EQ(video.mediaBox->HandlerType(), Code("vide"));
  EXPECT_EQ(video.mediaBox->sampleSizes->sampleCount, 4u);
  EXPECT_EQ(movie->tracks[1]->mediaBox->mediaHeader->timeScale, 48000u);
}

TEST(YbxMovieBox, VersionOneHeadersUseSixtyFourBitTimes) {
  MovieSpec plan;
  plan.movieHeaderVersion = 1;
  plan.movieTimeScale = 1000;
  TrackPlan t = VideoTrack();
  t.headerVersion = 1;
  t.timeScale = 1000;
  t.timeToSample = {{4, 0x40000000}};  // 2^32 ticks in all
  t.edits = {{0x1'0000'0000ull, 0}};
  t.editVersion = 1;
  plan.tracks = {t};
  auto movie = MovieOf(BuildMovie(plan));
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->movieHeader->timeScale, 1000u);
  EXPECT_EQ(movie->movieHeader->duration, 0x1'0000'0000ull);
  EXPECT_EQ(movie->movieHeader->nextTrackId, 2u);
  const auto& track = *movie->tracks[0];
  EXPECT_EQ(track.trackHeader->trackId, 1u);
  EXPECT_EQ(track.trackHeader->duration, 0x1'0000'0000ull);
  EXPECT_EQ(track.trackHeader->height, 48u << 16);
  EXPECT_EQ(track.mediaBox->mediaHeader->duration, 0x1'0000'0000ull);
  ASSERT_NE(track.editList, nullptr);
  EXPECT_EQ(track.editList->Entries().at(0).segmentDuration, 0x1'0000'0000ull);
}

TEST(YbxMovieBox, EnabledFlag) {
  MovieSpec plan;
  TrackPlan a = VideoTrack(1), b = VideoTrack(2);
  a.flags = 0x000003;
  b.flags = 0x000002;
  plan.tracks = {a, b};
  auto movie = MovieOf(BuildMovie(plan));
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(movie->tracks[0]->trackHeader->IsEnabled());
  EXPECT_FALSE(movie->tracks[1]->trackHeader->IsEnabled());
}

TEST(YbxMovieBox, FoundBehindALargeMediaDataBox) {
  MovieSpec plan;
  plan.largeMdat = true;
  plan.tracks = {VideoTrack()};
  auto movie = MovieOf(BuildMovie(plan));
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->tracks.size(), 1u);
}

TEST(YbxMovieBox, LargeSizeOnAnotherBoxFails) {
  MovieSpec plan;
  plan.tracks = {VideoTrack()};
  BoxWriter free;
  free.BeginLarge("free").End();
  plan.topLevelBeforeMdat = free.Take();
  EXPECT_EQ(MovieOf(BuildMovie(plan)), nullptr);
}

TEST(YbxMovieBox, LastBoxOfSizeZeroRunsToTheEnd) {
  MovieSpec plan;
  plan.tracks = {VideoTrack()};
  auto bytes = BuildMovie(plan);
  // moov is the last box: zero its size field.
  std::size_t at = 0;
  for (std::size_t i = 0; i + 8 <= bytes.size();) {
    const uint32_t size = (bytes[i] << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3];
    at = i;
    i += size;
  }
  ASSERT_EQ(bytes[at + 4], 'm');
  bytes[at] = bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
  auto movie = MovieOf(bytes);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->tracks.size(), 1u);
}

TEST(YbxMovieBox, BoxesThatOverrunTheFileFail) {
  MovieSpec plan;
  plan.tracks = {VideoTrack()};
  auto bytes = BuildMovie(plan);
  bytes.resize(bytes.size() - 1);  // moov cut short by one byte
  EXPECT_EQ(MovieOf(bytes), nullptr);

  BoxWriter w;  // a large size below its own header
  WriteFtyp(w, "mp42", 0, {"QAEP"});
  w.U32(1).FourCC("mdat").U64(8);
  EXPECT_EQ(MovieOf(w.Take()), nullptr);

  BoxWriter tiny;  // a header size of 3
  WriteFtyp(tiny, "mp42", 0, {"QAEP"});
  tiny.U32(3).FourCC("free");
  EXPECT_EQ(MovieOf(tiny.Take()), nullptr);
}

std::vector<uint8_t> Moov(const std::function<void(BoxWriter&)>& children) {
  BoxWriter w;
  w.Begin("moov");
  children(w);
  w.End();
  return w.Take();
}

std::shared_ptr<YbxMovieBox> ParsedMoov(const std::vector<uint8_t>& moov) {
  return ybx_make_shared_helper<YbxMovieBox>(moov.data(), static_cast<uint32_t>(moov.size()));
}

std::vector<uint8_t> TrakBytes(bool withTkhd, bool withEdts) {
  BoxWriter w;
  w.Begin("trak");
  if (withTkhd) WriteTkhd(w, 0, 3, 7, 100, 0, 0);
  if (withEdts) WriteElst(w, 0, {{100, 0}});
  w.Bytes(Mdia("vide", {VisualSampleEntry("avc1", 64, 48)}, {}));
  w.End();
  return w.Take();
}

TEST(YbxMovieBox, TrackWithoutHeaderFailsTheMovie) {
  EXPECT_EQ(ParsedMoov(Moov([](BoxWriter& w) {
              WriteMvhd(w, 0, 600, 0, 2);
              w.Bytes(TrakBytes(false, false));
            })),
            nullptr);
  auto movie = ParsedMoov(Moov([](BoxWriter& w) {
    WriteMvhd(w, 0, 600, 0, 2);
    w.Bytes(TrakBytes(true, true));
  }));
  ASSERT_NE(movie, nullptr);
  ASSERT_NE(movie->tracks[0]->editList, nullptr);
  EXPECT_EQ(movie->tracks[0]->editList->MovieTimeScale(), 600u);
}

TEST(YbxMovieBox, TrackBeforeTheMovieHeaderStillGetsItsTimeScale) {
  auto movie = ParsedMoov(Moov([](BoxWriter& w) {
    w.Bytes(TrakBytes(true, true));
    WriteMvhd(w, 0, 90000, 0, 2);
  }));
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->tracks[0]->movieTimeScale, 90000u);
  EXPECT_EQ(movie->tracks[0]->editList->MovieTimeScale(), 90000u);
}

TEST(YbxMovieBox, KeepsUuidAndOtherChildren) {
  const uint8_t uuid[16] = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                            0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
  const uint8_t other[16] = {1};
  auto movie = ParsedMoov(Moov([&](BoxWriter& w) {
    WriteMvhd(w, 0, 600, 0, 1);
    w.Box("udta", {1, 2, 3});
    WriteUuid(w, uuid, {9, 9});
  }));
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->otherBoxes.size(), 1u);
  EXPECT_EQ(movie->otherBoxes[0]->Type(), Code("udta"));
  ASSERT_EQ(movie->uuidBoxes.size(), 1u);
  EXPECT_EQ(movie->FindUuidBox(uuid), movie->uuidBoxes[0]);
  EXPECT_EQ(movie->FindUuidBox(other), nullptr);
  EXPECT_EQ(movie->uuidBoxes[0]->Size(), 26u);
}

struct MoovRefusal {
  const char* name;
  std::function<void(BoxWriter&)> children;
};

class MovieBoxRefuses : public ::testing::TestWithParam<MoovRefusal> {};

TEST_P(MovieBoxRefuses, Malformed) { EXPECT_EQ(ParsedMoov(Moov(GetParam().children)), nullptr); }

INSTANTIATE_TEST_SUITE_P(
    Children, MovieBoxRefuses,
    ::testing::Values(
        MoovRefusal{"mvhd_under_108", [](BoxWriter& w) { w.BeginFull("mvhd", 0, 0).Zeros(95).End(); }},
        MoovRefusal{"mvhd_v1_under_120", [](BoxWriter& w) { w.BeginFull("mvhd", 1, 0).Zeros(96).End(); }},
        MoovRefusal{"tkhd_under_92",
                    [](BoxWriter& w) {
                      WriteMvhd(w, 0, 600, 0, 2);
                      w.Begin("trak").BeginFull("tkhd", 0, 3).Zeros(79).End().End();
                    }},
        MoovRefusal{"tkhd_v1_under_104",
                    [](BoxWriter& w) {
                      WriteMvhd(w, 0, 600, 0, 2);
                      w.Begin("trak").BeginFull("tkhd", 1, 3).Zeros(80).End().End();
                    }},
        MoovRefusal{"uuid_under_24", [](BoxWriter& w) { w.Box("uuid", {1, 2, 3}); }},
        MoovRefusal{"child_size_five", [](BoxWriter& w) { w.U32(5).FourCC("free"); }},
        MoovRefusal{"bad_media_box",
                    [](BoxWriter& w) {
                      WriteMvhd(w, 0, 600, 0, 2);
                      w.Begin("trak");
                      WriteTkhd(w, 0, 3, 1, 0, 0, 0);
                      w.Begin("mdia").BeginFull("mdhd", 0, 0).End().End().End();
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(YbxMovieBox, MovieWithoutHeaderHasNone) {
  auto movie = ParsedMoov(Moov([](BoxWriter& w) { w.Bytes(TrakBytes(true, false)); }));
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->movieHeader, nullptr);
  EXPECT_EQ(movie->tracks[0]->movieTimeScale, 0u);
}

const uint8_t kUuidA[16] = {0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const uint8_t kUuidB[16] = {0xB0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

std::vector<std::shared_ptr<YbxUuidBox>> TopLevel(const std::vector<uint8_t>& bytes) {
  auto h = OpenBytes(bytes);
  EXPECT_NE(h, nullptr);
  return YbxReadTopLevelUuidBoxes(h);
}

TEST(YbxReadTopLevelUuidBoxes, StopsAtALargeMediaDataBox) {
  BoxWriter w;
  WriteFtyp(w, "mp42", 0, {"QAEP"});
  WriteUuid(w, kUuidA, {1, 2, 3});
  w.Bytes(Moov([](BoxWriter& m) { WriteMvhd(m, 0, 600, 0, 1); }));
  w.BeginLarge("mdat").Zeros(10).End();
  WriteUuid(w, kUuidB, {});  // behind the large box: not reached
  const auto found = TopLevel(w.Take());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0]->HasExtendedType(kUuidA));
  EXPECT_EQ(found[0]->Size(), 27u);
}

TEST(YbxReadTopLevelUuidBoxes, KeepsWhatItFoundWhenTheFileEndsCleanly) {
  MovieSpec plan;
  plan.tracks = {VideoTrack()};
  BoxWriter before, after;
  WriteUuid(before, kUuidA, {});
  WriteUuid(after, kUuidB, {7});
  plan.topLevelBeforeMdat = before.Take();
  plan.topLevelAfterMoov = after.Take();
  const auto found = TopLevel(BuildMovie(plan));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found[0]->HasExtendedType(kUuidA));
  EXPECT_TRUE(found[1]->HasExtendedType(kUuidB));
}

struct ScanCase {
  const char* name;
  std::vector<uint8_t> tail;  // appended behind ftyp and one uuid box
  std::size_t expected;
};

class TopLevelScanEnds : public ::testing::TestWithParam<ScanCase> {};

TEST_P(TopLevelScanEnds, AtTheTail) {
  BoxWriter w;
  WriteFtyp(w, "mp42", 0, {"QAEP"});
  WriteUuid(w, kUuidA, {});
  w.Bytes(GetParam().tail);
  EXPECT_EQ(TopLevel(w.Take()).size(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, TopLevelScanEnds,
    ::testing::Values(ScanCase{"clean_end", {}, 1}, ScanCase{"size_zero_box", {0, 0, 0, 0, 'm', 'd', 'a', 't', 1}, 1},
                      ScanCase{"header_cut_short", {0, 0, 0, 9, 'f'}, 0},
                      ScanCase{"size_three", {0, 0, 0, 3, 'f', 'r', 'e', 'e'}, 0},
                      ScanCase{"box_past_the_end", {0, 0, 1, 0, 'f', 'r', 'e', 'e'}, 0},
                      ScanCase{"uuid_of_eight_bytes", {0, 0, 0, 8, 'u', 'u', 'i', 'd'}, 0},
                      ScanCase{"uuid_too_short_for_its_uuid",
                               {0, 0, 0, 12, 'u', 'u', 'i', 'd', 1, 2, 3, 4}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(YbxReadTopLevelUuidBoxes, NoHandlerGivesNothing) { EXPECT_TRUE(YbxReadTopLevelUuidBoxes(nullptr).empty()); }

}  // namespace
