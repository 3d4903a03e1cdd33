// The exporters' test driver: the program's start-up binding from the
// binaries' folder, then one job.
//   export_harness fixture DIR
//   export_harness movie SRC FORMAT OUTDIR [OPTION VALUE]...
//   export_harness still SRC OUTDIR
// `movie` runs the job through the export manager, prints the written path
// (MP4 file or DPX folder) as its last line and exits 0 only after the
// last file's report; `still` exports a still at width 1024 in 3D 180
// degrees and prints the JPEG's path last.
// Before a movie job the export controller's free-space check runs over the
// job as the controller queues it: an export that does not fit on its
// drives is refused at once, as the dialog refuses it, instead of failing
// after the whole encode.
// Options of `movie`, as the export controller fills the job from the
// dialog's choices (defaults: 3D 180 degrees, the derived size, the whole
// clip, the processor):
//   --projection MODE   the image type's projection mode (1 3D 180, 2 3D 360
//                       top-bottom, 4 to 6 3D theater, 100 2D 180, 101, 102
//                       to 105 2D theater)
//   --arrangement N     the 3D theater mode (stereo arrangement 0 or 1)
//   --resolution ID     the dialog's size choice (an output size id)
//   --size WxH          an output size of its own (small frames for tests)
//   --range FIRST:LAST  the trimmed frame range, inclusive
//   --processor cpu|gpu the processor setting (gpu: the first CUDA device)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/clips/OutputResolution.h"
#include "app/export/VRExportParam.h"
#include "app/export/VRExportQueueItem.h"
#include "app/export/VRMovieExporter.h"
#include "app/moviekit/VRMovieSourceReader.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/shell/services/VRExportSizeCheck.h"
#include "platform/text/Text.h"

#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/exporter/ExportRun.h"
#include "app/export/tests/manager/ManagerRun.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: export_harness fixture DIR\n       export_harness movie SRC FORMAT OUTDIR [OPTION VALUE]...\n"
               "       export_harness still SRC OUTDIR\n");
  return 2;
}

bool ParseInt(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0';
}

// Two numbers around a separator ("256x128", "2:9").
bool ParsePair(const std::string& text, char separator, long& first, long& second) {
  const std::size_t at = text.find(separator);
  return at != std::string::npos && ParseInt(text.substr(0, at).c_str(), first) &&
         ParseInt(text.substr(at + 1).c_str(), second);
}

struct MovieChoices {
  long projection = 1;
  long arrangement = 0;
  long resolution = -1;
  long width = 0, height = 0;
  long first = 0, last = -1;
  bool gpu = false;
};

bool ParseChoices(int argc, char** argv, int from, MovieChoices& c) {
  for (int i = from; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    bool ok = false;
    if (option == "--projection") ok = ParseInt(value.c_str(), c.projection);
    else if (option == "--arrangement") ok = ParseInt(value.c_str(), c.arrangement);
    else if (option == "--resolution") ok = ParseInt(value.c_str(), c.resolution) && c.resolution > 0;
    else if (option == "--size") ok = ParsePair(value, 'x', c.width, c.height) && c.width > 0 && c.height > 0;
    else if (option == "--range") ok = ParsePair(value, ':', c.first, c.last);
    else if (option == "--processor") ok = (c.gpu = value == "gpu") || value == "cpu";
    if (!ok) return false;
  }
  return true;
}

// The controller's part: the choices into the job's parameters.
void ApplyChoices(const MovieChoices& c, std::int32_t format, VRExportParam& p) {
  const auto mode = static_cast<std::int32_t>(c.projection);
  const bool theater = (mode >= 4 && mode <= 6) || (mode >= 102 && mode <= 105);
  const bool twoD = mode >= 100;
  p.projectionMode = mode;
  p.stereoArrangement = static_cast<std::int32_t>(c.arrangement);
  p.sideCarExport = theater && !twoD ? 1 : 0;
  p.sideCarExport2D = theater && twoD ? 1 : 0;
  if (c.resolution > 0) {
    // The size as the controller takes it: a 3D VR choice is shaped by no
    // layout, a 2D or theater choice by its own.
    HLXOutputSize size{0, 0};
    GetOutputResolutionSize(static_cast<int>(c.resolution), theater, theater || twoD ? mode : 0, 0, 0, size, !twoD);
    p.outputWidth = size.width;
    p.outputHeight = size.height;
    // 3D 360 wider than HEVC's limit goes as its wide variant in MP4.
    if (mode == 2 && format >= 2 && (static_cast<std::uint32_t>(size.width) & ~1u) > 5968u) p.projectionMode = 3;
  }
  if (c.width > 0) {
    p.outputWidth = static_cast<std::int32_t>(c.width);
    p.outputHeight = static_cast<std::int32_t>(c.height);
  }
  p.startFrame = c.first;
  p.endFrame = c.last;
  if (c.gpu) {
    p.processorSetting.mode = 2;
    p.processorSetting.useForTransform = true;
    p.processorSetting.deviceNumber = 0;
    p.processorSetting.deviceMask = 1;
  }
}

