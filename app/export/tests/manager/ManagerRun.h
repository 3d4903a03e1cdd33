#pragma once
// Jobs as the program runs them, for the exporters' driver and the tests:
// a movie export through the export manager, with plain neighbours and a
// main-thread loop that takes the continue message, and a still export
// through the still export thread.
#include <cstdint>
#include <string>
#include <vector>

#include "app/export/tests/exporter/ExportRun.h"

namespace managerrun {

struct JobOutcome {
  bool finished = false;            // report 9 (movies) or kind 9 (stills)
  bool timedOut = false;
  std::vector<std::string> reports;  // "event/kind" (a failure "event/1=value") or "kind/code"
  std::string outputPath;           // the last file or folder written
};

// One movie through the manager: the whole clip with the format code into
// the folder (name = the clip's stem, derived size, 3D 180 degrees).
JobOutcome RunManagerMovieJob(const std::string& source, std::int32_t formatCode, const std::string& outputFolder,
                              int timeoutSeconds = 300);
// The same with the job's own choices (its `adjust` runs on the parameters
// before the manager takes them).
JobOutcome RunManagerMovieJob(const exporttest::MovieExportJob& job, int timeoutSeconds = 300);

// One still at output width 1024 in 3D 180 degrees (1024 x 512), taken as
// calibrated.
JobOutcome RunStillJob(const std::string& source, const std::string& outputFolder, int timeoutSeconds = 120);

// STILL001.JPG in the folder: a still of the maker's camera with its lens
// metadata, whose picture is the pair of fisheye circles its lens block gives.
bool WriteStillFixture(const std::string& folder, std::string* error);

}  // namespace managerrun
