// The source readers on the maker's clips, which the information manager
// analyses: the records they hand out, the audio they choose, the time code
// and the per-stream readers of four-stream clips.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/moviekit/VRMovieSourceReader.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mediainfo/tables/CameraIdentities.h"
#include "tests/support/movies/MakerClips.h"

namespace {

using hlx::testmovies::ClipKind;
using hlx::testmovies::ClipShape;
using Audio = ClipShape::Audio;

constexpr std::uint32_t FourCC(const char (&c)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8 | static_cast<unsigned char>(c[3]);
}

std::u16string AsU16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class SourceReader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    ASSERT_TRUE(hlx::testmovies::LoadMetadataCore());
  }
  static std::string Make(ClipShape shape) {
    std::string error;
    const std::string path = hlx::testmovies::MakeClip(shape, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }
};

TEST_F(SourceReader, TheManagerAnalysesEveryKindOfClip) {
  struct Case {
    ClipKind kind;
    std::uint32_t codec;
    int chromaFormat, bitDepthMinus8;
    bool bt2020Hlg;
    int primaries, transfer;
  } cases[] = {
      {ClipKind::kH264WithBFrames, FourCC("avc1"), 1, 0, false, 1, 1},
      {ClipKind::kH264AllIntra, FourCC("avc1"), 1, 0, false, 1, 1},
      {ClipKind::kHevcWithBFrames, FourCC("hvc1"), 1, 0, false, 1, 1},
      {ClipKind::kHevc422x10, FourCC("hvc1"), 2, 2, true, 9, 18},
  };
  for (const Case& c : cases) {
    ClipShape shape;
    shape.kind = c.kind;
    shape.frames = 6;
    shape.bt2020Hlg = c.bt2020Hlg;
    const std::string path = Make(shape);
    std::shared_ptr<VRMovieSourceReader> reader = VRMovieSourceReader::Create(AsU16(path));
    ASSERT_TRUE(reader);
    const BasicVideoInfo video = reader->GetBasicVideoInfo();
    SCOPED_TRACE(path);
    EXPECT_TRUE(video.HasStream());
    EXPECT_EQ(video.sampleEntryType, c.codec);
    EXPECT_EQ(video.sampleCount, 6u);
    EXPECT_EQ(video.width, 128u);
    EXPECT_EQ(video.height, 64u);
    EXPECT_EQ(video.chromaFormat, c.chromaFormat);
    EXPECT_EQ(video.bitDepthLumaMinus8, c.bitDepthMinus8);
    EXPECT_EQ(video.colourPrimaries, c.primaries);
    EXPECT_EQ(video.transferCharacteristics, c.transfer);
    EXPECT_EQ(reader->GetFrameRate(), std::make_pair(30000u, 1001u));
    EXPECT_EQ(reader->GetBrandKind(), 1);  // major brand mp42
    EXPECT_EQ(reader->IsNotBT709(), c.bt2020Hlg);
    EXPECT_STREQ(reader->GetBasicCommonInfo().bodySerialNumber, "BODY0001234");
    // The camera and lens of the shared identity table's first rows.
    EXPECT_EQ(video.modelId, static_cast<std::uint32_t>(hlx::mediainfo::kCameraModelNames[0].id));
    EXPECT_EQ(video.lensId, static_cast<std::uint32_t>(hlx::mediainfo::kCameraLensNames[0].id));
    EXPECT_EQ(reader->GetCreationTime(), hlx::testmovies::kClipCreationTime);
    // The lens is one the manager supports, and the clip carries its lens
    // block (the transform's lens data) rather than leaving it to the tables.
    std::unique_ptr<PNXInformationManager2> manager(PNXInformationManagerDLL::CreateManager2(AsU16(path).c_str()));
    ASSERT_TRUE(manager && manager->Analyze());
    EXPECT_TRUE(manager->IsSupportedLens());
    BasicCommonInfo common;
    EXPECT_EQ(manager->GetBasicCommonInfo(common).hasLensMetadata, 1);
  }
}

