// The processing logs, read back field by field by Python's csv module.
#include "app/shell/common/ProcessLogWriter.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/tests/TempFolder.h"

namespace {

using hlx::fs::test_support::ReadFile;
using hlx::fs::test_support::TempFolder;
namespace fs = std::filesystem;
using Clock = ProcessLogWriter::Clock;
using Rows = std::vector<std::vector<std::string>>;

// Jobs are registered with a ProcessLogWriter and ended, some of them timed by a hand-driven
// clock, and the CSV files it leaves are read back. The fixture points the state folder at a
// temporary one and fixes the time zone, so paths and times are known. Lines reach the file
// through WriteLogFile or the writer's destructor, which is why writers sit in inner blocks that
// close before the file is read. ReadCsv runs Python through RunCommand; further checks look at
// raw bytes, file modes and the process-wide writer.
std::string RunCommand(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // A failed command gives this text, which ReadCsv turns into a single row, so the row counts in
  // the tests fail.
  return ::pclose(pipe) == 0 ? out : "<failed>";
}

// Rows as Python's csv module reads them (fields split by 0x1F).
Rows ReadCsv(const std::string& path) {
  // utf-8-sig drops one byte order mark, newline='' leaves the line ends to the csv module, and
  // strict=True makes malformed quoting an error. The script stands in double quotes on the
  // command line, so it must hold none itself.
  const std::string script =
      "import csv,sys\n"
      "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
      "    for row in csv.reader(f, strict=True):\n"
      "        sys.stdout.write('\\x1f'.join(row) + '\\n')\n";
  const std::string out = RunCommand("/usr/bin/python3 -c \"" + script + "\" '" + path + "'");
  Rows rows;
  // A row is one output line, so the fields under test must hold no line feed and no 0x1F.
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = line.find('\x1f', start);
      // With no separator left, end is npos and the count exceeds what remains, which substr cuts
      // to the end of the line.
      fields.push_back(line.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    rows.push_back(fields);
  }
  return rows;
}

std::vector<std::string> Split(const std::string& header) {
  std::vector<std::string> out;
  std::stringstream s(header);
  std::string field;
  while (std::getline(s, field, ',')) out.push_back(field);
  return out;
}

// A clock the test moves by hand.
struct ManualClock {
  // In UTC this is 2024/05/01 09:03:07.045, the start time the export test expects.
  Clock::time_point now = Clock::from_time_t(1714554187) + std::chrono::milliseconds(45);
  // The function refers to this object, so the clock must outlive the writer that uses it.
  std::function<Clock::time_point()> Function() {
    return [this] { return now; };
  }
};

class ProcessLogWriterTest : public ::testing::Test {
 protected:
  // Runs before a test makes its writer. tzset makes the C library take up the new TZ, so the
  // expected times don't depend on the machine's zone.
  void SetUp() override {
    ::setenv("XDG_STATE_HOME", (temp_ / "state").c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("TZ");
    ::tzset();
  }
  std::string Folder() const { return temp_ / "state/Tovin_Inc_IC/Halvista"; }

  TempFolder temp_;
};

ExportLogData Export(const char* format) {
  ExportLogData d;
  d.targetDuration = 12.5;
  d.fileFormat = format;
  d.vrFormat = "3D 180\xC2\xB0";
  d.useDlus = "OFF";
  d.processor = "CPU";
  return d;
}

TEST_F(ProcessLogWriterTest, ExportLogReadsBackFieldByField) {
  ManualClock clock;
  {
    ProcessLogWriter writer("1.2.0", true);
    writer.SetClock(clock.Function());
    const std::string paths[] = {"/out/a.MP4", "/out/say \"hi\".MP4", "=cmd|' /C calc'!A0", "/out/long.MP4"};
    const std::int32_t statuses[] = {kProcessLogSuccess, kProcessLogError, kProcessLogCancel, kProcessLogSuccess};
    // The first length is 1 h 2 min 3 s 4 ms, that is 3723004 ms; the others are a single
    // millisecond, nothing, and more than a day.
    const std::chrono::milliseconds lengths[] = {std::chrono::milliseconds(3723004), std::chrono::milliseconds(1),
                                                 std::chrono::milliseconds(0), std::chrono::hours(26)};
    for (int i = 0; i < 4; ++i) {
      writer.AddExportLog(paths[i], Export(i == 2 ? "-MP4" : "MP4"));
      clock.now += lengths[i];
      writer.SetEntryStatus(kProcessLogExport, paths[i], statuses[i]);
      writer.EndProcess(kProcessLogExport, paths[i]);
    }
    // The destructor runs right after this and must not write the same lines again: the header and
    // four jobs make five rows.
    writer.WriteLogFile(kProcessLogExport);
  }
  const std::string file = Folder() + "/HLX_Export.csv";
  const Rows rows = ReadCsv(file);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], Split(ProcessLogWriter::HeaderLine(kProcessLogExport)));
  EXPECT_EQ(rows[0].size(), 11u);
  const std::vector<std::string> first = {"SUCCESS", "2024/05/01 09:03:07.045", "2024/05/01 10:05:10.049",
                                          "'01:02:03.004", "12.500", "/out/a.MP4", "1.2.0", "MP4",
                                          "3D 180\xC2\xB0", "OFF", "CPU"};
  EXPECT_EQ(rows[1], first);
  // Status texts are padded with blanks to the seven letters of SUCCESS.
  EXPECT_EQ(rows[2][0], "ERROR  ");
  EXPECT_EQ(rows[2][5], "/out/say \"hi\".MP4");
  EXPECT_EQ(rows[3][0], "CANCEL ");
  EXPECT_EQ(rows[3][3], "'00:00:00.000");
  // Texts that a spreadsheet would run as formulas are defused.
  EXPECT_EQ(rows[3][5], "'=cmd|' /C calc'!A0");
  EXPECT_EQ(rows[3][7], "'-MP4");
  // Hours count on past 24 instead of turning into days.
  EXPECT_EQ(rows[4][3], "'26:00:00.000");

