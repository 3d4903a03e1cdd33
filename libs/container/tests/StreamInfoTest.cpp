// Clips of one or more files built by the fixture writer, opened through
// the stream-info front end and read through the media data handler.
#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxBox.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMp4MediaDataHandler.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"
#include "libs/container/YbxMovieBox.h"

#include "ContainerTestUtil.h"
#include "tests/support/boxes/MovieFixture.h"

#include <gtest/gtest.h>

using namespace containertest;
using namespace hlx::testsupport;

namespace {

// Frame sizes cycle through 20 to 26 bytes, so a wrong frame usually shows up as a wrong size. Bit
// 0 of flags enables the track, and the default of 3 has it set. At 12800 units a second a frame
// of 512 lasts 40 ms, and only the first frame is a sync sample.
TrackPlan Video(uint32_t id, uint32_t frames, uint32_t flags = 3) {
  TrackPlan t;
  t.trackId = id;
  t.flags = flags;
  t.timeScale = 12800;
  t.sampleEntries = {VisualSampleEntry("avc1", 64, 48)};
  for (uint32_t i = 0; i < frames; ++i) t.sizes.push_back(20 + i % 7);
  t.timeToSample = {{frames, 512}};
  t.writeSync = true;
  t.syncSamples = {1};
  return t;
}

// The size table gives 1 for each frame while 4 bytes are written, the size of a 16-bit stereo
// frame. A chunk of 100 frames is therefore 400 bytes, and the sound tests expect one record for
// each such chunk.
TrackPlan Pcm(uint32_t id, uint32_t frames) {
  TrackPlan t;
  t.handler = "soun";
  t.trackId = id;
  t.timeScale = 48000;
  t.sampleEntries = {SoundSampleEntry("twos", 0, 2, 16, 48000)};
  t.constantSize = 1;
  t.constantCount = frames;
  t.constantBytes = 4;
  t.samplesPerChunk = 100;
  return t;
}

// Samples are all 16 bytes and last one unit each. The time scale stays at the plan's default.
TrackPlan Meta(uint32_t id, uint32_t samples) {
  TrackPlan t;
  t.handler = "meta";
  t.trackId = id;
  t.sampleEntries = {PlainSampleEntry("QTMD")};
  t.sizes = std::vector<uint32_t>(samples, 16);
  t.timeToSample = {{samples, 1}};
  return t;
}

// Writes the movies and opens them as one clip.
struct Clip {
  // Paths are in clip order, so paths[i] is the file with index i.
  std::vector<std::string> paths;
  VppStreamInfo info;
  bool opened = false;