// A QuickTime-structured HEVC clip (PCM sound) gives its colour in the
// older 'nclc' form of the colour box: it is the clip's colour description
// (video range), as an 'nclx' box would be.
TEST_F(SourceReader, HevcColourOfAQuickTimeClip) {
  ClipShape shape;
  shape.kind = ClipKind::kHevc422x10;
  shape.frames = 3;
  shape.bt2020Hlg = true;
  shape.audio = ClipShape::Audio::kTwos;
  const std::string path = Make(shape);
  ASSERT_NE(hlx::testmovies::RunCommand("ffprobe -v error -show_entries stream=codec_tag_string -of csv=p=0 '" + path +
                                        "'").find("twos"),
            std::string::npos);
  std::shared_ptr<VRMovieSourceReader> reader = VRMovieSourceReader::Create(AsU16(path));
  ASSERT_TRUE(reader);
  const BasicVideoInfo video = reader->GetBasicVideoInfo();
  EXPECT_EQ(video.hasColourDescription, 1);
  EXPECT_EQ(video.colourPrimaries, 9);
  EXPECT_EQ(video.transferCharacteristics, 18);
  EXPECT_EQ(video.matrixCoefficients, 9);
  EXPECT_EQ(video.fullRange, 0);
  EXPECT_TRUE(reader->IsNotBT709());
}

TEST_F(SourceReader, TimeCodeOfTheClip) {
  ClipShape shape;
  shape.frames = 8;
  shape.timecode = true;
  const std::string path = Make(shape);
  std::shared_ptr<VRMovieSourceReader> mp4 = VRMovieSourceReader::Create(AsU16(path));
  std::shared_ptr<VRRAWMovieSourceReader> raw = VRRAWMovieSourceReader::Create(AsU16(path));
  ASSERT_TRUE(mp4 && raw);
  std::shared_ptr<VRTimecodeTrackReader> track = mp4->GetTimecodeTrackReader();
  ASSERT_TRUE(track);
  EXPECT_EQ(track->sampleCount, 1);
  EXPECT_EQ(track->maxSampleSize, 4u);
  // 01:00:00;00 counted in drop frames at 29.97: 60 minutes of 17982 frames.
  EXPECT_EQ(mp4->GetFirstTimecodeValue(), 107892u);
  EXPECT_EQ(mp4->GetLastTimecodeValue(), 107892u);
  EXPECT_EQ(raw->GetFirstTimecodeValue(), __builtin_bswap32(107892u));  // the stored bytes as they lie
  EXPECT_TRUE(mp4->IsDropFrameTimecode());
  const BasicTimecodeInfo info = mp4->GetBasicTimecodeInfo();
  EXPECT_TRUE(info.HasStream());
  EXPECT_EQ(info.timecodeTimeScale, 30000u);
  EXPECT_EQ(info.frameDuration, 1001u);
  EXPECT_EQ(info.framesPerSecond, 30u);
  EXPECT_EQ(info.buffer.data, nullptr);  // the copy carries no sample entry

  shape.timecode = false;
  std::shared_ptr<VRMovieSourceReader> none = VRMovieSourceReader::Create(AsU16(Make(shape)));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->GetTimecodeTrackReader());
  EXPECT_FALSE(none->IsDropFrameTimecode());
  EXPECT_FALSE(none->GetBasicTimecodeInfo().HasStream());
}

