// Opening a file or page with the desktop's opener: its answer decides, and
// an opener that finds no program for it is told as a failure at once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/Shell.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own as the whole search path, holding the opener given.
class OpenerOnThePath : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "open-url-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    ::setenv("PATH", folder_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // An opener that exits with `status` after `seconds`.
  void Opener(int status, int seconds = 0) {
    const fs::path file = folder_ / "xdg-open";
    std::ofstream(file) << "#!/bin/sh\n" << (seconds > 0 ? "/bin/sleep " + std::to_string(seconds) + "\n" : "")
                        << "exit " << status << "\n";
    ::chmod(file.c_str(), 0700);
  }
  fs::path folder_;
  std::string oldPath_;
};

TEST_F(OpenerOnThePath, AnOpenerThatFindsNoProgramIsAFailure) {
  Opener(3);  // xdg-open's "a required tool could not be found"
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(hlx::ui::OpenUrl(QStringLiteral("file:///nowhere/README.md")));
  EXPECT_LT(clock.elapsed(), 2000) << "the answer comes as the opener ends";
}

TEST_F(OpenerOnThePath, AnOpenerThatSucceedsOpens) {
  Opener(0);
  EXPECT_TRUE(hlx::ui::OpenUrl(QStringLiteral("https://example.invalid/manual")));
}

TEST_F(OpenerOnThePath, WithoutAnyOpenerNothingOpensAtOnce) {
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(hlx::ui::OpenUrl(QStringLiteral("file:///nowhere/README.md")));
  EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(OpenerOnThePath, AnOpenerStillRunningHasHandedItOn) {
  Opener(1, 4);  // its program in the foreground: still running at the bound
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(hlx::ui::OpenUrl(QStringLiteral("file:///nowhere/README.md")));
  EXPECT_LT(clock.elapsed(), 3900);
  // It ends on its own; the program lets go of it then.
  while (clock.elapsed() < 6000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
