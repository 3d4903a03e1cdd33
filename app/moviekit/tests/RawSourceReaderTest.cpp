#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/moviekit/VRMovieSourceReader.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "platform/fs/WorkFolder.h"
#include "tests/support/boxes/BoxWriter.h"
#include "tests/support/boxes/MovieFixture.h"
#include "tests/support/jpeg/MakerMovie.h"
#include "tests/support/movies/MakerClips.h"

namespace {

std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  std::string folder;
  EXPECT_TRUE(hlx::fs::GetWorkFolder(folder));
  const std::string path = folder + "/" + name;
  EXPECT_TRUE(hlx::testsupport::WriteFile(path, bytes));
  return path;
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(RawSourceReader, DeliversSamplesAsStoredWithoutAPrefix) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  hlx::testmovies::ClipShape shape;
  shape.frames = 12;
  std::string error;
  const std::string path = hlx::testmovies::MakeClip(shape, &error);
  ASSERT_FALSE(path.empty()) << error;
  std::shared_ptr<VRRAWMovieSourceReader> raw = VRRAWMovieSourceReader::Create(U16(path));
  std::shared_ptr<VRMovieSourceReader> mp4 = VRMovieSourceReader::Create(U16(path));
  ASSERT_TRUE(raw && mp4);
  CUSharedPtr<VRRAWVideoTrackReader> stored = raw->GetRAWVideoTrackReader();
  CUSharedPtr<VRVideoTrackReader> annexB = mp4->GetVideoTrackReader();
  ASSERT_TRUE(stored && annexB);
  EXPECT_FALSE(raw->GetVideoTrackReader());
  EXPECT_TRUE(stored->parameterSets.empty());
  EXPECT_EQ(stored->codecType, 0x61766331u);  // avc1 passed on as read
  EXPECT_TRUE(raw->GetRawSampleEntry().empty());  // not a QRAW entry
  // The maker's box closes the file; it is handed out whole.
  const std::vector<std::uint8_t> file = hlx::testjpeg::ReadFile(path);
  const std::vector<std::uint8_t> box = raw->GetMetadataBox();
  ASSERT_GT(box.size(), 24u);
  EXPECT_TRUE(std::equal(box.begin(), box.end(), file.end() - static_cast<std::ptrdiff_t>(box.size())));
  EXPECT_EQ(std::memcmp(box.data() + 4, "uuid\x85\xc0\xb6\x87", 8), 0);
  EXPECT_EQ(stored->GetKeyFrameAtOrBefore(5), 0);
  std::vector<std::uint8_t> a(1 << 20), b(1 << 20);
  for (std::uint64_t i = 0; i < 12; ++i) {
    std::uint32_t sa = 0, sb = 0;
    SampleTiming ta, tb;
    ASSERT_TRUE(stored->ReadSample(i, a.data(), a.size(), &sa, &ta));
    ASSERT_TRUE(annexB->ReadSample(i, b.data(), b.size(), &sb, &tb));
    EXPECT_EQ(ta.presentationTime, tb.presentationTime);
    // The stored sample is the Annex B one without its prefix and with
    // length fields where the start codes are.
    const std::uint32_t prefix = i == 0 ? annexB->parameterSetsSize : 0;
    ASSERT_EQ(sa + prefix, sb) << i;
    std::vector<std::uint8_t> converted(sa);
    std::size_t written = 0;
    ASSERT_TRUE(ConvertLengthPrefixedToAnnexB(a.data(), sa, 4, converted.data(), converted.size(), &written));
    EXPECT_TRUE(std::equal(converted.begin(), converted.end(), b.begin() + prefix)) << i;
    EXPECT_NE(std::memcmp(a.data(), "\0\0\0\1", 4), 0) << i;
  }
  std::uint32_t size = 0;
  EXPECT_FALSE(stored->ReadSample(12, a.data(), a.size(), &size, nullptr));
  EXPECT_FALSE(stored->ReadSample(0, nullptr, a.size(), &size, nullptr));
}

