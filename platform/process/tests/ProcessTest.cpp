// Starting a program by path: the child sees exactly the argument vector
// (no shell reads it), holds only the standard descriptors, and is
// collected when it ends.
#include "platform/process/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Upper bound for a wait, not a delay: WaitForChildren returns as soon as the count reaches zero,
// so the time is spent only when a child hangs.
constexpr auto kDeadline = 30s;

// Gives each test an empty folder of its own. The process id in the name keeps test programs that
// run at the same time apart; tests within one program reuse the name in turn, because TearDown
// removes the folder.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("hlx_process_" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  // A file that does not open gives an empty list. An empty line is kept as an empty string, which
  // the "empty argument" case relies on.
  static std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  fs::path folder;
};

TEST_F(ProcessTest, ChildSeesTheArgumentsAsGiven) {
  const std::string record = (folder / "record").string();
  struct Case {
    const char* name;
    std::vector<std::string> extra;
  };
  const Case cases[] = {
      {"plain", {"0", "QJ", "1.0.0.0"}},
      {"shell text stays text", {"0", "$HOME", "a b", "\"quoted\"", "x;touch " + (folder / "injected").string(), "*"}},
      {"empty argument", {"0", "", "--name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The helper takes argv[1] as the file to write and argv[2] as its exit code, so every case's
    // own list starts with "0".
    std::vector<std::string> arguments{PROCESS_TEST_CHILD, record};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    pid_t child = -1;
    ASSERT_TRUE(hlx::process::Spawn(PROCESS_TEST_CHILD, arguments, &child));
    EXPECT_GT(child, 0);
    // The helper writes its record before it exits, so the file is complete once the child is
    // collected. Reading earlier could find no file, or the record of the previous case.
    ASSERT_TRUE(hlx::process::WaitForChildren(kDeadline));
    std::vector<std::string> lines = Lines(record);
    // One line for each argument plus the closing "fds:" line: the plain case passes 5 arguments
    // and expects 6 lines.
    ASSERT_EQ(lines.size(), arguments.size() + 1);
    lines.pop_back();
    EXPECT_EQ(lines, arguments);
    // A shell would have run the text after the semicolon and created this file.
    EXPECT_FALSE(fs::exists(folder / "injected"));
  }
}

TEST_F(ProcessTest, ChildHoldsOnlyTheStandardDescriptors) {
  // A descriptor the parent holds without close-on-exec.
  const int open = ::open((folder / "held").c_str(), O_WRONLY | O_CREAT, 0600);
  // Were it below 3, the descriptor would pass for a standard one and the check at the end would
  // prove nothing.
  ASSERT_GE(open, 3);
  const std::string record = (folder / "record").string();
  ASSERT_TRUE(hlx::process::Spawn(PROCESS_TEST_CHILD, {"child", record}));
  ASSERT_TRUE(hlx::process::WaitForChildren(kDeadline));
  ::close(open);
  const std::vector<std::string> lines = Lines(record);
  ASSERT_FALSE(lines.empty());
  // The helper leaves out the descriptor it lists the folder with and opens its record after the
  // listing, so a fourth number here would be an inherited descriptor.
  EXPECT_EQ(lines.back(), "fds: 0 1 2");
}

TEST_F(ProcessTest, EndedChildIsCollected) {
  const std::string record = (folder / "record").string();
  std::vector<pid_t> children;
  // One success and one failure code: collecting must not depend on how the child ended.
  for (const char* code : {"0", "7"}) {
    pid_t child = -1;
    ASSERT_TRUE(hlx::process::Spawn(PROCESS_TEST_CHILD, {"child", record, code}, &child));
    children.push_back(child);
  }
  ASSERT_TRUE(hlx::process::WaitForChildren(kDeadline));
  EXPECT_EQ(hlx::process::RunningChildren(), 0u);
  for (pid_t child : children) {
    // Collected already: it is no child of ours any more, not even a zombie.
    int status = 0;
    errno = 0;
    // WNOHANG keeps the test from blocking. A child still running would give 0 and one left as a
    // zombie would give its id, so -1 with ECHILD means that it was collected.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // The system may have given the id to a new process by now, so an existing entry alone is no
    // failure; what must not be found is the zombie state. The status file is read only when it
    // exists.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(child) + "/status") &&
                 [&] {
                   std::ifstream in("/proc/" + std::to_string(child) + "/status");
                   std::stringstream text;
                   text << in.rdbuf();
                   return text.str().find("State:\tZ") != std::string::npos;
                 }());
  }
}

TEST_F(ProcessTest, OnlyATrustedProgramIsStartedAndItIsTheFileThatWasChecked) {
  const fs::path program = folder / "child";
  // A copy in a folder of the test's own lets the test set the modes of both file and folder,
  // whatever they are where the helper was built.
  fs::copy_file(PROCESS_TEST_CHILD, program);
  // The folder is checked too; without this its mode would follow the umask, and a group-writable
  // folder would refuse the good case below.
  fs::permissions(folder, fs::perms::owner_all);
  const std::string record = (folder / "record").string();
  // Others may write the program: refused, nothing runs.
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_all);
  pid_t child = -1;
  EXPECT_FALSE(hlx::process::SpawnTrusted(program.string(), {"child", record}, &child));
  // The id is written only after a successful start, so the caller's initial value stays.
  EXPECT_EQ(child, -1);
  EXPECT_FALSE(fs::exists(record));
  fs::permissions(program, fs::perms::owner_all);
  ASSERT_TRUE(hlx::process::SpawnTrusted(program.string(), {"child", record}, &child));
  EXPECT_GT(child, 0);
  ASSERT_TRUE(hlx::process::WaitForChildren(kDeadline));
  // The program sees the name given in the argument vector, not the path it was started from.
  EXPECT_EQ(Lines(record).front(), "child");
}

