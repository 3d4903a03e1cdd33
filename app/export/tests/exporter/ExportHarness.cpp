// The exporters' test driver: the program's start-up binding from the
// binaries' folder, then one job.
//   export_harness fixture DIR
//   export_harness movie SRC FORMAT OUTDIR
//   export_harness still SRC OUTDIR
// `movie` runs the job through the export manager, prints the written path
// (MP4 file or DPX folder) as its last line and exits 0 only after the
// last file's report; `still` exports a still at width 1024 in 3D 180
// degrees and prints the JPEG's path last.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/exporter/ExportRun.h"
#include "app/export/tests/manager/ManagerRun.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: export_harness fixture DIR\n       export_harness movie SRC FORMAT OUTDIR\n"
               "       export_harness still SRC OUTDIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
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
  if (command != "movie" || argc != 5) return Usage();
  char* end = nullptr;
  const long format = std::strtol(argv[3], &end, 10);
  if (end == argv[3] || *end != '\0') return Usage();
  if (!exporttest::BindLibraries(HLX_BIN_DIR, &error)) {
    std::fprintf(stderr, "export_harness: %s\n", error.c_str());
    return 1;
  }
  const managerrun::JobOutcome outcome =
      managerrun::RunManagerMovieJob(argv[2], static_cast<std::int32_t>(format), argv[4]);
  if (!outcome.finished) {
    std::fprintf(stderr, "export_harness: the export did not finish%s (reports:", outcome.timedOut ? " in time" : "");
    for (const std::string& report : outcome.reports) std::fprintf(stderr, " %s", report.c_str());
    std::fprintf(stderr, ")\n");
    return 1;
  }
  std::printf("%s\n", outcome.outputPath.c_str());
  return 0;
}