TEST(RawSourceReader, AnMP4EntryIsNoRawSampleEntry) {
  hlx::testjpeg::MakerMovieOptions options;
  const std::string path = Write(hlx::testjpeg::BuildMakerMovie(options), "mp4-as-raw.KRX");
  std::shared_ptr<VRRAWMovieSourceReader> reader = VRRAWMovieSourceReader::Create(U16(path));
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->GetRawSampleEntry().empty());
  // The MP4 reader gives the same avc1 track (without a configuration) no reader.
  std::shared_ptr<VRMovieSourceReader> mp4 = VRMovieSourceReader::Create(U16(path));
  EXPECT_FALSE(mp4->GetVideoTrackReader());
}

// A raw clip of the maker with a QRAW entry, a time-code track and four
// mono sound tracks, which the information manager analyses.
std::string RawClip(const std::string& name, std::size_t soundTracks) {
  mi_clips::ClipPlan plan;
  plan.kind = mi_clips::ClipKind::Krx;
  plan.width = 256;
  plan.height = 128;
  plan.brandText = "TovinKRX0002_fixture";
  plan.audio.assign(soundTracks, {"sowt", 1, 16, 48000});
  std::string folder;
  EXPECT_TRUE(hlx::fs::GetWorkFolder(folder));
  const std::string path = folder + "/" + name;
  EXPECT_TRUE(mi_clips::WriteClip(plan, path));
  return path;
}

class RawClips : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(hlx::testmovies::LoadMetadataCore()); }
};

TEST_F(RawClips, TheRawReaderKeepsTheEntryTheBoxAndTheStoredTimeCode) {
  const std::string path = RawClip("R0001.KRX", 4);
  std::shared_ptr<VRRAWMovieSourceReader> reader = VRRAWMovieSourceReader::Create(U16(path));
  ASSERT_TRUE(reader);
  CUSharedPtr<VRRAWVideoTrackReader> video = reader->GetRAWVideoTrackReader();
  ASSERT_TRUE(video);
  EXPECT_EQ(video->codecType, 0x51524157u);  // QRAW
  EXPECT_EQ(video->width, 256u);
  EXPECT_TRUE(video->IsIntraOnly());
  EXPECT_EQ(reader->GetGOPLength(), 1u);
  EXPECT_TRUE(reader->GetBasicVideoInfo().HasStream());
  EXPECT_EQ(reader->GetBasicVideoInfo().sampleEntryType, 0x51524157u);
  EXPECT_EQ(reader->GetBrandKind(), -1);
  EXPECT_FALSE(reader->IsLogRecording());

  // The whole entry and the whole maker box, as stored.
  const std::vector<std::uint8_t> file = hlx::testjpeg::ReadFile(path);
  const std::vector<std::uint8_t> entry = reader->GetRawSampleEntry();
  ASSERT_GT(entry.size(), 8u);
  EXPECT_EQ(std::memcmp(entry.data() + 4, "QRAW", 4), 0);
  EXPECT_NE(std::search(file.begin(), file.end(), entry.begin(), entry.end()), file.end());
  const std::vector<std::uint8_t> box = reader->GetMetadataBox();
  ASSERT_GT(box.size(), 24u);
  EXPECT_EQ(std::memcmp(box.data() + 4, "uuid\x85\xc0\xb6\x87", 8), 0);
  EXPECT_NE(std::search(file.begin(), file.end(), box.begin(), box.end()), file.end());

  // The first time-code sample holds 1800 big-endian: the raw reader gives
  // its bytes as they lie, the MP4 reader the value.
  EXPECT_EQ(reader->GetFirstTimecodeValue(), __builtin_bswap32(1800u));
  EXPECT_EQ(reader->GetLastTimecodeValue(), __builtin_bswap32(1811u));
  EXPECT_TRUE(reader->GetTimecodeTrackReader());

  // Four mono streams: the first two as one stereo pair.
  CUSharedPtr<VRAudioTrackReader> pair = reader->GetAudioTrackReader();
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->channelCount, 2);
  EXPECT_EQ(reader->GetBasicAudioInfo().channelCount, 2);
  ASSERT_GT(reader->GetAudioConfigSize(), 25u);
  EXPECT_EQ(reader->GetAudioConfigData()[25], 2);
  EXPECT_FALSE(reader->ReadTimedMetadata(0).empty());

  // Opened for its headers alone, the clip gives the same headers and track,
  // but no clip records and no sound.
  std::shared_ptr<VRRAWMovieSourceReader> headers = VRRAWMovieSourceReader::CreateForHeaders(U16(path));
  ASSERT_TRUE(headers);
  EXPECT_EQ(headers->GetRawSampleEntry(), entry);
  EXPECT_EQ(headers->GetMetadataBox(), box);
  EXPECT_EQ(headers->ReadTimedMetadata(0), reader->ReadTimedMetadata(0));
  ASSERT_TRUE(headers->GetRAWVideoTrackReader());
  EXPECT_EQ(headers->GetRAWVideoTrackReader()->GetFrameCount(), video->GetFrameCount());
  EXPECT_EQ(headers->GetRAWVideoTrackReader()->frameDuration, video->frameDuration);
  EXPECT_FALSE(headers->GetBasicVideoInfo().HasStream());
  EXPECT_FALSE(headers->GetAudioTrackReader());
}

