// The PC-information thread against shutdown: a tree whose first file
// blocks keeps the thread busy, shutdown ends within its bound with empty
// PC keys, and the thread, once free, leaves the usage record alone. A
// quick tree is read while the full report is written at start-up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/usage/tests/UsageTestSupport.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SlowTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "usage-slow-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directories(root + "/sys/class/dmi/id");
    fs::create_directories(root + "/proc");
    std::ofstream(root + "/proc/cpuinfo") << "processor\t: 0\nmodel name\t: Chip\n";
    hlx::sysinfo::SetRoot(root);
  }
  void TearDown() override {
    hlx::sysinfo::SetRoot("");
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string root;
};

TEST_F(SlowTree, ShutdownEndsWithinItsBoundWithEmptyPCKeys) {
  // Opening a FIFO for reading waits until a writer comes.
  const std::string fifo = root + "/sys/class/dmi/id/product_name";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  UsageFixture f;
  f.usage->pcInformationWait = 200ms;
  f.usage->Initialize(false);
  const std::string report = hlx::text::Utf16ToUtf8(f.usage->ReportPath());

  const auto start = std::chrono::steady_clock::now();
  f.usage->SendSurveyData();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_FALSE(f.usage->PCInformationFinished());
  EXPECT_EQ(ReadWholeFile(report).find("SIW_"), std::string::npos);

  // Free the thread and let it end: it must not store anything now.
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "Late\n", 5), 5);
  ::close(writer);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!f.usage->PCInformationFinished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(f.usage->PCInformationFinished());
  EXPECT_TRUE(f.record().SIW_csproductName.empty());
  EXPECT_TRUE(f.record().SIW_CPU.empty());
  EXPECT_EQ(f.record().SIW_RAM, 0);
}

TEST_F(SlowTree, QuickTreeWhileTheReportIsWritten) {
  std::ofstream(root + "/sys/class/dmi/id/product_name") << "Quick\n";
  UsageFixture f;
  f.usage->Initialize(false);
  for (int i = 0; i < 20; ++i) {
    fs::remove(hlx::text::Utf16ToUtf8(f.usage->ReportPath()));
    f.usage->WriteReportIfMissing();  // reads the record while the thread may store into it
  }
  f.usage->SendSurveyData();
  EXPECT_TRUE(f.usage->PCInformationFinished());
  EXPECT_EQ(f.record().SIW_csproductName, u"Quick");
  EXPECT_EQ(f.record().SIW_CPU, u"Chip");
}

}  // namespace
