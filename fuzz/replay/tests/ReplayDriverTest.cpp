// The replay driver run as a process over inputs of the probe target
// (ReplayProbe.cpp): every input runs after the set-up, and an input that
// crashes, runs past the time limit or takes memory past the limit ends the
// replay with a failure that names it.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A folder of the temporary directory, removed with what it holds.
class ReplayScratch {
 public:
  ReplayScratch() {
    std::string pattern = (fs::temp_directory_path() / "fuzz_replay_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ReplayScratch() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ReplayScratch(const ReplayScratch&) = delete;
  ReplayScratch& operator=(const ReplayScratch&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Ended {
  bool ended = false;      // within the test's own deadline
  bool exited = false;     // by exit(), not by a signal
  int status = -1;         // exit status or signal number
  std::string out, err;
};

// The probe's environment: this process's, but its crashes and leaks are
// made on purpose, so a sanitizer build's reports of them go to the
// probe's own standard error, never to the folder where a run gathers the
// real reports (the log_path of the caller's options).
std::vector<std::string> ProbeEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string variable = *entry;
    for (const char* name : {"ASAN_OPTIONS=", "LSAN_OPTIONS=", "UBSAN_OPTIONS="}) {
      if (variable.rfind(name, 0) != 0) continue;
      std::stringstream options(variable.substr(std::string(name).size()));
      variable = name;
      bool first = true;
      for (std::string option; std::getline(options, option, ':');) {
        if (option.rfind("log_path=", 0) == 0 || option.rfind("log_exe_name=", 0) == 0) continue;
        variable += (first ? "" : ":") + option;
        first = false;
      }
    }
    environment.push_back(variable);
  }
  return environment;
}

// Runs the probe with `args` in `folder`, killing it when it has not ended
// within `deadline`.
Ended RunProbe(const fs::path& folder, const std::vector<std::string>& args, std::chrono::seconds deadline) {
  const fs::path out = folder / "out.txt", err = folder / "err.txt";
  std::vector<std::string> all{HLX_REPLAY_PROBE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ProbeEnvironment();
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  Ended result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || ::dup2(o, STDOUT_FILENO) < 0 || ::dup2(e, STDERR_FILENO) < 0) ::_exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid < 0) return result;
  const auto until = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.ended = true;
      break;
    }
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.status = WTERMSIG(status);
  }
  result.out = ReadText(out);
  result.err = ReadText(err);
  return result;
}

struct FailureCase {
  const char* name;
  const char* input;        // the failing input, run after a fine one
  const char* report;       // what the driver says, before " on input <path>"
  const char* detail;       // and what else it says, or ""
};

std::string CaseName(const testing::TestParamInfo<FailureCase>& info) { return info.param.name; }

class ReplayFailure : public testing::TestWithParam<FailureCase> {};

// The time limit is 1 s and the memory limit 192 MB in every case, so that
// each case's failure is its own.
TEST_P(ReplayFailure, FailsNamingTheInput) {
  const FailureCase& c = GetParam();
  ReplayScratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  const fs::path corpus = scratch.path() / "corpus";
  fs::create_directories(corpus);
  std::ofstream(corpus / "a-fine") << "fine";
  std::ofstream(corpus / "b-failing") << c.input;
  std::ofstream(corpus / "c-never-reached") << "fine";
  const Ended ended = RunProbe(scratch.path(),
                               {"-timeout=1", "-rss_limit_mb=192", (corpus / "a-fine").string(),
                                (corpus / "b-failing").string(), (corpus / "c-never-reached").string()},
                               std::chrono::seconds(60));
  ASSERT_TRUE(ended.ended) << "the replay did not end by itself; stderr:\n" << ended.err;
  EXPECT_FALSE(ended.exited && ended.status == 0) << ended.err;
  const std::string named = std::string(c.report) + " on input " + (corpus / "b-failing").string();
  EXPECT_NE(ended.err.find(named), std::string::npos) << "stderr:\n" << ended.err;
  EXPECT_NE(ended.err.find(c.detail), std::string::npos) << "stderr:\n" << ended.err;
  EXPECT_EQ(ended.err.find("c-never-reached"), std::string::npos) << ended.err;
  EXPECT_EQ(ended.out.find("inputs run"), std::string::npos) << ended.out;
}

const FailureCase kFailures[] = {
    {"CrashingInput", "crash", "replay: crash", ""},
    {"AbortingInput", "abort", "replay: abort", ""},
    {"InputPastTheTimeLimit", "loop", "replay: timeout", "over the limit of 1 s"},
    {"InputPastTheMemoryLimit", "grow", "replay: out of memory", "over the limit of 192 MB"},
#if defined(__SANITIZE_ADDRESS__)
    // Only a sanitizer's hooks see the allocation itself, of which no more
    // than the sanitizer's shadow (an eighth) becomes resident.
    {"AllocationPastTheMemoryLimit", "huge", "replay: out of memory", "one allocation of 768 MB"},
#endif
};
INSTANTIATE_TEST_SUITE_P(Replay, ReplayFailure, testing::ValuesIn(kFailures), CaseName);

// Files and folders alike, the set-up first, every input once.
TEST(ReplayRun, RunsEveryInputAfterTheSetUp) {
  ReplayScratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  const fs::path folder = scratch.path() / "corpus" / "inner";
  fs::create_directories(folder);
  std::ofstream(folder / "one") << "needs-set-up";
  std::ofstream(folder / "two") << "fine";
  std::ofstream(folder / "empty");
  const fs::path single = scratch.path() / "single";
  std::ofstream(single) << "needs-set-up";
  const Ended ended = RunProbe(scratch.path(), {"-timeout=20", (scratch.path() / "corpus").string(), single.string()},
                               std::chrono::seconds(60));
  ASSERT_TRUE(ended.ended) << ended.err;
  EXPECT_TRUE(ended.exited) << ended.err;
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(ended.out.find("replay: 4 inputs run"), std::string::npos) << ended.out;
}

// A limit given badly, or no input at all, is an error of its own.
TEST(ReplayRun, RejectsBadArguments) {
  ReplayScratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  const fs::path input = scratch.path() / "input";
  std::ofstream(input) << "fine";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-timeout=soon", input.string()}, {"-rss_limit_mb=-1", input.string()}, {"-runs=3", input.string()},
           {"-timeout=20"}, {(scratch.path() / "missing").string()}}) {
    const Ended ended = RunProbe(scratch.path(), args, std::chrono::seconds(60));
    ASSERT_TRUE(ended.ended);
    EXPECT_TRUE(ended.exited) << args[0];
    EXPECT_NE(ended.status, 0) << args[0];
    EXPECT_NE(ended.err.find("replay: "), std::string::npos) << args[0] << ": " << ended.err;
  }
}

}  // namespace
