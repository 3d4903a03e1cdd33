// Frames per second of the decode road: the export source and decoder
// tasks turning a 3840x1920 H.264 clip into NV12 pictures (into a sink that
// takes them), beside libavcodec decoding the same Annex B packets with as
// many threads, receiving every frame, in the same run, and both taking
// turns within one benchmark for a ratio the machine's load does not skew.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/moviekit/FBCMovieKitExportSourceTask.h"
#include "app/moviekit/FBCMovieKitMovieDecoderTask.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "platform/fs/WorkFolder.h"
#include "tests/support/movies/MakerClips.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 1920;
constexpr int kFrames = 48;

const std::string& Clip() {
  static const std::string path = [] {
    std::string folder;
    if (!hlx::fs::GetWorkFolder(folder)) return std::string();
    const std::string out = folder + "/decode_bench.MP4";
    bool ok = false;
    hlx::testmovies::RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" +
            std::to_string(kHeight) + ":rate=30000/1001 -frames:v " + std::to_string(kFrames) +
            " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 -bf 2 -x264-params keyint=12:min-keyint=12:scenecut=0"
            " -video_track_timescale 30000 -f mp4 '" + out + "'",
        &ok);
    if (!ok || !hlx::testmovies::MarkAsMakersFile(out)) return std::string();
    return out;
  }();
  return path;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Takes every picture and lets it go.
class CountingSink : public FBCMovieKitMovieBaseUnit {
 public:
  CountingSink() : m_pool(FBCMovieKitMemAllocator::Create(kWidth * kHeight * 3 / 2, 3)) {}
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return FBCMovieKitMediaSample::Create(m_pool); }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject>) override {
    m_count.fetch_add(1);
    return ResultSuccess;
  }
  std::atomic<int> m_count{0};

 private:
  CUSharedPtr<FBCMovieKitMemAllocator> m_pool;
};

int Threads() { return static_cast<int>(std::min<std::uint32_t>(GetWorkerThreadCount(), 16)); }

// The packets exactly as the source task hands them to the decoder.
std::vector<std::vector<std::uint8_t>> ReadPackets() {
  std::vector<std::vector<std::uint8_t>> packets;
  std::shared_ptr<VRMovieSourceReader> reader = VRMovieSourceReader::Create(Wide(Clip()));
  CUSharedPtr<VRVideoTrackReader> track = reader ? reader->GetVideoTrackReader() : CUSharedPtr<VRVideoTrackReader>();
  if (!track) return packets;
  std::vector<std::uint8_t> buffer(0x1400400);
  for (std::int64_t i = 0; i < track->GetFrameCount(); ++i) {
    std::uint32_t size = 0;
    SampleTiming timing;
    if (!track->ReadSample(static_cast<std::uint64_t>(i), buffer.data(), buffer.size(), &size, &timing)) break;
    packets.emplace_back(buffer.begin(), buffer.begin() + size);
  }
  return packets;
}

// libavcodec with a context of its own kept over its runs, as the road
// keeps its decoder: every run decodes the packets, receives every frame
// and returns the context to its start state.
class Libavcodec {
 public:
  Libavcodec() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    m_context = avcodec_alloc_context3(codec);
    m_context->thread_count = Threads();
    m_context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    avcodec_open2(m_context, codec, nullptr);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
  }
  ~Libavcodec() {
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_context);
  }
  // The frames it gave.
  std::int64_t Run(const std::vector<std::vector<std::uint8_t>>& packets) {
    std::int64_t frames = 0;
    auto drain = [&] {
      while (avcodec_receive_frame(m_context, m_frame) == 0) {
        ++frames;
        av_frame_unref(m_frame);
      }
    };
    for (const auto& bytes : packets) {
      av_new_packet(m_packet, static_cast<int>(bytes.size()));
      std::copy(bytes.begin(), bytes.end(), m_packet->data);
      while (avcodec_send_packet(m_context, m_packet) == AVERROR(EAGAIN)) drain();
      av_packet_unref(m_packet);
      drain();
    }
    avcodec_send_packet(m_context, nullptr);
    drain();
    avcodec_flush_buffers(m_context);
    return frames;
  }

 private:
  AVCodecContext* m_context = nullptr;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
};

// A chain of the export source and decoder tasks into a counting sink.
struct Road {
  CUSharedPtr<FBCMovieKitExportSourceTask> source;
  CUSharedPtr<FBCMovieKitMovieDecoderTask> decoder;
  CUSharedPtr<CountingSink> sink;
  int target = 0;