TEST_F(ProcessTest, RefusedStartsLeaveNothingRunning) {
  const fs::path notExecutable = folder / "plain";
  std::ofstream(notExecutable) << "text";
  fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    const char* name;
    std::string path;
  };
  // The first two are refused by the path check and the third by the open. The last gets further:
  // without the trusted check its mode is not looked at, so a child is forked, the exec fails and
  // the error comes back through the pipe.
  const Case cases[] = {
      {"relative path", "ProcessTestChild"},
      {"empty path", ""},
      {"missing file", (folder / "missing").string()},
      {"not executable", notExecutable.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t child = -1;
    EXPECT_FALSE(hlx::process::Spawn(c.path, {c.path}, &child));
    EXPECT_EQ(child, -1);
  }
  // The child forked for the file that is not executable was counted, so this also shows that a
  // failed exec is collected.
  EXPECT_TRUE(hlx::process::WaitForChildren(kDeadline));
}

}  // namespace

TEST(Process, OnlyAProgramNobodyElseMayReplaceIsTrusted) {
  // mkdtemp writes the final name over the X characters in place, so the text must be modifiable.
  std::string pattern = (std::filesystem::temp_directory_path() / "halvista-trust-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string folder = pattern;
  const std::string program = folder + "/program";
  { std::ofstream(program) << "#!/bin/sh\n"; }
  struct Case {
    mode_t mode;
    bool trusted;
  };
  // 0775 fails for the group's write bit, 0757 for the others' write bit, and 0644 because the
  // owner may not run it. Reading and running by others, as in 0755, do no harm.
  for (const Case& c : {Case{0700, true}, Case{0755, true}, Case{0775, false}, Case{0757, false}, Case{0644, false}}) {
    ASSERT_EQ(::chmod(program.c_str(), c.mode), 0);
    EXPECT_EQ(hlx::process::IsTrustedProgram(program), c.trusted) << std::oct << c.mode;
  }
  // A mode already accepted above, so a refusal in the next loop can come only from the folder.
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  // A folder others may write: someone else could have put the file there.
  for (const mode_t folderMode : {mode_t{0777}, mode_t{0775}, mode_t{01777}}) {
    // 01777 adds the sticky bit, which makes no difference: the check looks at the write bits
    // alone.
    ASSERT_EQ(::chmod(folder.c_str(), folderMode), 0);
    EXPECT_FALSE(hlx::process::IsTrustedProgram(program)) << std::oct << folderMode;
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  EXPECT_TRUE(hlx::process::IsTrustedProgram(program));
  // A file or a folder of another user.
  if (::geteuid() == 0) {
    // Giving a file away needs root, hence the condition around this part. File and folder change
    // owner one at a time, so that each refusal has a single cause.
    ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(hlx::process::IsTrustedProgram(program));
    ASSERT_EQ(::chown(program.c_str(), 0, 0), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(hlx::process::IsTrustedProgram(program));
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
    EXPECT_TRUE(hlx::process::IsTrustedProgram(program));
  }
  EXPECT_FALSE(hlx::process::IsTrustedProgram("program"));        // relative
  EXPECT_FALSE(hlx::process::IsTrustedProgram(folder));            // a folder
  EXPECT_FALSE(hlx::process::IsTrustedProgram(folder + "/none"));  // missing
  std::filesystem::remove_all(folder);
}
