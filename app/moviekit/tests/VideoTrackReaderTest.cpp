/*
 * Checks that a movie's video track comes out as Annex B samples with correct timing and key frame
 * answers, and that malformed input is refused. Clips are made with ffmpeg, opened through the
 * source reader and read sample by sample; ffprobe's key flags and ffmpeg's frame hashes serve as
 * the independent reference. Other tests patch a finished clip, build a movie from a plan, or call
 * the length-prefix conversion directly on byte arrays. Tests that need ffmpeg skip themselves
 * when it is not installed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/moviekit/VRMovieSourceReader.h"
#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxMp4MediaDataHandler.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "tests/support/boxes/MovieFixture.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"
#include "tests/support/movies/MakerClips.h"

namespace {

using hlx::testmovies::ClipKind;
using hlx::testmovies::ClipShape;

// Maps each byte to one UTF-16 unit without decoding UTF-8, so ASCII paths come through unchanged.
// The loop variable is unsigned because a signed char would sign-extend: byte 0xE9 becomes 0x00E9,
// not 0xFFE9.
std::u16string Widened(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out += static_cast<char16_t>(c);
  return out;
}

// The results of opening a clip, filled in order. A step that fails leaves its member and the
// later ones empty, so a test need only assert on the video reader before using it.
struct Opened {
  std::string path;
  std::shared_ptr<VRMovieSourceReader> source;
  CUSharedPtr<VRVideoTrackReader> video;
};

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning void.
// The failure is recorded here, and the caller stops on its own check of the returned reader.
Opened Open(const ClipShape& shape) {
  Opened o;
  std::string error;
  o.path = hlx::testmovies::MakeClip(shape, &error);
  EXPECT_FALSE(o.path.empty()) << error;
  if (o.path.empty()) return o;
  o.source = VRMovieSourceReader::Create(Widened(o.path));
  EXPECT_TRUE(o.source);
  if (o.source) o.video = o.source->GetVideoTrackReader();
  EXPECT_TRUE(o.video) << o.path;
  return o;
}

// HEVC keeps the type in bits 1 to 6 of the first header byte, H.264 in the low five bits. For
// example, 0x40 gives 32 in HEVC and 0x65 gives 5 in H.264. The unit pointer must be past the
// start code.
int NalType(const std::uint8_t* unit, std::uint32_t codec) {
  return codec == 0x68766331 ? (unit[0] >> 1) & 0x3F : unit[0] & 0x1F;
}

// The NAL types of an Annex B sample, which must start with a start code
// and use no other start-code form.
std::vector<int> NalTypes(const std::uint8_t* data, std::uint32_t size, std::uint32_t codec) {
  // Example with 11 bytes, 00 00 00 01 65 AA 00 00 00 01 41, as H.264: type 5 is taken at offset
  // 4, the scan stops at offset 6, type 1 is taken at offset 10, and the result is {5, 1}.
  std::vector<int> types;
  std::uint32_t at = 0;
  // The strict bound guarantees one byte behind the start code, which the type is read from.
  while (at + 4 < size) {
    // An empty result signals bad framing, and callers must treat it as failure. Later rounds
    // start where the scan below has already matched a start code, so this decides about the first
    // bytes.
    if (std::memcmp(data + at, "\0\0\0\1", 4) != 0) return {};
    types.push_back(NalType(data + at + 4, codec));
    // Step over the current start code first, or the scan would match it again and the loop would
    // not advance.
    at += 4;
    while (at + 4 <= size && std::memcmp(data + at, "\0\0\0\1", 4) != 0) ++at;
    // Fewer than four bytes remain, too few for another start code, so they belong to the last
    // unit.
    if (at + 4 > size) break;
  }
  return types;
}

// Gives one flag per video packet in the order ffprobe prints them, true where the flags column
// contains a K. The test indexes the result by sample number, so entries must match packets one to
// one.
std::vector<bool> KeyFlags(const std::string& path) {
  std::vector<bool> keys;
  const std::string out = hlx::testmovies::RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + path + "'");
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    // The last line may lack a newline; it then ends with the output.
    if (end == std::string::npos) end = out.size();
    // Empty lines add no entry, otherwise the flags after them would shift against the sample
    // indices.
    if (end > start) keys.push_back(out.substr(start, end - start).find('K') != std::string::npos);
    start = end + 1;
  }
  return keys;
}

class VideoTrackReaderOnClips : public ::testing::TestWithParam<ClipKind> {};

// Reads the whole track in order, checks each sample's framing and timing, then joins the samples
// into a raw stream. Decoding that stream must give the same frame hashes as decoding the movie,
// which shows that the conversion lost or damaged no picture data.
TEST_P(VideoTrackReaderOnClips, AnnexBOutputDecodesToTheSourceFrames) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  ClipShape shape;
  shape.kind = GetParam();
  shape.frames = 30;
  Opened clip = Open(shape);
  ASSERT_TRUE(clip.video);
  VRVideoTrackReader& video = *clip.video;
  EXPECT_EQ(video.frameCount, 30);
  EXPECT_EQ(video.timeScale, 30000u);
  // At 30000 ticks per second, 1001 ticks per frame is about 29.97 frames per second.
  EXPECT_EQ(video.frameDuration, 1001);
  EXPECT_EQ(video.width, 128u);
  EXPECT_EQ(video.height, 64u);
  const bool hevc = shape.kind == ClipKind::kHevcWithBFrames || shape.kind == ClipKind::kHevc422x10;
  EXPECT_EQ(video.codecType, hevc ? 0x68766331u : 0x61766331u);
  const bool intra = shape.kind == ClipKind::kH264AllIntra;
  EXPECT_EQ(video.IsIntraOnly(), intra);
  // The key frames in decode order as ffprobe sees them.
  const std::vector<bool> keys = KeyFlags(clip.path);
  // The count must be fatal here, since the loop below indexes the flags up to 29.
  ASSERT_EQ(keys.size(), 30u);
  std::vector<std::uint32_t> keyIndices;
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    if (keys[i]) keyIndices.push_back(i);
  }
  // The expected length is the distance between the first two key frames, so a clip that is not
  // all intra needs at least two of them; at() throws if there are fewer.
  EXPECT_EQ(video.gopLength, intra ? 1u : keyIndices.at(1) - keyIndices.at(0));

  std::vector<std::uint8_t> stream;
  // The buffer is reused for each sample and keeps older bytes behind the current one, so what
  // follows must go by the returned size.
  std::vector<std::uint8_t> buffer(1 << 20);
  for (std::uint64_t i = 0; i < 30; ++i) {
    std::uint32_t size = 0;
    SampleTiming timing;
    ASSERT_TRUE(video.ReadSample(i, buffer.data(), buffer.size(), &size, &timing)) << i;
    EXPECT_EQ(timing.sampleIndex, i);
    EXPECT_EQ(timing.timeScale, 30000u);
    EXPECT_EQ(timing.duration, 1001u);
    // A sample is a key frame exactly when the search backwards from its index returns that same
    // index.
    const bool key = video.GetKeyFrameAtOrBefore(i) == static_cast<std::int64_t>(i);
    EXPECT_EQ(key, keys[i]) << i;
    // Key frames start with the parameter sets, the others do not carry them.
    const std::vector<int> types = NalTypes(buffer.data(), size, video.codecType);
    ASSERT_FALSE(types.empty()) << i;
    if (key) {
      // Without this bound the comparison could take in bytes left over from an earlier sample.
      ASSERT_GE(size, video.parameterSetsSize);
      EXPECT_EQ(std::memcmp(buffer.data(), video.parameterSets.data(), video.parameterSetsSize), 0) << i;
      EXPECT_EQ(types.front(), hevc ? 32 : 7) << i;  // VPS or SPS first
    } else {
      for (int t : types) {
        // HEVC types 32 to 34 are VPS, SPS and PPS; H.264 types 7 and 8 are SPS and PPS.
        EXPECT_TRUE(hevc ? (t < 32 || t > 34) : (t != 7 && t != 8)) << "frame " << i << " carries type " << t;
      }
    }
    stream.insert(stream.end(), buffer.begin(), buffer.begin() + size);
  }
  std::string folder;
  ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
  const std::string raw = clip.path + (hevc ? ".hevc" : ".h264");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is hashed below.
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                             static_cast<std::streamsize>(stream.size()));
  const std::vector<std::string> expected = hlx::testmovies::FrameHashes(clip.path);
  ASSERT_EQ(expected.size(), 30u);
  EXPECT_EQ(hlx::testmovies::FrameHashes(raw, hevc ? "hevc" : "h264"), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VideoTrackReaderOnClips,
                         ::testing::Values(ClipKind::kH264WithBFrames, ClipKind::kHevcWithBFrames,
                                           ClipKind::kHevc422x10, ClipKind::kH264AllIntra),
                         [](const auto& info) -> std::string {
                           // gtest requires unique test names made of letters, digits and
                           // underscores. The default branch appends the numeric value so that a
                           // newly added kind still gets a distinct name.
                           switch (info.param) {
                             case ClipKind::kH264WithBFrames: return "H264WithBFrames";
                             case ClipKind::kHevcWithBFrames: return "HevcWithBFrames";
                             case ClipKind::kHevc422x10: return "Hevc422x10";
                             case ClipKind::kH264AllIntra: return "H264AllIntra";
                             default: return "Kind" + std::to_string(static_cast<int>(info.param));
                           }
                         });

// The 30-frame clip has key frames at 0, 12 and 24, and the expected numbers below rest on that
// spacing. A change to the default clip shape would have to be carried over here.
TEST(VideoTrackReader, KeyFrameQueriesAndACapacityOfThePrefix) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  ClipShape shape;
  shape.frames = 30;
  Opened clip = Open(shape);
  ASSERT_TRUE(clip.video);
  VRVideoTrackReader& video = *clip.video;
  EXPECT_EQ(video.GetKeyFrameAtOrBefore(0), 0);
  EXPECT_EQ(video.GetKeyFrameAtOrBefore(12), 12);
  EXPECT_EQ(video.GetKeyFrameAtOrBefore(23), 12);
  EXPECT_EQ(video.GetKeyFrameAtOrBefore(29), 24);
  // An index past the end gives 0, the same answer as for frame 0, so a caller cannot tell the two
  // apart by the value alone.
  EXPECT_EQ(video.GetKeyFrameAtOrBefore(30), 0);  // not found
  std::int64_t next = -1;
  EXPECT_TRUE(video.FindNextKeyFrame(0, &next));
  EXPECT_EQ(next, 12);
  // The forward search is strict: starting on key frame 12 it finds 24, not 12 itself.
  EXPECT_TRUE(video.FindNextKeyFrame(12, &next));
  EXPECT_EQ(next, 24);
  EXPECT_FALSE(video.FindNextKeyFrame(24, &next));

  // A capacity equal to the prefix fails a key frame; a later frame of the
  // same track reads when it fits.
  std::vector<std::uint8_t> buffer(1 << 20);
  // Recognisable start values show that a failed read leaves both outputs untouched.
  std::uint32_t size = 12345;
  SampleTiming timing;
  timing.sampleIndex = 77;
  EXPECT_FALSE(video.ReadSample(0, buffer.data(), video.parameterSetsSize, &size, &timing));
  EXPECT_EQ(size, 12345u);
  EXPECT_EQ(timing.sampleIndex, 77u);
  ASSERT_TRUE(video.ReadSample(1, buffer.data(), buffer.size(), &size, &timing));
  // Saved because the following reads write to size again. It gives the exact boundary: this
  // capacity succeeds and one byte less fails.
  const std::uint32_t frameOne = size;
  EXPECT_TRUE(video.ReadSample(1, buffer.data(), frameOne, &size, &timing));
  EXPECT_FALSE(video.ReadSample(1, buffer.data(), frameOne - 1, &size, &timing));
  EXPECT_FALSE(video.ReadSample(30, buffer.data(), buffer.size(), &size, &timing));
  EXPECT_FALSE(video.ReadSample(1, nullptr, buffer.size(), &size, &timing));
  EXPECT_FALSE(video.ReadSample(1, buffer.data(), buffer.size(), nullptr, &timing));
}

// Creation succeeds even on garbage, so callers learn of an unusable file from the queries: empty
// readers, a GOP length of 0, no metadata, no stream and a creation time of -1.
TEST(MovieSourceReader, AFileThatIsNotAMovieHasNoTrackReaders) {
  std::string folder;
  ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
  const std::string path = folder + "/not-a-movie.MP4";
  std::ofstream(path, std::ios::binary) << "definitely not an MP4 file";
  std::shared_ptr<VRMovieSourceReader> reader = VRMovieSourceReader::Create(Widened(path));
  ASSERT_TRUE(reader);  // Open never fails for this class
  EXPECT_FALSE(reader->GetVideoTrackReader());
  EXPECT_FALSE(reader->GetTimecodeTrackReader());
  EXPECT_EQ(reader->GetGOPLength(), 0u);
  EXPECT_TRUE(reader->ReadTimedMetadata(0).empty());
  EXPECT_EQ(reader->GetBasicCommonInfo().bodySerialNumber[0], '\0');
  EXPECT_FALSE(reader->GetBasicVideoInfo().HasStream());
  EXPECT_EQ(reader->GetCreationTime(), -1);
}

// Length-prefixed samples against the walk's bounds.
TEST(AnnexB, HostileSamplesAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> sample;
    int lengthSize;
    std::size_t capacity;  // 0: the sample's size plus room
    bool ok;
    std::vector<std::uint8_t> expected;
  };
  // Each unit's length field is replaced by a 4-byte start code, so shorter fields make the output
  // grow. Units of 2 and 1 bytes with 2-byte lengths take 7 bytes in and 4+2+4+1 = 11 out, hence
  // capacity 11 fits and 10 does not. In the wrapping case, 0xFFFFFFFC plus the 4 bytes of the
  // field is 0 in 32-bit arithmetic, which a bounds check on that sum would accept.
  const Case cases[] = {
      {"two units", {0, 0, 0, 2, 0x65, 0xAA, 0, 0, 0, 1, 0x41}, 4, 0, true,
       {0, 0, 0, 1, 0x65, 0xAA, 0, 0, 0, 1, 0x41}},
      {"a length past the end", {0, 0, 0, 9, 0x65, 0xAA}, 4, 0, false, {}},
      {"a huge length that would wrap", {0xFF, 0xFF, 0xFF, 0xFC, 0x65, 0xAA}, 4, 0, false, {}},
      {"a zero length", {0, 0, 0, 0, 0, 0, 0, 1, 0x65}, 4, 0, false, {}},
      {"a truncated length field", {0, 0, 0, 1, 0x65, 0, 0}, 4, 0, false, {}},
      {"an empty sample", {}, 4, 0, false, {}},
      {"2-byte lengths grow into start codes", {0, 2, 0x65, 0xAA, 0, 1, 0x41}, 2, 0, true,
       {0, 0, 0, 1, 0x65, 0xAA, 0, 0, 0, 1, 0x41}},
      {"2-byte lengths past the end", {0, 3, 0x65, 0xAA}, 2, 0, false, {}},
      {"1-byte lengths", {1, 0x65, 1, 0x41}, 1, 0, true, {0, 0, 0, 1, 0x65, 0, 0, 0, 1, 0x41}},
      {"grown output larger than the room", {0, 2, 0x65, 0xAA, 0, 1, 0x41}, 2, 10, false, {}},
      {"grown output exactly fits", {0, 2, 0x65, 0xAA, 0, 1, 0x41}, 2, 11, true,
       {0, 0, 0, 1, 0x65, 0xAA, 0, 0, 0, 1, 0x41}},
      {"a length size of 3", {0, 0, 1, 0x65}, 3, 0, false, {}},
  };
  for (const Case& c : cases) {
    // Four times the input is ample: the worst growth is a 1-byte length with a 1-byte unit, 2
    // bytes becoming 5. The added 16 keeps the output non-empty for the empty sample.
    std::vector<std::uint8_t> out(c.capacity != 0 ? c.capacity : c.sample.size() * 4 + 16, 0xEE);
    std::size_t written = 0;
    const bool ok = ConvertLengthPrefixedToAnnexB(c.sample.data(), c.sample.size(), c.lengthSize, out.data(),
                                                  out.size(), &written);
    EXPECT_EQ(ok, c.ok) << c.what;
    // Contents are compared after success alone; what a refused conversion leaves in the output is
    // not specified here.
    if (ok && c.ok) {
      out.resize(written);
      EXPECT_EQ(out, c.expected) << c.what;
    }
  }
  // In place with 4-byte lengths.
  std::vector<std::uint8_t> inPlace = {0, 0, 0, 2, 0x65, 0xAA};
  std::size_t written = 0;
  // A 4-byte length and a start code take the same room, so no payload moves and one buffer can be
  // both input and output.
  ASSERT_TRUE(ConvertLengthPrefixedToAnnexB(inPlace.data(), inPlace.size(), 4, inPlace.data(), inPlace.size(), &written));
  EXPECT_EQ(inPlace, (std::vector<std::uint8_t>{0, 0, 0, 1, 0x65, 0xAA}));
}

}  // namespace

namespace {

// Changes one byte of a valid clip so that its configuration claims two SPS. The file keeps its
// length, so box sizes and sample offsets still hold and the count is the sole difference.
TEST(VideoTrackReader, AConfigurationWithTwoSequenceParameterSetsGivesNoReader) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  ClipShape shape;
  shape.frames = 3;
  std::string error;
  const std::string path = hlx::testmovies::MakeClip(shape, &error);
  ASSERT_FALSE(path.empty()) << error;
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  // Stream buffer iterators read to the end without setting the stream's eof or fail bits, so the
  // same stream can still seek and write afterwards.
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  const std::size_t avcC = bytes.find("avcC");
  ASSERT_NE(avcC, std::string::npos);
  // After the type: version, profile, compatibility, level, length size,
  // then the SPS count in the low five bits.
  const std::size_t countAt = avcC + 4 + 5;
  ASSERT_EQ(static_cast<unsigned char>(bytes[countAt]) & 0x1F, 1);
  file.seekp(static_cast<std::streamoff>(countAt));
  // The low five bits of 0xE2 are 2, the new count; the upper three bits are set and lie outside
  // it.
  file.put(static_cast<char>(0xE2));
  // Closing flushes the changed byte, which must be on disk before the reader opens the file.
  file.close();
  std::shared_ptr<VRMovieSourceReader> reader = VRMovieSourceReader::Create(Widened(path));
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->GetVideoTrackReader());
}

}  // namespace

namespace {

// Samples of a track as a crafted file stores them: each case one sample
// of an avc1 track (every sample a key frame), read through the reader.
TEST(VideoTrackReader, HostileSamplesOfATrackAreRefused) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool ok;
  };
  // The samples lie back to back in the file, so the length of 9 reaches into bytes of the next
  // sample that do exist. The refusal must therefore come from the sample's own size, not from the
  // end of the file.
  const std::vector<Case> cases = {
      {"a sample of 0 bytes", {}, false},
      {"one whole unit", {0, 0, 0, 2, 0x65, 0xAA}, true},
      {"a length past the end", {0, 0, 0, 9, 0x65, 0xAA}, false},
      {"a zero length", {0, 0, 0, 0, 0, 0, 0, 1, 0x65}, false},
      {"a length field cut off", {0, 0, 0, 1, 0x65, 0, 0}, false},
  };
  hlx::testsupport::MovieSpec plan;
  hlx::testsupport::TrackPlan track;
  track.timeScale = 30000;
  track.sampleEntries = {mi_clips::EncodedVideoEntry("avc1", 64, 48)};
  ASSERT_FALSE(track.sampleEntries[0].empty());
  // The declared sizes and the bytes copied in below come from the same list in the same order, 0,
  // 6, 6, 9 and 7 bytes, which keeps each sample at the offset the reader computes.
  for (const Case& c : cases) track.sizes.push_back(static_cast<std::uint32_t>(c.bytes.size()));
  track.timeToSample = {{static_cast<std::uint32_t>(cases.size()), 1001}};
  plan.tracks = {track};
  std::vector<std::uint8_t> file = hlx::testsupport::BuildMovie(plan);
  // The media data holds the samples in turn, behind its 8-byte header.
  const std::uint8_t mdat[] = {'m', 'd', 'a', 't'};
  auto at = std::search(file.begin(), file.end(), std::begin(mdat), std::end(mdat));
  ASSERT_NE(at, file.end());
  at += 4;
  // Copy returns the position behind its last byte, where the next sample begins; the empty sample
  // leaves it unmoved.
  for (const Case& c : cases) at = std::copy(c.bytes.begin(), c.bytes.end(), at);
  std::string folder;
  ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
  const std::string path = folder + "/hostile-samples.MP4";
  ASSERT_TRUE(hlx::testsupport::WriteFile(path, file));

  std::shared_ptr<VRMovieSourceReader> reader = VRMovieSourceReader::Create(Widened(path));
  ASSERT_TRUE(reader);
  CUSharedPtr<VRVideoTrackReader> video = reader->GetVideoTrackReader();
  ASSERT_TRUE(video);
  // The empty sample counts as a frame too, so frame indices equal case indices.
  ASSERT_EQ(video->frameCount, static_cast<std::int64_t>(cases.size()));
  std::vector<std::uint8_t> buffer(4096, 0xEE);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::uint32_t size = 0xDEAD;
    SampleTiming timing;
    timing.sampleIndex = 0xBEEF;
    EXPECT_EQ(video->ReadSample(i, buffer.data(), buffer.size(), &size, &timing), cases[i].ok) << cases[i].what;
    if (!cases[i].ok) {
      // Nothing is written through the size and timing of a refused read.
      EXPECT_EQ(size, 0xDEADu) << cases[i].what;
      EXPECT_EQ(timing.sampleIndex, 0xBEEFu) << cases[i].what;
      continue;
    }
    // The output is the parameter sets followed by a 4-byte start code and the 2-byte unit.
    ASSERT_EQ(size, video->parameterSetsSize + 6u);
    EXPECT_EQ(std::memcmp(buffer.data() + video->parameterSetsSize, "\0\0\0\1\x65\xAA", 6), 0);
  }
  // A capacity of exactly the prefix refuses a key frame; one byte more
  // than the whole sample reads it.
  std::uint32_t size = 0;
  // Sample 1 is the well-formed one. The second capacity is exactly its output size, and both
  // calls show that the timing pointer may be null.
  EXPECT_FALSE(video->ReadSample(1, buffer.data(), video->parameterSetsSize, &size, nullptr));
  EXPECT_TRUE(video->ReadSample(1, buffer.data(), video->parameterSetsSize + 6, &size, nullptr));
}

}  // namespace