// The queue entry as the export controller makes it: the clip's record
// (its frame rate and sound) and the size and range the exporter will
// take (the derived size and the whole clip where the job leaves them).
VRExportQueueItem QueuedAsTheControllerDoes(const exporttest::MovieExportJob& job) {
  VRExportQueueItem item;
  item.param = exporttest::MakeExportParam(job);
  const std::shared_ptr<VRMovieSourceReader> reader = VRMovieSourceReader::Create(hlx::text::Utf8ToUtf16(job.source));
  if (!reader || !item.param) return item;
  const BasicVideoInfo video = reader->GetBasicVideoInfo();
  const BasicAudioInfo audio = reader->GetBasicAudioInfo();
  item.clip.width = video.width;
  item.clip.frameCount = video.sampleCount;
  item.clip.frameRateNumerator = video.timeScale;
  item.clip.frameRateDenominator = video.firstSampleDuration;
  item.clip.hasAudio = audio.channelCount > 0;
  item.clip.audioSampleRate = audio.sampleRate;
  item.clip.audioChannels = audio.channelCount;
  item.clip.audioBitsPerSample = static_cast<std::uint16_t>(audio.bitsPerSample);
  VRExportParam& p = *item.param;
  if (p.outputWidth == 0 || p.outputHeight == 0) {
    VRMovieExporter rounding;
    p.outputWidth = static_cast<std::int32_t>(rounding.RoundOutputWidth(video.width));
    p.outputHeight = p.outputWidth / 2;
  }
  if (p.startFrame < 0) p.startFrame = 0;
  if (p.endFrame < 0 || p.endFrame > static_cast<std::int64_t>(video.sampleCount) - 1)
    p.endFrame = static_cast<std::int64_t>(video.sampleCount) - 1;
  return item;
}

}  // namespace

int main(int argc, char** argv) {
  VROfferSoftwareHEVCEncoder();  // as the program's start-up
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  std::string error;
  if (command == "fixture" && argc == 3) {
    if (!exporttest::WriteExportFixtures(argv[2], &error) || !managerrun::WriteStillFixture(argv[2], &error)) {
      std::fprintf(stderr, "export_harness: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (command == "still" && argc == 4) {
    if (!exporttest::BindLibraries(HLX_BIN_DIR, &error)) {
      std::fprintf(stderr, "export_harness: %s\n", error.c_str());
      return 1;
    }
    const managerrun::JobOutcome still = managerrun::RunStillJob(argv[2], argv[3]);
    if (!still.finished || still.outputPath.empty()) {
      std::fprintf(stderr, "export_harness: the still was not exported (%s)\n",
                   still.reports.empty() ? "no report" : still.reports.back().c_str());
      return 1;
    }
    std::printf("%s\n", still.outputPath.c_str());
    return 0;
  }
  if (command != "movie" || argc < 5) return Usage();
  long format = 0;
  MovieChoices choices;
  if (!ParseInt(argv[3], format) || !ParseChoices(argc, argv, 5, choices)) return Usage();
  if (!exporttest::BindLibraries(HLX_BIN_DIR, &error)) {
    std::fprintf(stderr, "export_harness: %s\n", error.c_str());
    return 1;
  }
  exporttest::MovieExportJob job = exporttest::MovieJob(argv[2], static_cast<std::int32_t>(format), argv[4]);
  job.adjust = [&](VRExportParam& p) { ApplyChoices(choices, static_cast<std::int32_t>(format), p); };
  {
    VRDiskQueries queries;
    const VRExportSizeVerdict verdict = EvaluateExportSize({QueuedAsTheControllerDoes(job)}, queries);
    if (!verdict.fits) {
      std::fprintf(stderr, "export_harness: the export does not fit on %s: %.2f GB free, %.2f GB needed\n",
                   hlx::text::Utf16ToUtf8(verdict.drive).c_str(), verdict.freeGigabytes, verdict.neededGigabytes);
      return 1;
    }
  }
  const managerrun::JobOutcome outcome = managerrun::RunManagerMovieJob(job);
  if (!outcome.finished) {
    std::fprintf(stderr, "export_harness: the export did not finish%s (reports:", outcome.timedOut ? " in time" : "");
    for (const std::string& report : outcome.reports) std::fprintf(stderr, " %s", report.c_str());
    std::fprintf(stderr, ")\n");
    return 1;
  }
  std::printf("%s\n", outcome.outputPath.c_str());
  return 0;
}
