#include "app/export/tests/exporter/ExportRun.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/export/VRExportParam.h"
#include "app/export/VRMovieExporter.h"
#include "app/export/VRRAWMovieExporter.h"
#include "app/moviekit/VRRAWMovieParameter.h"
#include "app/moviekit/FBCMovieKitMovieDecoder.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"

namespace exporttest {

namespace fs = std::filesystem;

int MovieExportOutcome::Count(std::int32_t kind) const {
  int n = 0;
  for (const auto& r : reports) n += r.first == kind;
  return n;
}

namespace {

// The lens still the transforms of the small fixture clips are made from
// (see LensSourceOf).
std::u16string& LensStillPath() {
  static std::u16string path;
  return path;
}

void RemoveLensStill() {
  std::error_code ignored;
  if (!LensStillPath().empty()) fs::remove_all(fs::path(LensStillPath()).parent_path(), ignored);
}

// Written the first time a transform needs it: a camera's clip never does,
// and a 3840 x 2160 still made at every start would be counted in the
// export of each driver run that is measured. Empty when it cannot be made
// (the transform then fails, and with it the export).
const char16_t* LensStill() {
  static std::once_flag made;
  std::call_once(made, [] {
    std::string pattern = (fs::temp_directory_path() / "export-lens-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    const std::string still = pattern + "/LENS.JPG";
    mi_clips::ClipPlan lens;
    lens.kind = mi_clips::ClipKind::Jpeg;
    if (!mi_clips::WriteClip(lens, still)) {
      std::error_code ignored;
      fs::remove_all(pattern, ignored);
      return;
    }
    LensStillPath() = hlx::text::Utf8ToUtf16(still);
    std::atexit(RemoveLensStill);
  });
  return LensStillPath().c_str();
}

// The transform library makes a working transform only for a clip that
// passes the information manager's support check (a camera's frame size,
// brand and lens block): such a clip is transformed through its own lens,
// as the program does it. The exporters' small fixtures are no camera's
// clips; their transforms take the lens still's lens.
const char16_t* LensSourceOf(const char16_t* clip) {
  std::unique_ptr<HLXInformationManager3> manager(HLXInformationManagerDLL::CreateManager3(clip));
  const bool supported = manager && manager->Analyze() && manager->IsSupportedFile();
  return supported ? clip : LensStill();
}

HLXOptraIF* CreateFromLensStill(const char16_t* clip, std::uint32_t threads, std::uint32_t inFlight) {
  return HLXOptraDLL::CreateCPU(LensSourceOf(clip), threads, inFlight);
}

HLXOptraIF* CreateCUDAFromLensStill(const char16_t* clip, std::uint32_t threads, std::uint32_t inFlight,
                                    std::int32_t device) {
  return HLXOptraDLL::CreateCUDA(LensSourceOf(clip), threads, inFlight, device);
}

constexpr FBCMovieKitOptraFactory kLensStillFactory = {CreateFromLensStill, CreateCUDAFromLensStill};

// The raw-movie SDK's table, loaded and initialised once per process as the
// program does at start-up.
KrxSdkFunc& RawSdk() {
  static KrxSdkFunc table;
  return table;
}

void LoadRawSdk() {
  static const bool loaded = [] {
    if (!KrxSdkFunc::LoadSdk(RawSdk())) return false;
    if (RawSdk().KrxInitializeSDK == nullptr || RawSdk().KrxInitializeSDK() != 0) {
      RawSdk() = KrxSdkFunc();
      return false;
    }
    return true;
  }();
  (void)loaded;
}

}  // namespace

bool BindLibraries(const std::string& binFolder, std::string* error) {
  const auto lib = [&](const char* name) { return hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(binFolder, name)); };
  const auto file = [&](const char* name) { return hlx::text::Utf8ToUtf16(binFolder + "/" + name); };
  if (!PNXMXKManagerDLL::InitializeMXK(lib("ipTovinMXK").c_str())) {
    if (error) *error = "the metadata core cannot be loaded from " + binFolder;
    return false;
  }
  HLXOptraDLL::InitializeOptraDLL(lib("HLXAutoCalib").c_str());
  HLXOptraDLL::InitializeStabParamCreator(lib("mc_dec_avc").c_str(), lib("mc_dec_hevc").c_str(), lib("KrxSdk").c_str());
  HLXOptraDLLStuffs::SetOptraCUDADLLFilepath(lib("HLXOptraCUDADLL").c_str());
  PNXJPEGDLL::InitializeJPEGLib(lib("Klr32P").c_str(), file("sRGB Profile.icc").c_str(), file("AdobeRGB.icc").c_str());
  VRSetOutsideLibraryFolder(binFolder);
  LoadRawSdk();
  // The small fixture clips do not pass the support check the transform
  // library makes of its source, so their transforms take the lens of a
  // still of the same camera and lens (the information manager's own
  // fixture, written when first needed); every frame is still transformed
  // by the library. A camera's clip keeps its own lens (LensSourceOf).
  FBCMovieKitMovieOptraIFTask::SetTransformFactory(&kLensStillFactory);
  if (!MCDecoderLoadLibraries()) {
    if (error) *error = "the decoders cannot be loaded from " + binFolder;
    return false;
  }
  return true;
}

namespace {

struct Watch {
  std::mutex lock;
  std::condition_variable changed;
  MovieExportOutcome* outcome = nullptr;
  bool ended = false;

