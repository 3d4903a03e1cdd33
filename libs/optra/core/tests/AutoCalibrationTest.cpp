// The automatic calibration against a stand-in calibration library (the
// first byte of the frame picks its answer): each result code, the
// parameter text per lens, the files of a run, and the core's calibration
// thread with cancelling and reuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "libs/optra/core/AutoCalibration.h"
#include "libs/optra/core/CalibYaml.h"
#include "libs/optra/core/HLXOptraCore.h"
#include "libs/optra/core/tests/CoreTestSupport.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

#if HLX_CALIB_CLOSE_INJECTION
// A close() that fails, as on a full or failing disk, for the n-th written
// "HLX" file of the work folder closed while the switch is armed (empty
// files, as a temporary name leaves them, do not count); the descriptor is
// really closed either way. Only the plain test program replaces close().
namespace {
std::atomic<int> g_failNthWorkFileClose{0};
std::string g_failedClosePath;

bool IsWorkFile(int fd, std::string& path) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = 0;
  std::string folder;
  if (!hlx::fs::GetWorkFolder(folder)) return false;
  path = target;
  struct stat st;
  return path.rfind(folder + "/HLX", 0) == 0 && ::fstat(fd, &st) == 0 && st.st_size > 0;
}
}  // namespace

extern "C" int close(int fd) {
  std::string path;
  const bool armed = g_failNthWorkFileClose.load() > 0;
  const bool fail = armed && IsWorkFile(fd, path) && g_failNthWorkFileClose.fetch_sub(1) == 1;
  const int closed = static_cast<int>(::syscall(SYS_close, fd));
  if (!fail) return closed;
  g_failedClosePath = path;
  errno = EIO;
  return -1;
}
#endif

namespace hlx::optra::test {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value after "key " on a line of the log.
std::string LogLine(const std::string& log, const std::string& key) {
  const auto at = log.find(key + " ");
  if (at == std::string::npos) return {};
  const auto end = log.find('\n', at);
  return log.substr(at + key.size() + 1, end - at - key.size() - 1);
}

// The value of a key in the logged input parameter file.
double KeyValue(const std::string& log, const std::string& key) {
  const std::string lead = "\r\n" + key + " = ";
  const auto at = log.find(lead);
  if (at == std::string::npos) return -12345.0;
  return std::strtod(log.c_str() + at + lead.size(), nullptr);
}

class AutoCalibrationTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string folder;
    ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
    stale = folder + "/HLXstale.tmp";
    std::ofstream(stale) << "left over";
    // Only an absolute path is loaded.
    EXPECT_FALSE(PrepareAutoCalibration(u"libfake_calib.so"));
    EXPECT_FALSE(PrepareAutoCalibration(u"/nowhere/libHLXAutoCalib.so"));
    preparedOk = PrepareAutoCalibration(text::Utf8ToUtf16(HLX_FAKE_CALIB_PATH));
    ASSERT_TRUE(hlx::fs::MakeTemporaryFileName(logPath));
    ::setenv("HLX_FAKE_CALIB_LOG", logPath.c_str(), 1);
  }
  static void TearDownTestSuite() { ::unlink(logPath.c_str()); }

  // A small frame whose first byte tells the stand-in what to answer.
  static std::vector<std::uint8_t> Frame(std::uint8_t behaviour) {
    std::vector<std::uint8_t> frame(16 * 8 * 3, 90);
    frame[0] = behaviour;
    return frame;
  }

  static OPTRA_T Input() {
    OPTRA_T record{};
    record.PIX_input_width = 16;
    record.PIX_input_height = 8;
    record.left_eye_x0 = 1.0;
    record.camera_psi = 25;
    record.camera_roll = 1800;
    return record;
  }

  static inline std::string stale;
  static inline std::string logPath;
  static inline bool preparedOk = false;
};

TEST_F(AutoCalibrationTest, PreparedOnceClearingOldFiles) {
  EXPECT_TRUE(preparedOk);
  EXPECT_FALSE(Exists(stale));
  EXPECT_TRUE(PrepareAutoCalibration(u"/nowhere/else.so"));  // already done
  ASSERT_NE(GetAutoCalibLoader(), nullptr);
  EXPECT_EQ(GetAutoCalibLoader()->WantsLevelCamera(), HLX_FAKE_CALIB_VERSIONED != 0);
}

