// Frames per second of the playback filters' decode: the MP4 parser and the
// movie decoder filter playing a 3840x1920 H.264 and an HEVC clip into a
// renderer without clock that only counts, beside `ffmpeg -threads N -i
// clip -f null -` with the decoder's thread count, in the same run; and the
// LUT filter's conversion on one worker beside single-threaded libswscale
// NV12 to RGB24 of the same frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/filters/CLUTApplyThread.h"
#include "libs/filters/CMovieDecodeFilter.h"
#include "libs/filters/FrameKind.h"
#include "libs/filters/TVRParseFilter.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/dshow/Renderer.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"
#include "tests/support/movies/MakerClips.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace hlx::dshow;
using namespace tvrflts;
namespace tv = hlx::testmovies;

// Measures two stages against a peer doing the same work in the same loop. For decoding, a clip is
// encoded once per codec, a filter graph is built around it, and each iteration runs ffmpeg and
// then replays the graph, waiting on the renderer's count of stream ends. For colour conversion,
// one synthetic frame goes through libswscale and then the LUT converter. Only the project's side
// is reported as the iteration time; the peer's seconds are summed separately and appear in the
// counters.
constexpr int kWidth = 3840;
constexpr int kHeight = 1920;
constexpr int kFrames = 48;

// Returns the clip's path, or an empty string when any step failed. The lambda returns normally on
// failure too, so call_once counts it as done and a failed clip is not tried again in this
// process.
const std::string& Clip(bool hevc) {
  static std::string paths[2];
  static std::once_flag made[2];
  std::call_once(made[hevc], [hevc] {
    std::string folder;
    if (!hlx::fs::GetWorkFolder(folder)) return;
    const std::string out = folder + (hevc ? "/filters_decode_hevc.MP4" : "/filters_decode_avc.MP4");
    // Fixed key frames every 12 frames put them at 0, 12, 24 and 36 of the 48; the B-frames make
    // the decoder reorder its output.
    const std::string codec = hevc ? " -c:v libx265 -tag:v hvc1 -x265-params log-level=none:keyint=12:min-keyint=12:scenecut=0:bframes=2"
                                   : " -c:v libx264 -x264-params keyint=12:min-keyint=12:scenecut=0 -bf 2";
    bool ok = false;
    tv::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" +
                       std::to_string(kHeight) + ":rate=30000/1001 -frames:v " + std::to_string(kFrames) + codec +
                       " -preset veryfast -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 -colorspace bt709"
                       " -video_track_timescale 30000 -f mp4 '" + out + "'",
                   &ok);
    // The path is published only after the encode and all three changes to the file succeed, so a
    // half-prepared clip is never played.
    if (ok && tv::MarkAsMakersFile(out) && tv::EnableEveryTrack(out) && tv::AppendMakerBox(out, kWidth, kHeight))
      paths[hevc] = out;
  });
  return paths[hevc];
}

// Caps the count at 16: 6 workers give 6, 24 give 16.
int Threads() { return static_cast<int>(std::min<std::uint32_t>(GetWorkerThreadCount(), 16)); }

// Counts what reaches it and lets it go at once.
class NullRenderer final : public CBaseRenderer {
 public:
  static NullRenderer* Create() {
    HRESULT hr = S_OK;
    return new NullRenderer(&hr);
  }
  HRESULT CheckMediaType(const MediaType&) override { return S_OK; }
  HRESULT DoRenderSample(IMediaSample*) override {
    ++frames;
    return S_OK;
  }
  // The lock covers the count alone; it is released before the waiter is woken and before the base
  // class runs, so neither meets a held mutex.
  HRESULT EndOfStream() override {
    {
      std::lock_guard hold(mutex);
      ++ends;
    }
    changed.notify_all();
    return CBaseRenderer::EndOfStream();
  }
  // Waits for a running total, not a flag, so an end that arrives before the wait begins is still
  // seen. Gives up with false after 120 seconds.
  bool WaitForEnd(int count) {
    std::unique_lock hold(mutex);
    return changed.wait_for(hold, std::chrono::seconds(120), [&] { return ends >= count; });
  }
  // Atomic because samples may arrive on a streaming thread while the benchmark reads the count.
  std::atomic<int> frames{0};
  int ends = 0;
  std::mutex mutex;
  std::condition_variable changed;

 private:
  explicit NullRenderer(HRESULT* hr) : CBaseRenderer(hlx::com::MakeGuid("{7E3A0051-0000-4000-8000-00000000BE0C}"), u"Null", nullptr, hr) {}
};

