// Jobs registered on worker threads while the main thread ends and writes
// others: every ended job leaves exactly one line.
#include "app/shell/common/ProcessLogWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/tests/TempFolder.h"

namespace {

TEST(ProcessLogWriterThreads, RegistrationOnWorkersEndingOnMain) {
  hlx::fs::test_support::TempFolder temp;
  ::setenv("XDG_STATE_HOME", temp.path().c_str(), 1);
  constexpr int kWorkers = 4;
  constexpr int kJobs = 50;
  {
    ProcessLogWriter writer("v", true);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
      workers.emplace_back([&writer, w] {
        for (int j = 0; j < kJobs; ++j) {
          ExportLogData d;
          d.fileFormat = "MP4";
          writer.AddExportLog("/w" + std::to_string(w) + "/" + std::to_string(j), d);
        }
      });
    // Ends what has been registered so far, again and again, while the
    // workers go on.
    int ended = 0;
    // A lost line fails the test instead of hanging it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ended < kWorkers * kJobs && std::chrono::steady_clock::now() < giveUp) {
      for (int w = 0; w < kWorkers; ++w)
        for (int j = 0; j < kJobs; ++j) {
          const std::string path = "/w" + std::to_string(w) + "/" + std::to_string(j);
          writer.SetEntryStatus(kProcessLogExport, path, kProcessLogCancel);
          writer.EndProcess(kProcessLogExport, path);
        }
      writer.WriteLogFile(kProcessLogExport);
      // A job a worker registers between the status and the end call ends
      // with its own status, so every line after the header counts.
      ended = -1;
      const std::string bytes = hlx::fs::test_support::ReadFile(writer.LogFilePath(kProcessLogExport));
      for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++ended;
    }
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(ended, kWorkers * kJobs);
  }
  ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