  const std::string bytes = ReadFile(file);
  EXPECT_EQ(RunCommand("xxd -p -l 3 '" + file + "'"), "efbbbf\n");
  // Looked up in the raw bytes, since the csv module has already undone the doubling in the rows.
  EXPECT_NE(bytes.find("\"/out/say \"\"hi\"\".MP4\""), std::string::npos);  // the quote doubled
  // Every line ends in CR LF; no bare LF.
  std::size_t lf = 0, crlf = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') {
      ++lf;
      if (i > 0 && bytes[i - 1] == '\r') ++crlf;
    }
  EXPECT_EQ(lf, 5u);
  EXPECT_EQ(crlf, 5u);

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ProcessLogWriterTest, SecondRunAppendsLinesUnderOneByteOrderMark) {
  for (int run = 0; run < 2; ++run) {
    ProcessLogWriter writer("v", true);
    ImageStabLogData d;
    d.targetDuration = 1.0 / 3.0;
    d.detectionMode = "Mode 2";
    d.correctionStrength = "@Strong";
    writer.AddImageStabLog("/clips/c" + std::to_string(run) + ".MP4", d);
    writer.EndProcess(kProcessLogImageStab, "/clips/c" + std::to_string(run) + ".MP4");
    // Written by the destructor.
  }
  const std::string file = Folder() + "/HLX_ImageStabilization.csv";
  const std::string bytes = ReadFile(file);
  EXPECT_EQ(bytes.find("\xEF\xBB\xBF"), 0u);
  EXPECT_EQ(bytes.find("\xEF\xBB\xBF", 1), std::string::npos);
  const Rows rows = ReadCsv(file);
  // One header and two jobs: the second run found the file filled and added no header of its own.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], Split(ProcessLogWriter::HeaderLine(kProcessLogImageStab)));
  EXPECT_EQ(rows[1][5], "/clips/c0.MP4");
  EXPECT_EQ(rows[2][5], "/clips/c1.MP4");
  EXPECT_EQ(rows[2][4], "0.333");
  EXPECT_EQ(rows[2][7], "Mode 2");
  EXPECT_EQ(rows[2][8], "'@Strong");
  EXPECT_EQ(rows[2].size(), 9u);
  EXPECT_FALSE(fs::exists(Folder() + "/HLX_Export.csv"));
}

// The file exists but holds no line yet, so its existence alone can't decide whether a header is
// due.
TEST_F(ProcessLogWriterTest, AFileHoldingOnlyTheMarkGetsItsHeader) {
  fs::create_directories(Folder());
  hlx::fs::test_support::WriteFile(Folder() + "/HLX_Export.csv", "\xEF\xBB\xBF");
  {
    ProcessLogWriter writer("v", true);
    writer.AddExportLog("/a", Export("MP4"));
    writer.EndProcess(kProcessLogExport, "/a");
  }
  const Rows rows = ReadCsv(Folder() + "/HLX_Export.csv");
  ASSERT_EQ(rows.size(), 2u);
  // A second mark would survive utf-8-sig, which drops just one, and stand in front of this name.
  EXPECT_EQ(rows[0][0], "Status");
}