// Throws std::out_of_range when the filter has no pin at that index.
ComPtr<IPin> PinOf(IBaseFilter* filter, std::size_t index) {
  std::vector<ComPtr<IPin>> pins;
  filter->EnumPins(&pins);
  return pins.at(index);
}

// parser → decoder → null renderer, played from the start again for each run.
struct Playback {
  ComPtr<IGraphBuilder> builder;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaSeeking> seeking;
  // Not a counted reference: the graph keeps the filter alive, so use it only while builder holds
  // the graph.
  NullRenderer* renderer = nullptr;
  // Runs started so far; it must keep step with the renderer's ends, which is never reset.
  int runs = 0;

  bool Make(const std::string& path) {
    // Has to come before CoCreateInstance, which looks up the filter graph's class.
    hlx::dshow::RegisterBuiltInClasses();
    if (CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         builder.ReleaseAndGetVoidAddress()) != S_OK)
      return false;
    builder->QueryInterface(IID_IMediaControl, control.ReleaseAndGetVoidAddress());
    HRESULT hr = E_FAIL;
    ComPtr<IBaseFilter> parser, decoder, sink;
    TVRParseFilter::CreateInstance(nullptr, &hr)->NonDelegatingQueryInterface(IID_IBaseFilter, parser.ReleaseAndGetVoidAddress());
    CMovieDecodeFilter::CreateInstance(nullptr, &hr)->NonDelegatingQueryInterface(IID_IBaseFilter, decoder.ReleaseAndGetVoidAddress());
    renderer = NullRenderer::Create();
    renderer->NonDelegatingQueryInterface(IID_IBaseFilter, sink.ReleaseAndGetVoidAddress());
    builder->AddFilter(parser.Get(), u"parser");
    builder->AddFilter(decoder.Get(), u"decoder");
    builder->AddFilter(sink.Get(), u"null");
    // Without a clock the renderer does not hold samples until they are due; with one, 48 frames
    // at 29.97 per second would take about 1.6 s however fast the decoder is.
    renderer->SetSyncSource(nullptr);
    ComPtr<IFileSourceFilter> source;
    parser->QueryInterface(IID_IFileSourceFilter, source.ReleaseAndGetVoidAddress());
    if (!source || source->Load(hlx::text::Utf8ToUtf16(path).c_str(), nullptr) != S_OK) return false;
    // As used here, the decoder's pin 0 takes the parser's output and its pin 1 feeds the
    // renderer.
    if (builder->Connect(PinOf(parser.Get(), 0).Get(), PinOf(decoder.Get(), 0).Get()) != S_OK) return false;
    if (builder->Connect(PinOf(decoder.Get(), 1).Get(), PinOf(sink.Get(), 0).Get()) != S_OK) return false;
    PinOf(decoder.Get(), 1)->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress());
    // Play() uses both pointers unchecked, so a graph lacking either is refused here.
    return control && seeking;
  }
  // Plays the clip from frame 0 to its end; false when it did not end.
  bool Play() {
    control->Stop();
    LONGLONG zero = 0;
    // Goes back to the start while stopped; otherwise a second run would begin where the last one
    // ended. The null stop position leaves the end as it is.
    seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, 0);
    if (FAILED(control->Run())) return false;
    // The third run waits until three ends have been counted in all.
    return renderer->WaitForEnd(++runs);
  }
  ~Playback() {
    // The pointer is null if Make() failed early. Stopping here, before the members are released,
    // ends streaming while the filters still exist.
    if (control) control->Stop();
  }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The filters and ffmpeg take turns within each iteration, so the
