// Multiplexing speed: one synthetic H.264 track of 256 KiB pictures at
// 30000/1001 with 48 kHz PCM beside it, written to a file in the system's
// temporary folder. The default run muxes 64 MiB of pictures; set
// HLX_MP4MUX_BENCH_FULL=1 for the 1 GiB track as well.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "libs/mp4mux/mux/CMP4MultiplexerImpl.h"
#include "platform/text/Text.h"

namespace {

// Each benchmark iteration builds its two tracks and attaches them to a new multiplexer with the
// timer paused, then resumes it for the call that writes the file. The timer stops again while the
// file is sized and deleted, so the next pass finds no old output. Throughput comes from the sizes
// of the finished files, which include the audio and container data as well as the pictures.
constexpr uint32_t kPictureBytes = 256 * 1024;

// A finished video writer whose temporary track holds `pictures` pictures.
class SyntheticVideoTrack : public HLXVideoTrackReaderWriter {
 public:
  bool Make(uint32_t pictures) {
    param_.width = 3840;
    param_.height = 1920;
    param_.rateNumerator = 30000;
    param_.rateDenominator = 1001;
    param_.gopMode = 2;
    sps_ = {0x67, 0x64, 0x00, 0x33, 0xac, 0xd9, 0x40};
    pps_ = {0x68, 0xeb, 0xe3, 0xcb, 0x22, 0xc0};
    if (!track_.Create()) return false;
    std::vector<uint8_t> picture(kPictureBytes, 0x5A);
    const uint8_t startCode[5] = {0, 0, 0, 1, 0x41};
    // The 0x5A filler contains no zero byte, so no second start code can appear inside a picture.
    std::copy(startCode, startCode + 5, picture.begin());
    for (uint32_t i = 0; i < pictures; ++i) {
      // Every fifteenth picture, starting with the first, gets the H.264 IDR header byte; the
      // record below has to flag the same pictures.
      picture[4] = i % 15 == 0 ? 0x65 : 0x41;
      if (!track_.Write(picture.data(), picture.size())) return false;
      // Times count in units of 1/30000 s, so picture 2 starts at 2002.
      records_.push_back(VideoSampleRecord{i * uint64_t{1001}, 0, kPictureBytes, uint8_t{i % 15 == 0}});
    }
    track_.Close();
    return true;
  }
};

std::unique_ptr<HLXAudioTrackWriter> MakePCM(uint64_t frames) {
  std::unique_ptr<HLXAudioTrackWriter> writer(HLXAudioTrackWriter::CreateWriter());
  HLXAudioTrackFormat format;
  format.totalSampleFrames = frames;
  if (!writer || !writer->Open(format)) return nullptr;
  // Finish pads the whole track with silence.
  if (!writer->Finish()) return nullptr;
  return writer;
}

void BM_MultiplexTrack(benchmark::State& state) {
  const uint64_t megabytes = static_cast<uint64_t>(state.range(0));
  const uint32_t pictures = static_cast<uint32_t>(megabytes * 1024 * 1024 / kPictureBytes);
  const std::string out =
      (std::filesystem::temp_directory_path() / ("hlx-mp4mux-bench-" + std::to_string(::getpid()) + ".mp4")).string();
  const std::u16string wide = hlx::text::Utf8ToUtf16(out);
  uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SyntheticVideoTrack video;
    if (!video.Make(pictures)) {
      state.SkipWithError("no temporary track");
      break;
    }
    // The audio lasts as long as the pictures: 256 of them give 256256 * 48000 / 30000 = 410009
    // frames, rounded down. Dividing last keeps the loss below one frame.
    std::unique_ptr<HLXAudioTrackWriter> audio = MakePCM(uint64_t{pictures} * 1001 * 48000 / 30000);
    CMP4MultiplexerImpl mux;
    if (!audio || !mux.AttachTracks(&video, audio.get(), nullptr)) {
      state.SkipWithError("tracks refused");
      break;
    }
    state.ResumeTiming();
    if (mux.Multiplex(wide.c_str(), nullptr, nullptr) != 0) {
      state.SkipWithError("multiplex failed");
      break;
    }
    state.PauseTiming();
    bytes += std::filesystem::file_size(out);
    std::filesystem::remove(out);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
  const char* full = std::getenv("HLX_MP4MUX_BENCH_FULL");
  // Iterations applies to the whole registration, so with the variable set the 64 MiB case also
  // runs once.
  if (full != nullptr && full[0] == '1') b->Arg(1024)->Iterations(1);
}

BENCHMARK(BM_MultiplexTrack)->Apply(Sizes);

}  // namespace