  bool Make() {
    VRSetOutsideLibraryFolder(HLX_BIN_DIR);
    if (!MCDecoderLoadLibraries()) return false;
    source = FBCMovieKitExportSourceTask::Create(Wide(Clip()));
    decoder = FBCMovieKitMovieDecoderTask::Create(false, false, 2);
    sink = CUSharedPtr<CountingSink>(new CountingSink());
    if (!source || !decoder) return false;
    source->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(decoder));
    decoder->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink));
    return true;
  }
  // Exports the clip's frames once more; false when the decoder stopped.
  bool Export() {
    target += kFrames;
    source->SetRange(0, kFrames - 1);
    source->SetPlaybackRate(1.0f);
    while (sink->m_count.load() < target || !source->IsIdle() || !decoder->IsIdle()) {
      if (decoder->GetState() == Stopped) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  ~Road() {
    if (source) source->SetDownstream({});
    if (decoder) decoder->SetDownstream({});
  }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The road and libavcodec taking turns within each iteration, so that the
// machine's load falls on both alike: the ratio of their frame rates is
// the figure to hold against 0.9. The iteration time is the road's.
void BM_RoadBesideLibavcodecInTurns(benchmark::State& state) {
  if (Clip().empty()) {
    state.SkipWithError("no clip (ffmpeg)");
    return;
  }
  const std::vector<std::vector<std::uint8_t>> packets = ReadPackets();
  Road road;
  if (packets.empty() || !road.Make()) {
    state.SkipWithError("no packets or no chain");
    return;
  }
  // Each side's first run, which makes its decoder's threads and buffers,
  // outside the times below.
  Libavcodec peer;
  if (peer.Run(packets) != kFrames || !road.Export()) {
    state.SkipWithError("a first run failed");
    return;
  }
  double roadSeconds = 0, peerSeconds = 0;
  std::int64_t roadFrames = 0, peerFrames = 0;
  std::vector<double> ratios;  // of each turn: a load spike spoils one, not the figure
  for (auto _ : state) {
    const auto peerStart = std::chrono::steady_clock::now();
    peerFrames += peer.Run(packets);
    const double peerTurn = Seconds(peerStart);
    peerSeconds += peerTurn;
    const auto roadStart = std::chrono::steady_clock::now();
    if (!road.Export()) {
      state.SkipWithError("decoder stopped");
      return;
    }
    const double seconds = Seconds(roadStart);
    ratios.push_back(peerTurn / seconds);  // the same frames: the ratio of the rates
    roadSeconds += seconds;
    roadFrames += kFrames;
    state.SetIterationTime(seconds);
  }
  const double roadFps = roadFrames / roadSeconds;
  const double peerFps = peerFrames / peerSeconds;
  state.counters["road_fps"] = roadFps;
  state.counters["libavcodec_fps"] = peerFps;
  state.counters["ratio"] = roadFps / peerFps;
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
  state.counters["median_ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
  state.counters["threads"] = Threads();
}

void BM_DecodeRoadTasks(benchmark::State& state) {
  if (Clip().empty()) {
    state.SkipWithError("no clip (ffmpeg)");
    return;
  }
  // One chain for the whole run, as an export of several ranges would use
  // it: every iteration exports the clip's frames once more.
  const auto openStart = std::chrono::steady_clock::now();
  Road road;
  if (!road.Make()) {
    state.SkipWithError("decoder libraries missing or chain not made");
    return;
  }
  const double openSeconds = Seconds(openStart);
  // The first export of the fresh chain, outside the time below.
  const auto firstStart = std::chrono::steady_clock::now();
  if (!road.Export()) {
    state.SkipWithError("decoder stopped");
    return;
  }
  const double firstSeconds = Seconds(firstStart);
  std::int64_t frames = 0;
  for (auto _ : state) {
    if (!road.Export()) {
      state.SkipWithError("decoder stopped");
      return;
    }
    frames += kFrames;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["threads"] = Threads();
  // Opening the clip and making the tasks, and the first export, once.
  state.counters["open_ms"] = openSeconds * 1000.0;
  state.counters["first_export_ms"] = firstSeconds * 1000.0;
}

void BM_LibavcodecSamePackets(benchmark::State& state) {
  if (Clip().empty()) {
    state.SkipWithError("no clip (ffmpeg)");
    return;
  }
  const std::vector<std::vector<std::uint8_t>> packets = ReadPackets();
  if (packets.empty()) {
    state.SkipWithError("no track");
    return;
  }
  Libavcodec peer;
  peer.Run(packets);  // the first run makes the decoder's threads and buffers
  std::int64_t frames = 0;
  for (auto _ : state) frames += peer.Run(packets);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["threads"] = Threads();
}

// The wrapper and the decoder library alone on the same packets, one
// thread feeding: what the decoder task adds is the difference to the road.
void BM_DecoderWrapperSamePackets(benchmark::State& state) {
  if (Clip().empty()) {
    state.SkipWithError("no clip (ffmpeg)");
    return;
  }
  VRSetOutsideLibraryFolder(HLX_BIN_DIR);
  const std::vector<std::vector<std::uint8_t>> packets = ReadPackets();
  if (!MCDecoderLoadLibraries() || packets.empty()) {
    state.SkipWithError("no library or track");
    return;
  }
  std::vector<std::uint8_t> picture(kWidth * kHeight * 3 / 2);
  std::int64_t frames = 0;
  for (auto _ : state) {
    CMCH264Decoder decoder;
    MovieDecoderInitParam param;
    param.fourcc = kFourccNV12;
    decoder.Initialize(param);
    std::uint32_t size = 0, consumed = 0;
    bool ready = false, error = false;
    for (const auto& bytes : packets) {
      decoder.Decode(bytes.data(), static_cast<std::uint32_t>(bytes.size()), picture.data(),
                     static_cast<std::uint32_t>(picture.size()), &size, &ready, &error, &consumed);
      if (ready) ++frames;
    }
    do {
      decoder.Decode(nullptr, 0, picture.data(), static_cast<std::uint32_t>(picture.size()), &size, &ready, &error,
                     &consumed);
      if (ready) ++frames;
    } while (ready);
    decoder.Close();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DecoderWrapperSamePackets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DecodeRoadTasks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_LibavcodecSamePackets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_RoadBesideLibavcodecInTurns)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(6.0);

}  // namespace