TEST_F(AutoCalibrationTest, ResultCodes) {
  struct Case {
    std::uint8_t behaviour;
    bool ok;
    std::int32_t code;
  } const cases[] = {
      {0, true, 0},      {1, true, -997},  {2, false, -996}, {3, false, -999},
      {4, false, -1},    {5, false, -1995}, {8, false, -1995}, {6, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.behaviour));
    const auto frame = Frame(c.behaviour);
    OPTRA_T output;
    std::memset(&output, 0x5A, sizeof output);
    CalibResult result;
    EXPECT_EQ(RunAutoCalibration(Input(), kModelA, kLens1, 16, 8, 0, frame.data(), 0, output, result), c.ok);
    EXPECT_EQ(result.code, c.code);
    // The library's values 10 to 13 are kept whatever the code.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(result.values[i], c.behaviour * 10 + i);
    if (c.ok) {
      EXPECT_EQ(output.left_eye_x0, 12.25);
      EXPECT_EQ(output.right_eye_psi, 45);
      EXPECT_EQ(output.PIX_input_width, 16u);
    } else {
      const OPTRA_T zero{};
      EXPECT_EQ(std::memcmp(&output, &zero, sizeof output), 0);
    }
  }
}

TEST_F(AutoCalibrationTest, WhatTheLibraryIsGiven) {
  struct Case {
    std::uint32_t model, lens;
    CalibYamlKind text;
  } const cases[] = {
      {kModelA, kLens1, CalibYamlKind::kA},
      {kModelA, kLens101, CalibYamlKind::kA},
      {kModelP, kLens3, CalibYamlKind::kB},
      {kCalibTextCModel, kLens3, CalibYamlKind::kC},
  };
  for (const Case& c : cases) {
    const auto frame = Frame(0);
    OPTRA_T output;
    CalibResult result;
    ASSERT_TRUE(RunAutoCalibration(Input(), c.model, c.lens, 16, 8, 0, frame.data(), 1, output, result));
    const std::string log = ReadAll(logPath);
    EXPECT_EQ(LogLine(log, "image"), "16 8 48");
    EXPECT_EQ(LogLine(log, "flag"), "1");
    const std::string yaml = LogLine(log, "yaml");
    const std::string text = CalibYamlText(c.text);
    EXPECT_NE(log.find("yamltext\n" + text + "\nendyaml"), std::string::npos);
    // The run's files live in the private work folder and are gone after it.
    std::string folder;
    hlx::fs::GetWorkFolder(folder);
    EXPECT_EQ(yaml.rfind(folder + "/HLX", 0), 0u) << yaml;
    EXPECT_FALSE(Exists(yaml));
    EXPECT_FALSE(Exists(LogLine(log, "output")));
    // A library from version 1.2 on gets a level camera.
    const bool level = HLX_FAKE_CALIB_VERSIONED != 0;
    EXPECT_EQ(KeyValue(log, "camera_psi"), level ? 0.0 : 25.0);
    EXPECT_EQ(KeyValue(log, "camera_roll"), level ? 0.0 : 1800.0);
  }
}

TEST_F(AutoCalibrationTest, ParameterTexts) {
  const std::string a = CalibYamlText(CalibYamlKind::kA);
  const std::string b = CalibYamlText(CalibYamlKind::kB);
  const std::string c = CalibYamlText(CalibYamlKind::kC);
  EXPECT_EQ(a.rfind("%YAML:1.0\n---\ncalib:\n  mode: 28\n", 0), 0u);
  EXPECT_TRUE(a.ends_with("\nthread:\n  num: 0"));
  EXPECT_EQ(a.find('\r'), std::string::npos);
  EXPECT_EQ(b.rfind("%YAML:1.0\r\n---\r\n", 0), 0u);
  EXPECT_TRUE(b.ends_with("\r\nthread:\r\n  num: 0\r\n"));
  EXPECT_NE(b.find("cliabx:\r\n  right:\r\n    offset_x:\r\n      max: 60\r\n      div: 3\r\n"), std::string::npos);
  EXPECT_NE(b.find("  right4:\r\n   offset_y:\r\n      max: 2\r\n      div: 11\r\n"), std::string::npos);
  EXPECT_NE(c.find("  score_weight_mode: [100,12,12]\n  score_weight_mode_last: 100\n  failure_check: 0\n"
                   "  correct_reverse_proj: 1\n  sigma_org_last: 2\n"),
            std::string::npos);
  EXPECT_NE(c.find("  max_vecor_ratio_h: 0.2\n"), std::string::npos);
  EXPECT_EQ(c.find("right3"), c.find("right3:\n    offset_x"));  // only in cliabx
  EXPECT_NE(a.find("  rndSeedSelect: \"8247538000375353181\"\n"), std::string::npos);
  EXPECT_EQ(c.back(), '0');
}

// ---------------------------------------------------------------------------
// Through the core.