TEST_F(SourceReader, TheAudioRecordFollowsTheReaderChosen) {
  struct Case {
    Audio audio;
    int tracks;
    bool reader;
    std::uint32_t codec;
    int channels;    // of the record: the pair's doubled
    int entryBits;   // the entry's sample-size field, which the record copies
    int readerBits;  // what the reader delivers
  } cases[] = {
      {Audio::kAAC, 1, true, FourCC("mp4a"), 2, 16, 16},
      {Audio::kTwos, 1, true, FourCC("twos"), 2, 16, 16},
      // ffmpeg's QuickTime entry states 16 bits; the reader goes by the name.
      {Audio::kIn24, 1, true, FourCC("in24"), 2, 16, 24},
      {Audio::kSowt, 4, true, FourCC("sowt"), 2, 16, 16},
      {Audio::kAAC, 4, false, 0, 0, 0, 0},  // mono AAC tracks do not pair: no audio at all
      {Audio::kNone, 1, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ClipShape shape;
    shape.frames = 6;
    shape.audio = c.audio;
    shape.audioTracks = c.tracks;
    std::shared_ptr<VRMovieSourceReader> reader = VRMovieSourceReader::Create(AsU16(Make(shape)));
    ASSERT_TRUE(reader);
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.audio) << " x" << c.tracks);
    CUSharedPtr<VRAudioTrackReader> audio = reader->GetAudioTrackReader();
    const BasicAudioInfo info = reader->GetBasicAudioInfo();
    EXPECT_EQ(static_cast<bool>(audio), c.reader);
    EXPECT_EQ(info.HasStream(), c.reader);
    EXPECT_EQ(info.buffer.data, nullptr);  // the copy carries no sample entry
    EXPECT_EQ(info.timeScale, 0u);
    if (!c.reader) {
      EXPECT_EQ(reader->GetAudioConfigData(), nullptr);
      continue;
    }
    EXPECT_EQ(info.sampleEntryType, c.codec);
    EXPECT_EQ(info.sampleRate, 48000u);
    EXPECT_EQ(info.channelCount, c.channels);
    EXPECT_EQ(info.bitsPerSample, c.entryBits);
    EXPECT_EQ(audio->bitsPerSample, c.readerBits);
    EXPECT_EQ(audio->channelCount, c.channels);
    // The sound entry as stored: its big-endian channel count at 24 says
    // what the record says (the pair's entry is rewritten to stereo).
    ASSERT_GT(reader->GetAudioConfigSize(), 26u);
    const std::uint8_t* entry = reader->GetAudioConfigData();
    EXPECT_EQ((entry[24] << 8 | entry[25]), c.channels);
    EXPECT_EQ(static_cast<std::uint32_t>(entry[4] << 24 | entry[5] << 16 | entry[6] << 8 | entry[7]), c.codec);
  }
}

TEST_F(SourceReader, PerStreamReadersNeedFourStreams) {
  ClipShape shape;
  shape.frames = 6;
  shape.audio = Audio::kSowt;
  shape.audioTracks = 4;
  shape.timecode = true;
  const std::string four = Make(shape);
  std::shared_ptr<VRMovieSourceReader2> reader = VRMovieSourceReader2::Create(AsU16(four));
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->GetVideoTrackReader());
  EXPECT_TRUE(reader->GetTimecodeTrackReader());
  EXPECT_FALSE(reader->GetAudioTrackReader());
  EXPECT_FALSE(reader->GetBasicAudioInfo().HasStream());
  EXPECT_TRUE(reader->ReadTimedMetadata(0).empty());
  EXPECT_EQ(reader->GetBasicVideoInfo().sampleCount, 6u);
  // One mono reader and one record per sound track, in track order; the
  // tracks hold tones of different pitch, so their first records differ.
  std::vector<std::vector<std::uint8_t>> first;
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const CUSharedPtr<VRAudioTrackReader>& audio = reader->streamAudioReaders[s];
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->channelCount, 1);
    EXPECT_EQ(reader->streamAudioInfos[s].channelCount, 1);
    EXPECT_EQ(reader->streamAudioInfos[s].sampleEntryType, FourCC("sowt"));
    if (s > 0) { EXPECT_GT(reader->streamAudioInfos[s].streamIndex, reader->streamAudioInfos[s - 1].streamIndex); }
    std::vector<std::uint8_t> bytes(audio->maxSampleSize);
    std::int32_t size = 0;
    std::int64_t position = 0;
    ASSERT_TRUE(audio->readFrame(audio.Get(), 0, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &size,
                                 &position));
    bytes.resize(static_cast<std::size_t>(size));
    // ffmpeg's own copy of the same stream starts with the same bytes.
    const std::string copied = hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -i '" + four + "' -map 0:a:" +
                                                           std::to_string(s) + " -f s16le - 2>/dev/null");
    ASSERT_GE(copied.size(), bytes.size());
    EXPECT_EQ(std::memcmp(copied.data(), bytes.data(), bytes.size()), 0);
    for (const auto& earlier : first) EXPECT_NE(earlier, bytes);
    first.push_back(bytes);
  }

  // One stereo stream or none: no per-stream reader.
  for (const auto& [audio, tracks] : {std::pair{Audio::kSowt, 1}, std::pair{Audio::kNone, 1}}) {
    ClipShape other;
    other.frames = 6;
    other.audio = audio;
    other.audioTracks = tracks;
    EXPECT_FALSE(VRMovieSourceReader2::Create(AsU16(Make(other))));
  }
}

}  // namespace
