#pragma once
// One movie export run to its end, as the export manager drives it: build,
// callback, start, wait for the finished, failed or stopped notification,
// drain, release. Shared by the exporters' tests and their driver.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class VRExportParam;

namespace exporttest {

// The program's start-up binding from the binaries' folder: metadata core,
// transform library, JPEG colour library, the kit's library folder, the
// decoders and the raw-movie SDK (loaded and initialised once; a missing
// SDK leaves the jobs' table empty). False with the reason in `error`.
bool BindLibraries(const std::string& binFolder, std::string* error);

struct MovieExportJob {
  std::string source;
  std::int32_t formatCode = 2;
  std::string outputFolder;
  std::string outputName;  // empty: the clip's stem
  std::int64_t first = 0;
  std::int64_t last = -1;
  bool perTrack = false;   // the per-track exporter (four audio tracks, DPX)
  // Changes the job's parameters before the build (a raw clip's development
  // settings, for one).
  std::function<void(VRExportParam&)> adjust;
  // > 0: Stop once this many frames were written.
  int stopAfterFrames = 0;
  int timeoutSeconds = 300;
};

struct MovieExportOutcome {
  std::uint32_t buildResult = 0;
  bool finished = false;   // the finished notification came
  bool stopped = false;    // Stop was called
  bool timedOut = false;
  std::vector<std::pair<std::int32_t, double>> reports;  // every notification but progress
  int progress = 0;        // progress notifications
  std::string outputPath;  // the MP4 file or the DPX folder, after the finish
  int Count(std::int32_t kind) const;
};

MovieExportOutcome RunMovieExport(const MovieExportJob& job);

// A job from the clip at `source` in format `formatCode` into `outputFolder`,
// the rest as MovieExportJob has it.
MovieExportJob MovieJob(const std::string& source, std::int32_t formatCode, const std::string& outputFolder);

// The fixture clips of a test program in a fresh folder under /tmp, each
// written when a test first asks for it (ctest runs every test in a
// process of its own); the first ask also binds the libraries from the
// binaries' folder. The folder goes, with the clips, with the set.
class ExportClipSet {
 public:
  // Writes the clip called `name` at `path`; false with the reason in `error`.
  using Writer = std::function<bool(const std::string& name, const std::string& path, std::string* error)>;
  // The folder's name starts with `prefix` and a dash.
  ExportClipSet(std::string binFolder, std::string prefix, Writer writer);
  ~ExportClipSet();
  ExportClipSet(const ExportClipSet&) = delete;
  ExportClipSet& operator=(const ExportClipSet&) = delete;

  // The clip's path, written first if it is not there yet; `error` is left
  // empty, or says why the libraries, the folder or the clip failed.
  std::string Clip(const std::string& name, std::string* error);

 private:
  std::string binFolder_;
  std::string prefix_;
  Writer writer_;
  bool started_ = false;
  std::string folder_;
};

}  // namespace exporttest

#include "app/export/VRExportParam.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"

namespace exporttest {

// The export parameters of a job (3D 180 degrees, the derived size).
CUSharedPtr<VRExportParam> MakeExportParam(const MovieExportJob& job);

// The transform factory BindLibraries installs.
const FBCMovieKitOptraFactory* LensStillFactory();

}  // namespace exporttest
