// Reading parameter files (plain and scrambled), the OPTRA section and its
// getters, and writing a record back.
#include "libs/optra/params/OptraParams.h"
#include "libs/optra/params/ParamNumbers.h"
#include "libs/optra/params/ParamFileWriter.h"
#include "libs/optra/params/ParamScramble.h"
#include "libs/optra/params/tests/ParamTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace hlx::optra {
namespace {

using testing::CapturedConsole;
using testing::ItemOf;
using testing::RunText;
using testing::ScratchFolder;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Scrambled(std::string text) {
  ScrambleParamBytes(text.data(), text.size());
  return text;
}

// Reads a file the way every reader does; false when it cannot be read.
bool ReadFile(ParamStore& store, const std::string& path) {
  std::optional<ParamTokenList> tokens = LoadParamFile(path, store.console);
  if (!tokens) return false;
  return RunParamScript(store, *tokens) == 1;
}

// ---- scrambling and loading ----

TEST(ParamFileTest, ScramblingIsItsOwnInverseAndRestartsPerFile) {
  const std::string text = "[OPTRA]\r\nFOV = 190000 ;\r\n";
  const std::string once = Scrambled(text);
  EXPECT_NE(once, text);
  EXPECT_EQ(Scrambled(once), text);
  // The keystream restarts at every file: a prefix scrambles to a prefix.
  EXPECT_EQ(Scrambled(text.substr(0, 7)), once.substr(0, 7));
}

TEST(ParamFileTest, ExtensionDecidesScrambling) {
  struct Case {
    const char* name;
    bool scrambled;
  } cases[] = {{"lens.pin", true},  {"lens.PIN", true},       {"dir/lens.Pin", true}, {"lens.tmp", false},
               {"lens.pin.tmp", false}, {"lens", false}, {"pin.d/lens", false},  {"lens.pinx", false}};
  for (const Case& c : cases) EXPECT_EQ(IsScrambledParamFileName(c.name), c.scrambled) << c.name;
}

TEST(ParamFileTest, ScrambledAndPlainFilesReadAlike) {
  ScratchFolder folder;
  const std::string text = "[OPTRA]\r\nFOV = 190000 ;\r\nname = \"lens \x83\x5C\" ;\r\n";
  WriteBytes(folder.path() + "/a.pin", Scrambled(text));
  WriteBytes(folder.path() + "/b.PIN", Scrambled(text));
  WriteBytes(folder.path() + "/c.tmp", text);
  for (const char* name : {"/a.pin", "/b.PIN", "/c.tmp"}) {
    ParamStore store;
    ASSERT_TRUE(ReadFile(store, folder.path() + name)) << name;
    EXPECT_EQ(ItemOf(store, "OPTRA", "FOV")->text, "190000") << name;
    EXPECT_EQ(ItemOf(store, "OPTRA", "name")->text, "lens \x83\x5C") << name;
  }
  // A plain text under a ".pin" name is unscrambled into nonsense.
  WriteBytes(folder.path() + "/d.pin", text);
  ParamStore store;
  store.console = ConsoleSink::Silent();
  ReadFile(store, folder.path() + "/d.pin");
  EXPECT_EQ(FindSection(store, "OPTRA"), nullptr);
}

TEST(ParamFileTest, UnreadableFilesGiveNothing) {
  ScratchFolder folder;
  CapturedConsole console;
  EXPECT_FALSE(LoadParamFile(folder.path() + "/missing.pin", console.sink()));
  EXPECT_FALSE(LoadParamFile(folder.path(), console.sink()));  // a folder
  const std::string fifo = folder.path() + "/fifo.pin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(LoadParamFile(fifo, console.sink()));  // refused, not waited on
  EXPECT_EQ(console.out, "");
  WriteBytes(folder.path() + "/big.tmp", std::string(kMaxParamFileSize + 1, ' '));
  EXPECT_FALSE(LoadParamFile(folder.path() + "/big.tmp", console.sink()));
  EXPECT_EQ(console.out, "ERROR: Not enough memory.\n");
}

TEST(ParamFileTest, WidePathIsRead) {
  ScratchFolder folder;
  WriteBytes(folder.path() + "/l\xC3\xA9ns.pin", Scrambled("x = 3 ;"));
  std::u16string wide;
  for (char c : folder.path()) wide.push_back(static_cast<char16_t>(c));
  wide += u"/l\u00E9ns.pin";
  ParamStore store;
  std::optional<ParamTokenList> tokens = LoadParamFile(wide);
  ASSERT_TRUE(tokens);
  RunParamScript(store, *tokens);
  EXPECT_EQ(ItemOf(store, kDefaultParamSection, "x")->text, "3");
}

// ---- the getters ----

TEST(OptraGetterTest, TypedReadsAndTheirWarnings) {
  struct Case {
    const char* script;
    std::int32_t asInt;
    double asDouble;
    const char* intWarning;
    const char* doubleWarning;
  } cases[] = {
      {"k = 3840 ;", 3840, 3840.0, "", ""},
      {"k = 3840.0 ;", 3840, 3840.0, "WARNNING: ini_get() read double item OPTRA.k\n", ""},
      {"k = -2.9 ;", -2, -2.9, "WARNNING: ini_get() read double item OPTRA.k\n", ""},
      {"k = \"4096\" ;", 4096, 4096.0, "WARNNING: ini_get() read string item OPTRA.k\n",
       "WARNNING: ini_get() read string item OPTRA.k\n"},
      {"k = 99999999999 ;", 2147483647, 99999999999.0, "", ""},
      {"k ;", 0, 0.0, "", ""},
      {"", 0, 0.0, "WARNNING: Not found OPTRA.k;\n", "WARNNING: Not found OPTRA.k;\n"},
  };
  for (const Case& c : cases) {
    CapturedConsole console;
    ParamStore store;
    store.console = console.sink();
    RunText(store, std::string("[OPTRA] ") + c.script);
    store.current = FindSection(store, "OPTRA");
    EXPECT_EQ(ini_get_int(store, "k"), c.asInt) << c.script;
    EXPECT_EQ(console.out, c.intWarning) << c.script;
    console.out.clear();
    EXPECT_DOUBLE_EQ(ini_get_double(store, "k"), c.asDouble) << c.script;
    EXPECT_EQ(console.out, c.doubleWarning) << c.script;
  }
}

// ---- ReadOptraSection ----

// Every key ReadOptraSection reads, in its reading order (format_version after is_roll).
const char* const kReadOrder[] = {
    "PIX_input_width", "PIX_input_height", "AOV_input_width", "AOV_input_height", "output_width", "output_height",
    "alpha", "beta", "hard_compatible", "left_img_c_center_X", "left_img_c_center_Y", "right_img_c_center_X",
    "right_img_c_center_Y", "img_c_diameter", "FOV", "left_eye_lambda", "right_eye_lambda", "left_eye_psi",
    "right_eye_psi", "left_eye_roll", "right_eye_roll", "left_eye_magnify_v", "right_eye_magnify_v",
    "left_eye_magnify_h", "right_eye_magnify_h", "distortion_coeff1", "distortion_coeff2", "distortion_coeff3",
    "distortion_coeff4", "distortion_coeff5", "distortion_coeff6", "left_eye_x0", "left_eye_y0", "right_eye_x0",
    "right_eye_y0", "left_eye_shift_x", "left_eye_shift_y", "right_eye_shift_x", "right_eye_shift_y", "camera_psi",
    "camera_roll", "m_left_eye_x0", "m_left_eye_y0", "m_right_eye_x0", "m_right_eye_y0", "m_left_eye_lambda",
    "m_left_eye_psi", "m_left_eye_roll", "m_right_eye_lambda", "m_right_eye_psi", "m_right_eye_roll", "is_lambda",
    "is_psi", "is_roll", "format_version", "tf_mode", "projection_FOV", "projection_lambda", "projection_psi",
    "projection_roll", "circle_or_square", "offset_parallax", "screen_dist", "screen_size_X", "screen_size_Y",
    "m_camera_psi", "m_camera_roll", "lens_mask", "shade_mask", "mask_pan", "mask_tilt", "mask_roll",
    "mask_shrink_angle"};

TEST(ReadOptraSectionTest, MissingKeysWarnInReadingOrderAndReadAsZero) {
  CapturedConsole console;
  ParamStore store;
  store.console = console.sink();
  RunText(store, "[OPTRA]\r\nPIX_input_width = 3840 ;\r\n");
  OPTRA_T record;
  std::memset(&record, 0x55, sizeof record);
  ASSERT_TRUE(ReadOptraSection(record, store));
  std::string expected;
  for (const char* key : kReadOrder)
    if (std::strcmp(key, "PIX_input_width") != 0) expected += std::string("WARNNING: Not found OPTRA.") + key + ";\n";
  EXPECT_EQ(console.out, expected);
  EXPECT_EQ(record.PIX_input_width, 3840u);
  EXPECT_EQ(record.FOV, 0.0);
  EXPECT_EQ(record.mask_shrink_angle, 0.0);
  EXPECT_STREQ(record.format_version, "");
  EXPECT_EQ(store.current, FindSection(store, "OPTRA"));
}

TEST(ReadOptraSectionTest, MissingSectionIsAFailureNotAnExit) {
  for (const char* text : {"", "[optra] FOV = 1 ;", "[Other] FOV = 1 ;"}) {
    CapturedConsole console;
    ParamStore store;
    store.console = console.sink();
    RunText(store, text);
    OPTRA_T record{};
    record.FOV = 7;
    EXPECT_FALSE(ReadOptraSection(record, store)) << text;
    EXPECT_EQ(console.err, "ERROR!: Cannot find [OPTRA] section in ini file.\n");
    EXPECT_EQ(record.FOV, 7);
  }
}

TEST(ReadOptraSectionTest, CompletesDerivedValuesButNotTheSeparateRotations) {
  ParamStore store;
  store.console = ConsoleSink::Silent();
  RunText(store,
          "[OPTRA] output_width = 3840 ; output_height = 1920 ; tf_mode = 0 ; circle_or_square = 0 ;"
          " left_eye_roll = 90000.0 ; format_version = \"2.31\" ;");
  OPTRA_T record{};
  for (double& v : record.level_matrix) v = 42;
  ASSERT_TRUE(ReadOptraSection(record, store));
  EXPECT_EQ(record.projection_radius, 960.0);
  EXPECT_STREQ(record.format_version, "2.31");
  for (double v : record.level_matrix) EXPECT_EQ(v, 42);
  for (double v : record.left_eye_matrix) EXPECT_EQ(v, 0);
  // left_matrix = Rz(90 degrees): (1, 0, 0) goes to (0, 1, 0).
  EXPECT_NEAR(record.left_matrix[0], 0, 1e-15);
  EXPECT_NEAR(record.left_matrix[3], 1, 1e-15);
  EXPECT_EQ(record.right_matrix[0], 1);
}

// ---- the writer ----

std::string WriteToFile(const std::string& path, const OPTRA_T& record, bool* ok = nullptr,
                        const ConsoleSink& console = {}) {
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  const bool written = WriteOptraSection(record, fd, console);
  ::close(fd);
  if (ok) *ok = written;
  return ReadBytes(path);
}

OPTRA_T SampleRecord() {
  OPTRA_T r{};
  r.PIX_input_width = 8192;
  r.PIX_input_height = 4320;
  r.AOV_input_width = 36.0 * 1000000;
  r.AOV_input_height = 18.98 * 1000000;
  r.output_width = 3840;
  r.output_height = -1920;
  r.alpha = 0.5;
  r.beta = -1e-9;
  r.hard_compatible = 1;
  r.left_img_c_center_X = 9250000;
  r.right_img_c_center_X = -9250000.25;
  r.left_img_c_center_Y = 0.1;
  r.img_c_diameter = 17060578;
  r.FOV = 190000;
  r.left_eye_lambda = -123.456;
  r.right_eye_psi = 1.0 / 3.0;
  r.left_eye_magnify_v = 16384;
  r.distortion_coeff1 = 0.00296814817580844;
  r.distortion_coeff2 = -6.54859723316869;
  r.distortion_coeff6 = -0.586418333695244;
  r.camera_roll = 1800;
  r.m_left_eye_psi = 2.5e-7;
  r.is_roll = 1e20;
  r.baseline = 60.125;
  r.format_version = "2.31 \"quoted\" \\ back\tslash \x83\x5C";
  r.tf_mode = 4;
  r.projection_FOV = 137700;
  r.projection_psi = -0.0;
  r.circle_or_square = 1;
  r.offset_parallax = 5.868;
  r.screen_dist = 2000;
  r.screen_size_X = 1732.4116;
  r.m_camera_psi = -12.5;
  r.lens_mask = 2;
  r.shade_mask = -1;
  r.mask_tilt = 0.001;
  r.mask_shrink_angle = 1500;
  return r;
}

TEST(ParamFileWriterTest, WritesHeaderAndOneLinePerKey) {
  ScratchFolder folder;
  OPTRA_T record{};
  record.PIX_input_width = 3840;
  record.alpha = 0.5;
  record.format_version = "2.31";
  const std::string text = WriteToFile(folder.path() + "/w.tmp", record);
  EXPECT_EQ(text.rfind("[OPTRA]\r\nPIX_input_width = 3840 ;\r\nPIX_input_height = 0 ;\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\nalpha = 0.5 ;\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nFOV = 0.0 ;\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nbaseline = 0.0 ;\r\nformat_version = \"2.31\" ;\r\ntf_mode = 0 ;\r\n"), std::string::npos);
  const std::string last = "\r\nmask_shrink_angle = 0.0 ;\r\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// Sets a process locale whose decimal separator is a comma (built with
// localedef into a scratch folder when the system has none), and restores the
// previous one afterwards.
class CommaLocaleScope {
 public:
  CommaLocaleScope() {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    saved_ = previous ? previous : "C";
    if (const char* path = std::getenv("LOCPATH")) savedPath_ = path;
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
      const std::string command = "localedef -i de_DE -f UTF-8 '" + folder_.path() + "/de_DE.UTF-8' >/dev/null 2>&1";
      if (std::system(command.c_str()) >= 0) {
        ::setenv("LOCPATH", folder_.path().c_str(), 1);
        std::setlocale(LC_ALL, "de_DE.UTF-8");
      }
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    active_ = std::string(probe) == "0,5";
  }
  ~CommaLocaleScope() {
    std::setlocale(LC_ALL, saved_.c_str());
    if (savedPath_.empty())
      ::unsetenv("LOCPATH");
    else
      ::setenv("LOCPATH", savedPath_.c_str(), 1);
  }
  bool active() const { return active_; }

 private:
  ScratchFolder folder_;
  std::string saved_;
  std::string savedPath_;
  bool active_ = false;
};

TEST(ParamFileWriterTest, NumbersNeverFollowTheProcessLocale) {
  ScratchFolder folder;
  CommaLocaleScope locale;
  if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma could be made here";
  OPTRA_T record = SampleRecord();
  const std::string text = WriteToFile(folder.path() + "/w.tmp", record);
  EXPECT_NE(text.find("\r\nalpha = 0.5 ;\r\n"), std::string::npos);
  EXPECT_EQ(text.find(','), std::string::npos);
  ParamStore store;
  store.console = ConsoleSink::Silent();
  ASSERT_TRUE(ReadFile(store, folder.path() + "/w.tmp"));
  EXPECT_EQ(ItemOf(store, "OPTRA", "alpha")->text, "0.500000000000000000000000000000");
  RunText(store, "v = str(0.25) ; [OPTRA]");
  EXPECT_EQ(ItemOf(store, kDefaultParamSection, "v")->text, "0.2500000000");
  OPTRA_T back{};
  ASSERT_TRUE(ReadOptraSection(back, store));
  EXPECT_EQ(back.alpha, 0.5);
  EXPECT_EQ(back.distortion_coeff2, record.distortion_coeff2);
  EXPECT_EQ(ini_get_double(store, "screen_size_X"), 1732.4116);
}

TEST(ParamFileWriterTest, WrittenRecordReadsBackToTheSameValues) {
  ScratchFolder folder;
  const OPTRA_T record = SampleRecord();
  bool ok = false;
  WriteToFile(folder.path() + "/w.tmp", record, &ok);
  ASSERT_TRUE(ok);
  CapturedConsole console;
  ParamStore store;
  store.console = console.sink();
  ASSERT_TRUE(ReadFile(store, folder.path() + "/w.tmp"));
  OPTRA_T back{};
  ASSERT_TRUE(ReadOptraSection(back, store));
  EXPECT_EQ(console.out, "");  // every key was there, in its type
  // Files do not set baseline; every other written key comes back bit for bit.
  const ParamFileSection written = MakeOptraSection(record);
  const ParamFileSection read = MakeOptraSection(back);
  ASSERT_EQ(written.entries.size(), read.entries.size());
  for (std::size_t i = 0; i < written.entries.size(); ++i) {
    const ParamFileEntry& w = written.entries[i];
    const ParamFileEntry& r = read.entries[i];
    if (w.name == "baseline") {
      EXPECT_EQ(r.doubleValue, 0.0);
      continue;
    }
    EXPECT_EQ(r.integerValue, w.integerValue) << w.name;
    EXPECT_EQ(std::memcmp(&r.doubleValue, &w.doubleValue, sizeof(double)), 0) << w.name << " " << r.doubleValue;
    EXPECT_EQ(r.textValue, w.textValue) << w.name;
  }
}

TEST(ParamFileWriterTest, FailuresStopTheWritingWithTheirMessages) {
  CapturedConsole console;
  OPTRA_T record{};
  EXPECT_FALSE(WriteOptraSection(record, -1, console.sink()));
  EXPECT_EQ(console.out, "Error : WriteFile(section) dwError=9 \n");

  ScratchFolder folder;
  console.out.clear();
  record.FOV = std::nan("");
  bool ok = true;
  const std::string text = WriteToFile(folder.path() + "/nan.tmp", record, &ok, console.sink());
  EXPECT_FALSE(ok);
  EXPECT_EQ(console.out, "Error : WriteForFile(FOV) \n");
  EXPECT_EQ(text.find("FOV"), std::string::npos);

  console.out.clear();
  ParamFileSection section{"S", {}};
  section.entries.push_back(ParamFileEntry{"odd", 7, 0, 0.0, ""});
  const int fd = ::open((folder.path() + "/odd.tmp").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  EXPECT_FALSE(WriteParamSection(section, fd, console.sink()));
  ::close(fd);
  EXPECT_EQ(console.out, "Error : m_eType = 7 \nError : WriteForFile(odd) \n");
}

TEST(ParamFileWriterTest, LongValuesAreNotCut) {
  ParamFileEntry big{"v", ParamFileEntry::Double, 0, 1e300, ""};
  const std::string line = FormatParamEntryLine(big);
  EXPECT_GT(line.size(), 256u);
  ParamStore store;
  RunText(store, line);
  EXPECT_EQ(ParamTextToDouble(ItemOf(store, kDefaultParamSection, "v")->text), 1e300);
}

}  // namespace
}  // namespace hlx::optra
