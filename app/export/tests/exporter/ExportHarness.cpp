// The exporters' test driver: the program's start-up binding from the
// binaries' folder, then one job.
//   export_harness fixture DIR
//   export_harness movie SRC FORMAT OUTDIR
// `movie` prints the written path (MP4 file or DPX folder) as its last line
// and exits 0 only after the finished notification.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/exporter/ExportRun.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: export_harness fixture DIR\n       export_harness movie SRC FORMAT OUTDIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  std::string error;
  if (command == "fixture" && argc == 3) {
    if (!exporttest::WriteExportFixtures(argv[2], &error)) {
      std::fprintf(stderr, "export_harness: %s\n", error.c_str());
      return 1;
    }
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
  exporttest::MovieExportJob job;
  job.source = argv[2];
  job.formatCode = static_cast<std::int32_t>(format);
  job.outputFolder = argv[4];
  const exporttest::MovieExportOutcome outcome = exporttest::RunMovieExport(job);
  if (outcome.buildResult != 0) {
    std::fprintf(stderr, "export_harness: the export cannot be built (0x%06X)\n", outcome.buildResult);
    return 1;
  }
  for (const auto& report : outcome.reports)
    if (report.first == 1 && report.second != 6.0)
      std::fprintf(stderr, "export_harness: failure %g\n", report.second);
  if (!outcome.finished) {
    std::fprintf(stderr, "export_harness: the export did not finish%s\n", outcome.timedOut ? " in time" : "");
    return 1;
  }
  std::printf("%s\n", outcome.outputPath.c_str());
  return 0;
}