  static std::int32_t Callback(std::int32_t kind, double value, void* user) {
    auto* self = static_cast<Watch*>(user);
    std::lock_guard<std::mutex> hold(self->lock);
    if (kind == SinkProgress) {
      ++self->outcome->progress;
    } else {
      self->outcome->reports.emplace_back(kind, value);
      if (kind == SinkFinished) self->outcome->finished = true;
      // 6: the final output is about to be written, a question: go on.
      if (!(kind == SinkError && value == 6.0)) self->ended = true;
    }
    self->changed.notify_all();
    return 0;
  }
};

}  // namespace

const FBCMovieKitOptraFactory* LensStillFactory() { return &kLensStillFactory; }

CUSharedPtr<VRExportParam> MakeExportParam(const MovieExportJob& job) {
  CUSharedPtr<VRExportParam> param = VRExportParam::Create();
  param->sourcePath = CUStringWin::CreateWithText(hlx::text::Utf8ToUtf16(job.source));
  param->outputFolder = CUStringWin::CreateWithText(hlx::text::Utf8ToUtf16(job.outputFolder));
  const std::string name = job.outputName.empty() ? fs::path(job.source).stem().string() : job.outputName;
  param->outputName = CUStringWin::CreateWithText(hlx::text::Utf8ToUtf16(name));
  param->formatCode = job.formatCode;
  param->startFrame = job.first;
  param->endFrame = job.last;
  param->projectionMode = 1;
  param->sdk = RawSdk();
  // The controller gives every job development settings.
  param->rawParameter = VRRAWMovieParameter::CreateWithDefaults(0x10002);
  if (job.adjust) job.adjust(*param);
  return param;
}

MovieExportJob MovieJob(const std::string& source, std::int32_t formatCode, const std::string& outputFolder) {
  MovieExportJob job;
  job.source = source;
  job.formatCode = formatCode;
  job.outputFolder = outputFolder;
  return job;
}

ExportClipSet::ExportClipSet(std::string binFolder, std::string prefix, Writer writer)
    : binFolder_(std::move(binFolder)), prefix_(std::move(prefix)), writer_(std::move(writer)) {}

ExportClipSet::~ExportClipSet() {
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

std::string ExportClipSet::Clip(const std::string& name, std::string* error) {
  error->clear();
  if (!started_) {
    started_ = true;
    std::string bound;
    if (!BindLibraries(binFolder_, &bound)) *error = bound;
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix_ + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  }
  if (folder_.empty()) {
    *error += (error->empty() ? "" : "; ") + std::string("no folder for the clips");
    return {};
  }
  const std::string path = folder_ + "/" + name;
  if (fs::exists(path)) return path;
  std::string written;
  if (!writer_(name, path, &written)) *error += (error->empty() ? "" : "; ") + written;
  return path;
}

MovieExportOutcome RunMovieExport(const MovieExportJob& job) {
  MovieExportOutcome outcome;
  CUSharedPtr<VRExportParam> param = MakeExportParam(job);
  Watch watch;
  watch.outcome = &outcome;
  CUSharedPtr<VRMovieExporter> exporter;
  // As the export manager chooses: the raw exporters for a raw clip.
  const bool raw = VRIsRawMoviePath(hlx::text::Utf8ToUtf16(job.source));
  if (job.perTrack) {
    exporter = raw ? VRRAWMovieExporter2::Create(param) : VRMovieExporter2::Create(param);
    if (!exporter) {
      CUSharedPtr<VRMovieExporter> probe(raw ? static_cast<VRMovieExporter*>(new VRRAWMovieExporter2())
                                             : new VRMovieExporter2());
      outcome.buildResult = probe->Export(param);
      if (outcome.buildResult == 0) outcome.buildResult = 0x210002;
      return outcome;
    }
  } else {
    exporter = CUSharedPtr<VRMovieExporter>(raw ? new VRRAWMovieExporter() : new VRMovieExporter());
    outcome.buildResult = exporter->Export(param);
    if (outcome.buildResult != 0) return outcome;
  }
  exporter->SetCallback(&Watch::Callback, &watch);
  exporter->Start();
  {
    std::unique_lock<std::mutex> hold(watch.lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(job.timeoutSeconds);
    const auto stopNow = [&] { return job.stopAfterFrames > 0 && outcome.progress >= job.stopAfterFrames; };
    if (!watch.changed.wait_until(hold, deadline, [&] { return watch.ended || stopNow(); })) outcome.timedOut = true;
    if (!watch.ended && (stopNow() || outcome.timedOut)) {
      outcome.stopped = true;
      hold.unlock();
      exporter->Stop();
      hold.lock();
      // The stop notification comes from the multiplexer's thread.
      watch.changed.wait_for(hold, std::chrono::seconds(5), [&] { return watch.ended; });
    }
  }
  exporter->Drain();
  if (outcome.finished) {
    const std::string folder = hlx::text::Utf16ToUtf8(exporter->GetOutputFolder());
    if (job.formatCode == 0 || job.formatCode == 1) {
      outcome.outputPath = folder;
    } else {
      outcome.outputPath = (fs::path(folder) / hlx::text::Utf16ToUtf8(exporter->GetOutputFileName())).string();
    }
  }
  exporter->SetCallback(nullptr, nullptr);
  exporter = {};
  return outcome;
}

}  // namespace exporttest