TEST_F(ProcessLogWriterTest, JobsThatAreNotPendingWriteNothing) {
  ManualClock clock;
  {
    ProcessLogWriter writer("v", true);
    writer.SetClock(clock.Function());
    writer.EndProcess(kProcessLogExport, "/never/registered");
    writer.SetEntryStatus(kProcessLogExport, "/never/registered", 1);
    // A second registration under the same key keeps the first start.
    writer.AddExportLog("/twice", Export("first"));
    // Had the second registration won, the row would show "second" and no elapsed time instead of
    // five seconds.
    clock.now += std::chrono::seconds(5);
    writer.AddExportLog("/twice", Export("second"));
    writer.EndProcess(kProcessLogExport, "/twice");
    writer.EndProcess(kProcessLogExport, "/twice");  // no longer pending
    // The same path under the other kind is another job.
    writer.EndProcess(kProcessLogImageStab, "/twice");
    // Registered but never ended: dropped.
    writer.AddExportLog("/unfinished", Export("MP4"));
  }
  const Rows rows = ReadCsv(Folder() + "/HLX_Export.csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][7], "first");
  EXPECT_EQ(rows[1][3], "'00:00:05.000");
  EXPECT_FALSE(fs::exists(Folder() + "/HLX_ImageStabilization.csv"));
}

TEST_F(ProcessLogWriterTest, DisabledMakesNoFolderAndNoFile) {
  {
    ProcessLogWriter writer("v", false);
    EXPECT_FALSE(writer.IsEnabled());
    writer.AddExportLog("/a", Export("MP4"));
    writer.AddImageStabLog("/b", ImageStabLogData());
    writer.SetEntryStatus(kProcessLogExport, "/a", 1);
    writer.EndProcess(kProcessLogExport, "/a");
    writer.EndProcess(kProcessLogImageStab, "/b");
    writer.WriteLogFile(kProcessLogExport);
    writer.WriteLogFile(kProcessLogImageStab);
  }
  // SetUp names this folder without creating it, so finding it would mean that the writer had made
  // it.
  EXPECT_FALSE(fs::exists(temp_ / "state"));
}

TEST_F(ProcessLogWriterTest, KeysAndColumnTexts) {
  EXPECT_EQ(ProcessLogWriter::MakeEntryKey(0, "/p"), "HLX_ImageStabilization::/p");
  EXPECT_EQ(ProcessLogWriter::MakeEntryKey(1, "/p"), "HLX_Export::/p");
  // An unknown kind has an empty name but keeps the separator. Its header is null rather than
  // empty, so a caller must check it before use.
  EXPECT_EQ(ProcessLogWriter::MakeEntryKey(7, "/p"), "::/p");
  EXPECT_EQ(ProcessLogWriter::HeaderLine(2), nullptr);
  EXPECT_EQ(ProcessLogStatusText(3), "");
  EXPECT_EQ(ProcessLogStatusText(-1), "");
  // A negative span, as after the clock was set back, shows as zero.
  EXPECT_EQ(ProcessLogWriter::ElapsedText(std::chrono::milliseconds(-5)), "'00:00:00.000");
  EXPECT_EQ(ProcessLogWriter::ElapsedText(std::chrono::hours(123) + std::chrono::milliseconds(59999)),
            "'123:00:59.999");
  ProcessLogWriter writer("v", true);
  EXPECT_EQ(writer.LogFilePath(1), Folder() + "/HLX_Export.csv");
  EXPECT_EQ(writer.LogFilePath(4), "");
  writer.WriteLogFile(4);  // no file for another kind
  // An enabled writer makes its folder even without a job; is_empty would throw if the folder were
  // absent.
  EXPECT_TRUE(fs::is_empty(Folder()));
}

TEST_F(ProcessLogWriterTest, GermanLocaleWritesNoCommaDecimal) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
  {
    ProcessLogWriter writer("v", true);
    ExportLogData d = Export("MP4");
    d.targetDuration = 2.25;
    writer.AddExportLog("/a", d);
    writer.EndProcess(kProcessLogExport, "/a");
  }
  // Restored after the writer is gone, so the file was written while the German locale was in
  // force.
  std::setlocale(LC_ALL, saved.c_str());
  const Rows rows = ReadCsv(Folder() + "/HLX_Export.csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][4], "2.250");
}

TEST_F(ProcessLogWriterTest, OneProcessWideWriter) {
  // Holds as long as no earlier test in the process left a writer behind, so a test that creates
  // one has to release it.
  EXPECT_EQ(GetProcessLogWriter(), nullptr);
  auto first = CreateProcessLogWriter("v1", false);
  // The writer already there is returned and the new arguments are ignored, so it stays disabled.
  auto second = CreateProcessLogWriter("v2", true);
  EXPECT_EQ(first, second);
  EXPECT_EQ(GetProcessLogWriter(), first);
  EXPECT_FALSE(first->IsEnabled());
  ReleaseProcessLogWriter();
  EXPECT_EQ(GetProcessLogWriter(), nullptr);
}

}  // namespace
