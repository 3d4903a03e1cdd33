// main() of the widget tests: one QApplication on the offscreen platform,
// so the tests need no display and measure text the same everywhere.
#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/gtest/PrivateRuntimeFolder.h"

namespace {

// The name Qt gives the threads of its pool (the painter's threaded fills
// run there), as the system shows it.
bool QtPoolThreadsRemain() {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "Thread (pooled)") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const hlx::testsupport::PrivateRuntimeFolder runtime;
  int result = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  // The application's end tells Qt's pool threads to stop, but each gives
  // back its own per-thread data only as the thread ends, and one that ends
  // while the process is already exiting can lose it: the leak check at
  // exit then reports Qt's 152-byte thread data. So main waits for them
  // (they end at once; the bound is for a thread that never does).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (QtPoolThreadsRemain() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return result;
}
