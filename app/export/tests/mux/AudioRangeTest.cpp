// The audio road of a DPX export end to end: the audio source task reads a
// clip's 'twos' track and hands it to the DPX multiplexer, which cuts it to
// the range and writes the WAV file; judged against ffmpeg's trim of the
// same samples and soxi.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/export/VRDPXExportMultiplexer.h"
#include "app/moviekit/FBCMovieKitAudioSourceTask.h"
#include "app/moviekit/VRMovieSourceReader.h"
#include "tests/support/movies/MakerClips.h"

namespace {
namespace audio_range_test {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so the caller's size or content check is
// what reports it.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The bytes of a WAV file's data chunk.
std::vector<std::uint8_t> WaveData(const std::vector<std::uint8_t>& file) {
  // Chunks start after the 12 bytes of "RIFF", the RIFF size and "WAVE"; each has a four-byte name
  // and a little-endian size ahead of its payload.
  std::size_t at = 12;
  while (at + 8 <= file.size()) {
    // The top byte is widened to unsigned first, since a value of 0x80 or more shifted by 24 would
    // not fit an int.
    const std::uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | std::uint32_t(file[at + 7]) << 24;
    if (std::string(file.begin() + at, file.begin() + at + 4) == "data")
      return std::vector<std::uint8_t>(file.begin() + at + 8, file.begin() + std::min<std::size_t>(file.size(), at + 8 + size));
    // Chunks are padded to an even length that the size field leaves out: a size of 5 moves on by
    // 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  return {};
}

TEST(DPXAudioRange, TheWaveOfARangeEqualsFfmpegsTrim) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  hlx::testmovies::ClipShape shape;
  shape.audio = hlx::testmovies::ClipShape::Audio::kTwos;
  // With 100 frames the clip has sound on both sides of frames 30 to 89, so the cut is tested at
  // the start and at the end.
  shape.frames = 100;
  std::string error;
  const std::string clip = hlx::testmovies::MakeClip(shape, &error);
  ASSERT_FALSE(clip.empty()) << error;
  const std::u16string source = fs::path(clip).u16string();
  std::shared_ptr<VRMovieSourceReader> reader = VRMovieSourceReader::Create(source);
  ASSERT_TRUE(reader);

  // mkdtemp writes the chosen name over the X's, so the string must be writable and holds the real
  // path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "dpx-audio-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string root = pattern;
  // Removed however the test ends, a failed assertion included.
  struct RemoveAtEnd {
    std::string path;
    ~RemoveAtEnd() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removeRoot{root};
  CUSharedPtr<VRExportMultiplexerInitParam> p(new VRExportMultiplexerInitParam());
  p->outputName = u"CLIP0001";
  p->outputFolder = fs::path(root).u16string();
  p->sourcePath = source;
  p->format = GetExportFormatTraits(kExportDPX);
  p->outputWidth = 16;
  p->outputHeight = 8;
  p->firstFrame = 30;
  p->lastFrame = 89;
  p->videoInfo = reader->GetBasicVideoInfo();
  p->audioInfo = reader->GetBasicAudioInfo();
  // Three 16-bit components for each pixel: 16 * 8 * 6 = 768 bytes, the size each frame below is
  // given.
  p->bufferSize = 16 * 8 * 6;
  p->bufferCount = 3;
  CUSharedPtr<VRDPXExportMultiplexer> mux = VRDPXExportMultiplexer::Create(p);
  ASSERT_TRUE(mux);
  ASSERT_EQ(mux->GetStartStatus(), 0);
  // At 30000/1001 frames a second a frame lasts 1601.6 sample frames: 30 * 1601.6 = 48048. The end
  // is exclusive, the start of frame 90: 90 * 1601.6 = 144144.
  EXPECT_EQ(mux->GetAudioStart(), 48048u);
  EXPECT_EQ(mux->GetAudioEnd(), 144144u);

  CUSharedPtr<FBCMovieKitAudioSourceTask> audio = FBCMovieKitAudioSourceTask::Create(source, false);
  ASSERT_TRUE(audio);
  // Sink, range and position are all set before the playback rate, after which the test only waits
  // for the units.
  audio->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(mux));
  audio->SetRange(30, 89);
  ASSERT_EQ(audio->Seek(30), ResultSuccess);
  const FBCMovieKitAudioUnitRange units = audio->GetAudioRange();
  audio->SetPlaybackRate(1.0f);
  // One deadline serves both waits, the sound's here and the finished file's further down.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The index passing the last unit is not enough; the task must also be idle before it is
  // detached from the multiplexer.
  while ((audio->GetCurrentAudioIndex() <= units.last || !audio->IsIdle()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_GT(audio->GetCurrentAudioIndex(), units.last);
  audio->SetDownstream({});

  // The frames of the range; the last one completes the files.
  for (std::int64_t i = 30; i <= 89; ++i) {
    CUSharedPtr<FBCMovieKitMediaSample> frame = mux->GetInputSample();
    ASSERT_TRUE(frame);
    std::memset(frame->GetData(), 0, 16 * 8 * 6);
    frame->SetSize(16 * 8 * 6);
    // Indices count from the clip's start, as firstFrame and lastFrame do, not from the range's.
    frame->frameIndex = i;
    frame->width = 16;
    frame->height = 8;
    ASSERT_EQ(mux->ReceiveSample(CUSharedPtr<CUObject>(frame)), ResultSuccess);
  }
  // The sequence's folder takes its name once the files are complete.
  const fs::path wav = fs::path(root) / "CLIP0001" / "CLIP0001_00000001.WAV";
  while (!fs::exists(wav) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(fs::exists(wav));

  const fs::path reference = fs::path(root) / "reference.raw";
  bool ok = false;
  // The trim takes the same exclusive end. The track is big-endian and the reference little-endian
  // like a WAV file, so equal bytes also prove the byte order was swapped.
  hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -y -i '" + clip +
                                  "' -map 0:a:0 -af atrim=start_sample=48048:end_sample=144144 -f s16le -c:a pcm_s16le '" +
                                  reference.string() + "'",
                              &ok);
  ASSERT_TRUE(ok);
  const std::vector<std::uint8_t> expected = ReadAll(reference);
  // 144144 - 48048 = 96096 stereo frames of 4 bytes. Fixing the size first keeps an empty
  // reference from matching a WAV without a data chunk.
  ASSERT_EQ(expected.size(), 96096u * 4);
  EXPECT_TRUE(WaveData(ReadAll(wav)) == expected);
  // The byte comparison skips the header, so soxi checks the length, rate and channel count it
  // declares.
  EXPECT_EQ(hlx::testmovies::RunCommand("soxi -s '" + wav.string() + "'"), "96096\n");
  EXPECT_EQ(hlx::testmovies::RunCommand("soxi -r '" + wav.string() + "'"), "48000\n");
  EXPECT_EQ(hlx::testmovies::RunCommand("soxi -c '" + wav.string() + "'"), "2\n");
  mux.Reset();
}

}  // namespace audio_range_test
}  // namespace