// machine's load falls on both alike; the figure to hold against 0.85 is
// the ratio of their frame rates.
void BM_FiltersBesideFfmpeg(benchmark::State& state) {
  const bool hevc = state.range(0) != 0;
  const std::string& path = Clip(hevc);
  if (path.empty() || !tv::LoadMetadataCore()) {
    state.SkipWithError("no clip (ffmpeg) or no metadata core");
    return;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    // The enclosing block makes the graph stop and release its interfaces before the
    // CoUninitialize that follows it.
    Playback playback;
    // One untimed play first proves that the graph reaches its end and keeps first-run costs out
    // of the figures.
    if (!playback.Make(path) || !playback.Play()) {
      state.SkipWithError("the graph did not play");
      return;
    }
    // Decodes just the first video track and discards the frames. The time taken for it includes
    // starting the process.
    const std::string ffmpeg = "ffmpeg -nostdin -v error -threads " + std::to_string(Threads()) + " -i '" + path +
                               "' -map 0:v:0 -f null - 2>/dev/null";
    double ours = 0, theirs = 0;
    int frames = 0;
    for (auto _ : state) {
      const auto peerStart = std::chrono::steady_clock::now();
      tv::RunCommand(ffmpeg);
      theirs += Seconds(peerStart);
      // The renderer's count runs on across plays, so each run's frames are the difference.
      const int before = playback.renderer->frames.load();
      const auto start = std::chrono::steady_clock::now();
      if (!playback.Play()) {
        state.SkipWithError("the graph did not end");
        break;
      }
      const double seconds = Seconds(start);
      ours += seconds;
      frames += playback.renderer->frames.load() - before;
      state.SetIterationTime(seconds);
    }
    const double iterations = static_cast<double>(state.iterations());
    // For example, four runs of 48 frames are 192; in 1.6 s that is 120 fps, and if ffmpeg needs
    // 2.0 s it makes 96, a ratio of 1.25.
    state.counters["filters_fps"] = frames / ours;
    state.counters["ffmpeg_fps"] = kFrames * iterations / theirs;
    state.counters["ratio"] = (frames / ours) / (kFrames * iterations / theirs);
    // Reads 48 when every frame reached the renderer; less means some were lost on the way.
    state.counters["frames_per_run"] = frames / iterations;
    state.counters["threads"] = Threads();
  }
  CoUninitialize();
}
BENCHMARK(BM_FiltersBesideFfmpeg)->Arg(0)->Arg(1)->ArgName("hevc")->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

// The LUT filter's conversion of one frame on a converter of one worker,
// beside libswscale converting the same NV12 frame to RGB24 on one thread.
void BM_LutOneWorkerBesideSwscale(benchmark::State& state) {
  std::vector<std::uint8_t> nv12(static_cast<std::size_t>(kWidth) * kHeight * 3 / 2);
  // Keeps each byte within 16 to 235, matching the limited range both converters are set to. As
  // 7919 is 219 modulo 220, the bytes run 16, 235, 234 and so on downwards.
  for (std::size_t i = 0; i < nv12.size(); ++i) nv12[i] = static_cast<std::uint8_t>(16 + (i * 7919) % 220);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  LutSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.fullRange = 0;
  std::unique_ptr<HLXYCbCrToRGBThreadConverterImpl> converter = HLXYCbCrToRGBThreadConverterImpl::Create(1);
  if (!converter || !converter->Setup(0, false, false, kWidth, kHeight, 0, true, 0)) {
    state.SkipWithError("no converter");
    return;
  }
  // Takes pointers to the converter and the settings, both declared earlier and so destroyed
  // later.
  CLUTApplyThread apply(converter.get(), kFrameNV12, &settings);
  SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_NV12, kWidth, kHeight, AV_PIX_FMT_RGB24, SWS_BICUBIC,
                                   nullptr, nullptr, nullptr);
  // BT.709 on both sides, limited range in and full range out; 1 << 16 is 1.0 in 16.16 fixed
  // point, leaving contrast and saturation unchanged.
  sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 0, sws_getCoefficients(SWS_CS_ITU709), 1, 0,
                           1 << 16, 1 << 16);
  // The CbCr plane follows 3840 x 1920 = 7372800 luma bytes. Its rows hold 1920 two-byte pairs,
  // hence the same stride of 3840.
  const std::uint8_t* planes[2] = {nv12.data(), nv12.data() + static_cast<std::size_t>(kWidth) * kHeight};
  const int strides[2] = {kWidth, kWidth};
  std::uint8_t* out[1] = {rgb.data()};
  const int outStride[1] = {kWidth * 3};
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto peerStart = std::chrono::steady_clock::now();
    // Both sides write to the same RGB buffer; only the time is kept, so overwriting does no harm.
    sws_scale(sws, planes, strides, 0, kHeight, out, outStride);
    theirs += Seconds(peerStart);
    const auto start = std::chrono::steady_clock::now();
    if (!apply.AppLyLUTConvert(nv12.data(), rgb.data())) {
      state.SkipWithError("conversion failed");
      break;
    }
    const double seconds = Seconds(start);
    ours += seconds;
    state.SetIterationTime(seconds);
  }
  sws_freeContext(sws);
  state.counters["lut_fps"] = static_cast<double>(state.iterations()) / ours;
  state.counters["swscale_fps"] = static_cast<double>(state.iterations()) / theirs;
  // Each side converts one frame per iteration, so the frame counts cancel: 30 ms against our 20
  // ms gives 1.5, and above 1 the LUT filter is faster.
  state.counters["ratio"] = theirs / ours;
}
BENCHMARK(BM_LutOneWorkerBesideSwscale)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
