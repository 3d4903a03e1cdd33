/*
 * Checks the audio track readers on clips made with ffmpeg during the run: PCM bytes, AAC frame
 * order and jumps, the PCM fallback and the pairing of mono tracks. Each test makes a file, opens
 * a sound track of it through SoundTrack and hands the track's info and data to a reader. Reading
 * goes through function pointers held by the reader, which take the reader itself as first
 * argument. Without ffmpeg the tests skip themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/moviekit/VRAudioTrackReader.h"
#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxDescriptor.h"
#include "libs/container/YbxMp4MediaDataHandler.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"
#include "tests/support/movies/MakerClips.h"

namespace {

using hlx::testmovies::ClipShape;
using Audio = ClipShape::Audio;

// Members are destroyed in reverse order, so the data handler and the info are let go before the
// clip that created them.
struct Track {
  std::unique_ptr<VppStreamInfo> clip;
  std::shared_ptr<YbxMediaStreamInfo> info;
  std::shared_ptr<YbxMediaDataHandler> data;
};

// The n-th sound track of a clip, through the parser.
Track SoundTrack(const std::string& path, int n = 0) {
  // The info stays null when the clip does not open or has no n-th sound track; callers check it
  // before use.
  Track t;
  t.clip = std::make_unique<VppStreamInfo>();
  YbxLocationList list;
  YbxLocation location;
  // Widens byte by byte, which gives the right UTF-16 text as long as the path is plain ASCII.
  std::u16string u(path.begin(), path.end());
  YbxCellSetText16(u.data(), true, static_cast<std::uint32_t>(u.size()), location.value.Cell());
  list.Append(location);
  if (!t.clip->Open(list)) return t;
  for (std::uint32_t i = 0; i < t.clip->GetStreamCount(); ++i) {
    std::shared_ptr<YbxMediaStreamInfo> info(t.clip->CreateMediaStreamInfo(i));
    if (!info || info->GetHandlerType() != kYbxKindSound) continue;
    // Counts down on sound tracks only. With n = 1 the first one is skipped (1 > 0, n becomes 0)
    // and the second is taken.
    if (n-- > 0) continue;
    t.info = info;
    t.data.reset(t.clip->CreateMediaDataHandler(i, false));
    break;
  }
  return t;
}

// Puts the first character in the highest byte: "twos" gives 0x74776F73. The step through unsigned
// char prevents sign extension of bytes above 0x7F. Reads four characters without looking for a
// terminator.
std::uint32_t FourCCOf(const char* c) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8 | static_cast<unsigned char>(c[3]);
}

// An ASSERT needs a void function, so a failure is only recorded here and the caller goes on with
// an empty path.
std::string Make(const ClipShape& shape) {
  std::string error;
  const std::string path = hlx::testmovies::MakeClip(shape, &error);
  EXPECT_FALSE(path.empty()) << error;
  return path;
}

// A file that does not open gives an empty vector, so the caller has to rule that out before
// comparing.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The reference is ffmpeg's stream copy of the same track into a headerless file, so stored bytes
// are compared with stored bytes and no decoder is involved.
TEST(AudioTrackReader, PcmRecordsEqualTheBytesFfmpegCopiesOut) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  // The raw format has to match the entry type in byte order and width, since a stream copy
  // converts nothing.
  struct Case {
    Audio audio;
    const char* type;
    const char* rawFormat;
    int bits;
  };
  const Case cases[] = {
      {Audio::kTwos, "twos", "s16be", 16},
      {Audio::kSowt, "sowt", "s16le", 16},
      {Audio::kIn24, "in24", "s24le", 24},
      {Audio::kSowt8, "sowt", "s8", 8},  // the entry's own size, not the 16 of its 16-bit cousins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ClipShape shape;
    shape.frames = 15;
    shape.audio = c.audio;
    const std::string path = Make(shape);
    Track track = SoundTrack(path);
    ASSERT_TRUE(track.info && track.data);
    CUSharedPtr<VRAudioTrackReader> reader = VRAudioTrackReader::Create(track.info, track.data);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->codecType, FourCCOf(c.type));
    EXPECT_EQ(reader->bitsPerSample, c.bits);
    EXPECT_EQ(reader->channelCount, 2);
    EXPECT_EQ(reader->sampleRate, 48000);

    const std::string raw = path + ".raw";
    bool ok = false;
    hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -y -i '" + path + "' -map 0:a:0 -c copy -f " +
                                    c.rawFormat + " '" + raw + "'",
                                &ok);
    ASSERT_TRUE(ok);
    const std::vector<std::uint8_t> expected = ReadFile(raw);
    ASSERT_FALSE(expected.empty());

    // Record by record, each told where it starts.
    std::vector<std::uint8_t> all;
    // Sized by the reader's largest record, so one block serves for all of them.
    std::vector<std::uint8_t> block(reader->maxSampleSize);
    std::int64_t frames = 0;
    for (std::int64_t i = 0; i < reader->sampleCount; ++i) {
      std::int32_t size = 0;
      std::int64_t first = -1;
      ASSERT_TRUE(reader->readFrame(reader.Get(), static_cast<std::uint64_t>(i), block.data(),
                                    static_cast<std::uint32_t>(block.size()), &size, &first));
      EXPECT_EQ(first, frames) << i;
      // Turns bytes into audio frames: at 4 bytes per frame a record of 4096 bytes moves the
      // expected start of the next one by 1024.
      frames += size / static_cast<std::int32_t>(reader->BytesPerFrame());
      all.insert(all.end(), block.begin(), block.begin() + size);
    }
    EXPECT_EQ(all, expected);
    std::int32_t size = 0;
    // The index one past the last record is refused for PCM, whereas the AAC reader succeeds there
    // with size 0.
    EXPECT_FALSE(reader->readFrame(reader.Get(), static_cast<std::uint64_t>(reader->sampleCount), block.data(),
                                   static_cast<std::uint32_t>(block.size()), &size, nullptr));
    // A block smaller than the record is refused, not overrun.
    std::vector<std::uint8_t> small(16, 0xEE);
    // The call is told of 8 bytes although 16 are there, so a write past the stated size would hit
    // byte 8 and show without leaving the vector.
    EXPECT_FALSE(reader->readFrame(reader.Get(), 0, small.data(), 8, &size, nullptr));
    EXPECT_EQ(small[8], 0xEE);

    // A range from inside a record, and past the end zero-filled.
    const std::uint32_t fb = reader->BytesPerFrame();
    std::vector<std::uint8_t> range(1000 * fb);
    ASSERT_TRUE(reader->readRange(reader.Get(), 777, 1000, range.data(), static_cast<std::int64_t>(range.size())));
    EXPECT_TRUE(std::equal(range.begin(), range.end(), expected.begin() + 777 * fb));
    const std::int64_t total = static_cast<std::int64_t>(expected.size() / fb);
    // Starts 10 frames before the end and asks for 20: the first 10 must be the track's last ones,
    // the other 10 zero. The buffer still holds the previous range, so those zeros have to be
    // written by this call.
    ASSERT_TRUE(reader->readRange(reader.Get(), total - 10, 20, range.data(), 20 * fb));
    EXPECT_TRUE(std::equal(range.begin(), range.begin() + 10 * fb, expected.end() - 10 * fb));
    EXPECT_TRUE(std::all_of(range.begin() + 10 * fb, range.begin() + 20 * fb, [](std::uint8_t b) { return b == 0; }));
    // A start before the first frame is refused, not filled with silence.
    EXPECT_FALSE(reader->readRange(reader.Get(), -1, 10, range.data(), 10));
  }
}

TEST(AudioTrackReader, AacFramesInOrderAndAJumpThatPrimesWithTheFrameBefore) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  ClipShape shape;
  shape.frames = 30;
  shape.audio = Audio::kAAC;
  const std::string path = Make(shape);
  Track track = SoundTrack(path);
  ASSERT_TRUE(track.info && track.data);
  CUSharedPtr<VRAudioTrackReader> reader = VRAudioTrackReader::Create(track.info, track.data);
  ASSERT_TRUE(reader);
  ASSERT_GT(reader->sampleCount, 20);
  std::vector<std::vector<std::uint8_t>> inOrder;
  // Twice the size of a decoded frame, so block size cannot be the reason for a refusal.
  std::vector<std::uint8_t> block(VRAudioTrackReader::kAACFrameBytes * 2);
  for (std::int64_t k = 0; k < 16; ++k) {
    std::int32_t size = 0;
    ASSERT_TRUE(reader->readFrame(reader.Get(), static_cast<std::uint64_t>(k), block.data(),
                                  static_cast<std::uint32_t>(block.size()), &size, nullptr));
    // The position moves on by one with each read, and a read at that position continues the
    // sequence.
    EXPECT_EQ(reader->nextPosition, static_cast<std::uint64_t>(k + 1));
    inOrder.emplace_back(block.begin(), block.begin() + size);
  }
  // In order, each stored frame is fed once: the decoder's delay shows as a
  // continuation index one ahead of the frame wanted at most.
  EXPECT_LE(reader->nextSampleIndex, 16u + 1u);
  // Frame 10 is the reference for the jump below, so it has to be a complete frame.
  EXPECT_EQ(inOrder[10].size(), VRAudioTrackReader::kAACFrameBytes);

  // Frame 3, then a jump to frame 10: primed with frame 9, the jump gives
  // what the in-order read gave for frame 10.
  CUSharedPtr<VRAudioTrackReader> jumper = VRAudioTrackReader::Create(track.info, track.data);
  std::int32_t size = 0;
  // After this read the next frame in sequence is 4, which makes the request for frame 10 a jump.
  ASSERT_TRUE(jumper->readFrame(jumper.Get(), 3, block.data(), static_cast<std::uint32_t>(block.size()), &size,
                                nullptr));
  ASSERT_TRUE(jumper->readFrame(jumper.Get(), 10, block.data(), static_cast<std::uint32_t>(block.size()), &size,
                                nullptr));
  const std::vector<std::uint8_t> jumped(block.begin(), block.begin() + size);
  ASSERT_EQ(jumped.size(), inOrder[10].size());
  // The decoder rounds a restarted filter bank a little differently: equal
  // within one step of 16 bits. A wrong or unprimed frame is far off.
  int maxDiff = 0;
  // Joins two little-endian bytes into a signed sample: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF
  // gives -1 through the 16-bit cast. Widening to int keeps the difference of two samples from
  // overflowing.
  for (std::size_t i = 0; i + 1 < jumped.size(); i += 2) {
    const int a = static_cast<std::int16_t>(jumped[i] | jumped[i + 1] << 8);
    const int b = static_cast<std::int16_t>(inOrder[10][i] | inOrder[10][i + 1] << 8);
    maxDiff = std::max(maxDiff, std::abs(a - b));
  }
  EXPECT_LE(maxDiff, 1);
  // The counter-check: against frame 11 the difference must be large. On silence or a steady
  // signal the limit of 1 above would hold for a wrong frame too and prove nothing.
  int maxDiffToNeighbour = 0;
  for (std::size_t i = 0; i + 1 < jumped.size(); i += 2) {
    const int a = static_cast<std::int16_t>(jumped[i] | jumped[i + 1] << 8);
    const int b = static_cast<std::int16_t>(inOrder[11][i] | inOrder[11][i + 1] << 8);
    maxDiffToNeighbour = std::max(maxDiffToNeighbour, std::abs(a - b));
  }
  EXPECT_GT(maxDiffToNeighbour, 100);

  // Past the end: success, size 0, silence no longer than the block.
  std::vector<std::uint8_t> tail(100, 0xEE);
  // The stated size is 64 of the 100 bytes: bytes 0 to 63 must turn to silence and byte 64 must
  // keep its filler.
  ASSERT_TRUE(jumper->readFrame(jumper.Get(), static_cast<std::uint64_t>(jumper->sampleCount), tail.data(), 64, &size,
                                nullptr));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(tail[63], 0);
  EXPECT_EQ(tail[64], 0xEE);
}

TEST(AudioTrackReader, OtherEntriesOpenOnlyWithThePcmFallback) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  // This clip only supplies a path from which the name of the A-law file is built.
  const std::string path = hlx::testmovies::MakeClip(ClipShape{}, nullptr);
  ASSERT_FALSE(path.empty());
  const std::string alaw = path + ".alaw.MP4";
  bool ok = false;
  hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=sample_rate=8000 -t 1 -c:a pcm_alaw -f mov '" +
                                  alaw + "'",
                              &ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(hlx::testmovies::MarkAsMakersFile(alaw));
  Track track = SoundTrack(alaw);
  ASSERT_TRUE(track.info && track.data);
  // A-law is no entry that Create accepts, so it returns an empty pointer although track and
  // handler are valid.
  EXPECT_FALSE(VRAudioTrackReader::Create(track.info, track.data));
  // Create is called without a fallback argument, so the test makes its own object and calls
  // Initialize with the last argument true.
  struct Reader : VRAudioTrackReader {};
  CUSharedPtr<VRAudioTrackReader> fallback(new Reader());
  EXPECT_TRUE(fallback->Initialize(track.info, track.data, true));
  EXPECT_NE(fallback->readFrame, nullptr);
}

}  // namespace

namespace {

TEST(StereoPair, FourMonoTracksPairTheFirstTwoSampleBySample) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  struct Case {
    Audio audio;
    int bytes;        // per sample
    bool mp4Pairs;    // VRAudioTrackReader2
    bool rawPairs;    // VRRAWAudioTrackReader2
  };
  // The two pair readers differ on big-endian 16-bit sound, which only the first accepts; both
  // refuse AAC. The byte count is used below to find single samples.
  const Case cases[] = {
      {Audio::kSowt, 2, true, true},
      {Audio::kIn24, 3, true, true},
      {Audio::kTwos, 2, true, false},
      {Audio::kAAC, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.audio));
    ClipShape shape;
    shape.frames = 10;
    shape.audio = c.audio;
    shape.audioTracks = 4;
    const std::string path = Make(shape);
    Track left = SoundTrack(path, 0);
    Track right = SoundTrack(path, 1);
    ASSERT_TRUE(left.info);
    // ffmpeg's MP4 writer leaves only the first of several sound tracks
    // enabled; the same mono track twice stands for an equal pair there.
    if (!right.info) right = SoundTrack(path, 0);
    ASSERT_TRUE(right.info);
    CUSharedPtr<VRAudioTrackReader> pair = VRAudioTrackReader2::Create(left.info, left.data, right.info, right.data);
    EXPECT_EQ(static_cast<bool>(pair), c.mp4Pairs);
    EXPECT_EQ(static_cast<bool>(VRRAWAudioTrackReader2::Create(left.info, left.data, right.info, right.data)),
              c.rawPairs);
    // The AAC case ends here, since there is no pair to read.
    if (!pair) continue;
    CUSharedPtr<VRAudioTrackReader> one = VRAudioTrackReader::Create(left.info, left.data);
    CUSharedPtr<VRAudioTrackReader> two = VRAudioTrackReader::Create(right.info, right.data);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(pair->channelCount, 2);
    // A paired record holds one record of each track, hence twice the size of a single one.
    EXPECT_EQ(pair->maxSampleSize, 2 * one->maxSampleSize);
    std::vector<std::uint8_t> a(one->maxSampleSize), b(two->maxSampleSize), both(pair->maxSampleSize);
    for (std::int64_t i = 0; i < pair->sampleCount; ++i) {
      std::int32_t sa = 0, sb = 0, sp = 0;
      ASSERT_TRUE(one->readFrame(one.Get(), i, a.data(), static_cast<std::uint32_t>(a.size()), &sa, nullptr));
      ASSERT_TRUE(two->readFrame(two.Get(), i, b.data(), static_cast<std::uint32_t>(b.size()), &sb, nullptr));
      std::int64_t first = -1;
      ASSERT_TRUE(pair->readFrame(pair.Get(), i, both.data(), static_cast<std::uint32_t>(both.size()), &sp, &first));
      ASSERT_EQ(sp, sa + sb);
      // Samples alternate left and right. With 3 bytes per sample, k = 1 puts the left sample at
      // byte 6 and the right one at byte 9.
      for (int k = 0; k < sa / c.bytes; ++k) {
        ASSERT_EQ(std::memcmp(both.data() + 2 * k * c.bytes, a.data() + k * c.bytes, c.bytes), 0) << k;
        ASSERT_EQ(std::memcmp(both.data() + (2 * k + 1) * c.bytes, b.data() + k * c.bytes, c.bytes), 0) << k;
      }
      // Too small a block is refused.
      EXPECT_FALSE(pair->readFrame(pair.Get(), i, both.data(), static_cast<std::uint32_t>(sp - 1), &sp, nullptr));
    }
    std::int32_t size = 0;
    // As with a single PCM track, the index after the last record is refused.
    EXPECT_FALSE(pair->readFrame(pair.Get(), pair->sampleCount, both.data(), static_cast<std::uint32_t>(both.size()),
                                 &size, nullptr));
  }
}

TEST(StereoPair, StereoTracksOrTracksThatDifferDoNotPair) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  ClipShape stereo;
  stereo.frames = 10;
  stereo.audio = Audio::kSowt;
  const std::string twoChannels = Make(stereo);
  Track s = SoundTrack(twoChannels, 0);
  ASSERT_TRUE(s.info);
  // The same track on both sides rules out any difference between the two, so the refusal comes
  // from its two channels.
  EXPECT_FALSE(VRAudioTrackReader2::Create(s.info, s.data, s.info, s.data));
  // One mono track of a four-track clip against one of a longer clip.
  ClipShape shortClip;
  shortClip.frames = 10;
  shortClip.audio = Audio::kSowt;
  shortClip.audioTracks = 4;
  // Copied from the short clip so that the length, 20 frames against 10, is the only setting that
  // differs.
  ClipShape longClip = shortClip;
  longClip.frames = 20;
  Track a = SoundTrack(Make(shortClip), 0);
  Track b = SoundTrack(Make(longClip), 0);
  ASSERT_TRUE(a.info && b.info);
  EXPECT_FALSE(VRAudioTrackReader2::Create(a.info, a.data, b.info, b.data));
  // A missing info on one side gives an empty pointer as well, even with a data handler present.
  EXPECT_FALSE(VRAudioTrackReader2::Create(a.info, a.data, nullptr, b.data));
}

}  // namespace
