// The optical-transform task's step on a 3840 x 2160 RGB48 frame (output
// 3840 x 1920, the library's CPU object) beside a bare
// HLXOptraIF::ConvertImage of the same frame into a buffer of its own, in
// the same run, alternating. "x_bare" is the step's fastest time over the
// bare conversion's fastest: the task adds its queueing, the hand-over and
// the image object over the downstream's block, and no frame copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/optra/dll/HLXOptraDLL.h"

namespace {

constexpr int kInW = 3840, kInH = 2160, kOutW = 3840, kOutH = 1920;

// A still of the maker whose lens the transform reads; made once.
const std::u16string& LensSource() {
  static const std::u16string path = [] {
    PNXMXKManagerDLL::InitializeMXK(std::filesystem::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
    mi_clips::ClipPlan plan;
    plan.kind = mi_clips::ClipKind::Jpeg;
    const std::string file = (std::filesystem::temp_directory_path() / "moviekit-transform-bench.JPG").string();
    if (!mi_clips::WriteClip(plan, file)) return std::u16string();
    return std::u16string(file.begin(), file.end());
  }();
  return path;
}

std::vector<std::uint8_t>& InputFrame() {
  static std::vector<std::uint8_t> frame = [] {
    std::vector<std::uint8_t> f(std::size_t(kInW) * kInH * 6);
    std::uint32_t s = 3;
    for (auto& b : f) b = static_cast<std::uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
    return f;
  }();
  return frame;
}

// Takes every sample and lets it go at once.
class DroppingSink : public FBCMovieKitMovieBaseUnit {
 public:
  DroppingSink() : m_pool(FBCMovieKitMemAllocator::Create(kOutW * kOutH * 6, 2)) {}
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return FBCMovieKitMediaSample::Create(m_pool); }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject>) override { return ResultSuccess; }

 private:
  CUSharedPtr<FBCMovieKitMemAllocator> m_pool;
};

class StatedUpstream : public FBCMovieKitMovieBaseUnit {
 public:
  std::uint32_t GetOutputFormat() override { return kOutputRGB16; }
  std::int32_t GetOutputWidth() override { return kInW; }
  std::int32_t GetOutputHeight() override { return kInH; }
  CUSharedPtr<FBCMovieKitTimeStamp> GetTimeStamp() override { return FBCMovieKitTimeStamp::Create(1001, 30000); }
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return {}; }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject>) override { return ResultSuccess; }
};

// A CPU object for the lens source, set up as the bare conversion uses it.
std::unique_ptr<HLXOptraIF> BareTransform() {
  const OptraThreadCounts counts = OptraTaskThreadCounts(GetWorkerThreadCount());
  std::unique_ptr<HLXOptraIF> t(HLXOptraDLL::CreateCPU(LensSource().c_str(), counts.threads, counts.inFlight));
  if (!t || !t->SetInputPixelFormat(1, 0, 0) || !t->SetOutputImageInfo(3, kOutW, kOutH, 0, eStereoscopicImage_Single) ||
      !t->ApplyParameters())
    return {};
  return t;
}

// The two alternate, one of each per iteration, so that both see the same
// machine; the fastest of each is kept (the machine is shared).
void BM_TransformTaskStepBesideBare(benchmark::State& state) {
  if (LensSource().empty()) return state.SkipWithError("no lens source");
  std::unique_ptr<HLXOptraIF> bare = BareTransform();
  if (!bare) return state.SkipWithError("no transform");
  std::vector<std::uint8_t> bareOut(std::size_t(kOutW) * kOutH * 6);
  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> p(new FBCMovieKitMovieOptraIFTaskInitParam());
  p->sourcePath = CUStringWin::CreateWithText(LensSource());
  p->outputWidth = kOutW;
  p->outputHeight = kOutH;
  p->blockSize = kInW * kInH * 6;
  p->blockCount = 2;
  p->format = GetExportFormatTraits(kExportDPX);
  p->pan = 0;
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> task = FBCMovieKitMovieOptraIFTask::Create(p);
  if (!task) return state.SkipWithError("no task");
  task->Terminate();  // the benchmark runs each step itself
  CUSharedPtr<StatedUpstream> upstream(new StatedUpstream());
  CUSharedPtr<DroppingSink> sink(new DroppingSink());
  task->SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(upstream));
  task->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink));
  task->SetOutputFormat(kOutputRGB16);
  std::vector<std::uint8_t>& in = InputFrame();
  // The pool hands back its most recently returned block: the frame is
  // written into it once.
  auto step = [&](std::int64_t index, bool fill) {
    CUSharedPtr<FBCMovieKitMediaSample> frame = task->GetInputSample();
    if (fill) std::memcpy(frame->GetData(), in.data(), in.size());
    frame->SetSize(static_cast<std::int32_t>(in.size()));
    frame->outputFormat = kOutputRGB16;
    frame->width = kInW;
    frame->height = kInH;
    frame->frameIndex = index;
    task->ReceiveSample(CUSharedPtr<CUObject>(frame));
    frame.Reset();
    return task->Process();
  };
  if (step(0, true) != ResultNoMoreData) return state.SkipWithError("the step failed");
  HLXImageObject source(nullptr, eMemoryType_Host, eImagePixelFormat_RGB48, kInW, kInH, kInW * 6, in.size(),
                        eStereoscopicImage_Single, in.data());
  HLXImageObject destination(nullptr, eMemoryType_Host, eImagePixelFormat_RGB48, kOutW, kOutH, kOutW * 6,
                             bareOut.size(), eStereoscopicImage_Single, bareOut.data());
  bare->ConvertImage(&source, &destination, 0);
  std::int64_t index = 1;
  double bestStep = 1e9, bestBare = 1e9;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(step(index, false));
    bestStep = std::min(bestStep, std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    benchmark::DoNotOptimize(bare->ConvertImage(&source, &destination, index));
    bestBare = std::min(bestBare, std::chrono::duration<double>(Clock::now() - start).count());
    ++index;
  }
  task->SetDownstream({});
  state.counters["step_ms"] = bestStep * 1e3;
  state.counters["bare_ms"] = bestBare * 1e3;
  state.counters["x_bare"] = bestStep / bestBare;
}

BENCHMARK(BM_TransformTaskStepBesideBare)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
