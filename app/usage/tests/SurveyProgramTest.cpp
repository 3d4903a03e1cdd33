// Shutdown and the agreement command with the survey program stand-in of
// build/bin copied under a path with blanks and quotes: the exact argument
// vector, a report the program accepts, no zombie left; the report file
// private and replaced, never followed; programs that may not run refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/usage/tests/UsageTestSupport.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SurveyProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // Blanks and both kinds of quotes would split or change the path if a shell took part in the
    // start.
    folder = f.folder.Path() + "/program folder \"with\" 'quotes'";
    fs::create_directories(folder);
    program = folder + "/ovimark";
    fs::copy_file(std::string(HLX_BIN_DIR) + "/ovimark", program);
    ::chmod(program.c_str(), 0755);
    // The variable must be set before any start, since a child receives the environment as it is
    // at that moment.
    record = f.folder.Path() + "/record.txt";
    ::setenv("HALVISTA_OVIMARK_RECORD", record.c_str(), 1);
    // Empty PC information keeps the reports independent of the machine that runs the test.
    f.usage->collectPCInformation = [] { return VRPCInformation(); };
  }
  // The controller's shutdown may start the program too: it ends here,
  // while the record and the folders are still there.
  void TearDown() override {
    // A test that has already reset the controller loses nothing here: resetting an empty pointer
    // does nothing.
    f.control.reset();
    EXPECT_TRUE(hlx::process::WaitForChildren(30s));
    ::unsetenv("HALVISTA_OVIMARK_RECORD");
  }

  // One line per argument, so a path with blanks stays one element. Without a record file the list
  // is empty.
  std::vector<std::string> RecordLines() {
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The stand-in's exit status for one report path.
  static int RunStandIn(const std::string& program, const std::string& report) {
    // The list must end with a null pointer, and its first entry is the program's own path.
    const char* argv[] = {program.c_str(), "SendData_HLX", report.c_str(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    // Waiting for this very pid also collects the child, so it leaves no zombie. The result -1
    // cannot be taken for an exit status, which lies between 0 and 255.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // Children of this process that have ended and were not collected.
  static int Zombies() {
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string text;
      // Skips entries that are no processes and processes that ended after the folder was listed.
      if (!std::getline(stat, text)) continue;
      // The command name stands in brackets and may itself hold blanks or brackets, so the last
      // ')' is the only firm mark. In "1234 (ovimark) Z 1200" it is at 13, the state at 15 and the
      // parent's pid begins at 17.
      const std::size_t close = text.rfind(')');
      if (close == std::string::npos || close + 4 >= text.size()) continue;
      const char state = text[close + 2];
      const long parent = std::strtol(text.c_str() + close + 4, nullptr, 10);
      if (state == 'Z' && parent == ::getpid()) ++count;
    }
    return count;
  }

  UsageFixture f;
  std::string folder, program, record;
};

TEST_F(SurveyProgram, ShutdownStartsItWithTheReport) {
  f.usage->Initialize(false);
  f.usage->SetSurveyProgramPath(hlx::text::Utf8ToUtf16(program));
  // Fetched now, because the controller is gone once the shutdown below has run.
  const std::string report = hlx::text::Utf16ToUtf8(f.usage->ReportPath());
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(fs::path(report).parent_path().parent_path(), fs::path(f.folder.Path()) / "halvista");
  EXPECT_EQ(fs::path(report).filename().string().substr(0, 8), "QJtoOVM_");
  // A value other than 0 shows that the report was written again at shutdown with the current
  // counters.
  f.record().UI_OpenHPNum = 2;
  f.control.reset();  // the application controller's teardown sends the survey data

  ASSERT_TRUE(hlx::process::WaitForChildren(30s));
  EXPECT_EQ(hlx::process::RunningChildren(), 0u);
  // Looks in /proc itself, apart from the process code's own count of running children.
  EXPECT_EQ(Zombies(), 0);
  // Compared before the runs of RunStandIn below, which inherit the record variable as well.
  EXPECT_EQ(RecordLines(), (std::vector<std::string>{program, "SendData_HLX", report}));
  EXPECT_NE(ReadWholeFile(report).find("<UI_OpenHPNum Type=\"HLX\">2</UI_OpenHPNum>"), std::string::npos);
  struct stat status {};
  ASSERT_EQ(::stat(report.c_str(), &status), 0);
  // Only the owner may read or write the report.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(RunStandIn(program, report), 0);
  EXPECT_EQ(RunStandIn(program, record), 2);  // not a report
}

TEST_F(SurveyProgram, AgreementCommandWritesAMissingReportFirst) {
  f.usage->Initialize(false);
  f.usage->SetSurveyProgramPath(hlx::text::Utf8ToUtf16(program));
  const std::string report = hlx::text::Utf16ToUtf8(f.usage->ReportPath());
  // The start-up report holds the header only.
  EXPECT_EQ(ReadWholeFile(report).find("UI_OpenHPNum"), std::string::npos);
  // With the report gone, the command has to write a new one before it starts the program.
  fs::remove(report);
  f.usage->ChangeAgreementStatus();
  ASSERT_TRUE(hlx::process::WaitForChildren(30s));
  EXPECT_EQ(RecordLines(), (std::vector<std::string>{program, "ChangeAgreementStatus", report}));
  // The new report holds the counters, even one that is 0, where the start-up report had only the
  // header.
  EXPECT_NE(ReadWholeFile(report).find("<UI_OpenHPNum Type=\"HLX\">0</UI_OpenHPNum>"), std::string::npos);
  EXPECT_EQ(RunStandIn(program, report), 0);
}

TEST_F(SurveyProgram, ALinkAtTheReportPathIsReplacedNotFollowed) {
  f.usage->Initialize(false);
  const std::string report = hlx::text::Utf16ToUtf8(f.usage->ReportPath());
  const std::string victim = f.folder.Path() + "/victim.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // link is made.
  std::ofstream(victim) << "keep";
  fs::remove(report);
  fs::create_symlink(victim, report);
  ASSERT_TRUE(f.usage->WriteReport(false));
  // Writing through the link would have changed this text, so the report must have taken the
  // link's place.
  EXPECT_EQ(ReadWholeFile(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(report));
  EXPECT_NE(ReadWholeFile(report).find("<Ovimark"), std::string::npos);
}

TEST_F(SurveyProgram, ProgramsThatMayNotRunAreRefused) {
  f.usage->Initialize(false);
  const std::string writable = folder + "/writable";
  fs::copy_file(program, writable);
  ::chmod(writable.c_str(), 0775);
  const std::string plain = folder + "/plain";
  fs::copy_file(program, plain);
  ::chmod(plain.c_str(), 0644);
  // Refused in turn: a program its group may write, a file without execute permission, a folder, a
  // relative name, an empty path and a file that does not exist.
  for (const std::string& path : {writable, plain, folder, std::string("ovimark"), std::string(), folder + "/none"}) {
    f.usage->SetSurveyProgramPath(hlx::text::Utf8ToUtf16(path));
    EXPECT_FALSE(f.usage->RunSurveyProgram("SendData_HLX")) << path;
  }
  EXPECT_FALSE(fs::exists(record));
  std::string path;
  std::vector<std::string> arguments;
  // The counterpart to the refusals: the unchanged copy is accepted, and the report path with its
  // blank stays one argument. Nothing is started here.
  ASSERT_TRUE(SurveyProgramCommand(hlx::text::Utf8ToUtf16(program), "X", u"/r b.xml", path, arguments));
  EXPECT_EQ(arguments, (std::vector<std::string>{program, "X", "/r b.xml"}));
}

}  // namespace