std::unique_ptr<HLXOptraCore> CalibCore(FakeClipSource& source) {
  source.metadata = DefaultRecordFor(source);
  return std::make_unique<HLXOptraCore>(u"/nowhere/clip.jpg", nullptr, 1, 1, false, true, &source);
}

TEST_F(AutoCalibrationTest, CoreTakesThePlausibleAnswer) {
  FakeClipSource source(kLens1);
  auto core = CalibCore(source);
  ASSERT_TRUE(core->IsValid());
  const auto frame = Frame(0);
  HLXLensImageAdjust adjust;
  CalibResult result;
  ASSERT_TRUE(core->CreateCalibParam(frame.data(), 16, 8, 0, 0, adjust, result));
  EXPECT_EQ(result.code, 0);
  const double want[4][2] = {{12.25, -3.5}, {7, 8.125}, {150, -250}, {350, 45}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(adjust.pairs[i][0], want[i][0]);
    EXPECT_EQ(adjust.pairs[i][1], want[i][1]);
  }

  const auto implausible = Frame(6);
  HLXLensImageAdjust none;
  ASSERT_TRUE(core->CreateCalibParam(implausible.data(), 16, 8, 0, 0, none, result));
  EXPECT_EQ(result.code, kCalibImplausible);
  EXPECT_EQ(none.pairs[0][0], 0.0);

  const auto refused = Frame(3);
  ASSERT_TRUE(core->CreateCalibParam(refused.data(), 16, 8, 0, 0, none, result));
  EXPECT_EQ(result.code, -999);
  EXPECT_EQ(core->CancelCalibParam(), 2);  // nothing runs
}

TEST_F(AutoCalibrationTest, CancelThenReuse) {
  FakeClipSource source(kLens1);
  auto core = CalibCore(source);
  const auto slow = Frame(7);
  HLXLensImageAdjust adjust;
  CalibResult result;
  auto running = std::async(std::launch::async, [&] {
    return core->CreateCalibParam(slow.data(), 16, 8, 0, 0, adjust, result);
  });
  // Cancel as soon as the run is under way.
  std::int32_t cancelled = 2;
  for (int i = 0; i < 200 && cancelled != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancelled = core->CancelCalibParam();
  }
  ASSERT_EQ(cancelled, 0);
  EXPECT_FALSE(running.get());
  EXPECT_EQ(result.code, kCalibCancelled);

  // The next run on the same core is not taken for cancelled.
  const auto quick = Frame(0);
  CalibResult second;
  EXPECT_TRUE(core->CreateCalibParam(quick.data(), 16, 8, 0, 0, adjust, second));
  EXPECT_EQ(second.code, 0);
  EXPECT_EQ(adjust.pairs[0][0], 12.25);
}

// The threads of this process, as the system lists them.
std::size_t ThreadsOfThisProcess() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST_F(AutoCalibrationTest, CoreMayGoWhileACancelledRunEnds) {
  auto source = std::make_unique<FakeClipSource>(kLens1);
  auto core = CalibCore(*source);
  const std::size_t threadsBefore = ThreadsOfThisProcess();
  const auto slow = Frame(7);
  HLXLensImageAdjust adjust;
  CalibResult result;
  auto running = std::async(std::launch::async, [&] {
    return core->CreateCalibParam(slow.data(), 16, 8, 0, 0, adjust, result);
  });
  while (core->CancelCalibParam() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(running.get());
  core.reset();
  source.reset();
  // The orphaned run ends on its own with nothing left to touch: its thread
  // goes away (and, under the sanitizers, touches no freed core on the way).
  for (int i = 0; i < 200 && ThreadsOfThisProcess() > threadsBefore; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_LE(ThreadsOfThisProcess(), threadsBefore);
}

#if HLX_CALIB_CLOSE_INJECTION
// A run whose parameter file or calibration text may not have reached the
// disk (its close failed) fails with "input not written" and leaves neither
// file behind.
TEST_F(AutoCalibrationTest, FailedCloseOfAnInputFileFailsTheRunAndRemovesIt) {
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    const auto frame = Frame(0);
    OPTRA_T output;
    CalibResult result;
    g_failedClosePath.clear();
    g_failNthWorkFileClose = nth;
    EXPECT_FALSE(RunAutoCalibration(Input(), kModelA, kLens1, 16, 8, 0, frame.data(), 0, output, result));
    g_failNthWorkFileClose = 0;
    EXPECT_EQ(result.code, kCalibInputNotWritten);
    ASSERT_FALSE(g_failedClosePath.empty());
    EXPECT_FALSE(Exists(g_failedClosePath)) << g_failedClosePath;
  }
}
#endif

}  // namespace
}  // namespace hlx::optra::test