TEST_F(RawClips, ThePerStreamReaderOpensOnlyFourStreamClips) {
  std::shared_ptr<VRRAWMovieSourceReader2> reader = VRRAWMovieSourceReader2::Create(U16(RawClip("R0002.KRX", 4)));
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->GetRAWVideoTrackReader());
  EXPECT_TRUE(reader->GetTimecodeTrackReader());
  EXPECT_FALSE(reader->GetAudioTrackReader());
  EXPECT_FALSE(reader->GetBasicAudioInfo().HasStream());
  EXPECT_TRUE(reader->GetMetadataBox().empty());
  EXPECT_TRUE(reader->GetRawSampleEntry().empty());
  EXPECT_TRUE(reader->ReadTimedMetadata(0).empty());
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    ASSERT_TRUE(reader->streamAudioReaders[s]);
    EXPECT_EQ(reader->streamAudioReaders[s]->channelCount, 1);
    EXPECT_EQ(reader->streamAudioInfos[s].sampleEntryType, 0x736f7774u);  // sowt
    if (s > 0) { EXPECT_GT(reader->streamAudioInfos[s].streamIndex, reader->streamAudioInfos[s - 1].streamIndex); }
  }
  EXPECT_FALSE(VRRAWMovieSourceReader2::Create(U16(RawClip("R0003.KRX", 2))));
  EXPECT_FALSE(VRRAWMovieSourceReader2::Create(U16(RawClip("R0004.KRX", 1))));
}

// The maker's raw movie whose bare QRAW entry the parser cannot describe:
// the stream is there, but it gives no reader, rather than one without a
// description.
TEST(RawSourceReader, AStreamWithoutADescriptionIsRefused) {
  hlx::testjpeg::MakerMovieOptions options;
  options.raw = true;
  options.qzdaJpeg = std::vector<std::uint8_t>(16, 1);
  for (const bool inside : {false, true}) {
    options.boxInsideMovie = inside;
    const std::string path = Write(hlx::testjpeg::BuildMakerMovie(options), "bare-entry.KRX");
    std::shared_ptr<VRRAWMovieSourceReader> reader = VRRAWMovieSourceReader::Create(U16(path));
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->GetRAWVideoTrackReader()) << inside;
    EXPECT_TRUE(reader->GetRawSampleEntry().empty());
    EXPECT_EQ(reader->GetGOPLength(), 0u);
    EXPECT_FALSE(reader->GetMetadataBox().empty()) << inside;
  }
}

}  // namespace