  // Writes each movie to disk before opening the whole list at once. A constructor cannot use
  // ASSERT, so the result of Open is kept in opened and each test checks it, including those that
  // expect a refusal.
  explicit Clip(const std::vector<MovieSpec>& files) {
    YbxLocationList list;
    for (const MovieSpec& plan : files) {
      paths.push_back(TempPath("clip.mp4"));
      EXPECT_TRUE(WriteFile(paths.back(), BuildMovie(plan)));
      YbxLocation location;
      const std::u16string path = hlx::text::Utf8ToUtf16(paths.back());
      // The length is in UTF-16 units of the converted path, not in bytes of the UTF-8 one.
      YbxCellSetText16(path.data(), true, static_cast<uint32_t>(path.size()), location.value.Cell());
      list.Append(location);
    }
    opened = info.Open(list);
  }
};

// The salt goes into the sample bytes, so the same track and sample number read differently in
// different files of a clip.
MovieSpec Movie(std::vector<TrackPlan> tracks, uint32_t salt = 0) {
  MovieSpec plan;
  plan.tracks = std::move(tracks);
  plan.fileSalt = salt;
  return plan;
}

TEST(VppStreamInfo, OpensOneFile) {
  Clip clip({Movie({Video(1, 25), Pcm(2, 1000), Meta(3, 25)})});
  ASSERT_TRUE(clip.opened);
  EXPECT_EQ(clip.info.GetStreamCount(), 3u);
  EXPECT_EQ(clip.info.GetStreamType(0), Code("vide"));
  EXPECT_EQ(clip.info.GetStreamType(1), Code("soun"));
  EXPECT_EQ(clip.info.GetStreamType(2), Code("meta"));
  // A stream index past the end gives 0, not an error.
  EXPECT_EQ(clip.info.GetStreamType(3), 0u);
  EXPECT_EQ(clip.info.GetMajorBrand(), Code("mp42"));
  EXPECT_EQ(clip.info.GetTimeScale(), 1000u);
  EXPECT_EQ(clip.info.GetDuration(), 1000u);  // 25 frames of 512 at 12800
  EXPECT_EQ(clip.info.GetLastFileIndex(), 0u);
  // Starts at a value other than the expected 0, so the check below proves that GetLocation wrote
  // it.
  uint32_t kind = 9;
  YbxVAR path;
  ASSERT_TRUE(clip.info.GetLocation(0, &kind, &path));
  EXPECT_EQ(kind, 0u);
  EXPECT_EQ(hlx::text::Utf16ToUtf8(path.Cell()->text), clip.paths[0]);
  EXPECT_FALSE(clip.info.GetLocation(1, &kind, &path));
  EXPECT_EQ(clip.info.CreateMetadata(0), nullptr);

  // The returned descriptor belongs to the caller. The second index picks the sample description,
  // and this track has only one, so index 1 gives null.
  std::unique_ptr<YbxDescriptor> d(clip.info.CreateDescriptor(0, 0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetKind(), Code("vide"));
  EXPECT_EQ(clip.info.CreateDescriptor(0, 1), nullptr);
  EXPECT_EQ(clip.info.CreateDescriptor(5, 0), nullptr);
}

struct LocationCase {
  const char* name;
  std::function<void(YbxLocation&)> make;
};

class VppStreamInfoRefuses : public ::testing::TestWithParam<LocationCase> {};

// A location that cannot be opened must also leave no streams behind, not just return false.
TEST_P(VppStreamInfoRefuses, Locations) {
  YbxLocationList list;
  YbxLocation location;
  GetParam().make(location);
  list.Append(location);
  VppStreamInfo info;
  EXPECT_FALSE(info.Open(list));
  EXPECT_EQ(info.GetStreamCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, VppStreamInfoRefuses,
    ::testing::Values(LocationCase{"kind_one",
                                   [](YbxLocation& l) {
                                     l.kind = 1;
                                     YbxCellSetText16(u"/x.MP4", true, 6, l.value.Cell());
                                   }},
                      LocationCase{"number", [](YbxLocation& l) { const uint32_t v = 5; l.value.Variant().SetKind4(&v); }},
                      LocationCase{"empty_path", [](YbxLocation& l) { YbxCellSetText16(u"", true, 0, l.value.Cell()); }},
                      LocationCase{"missing_file",
                                   [](YbxLocation& l) {
                                     // TempPath only makes the name here; no file is written under
                                     // it.
                                     const auto p = hlx::text::Utf8ToUtf16(TempPath("none.MP4"));
                                     YbxCellSetText16(p.data(), true, uint32_t(p.size()), l.value.Cell());
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VppStreamInfo, EmptyListFails) {
  VppStreamInfo info;
  EXPECT_FALSE(info.Open(YbxLocationList()));
}

TEST(VppStreamInfo, RefusesFilesWithoutTheMakersBrand) {
  MovieSpec plan = Movie({Video(1, 5)});
  // Replaces the whole brand list. The track is one that opens elsewhere with the fixture's
  // default brands, so the brand is what decides.
  plan.compatibleBrands = {"isom"};
  Clip clip({plan});
  EXPECT_FALSE(clip.opened);
}

TEST(VppStreamInfo, SecondFileWithOtherTrackCountFails) {
  Clip clip({Movie({Video(1, 5), Pcm(2, 100), Meta(3, 5)}), Movie({Video(1, 5), Pcm(2, 100)})});
  EXPECT_FALSE(clip.opened);
  // The first file was accepted before the second failed and stays in the state. A failed Open
  // therefore does not mean an empty file list.
  EXPECT_EQ(clip.info.State().files.size(), 1u);
  EXPECT_EQ(clip.info.GetLastFileIndex(), 0u);
}

TEST(VppStreamInfo, StreamsPairWithTheirTracksByTrackId) {
  // A disabled track first: stream 0 is the sound track.
  Clip clip({Movie({Video(1, 5, 0x000002), Pcm(2, 300)})});
  ASSERT_TRUE(clip.opened);
  EXPECT_EQ(clip.info.GetStreamCount(), 1u);
  EXPECT_EQ(clip.info.GetStreamType(0), Code("soun"));
  std::unique_ptr<YbxMediaStreamInfo> stream(clip.info.CreateMediaStreamInfo(0));
  ASSERT_NE(stream, nullptr);
  // Stream 0 is the second track of the file. Pairing by position would pick the video track with
  // 5 samples instead of the 300 sound frames.
  EXPECT_EQ(stream->GetTrackId(), 2u);
  EXPECT_EQ(stream->GetHandlerType(), Code("soun"));
  EXPECT_EQ(stream->GetSampleCount(), 300u);
}

TEST(VppStreamInfo, ClipOfThreeFilesReadsAsOneStream) {
  const uint32_t frames[] = {10, 7, 4};
  std::vector<MovieSpec> files;
  // Files differ in length, so a mistake in the running totals cannot cancel out. They start at
  // samples 0, 10 and 17. The file number doubles as salt.
  for (uint32_t f = 0; f < 3; ++f) files.push_back(Movie({Video(1, frames[f]), Pcm(2, 250 * (f + 1))}, f));
  Clip clip(files);
  ASSERT_TRUE(clip.opened);
  EXPECT_EQ(clip.info.GetLastFileIndex(), 2u);
  EXPECT_EQ(clip.info.GetDuration(), (10u + 7u + 4u) * 40u);  // each frame 40 ms

  std::unique_ptr<YbxMediaStreamInfo> stream(clip.info.CreateMediaStreamInfo(0));
  ASSERT_NE(stream, nullptr);
  // Entries() is reached through the concrete type, not through the general stream pointer.
  auto* mp4 = dynamic_cast<YbxMp4MediaStreamInfo*>(stream.get());
  ASSERT_NE(mp4, nullptr);
  ASSERT_EQ(mp4->Entries().size(), 3u);
  for (uint32_t f = 0; f < 3; ++f) EXPECT_EQ(mp4->Entries()[f].fileIndex, f);
  EXPECT_EQ(stream->GetSampleCount(), 21u);
  EXPECT_EQ(stream->GetRecordCount(), 21u);
  EXPECT_EQ(stream->GetDuration(), 21u * 512u);

  YbxSampleRecord r;
  ASSERT_TRUE(stream->GetRecordBySample(12, &r));  // the third frame of file 1
  // In records returned by the stream, reserved1 carries the index of the file the sample lies in.
  EXPECT_EQ(r.reserved1, 1u);
  EXPECT_EQ(r.firstSample, 12u);
  // Sample number, position and time count over the whole clip, although the file's own tables
  // start again at zero.
  EXPECT_EQ(r.position, 12u);
  EXPECT_EQ(r.decodeTime, 12u * 512u);
  // The size depends on the frame's number in its own file, here 12 - 10 = 2, giving 22 bytes.
  EXPECT_EQ(r.size, 20u + 2u % 7u);
  // Three units into frame 20, the last frame of file 2. A time inside a frame finds that frame,
  // not only its exact start.
  ASSERT_TRUE(stream->GetRecordByTime(20 * 512 + 3, &r));
  EXPECT_EQ(r.firstSample, 20u);
  EXPECT_EQ(r.reserved1, 2u);
  ASSERT_TRUE(stream->GetRecordByIndex(9, &r));
  EXPECT_EQ(r.reserved1, 0u);
  // Sample numbers, times and indexes are valid up to but not including the end, so 21 is refused
  // in all three lookups.
  EXPECT_FALSE(stream->GetRecordBySample(21, &r));
  EXPECT_FALSE(stream->GetRecordByTime(21 * 512, &r));
  EXPECT_FALSE(stream->GetRecordByIndex(21, &r));
  YbxVAR path;
  // The return value is the location's kind, 0 for a file path, and 0xFFFFFFFF for an index past
  // the last file.
  EXPECT_EQ(stream->GetLocation(2, path), 0u);
  EXPECT_EQ(hlx::text::Utf16ToUtf8(path.Cell()->text), clip.paths[2]);
  EXPECT_EQ(stream->GetLocation(3, path), 0xFFFFFFFFu);

  // Every frame of every file, read in one call, in order.
  std::unique_ptr<YbxMediaDataHandler> reader(clip.info.CreateMediaDataHandler(0, false));
  ASSERT_NE(reader, nullptr);
  // Larger than the 471 bytes the 21 frames need (224 + 161 + 86), so the buffer does not limit
  // the read.
  std::vector<uint8_t> buffer(4096);
  uint32_t got = 0;
  ASSERT_TRUE(reader->ReadSamples(0, 21, buffer.data(), int32_t(buffer.size()), &got));
  std::vector<uint8_t> expected;
  uint32_t sample = 0;
  for (uint32_t f = 0; f < 3; ++f) {
    for (uint32_t s = 0; s < frames[f]; ++s, ++sample) {
      // The sample number starts again in each file, since the fixture filled every file on its
      // own; only the salt f tells them apart.
      for (uint32_t k = 0; k < 20 + s % 7; ++k) expected.push_back(SampleByte(f, 1, s, k));
    }
  }
  // Checked before the resize, so the comparison covers exactly the bytes read and not the unused
  // end of the buffer.
  ASSERT_EQ(got, expected.size());
  buffer.resize(got);
  EXPECT_EQ(buffer, expected);
}

struct UuidCase {
  const char* name;
  uint32_t reserved;
  uint32_t selector;
  int uuidBytes;
  bool found;
};

class VppGetUuidBox : public ::testing::TestWithParam<UuidCase> {};

const uint8_t kUuid[16] = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                           0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};

TEST_P(VppGetUuidBox, Finds) {
  MovieSpec plan = Movie({Video(1, 3)});
  BoxWriter top;
  WriteUuid(top, kUuid, {1, 2, 3, 4});
  plan.topLevelAfterMoov = top.Take();
  Clip clip({plan});
  ASSERT_TRUE(clip.opened);
  YbxVAR uuid, out;
  // The case decides how many of the 16 bytes are passed, so one case can ask with an identifier
  // that is a byte short.
  YbxCellSetBytes(kUuid, 1, GetParam().uuidBytes, 0, uuid.Cell());
  EXPECT_EQ(clip.info.GetUuidBox(GetParam().reserved, &out, GetParam().selector, uuid), GetParam().found);
  if (GetParam().found) {
    ASSERT_EQ(out.Kind(), kYbxKindBytes);
    // The whole box comes back, not just its payload: 8 bytes of header, 16 of identifier and 4 of
    // payload. Byte 27 is thus the last payload byte.
    EXPECT_EQ(out.Cell()->count, 28u);
    EXPECT_EQ(out.Cell()->bytes[27], 4);
  }
}

// The clip has one file, so selector 0 and kYbxSelectorUuid both lead to it, while 1 and 2 name
// files that do not exist.
INSTANTIATE_TEST_SUITE_P(Selectors, VppGetUuidBox,
                         ::testing::Values(UuidCase{"selector_uuid_is_file_0", 0, kYbxSelectorUuid, 16, true},
                                           UuidCase{"file_0", 0, 0, 16, true},
                                           UuidCase{"file_1_of_one_file", 0, 1, 16, false},
                                           UuidCase{"file_2_of_one_file", 0, 2, 16, false},
                                           UuidCase{"reserved_not_zero", 1, 0, 16, false},
                                           UuidCase{"uuid_of_15_bytes", 0, 0, 15, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VppGetUuidBox, MovieUuidChildComesFirst) {
  MovieSpec plan = Movie({Video(1, 3)});
  BoxWriter inMovie, top;
  WriteUuid(inMovie, kUuid, {7});
  WriteUuid(top, kUuid, {1, 2, 3, 4});
  plan.moovExtra = inMovie.Take();
  plan.topLevelAfterMoov = top.Take();
  Clip clip({plan});
  ASSERT_TRUE(clip.opened);
  YbxVAR uuid, out;
  YbxCellSetBytes(kUuid, 1, 16, 0, uuid.Cell());
  ASSERT_TRUE(clip.info.GetUuidBox(0, &out, 0, uuid));
  // 8 + 16 + 1 bytes, the box inside the movie box. The top-level box with the same identifier
  // would give 28.
  EXPECT_EQ(out.Cell()->count, 25u);
}

// ---- the media data handler ----

class MediaDataHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Video: 25 frames of 20..26 bytes; sound: 1000 PCM frames of 4 bytes in
    // chunks of 100.
    clip_ = std::make_unique<Clip>(std::vector<MovieSpec>{Movie({Video(1, 25), Pcm(2, 1000)})});
    // A fatal failure in SetUp keeps the test body from running, so the tests can use clip_
    // without checking it.
    ASSERT_TRUE(clip_->opened);
  }
  // Takes ownership of the handler. Handlers are locals of the test body and go away before clip_,
  // which the fixture holds.
  std::unique_ptr<YbxMediaDataHandler> Reader(uint32_t stream) {
    return std::unique_ptr<YbxMediaDataHandler>(clip_->info.CreateMediaDataHandler(stream, true));
  }
  std::unique_ptr<Clip> clip_;
};

TEST_F(MediaDataHandlerTest, AnswersFromTheStream) {
  auto video = Reader(0);
  EXPECT_EQ(video->GetTimeScale(), 12800u);
  EXPECT_EQ(video->GetDuration(), 25 * 512);
  EXPECT_EQ(video->GetSampleCount(), 25u);
  EXPECT_EQ(video->GetLargestRecordSize(), 26u);
  EXPECT_EQ(video->GetSampleDuration(3), 512u);
  EXPECT_EQ(video->GetSamplePresentTime(3), 3u * 512u);
  // A sample past the end gives 0, the same value as the first frame's time, so the result alone
  // does not show a bad index.
  EXPECT_EQ(video->GetSamplePresentTime(25), 0u);
  EXPECT_NE(video->GetMediaStreamInfo(), nullptr);
  auto sound = Reader(1);
  // For sound a record is a chunk: 100 frames of 4 bytes, and 1000 frames make 10 of them.
  EXPECT_EQ(sound->GetLargestRecordSize(), 400u);
  EXPECT_EQ(sound->GetMediaStreamInfo()->GetRecordCount(), 10u);
}

TEST_F(MediaDataHandlerTest, ReadsUpToTheLastSample) {
  auto video = Reader(0);
  uint8_t buffer[256];
  uint32_t got = 0;
  EXPECT_FALSE(video->ReadSamples(25, 1, buffer, sizeof(buffer), &got));
  // Ten frames are asked for but only 23 and 24 are left. The read succeeds with those two, 22 +
  // 23 = 45 bytes, whereas a start past the end fails.
  ASSERT_TRUE(video->ReadSamples(23, 10, buffer, sizeof(buffer), &got));
  EXPECT_EQ(got, (20u + 23 % 7) + (20u + 24 % 7));
  EXPECT_EQ(buffer[0], SampleByte(0, 1, 23, 0));
  EXPECT_FALSE(video->ReadSamples(0, 0, buffer, sizeof(buffer), &got));
  EXPECT_FALSE(video->ReadSamples(0, 1, nullptr, sizeof(buffer), &got));
}

TEST_F(MediaDataHandlerTest, ReadInsideAMultiSampleRecord) {
  auto sound = Reader(1);
  uint8_t buffer[1024];
  uint32_t got = 0;
  // Frames 150..159: the middle of the second chunk.
  ASSERT_TRUE(sound->ReadSamples(150, 10, buffer, sizeof(buffer), &got));
  ASSERT_EQ(got, 40u);
  // Byte k belongs to frame 150 + k / 4, at byte k % 4 of it. Starting at the chunk's first byte
  // would return frame 100 instead.
  for (uint32_t k = 0; k < 40; ++k) ASSERT_EQ(buffer[k], SampleByte(0, 2, 150 + k / 4, k % 4)) << k;
  // From frame 150 to the chunk's end and on into the next.
  ASSERT_TRUE(sound->ReadSamples(150, 60, buffer, sizeof(buffer), &got));
  EXPECT_EQ(got, 240u);
  // Frames 150 to 199 fill the first 200 bytes, so the next chunk's first frame has to follow
  // there without a gap.
  EXPECT_EQ(buffer[200], SampleByte(0, 2, 200, 0));
  // A whole record by its position.
  ASSERT_TRUE(sound->ReadRecord(9, buffer, sizeof(buffer), &got));
  // Record 9 is the last chunk, frames 900 to 999.
  EXPECT_EQ(got, 400u);
  EXPECT_EQ(buffer[0], SampleByte(0, 2, 900, 0));
  EXPECT_FALSE(sound->ReadRecord(10, buffer, sizeof(buffer), &got));
}

TEST_F(MediaDataHandlerTest, RecordThatDoesNotFitFailsAndReportsWhatWasRead) {
  auto video = Reader(0);
  uint8_t buffer[64];
  uint32_t got = 0;
  // Frames 0 (20 bytes) and 1 (21) fit, frame 2 (22) does not: the read
  // fails rather than skip it, and says what it read.
  EXPECT_FALSE(video->ReadSamples(0, 3, buffer, 60, &got));
  // 20 + 21 bytes. The third frame would bring it to 63, which fits the array but not the 60
  // passed to the call, and the passed size is what counts.
  EXPECT_EQ(got, 41u);
  EXPECT_EQ(buffer[20], SampleByte(0, 1, 1, 0));
}

TEST(YbxMp4MediaDataHandler, SegmentThatIsNoFileGivesNoBytes) {
  MovieSpec plan = Movie({Meta(1, 4)});
  const std::string path = TempPath("meta.mp4");
  ASSERT_TRUE(WriteFile(path, BuildMovie(plan)));
  auto h = OpenBytes(BuildMovie(plan));
  // Both boxes are read from the same handle in file order, so the file type box has to be taken
  // before the movie box.
  ASSERT_TRUE(ybx_make_shared_helper<YbxFileTypeBox>(h));
  auto movie = ybx_make_shared_helper<YbxMovieBox>(h);
  ASSERT_NE(movie, nullptr);
  YbxTrackEntry entry;
  entry.trackId = 1;
  entry.mediaBox = movie->tracks[0]->mediaBox;
  const auto u16 = hlx::text::Utf8ToUtf16(path);
  YbxCellSetText16(u16.data(), true, uint32_t(u16.size()), entry.path.Cell());
  auto stream = std::make_shared<YbxMp4MediaStreamInfo>(entry);
  // Changed after the first segment was handed over, so it affects only the one appended next.
  // Both segments share the same media box.
  entry.locationKind = 1;  // the second segment names no file
  stream->AppendEntry(entry);
  YbxMp4MediaDataHandler reader(stream, false);
  // The segment without a file still counts its four samples. Its bytes are left out of the read,
  // which succeeds all the same.
  ASSERT_EQ(reader.GetSampleCount(), 8u);
  uint8_t buffer[256];
  uint32_t got = 0;
  ASSERT_TRUE(reader.ReadSamples(0, 8, buffer, sizeof(buffer), &got));
  EXPECT_EQ(got, 64u);  // the first segment's four samples only
}

TEST(YbxMp4MediaStreamInfo, SegmentsWithoutSampleListsArePassedOver) {
  BoxWriter tables;
  // Only a time table is written, with no chunks or sizes, so no record can be placed. The common
  // delta can still be answered from this table, while an entry index past the end gives 0.
  WriteStts(tables, {{3, 1}});
  auto hint = MediaBoxOf(Mdia("hint", {PlainSampleEntry("rtp ")}, tables.Take()));
  ASSERT_NE(hint, nullptr);
  YbxTrackEntry entry;
  entry.mediaBox = hint;
  YbxMp4MediaStreamInfo stream(entry);
  YbxSampleRecord r;
  EXPECT_FALSE(stream.GetRecordBySample(0, &r));
  EXPECT_EQ(stream.GetRecordCount(), 0u);
  EXPECT_EQ(stream.GetConstantSampleDelta(0), 1u);
  EXPECT_EQ(stream.GetConstantSampleDelta(1), 0u);
  EXPECT_EQ(stream.CreateDescriptor(0), nullptr);
}

TEST(YbxMp4MediaStreamInfo, SoundKindFollowsTheFirstDescription) {
  // Both rounds use the same handler and tables. Only the format of the sample entry differs, so
  // it alone selects the kind.
  for (const char* format : {"mp4a", "twos"}) {
    BoxWriter tables;
    WriteStts(tables, {{2, 1024}});
    WriteStsc(tables, {{1, 2, 1}});
    WriteStco(tables, {100}, false);
    WriteStsz(tables, 0, 2, {3, 4});
    YbxTrackEntry entry;
    entry.mediaBox = MediaBoxOf(Mdia("soun", {SoundSampleEntry(format, 0, 2, 16, 48000)}, tables.Take(), 48000, 2048));
    YbxMp4MediaStreamInfo stream(entry);
    // The entries are inspected directly and no lookup comes first, so the test has the lists
    // built itself.
    stream.BuildStreamInfos();
    const auto& info = stream.Entries()[0].streamInfo;
    if (std::string(format) == "mp4a") {
      EXPECT_NE(std::dynamic_pointer_cast<YbxAACSoundStreamInfo>(info), nullptr);
    } else {
      EXPECT_NE(std::dynamic_pointer_cast<YbxPCMSoundStreamInfo>(info), nullptr);
    }
  }
}

// A sample list set up by hand: one record per entry of `spans` (start, length).
struct HandMadeList : YbxBaseMediaStreamInfo {
  // The total duration is set apart from the spans, so a list can claim far more time than its
  // records cover.
  HandMadeList(uint64_t total, const std::vector<std::pair<uint64_t, uint64_t>>& spans) {
    duration = total;
    oneRecordPerSample = true;
    // records.size() is read before the record is added, so it is the new record's own position.
    for (const auto& [start, length] : spans) AddSample(0, 1, start, start, length, records.size(), false, 0);
  }
  // Does nothing, so the records set in the constructor stay as they are.
  void BuildSampleTable(std::shared_ptr<YbxMediaBox>) override {}
};

TEST(YbxMp4MediaStreamInfo, TimesAfterASegmentOfMoreThan2To63Units) {
  // The first segment lasts 2^64 - 10 units but lists only its first unit;
  // the second starts where the first ends, so time 5 lies in neither list.
  YbxTrackEntry first;
  first.streamInfo = std::make_shared<HandMadeList>(UINT64_MAX - 9, std::vector<std::pair<uint64_t, uint64_t>>{{0, 1}});
  YbxTrackEntry second;
  second.streamInfo = std::make_shared<HandMadeList>(100, std::vector<std::pair<uint64_t, uint64_t>>{{0, 100}});
  YbxMp4MediaStreamInfo stream(first);
  stream.AppendEntry(second);
  YbxSampleRecord r;
  ASSERT_TRUE(stream.GetRecordByTime(0, &r));
  EXPECT_EQ(r.reserved1, 0u);
  // The second segment starts at 2^64 - 10, which is -10 if read as signed. Time 5 would then seem
  // to lie 15 units into its list and be found there wrongly.
  EXPECT_FALSE(stream.GetRecordByTime(5, &r));
  EXPECT_FALSE(stream.GetRecordByTime(INT64_MAX, &r));
  // As an unsigned value, -1 is 9 units past the second segment's start and would match its
  // record, so a negative time has to be refused as such.
  EXPECT_FALSE(stream.GetRecordByTime(-1, &r));
}

}  // namespace
