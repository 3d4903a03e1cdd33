/*
 * Checks how gyro rates reach a MotionMerger, from text tables or from binary frame records, and
 * how the merger names and writes its log. The parsing tests call the free functions directly,
 * while the loading tests write files into a test folder and go through loadGyroMotion, which
 * chooses the parser by file extension. Table and record samples go in as degrees per second and
 * come out scaled to radians; parseGyroLine alone leaves the unit as written. Tests that write a
 * log set a fixed clock before the first write, because the time is part of the file name.
 */
#include "libs/stabcore/GyroFiles.h"

#include <gtest/gtest.h>
#include <immintrin.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "libs/stabcore/MotionMerger.h"
#include "libs/stabcore/tests/GyroFixture.h"
#include "libs/stabcore/tests/StabTestFolder.h"

namespace gorvin {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;

// EXPECT_DOUBLE_EQ accepts a difference of four units in the last place, so the parser may round
// its conversion slightly differently from this product.
void ExpectSample(const Triple& got, double pan, double tilt, double roll) {
  EXPECT_DOUBLE_EQ(got.pan, pan * kRad);
  EXPECT_DOUBLE_EQ(got.tilt, tilt * kRad);
  EXPECT_DOUBLE_EQ(got.roll, roll * kRad);
}

// Deleter for unique_ptr: a merger made with new goes back through release(), even when a failed
// ASSERT leaves the test early.
struct Released {
  void operator()(MotionMerger* m) const { m->release(); }
};

// Only the third and fifth lines give samples. The comment, the column header whose fields are not
// numbers, and the empty line are passed over without ending the parse.
TEST(GyroTable, FiveLineTable) {
  std::vector<Triple> out;
  EXPECT_EQ(parseGyroTable("# rates\npan,tilt,roll\n1.0, 2.0, 3.0 // first\n\n4\t5\t6\n", out), 2);
  ASSERT_EQ(out.size(), 2u);
  ExpectSample(out[0], 1, 2, 3);
  ExpectSample(out[1], 4, 5, 6);
}

TEST(GyroTable, Lines) {
  struct Case {
    const char* line;
    bool data;
    double pan, tilt, roll;
  };
  // Commas and tabs separate fields but spaces do not, so "1 2 3" is one field. Text after a
  // number is tolerated (12.5deg reads as 12.5) and fields beyond the third are ignored, while inf
  // and the overflowing 1e999 are refused. Comments are cut before fields are counted, which
  // leaves "7, 8 # , 9" with two.
  const Case cases[] = {
      {"1,2", false, 0, 0, 0},
      {",1,2,3", false, 0, 0, 0},
      {"1,2,3,4", true, 1, 2, 3},
      {"12.5deg , -1 , 2e1", true, 12.5, -1, 20},
      {"1, 2,\t3", false, 0, 0, 0},  // two separators: an empty third field
      {"  // note", false, 0, 0, 0},
      {"   ", false, 0, 0, 0},
      {"7, 8, 9 # trailing", true, 7, 8, 9},
      {"7, 8 # , 9", false, 0, 0, 0},
      {"1,2,3\r", true, 1, 2, 3},
      {"1,x,3", false, 0, 0, 0},
      {"1,2,1e999", false, 0, 0, 0},
      {"1,2,3,", true, 1, 2, 3},
      {"1 2 3", false, 0, 0, 0},
      {"inf,2,3", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Triple rates{-1, -1, -1};
    EXPECT_EQ(parseGyroLine(c.line, rates), c.data) << c.line;
    if (c.data) {
      // The expected values are unscaled, unlike those in ExpectSample. Nothing is asserted about
      // rates after a refused line, so its content then is not part of the contract.
      EXPECT_EQ(rates, (Triple{c.pan, c.tilt, c.roll})) << c.line;
    }
  }
}

// The processor's own half conversion, for comparison.
__attribute__((target("f16c"))) float ProcessorHalf(std::uint16_t bits) { return _cvtsh_ss(bits); }

TEST(GyroBinary, HalfFloatsWidenAsTheProcessorDoes) {
  // The target attribute only lets the compiler emit the instruction; running it on a processor
  // without F16C would end the test program.
  if (!__builtin_cpu_supports("f16c")) GTEST_SKIP() << "no F16C on this processor";
  // The counter is wider than 16 bits because a uint16_t would wrap from 0xffff to 0 and the loop
  // would not end.
  for (std::uint32_t bits = 0; bits <= 0xffff; ++bits) {
    const float mine = widenHalf(static_cast<std::uint16_t>(bits));
    const float processor = ProcessorHalf(static_cast<std::uint16_t>(bits));
    // Comparing bit patterns lets NaNs match and tells -0 from +0, which a float comparison would
    // not do.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(mine), std::bit_cast<std::uint32_t>(processor)) << std::hex << bits;
  }
}

TEST(GyroBinary, RecordsInUse) {
  using test::gyroRecord;
  const std::vector<test::RecordedSample> two = {{1, 2, 3}, {4, 5, 6}};
  tu::FrameMetadataRecord other = gyroRecord(two);
  // gyroRecord sets frameNumber to -1, and that record is accepted; the same record numbered 7 is
  // refused.
  other.frameNumber = 7;
  EXPECT_TRUE(isUsableGyroRecord(gyroRecord(two)));
  EXPECT_FALSE(isUsableGyroRecord(other));
  // The stored count decides, not the samples filled in: 0 and 22 are refused, but 21 passes
  // although only two samples were written.
  EXPECT_FALSE(isUsableGyroRecord(gyroRecord(two, 1, 60, 0)));
  EXPECT_FALSE(isUsableGyroRecord(gyroRecord(two, 1, 60, 22)));
  EXPECT_TRUE(isUsableGyroRecord(gyroRecord(two, 1, 60, 21)));
  // The denominator divides the exposure time, so zero and negative values make the record
  // unusable.
  EXPECT_FALSE(isUsableGyroRecord(gyroRecord(two, 1, 0)));
  EXPECT_FALSE(isUsableGyroRecord(gyroRecord(two, 1, -60)));

  EXPECT_EQ(mostFrequentSampleCount({gyroRecord(two, 1, 60, 20), gyroRecord(two, 1, 60, 21),
                                     gyroRecord(two, 1, 60, 21)}),
            21);
  EXPECT_EQ(mostFrequentSampleCount({gyroRecord(two, 1, 60, 21), gyroRecord(two, 1, 60, 20),
                                     gyroRecord(two, 1, 60, 21), gyroRecord(two, 1, 60, 20)}),
            20);  // a tie takes the smaller
  // Unusable records have no vote, and 0 reports that none was left to count.
  EXPECT_EQ(mostFrequentSampleCount({other, gyroRecord(two, 1, 0)}), 0);

  // The bytes round trip, and a trailing partial record is ignored.
  std::string bytes = test::recordBytes({gyroRecord(two, 3, 250), other});
  bytes += "tail";
  const std::vector<tu::FrameMetadataRecord> back = parseFrameMetadata(bytes);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].exposureTimeDenominator, 250);
  EXPECT_EQ(back[1].frameNumber, 7);
  EXPECT_EQ(std::memcmp(&back[0], bytes.data(), sizeof(tu::FrameMetadataRecord)), 0);
}

TEST(GyroBinary, AxesGainsAndShortRecords) {
  MergerParams p;
  p.timed_meta_read_delay = 0.0;  // no shift: samples stay where they were recorded
  p.rolling_shutter_delay = 0.0;
  // With an exposure of 0/1, both delays at zero and a phase of one frame at 30 fps, the shift
  // comes out as zero.
  p.binary_data_phase = 1.0 / 30.0;
  const std::vector<tu::FrameMetadataRecord> records = {
      test::gyroRecord({{1, 2, 3}, {4, 5, 6}}, 0, 1),  // two samples in a record of three
      test::gyroRecord({{7, 8, 9}, {10, 11, 12}, {13, 14, 15}}, 0, 1),
  };
  // Each record fills a group of three output samples whatever its own count, so two records give
  // six.
  const std::vector<Triple> s = alignedGyroSamples(records, 3, 30.0, p);
  ASSERT_EQ(s.size(), 6u);
  // pan from the second recorded value, tilt the first inverted, roll the third
  ExpectSample(s[0], 2, -1, 3);
  ExpectSample(s[1], 5, -4, 6);
  ExpectSample(s[2], 5, -4, 6);  // the short record repeats its last sample
  ExpectSample(s[5], 14, -13, 15);
}

TEST(GyroBinary, SamplesAlignWithTheMiddleOfTheExposure) {
  const double fps = 30000.0 / 1001.0;
  MergerParams p;  // the defaults
  const tu::FrameMetadataRecord sixtieth = test::gyroRecord({{0, 0, 0}}, 1, 60, 20);
  // The shift follows from the exposure and the group size; the single sample in the record plays
  // no part.
  EXPECT_EQ(exposureShift(sixtieth, 20, fps, p), -18);

  // Each sample records its own number: a frame's group starts 18 samples
  // later, and the last ones repeat the final sample.
  std::vector<tu::FrameMetadataRecord> records;
  for (int r = 0; r < 3; ++r) {
    std::vector<test::RecordedSample> samples;
    // The running number goes into the second recorded value because that one becomes pan. Whole
    // numbers up to 59 are exact in a half float, so the checks below need no extra tolerance.
    for (int s = 0; s < 20; ++s) samples.push_back({0, static_cast<float>(r * 20 + s), 0});
    records.push_back(test::gyroRecord(samples, 1, 60));
  }
  const std::vector<Triple> s = alignedGyroSamples(records, 20, fps, p);
  ASSERT_EQ(s.size(), 60u);
  EXPECT_DOUBLE_EQ(s[0].pan, 18 * kRad);
  EXPECT_DOUBLE_EQ(s[20].pan, 38 * kRad);
  // Output 41 reads input 41 + 18 = 59, the last one recorded. Output 59 would read 77 and is held
  // at 59.
  EXPECT_DOUBLE_EQ(s[41].pan, 59 * kRad);
  EXPECT_DOUBLE_EQ(s[59].pan, 59 * kRad);
}

TEST(GyroFiles, LoadingByExtension) {
  test::TestFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string table = "1, 2, 3\n4, 5, 6\n";
  std::vector<tu::FrameMetadataRecord> records;
  std::vector<test::RecordedSample> samples(21, test::RecordedSample{1, 2, 3});
  records.push_back(test::gyroRecord(samples, 1, 60, 20));
  records.push_back(test::gyroRecord(samples, 1, 60, 21));
  records.push_back(test::gyroRecord(samples, 1, 60, 21));
  tu::FrameMetadataRecord seventh = test::gyroRecord(samples);
  // This record holds 21 samples but is unusable, so it adds nothing to the 63 = 3 * 21 expected
  // below. The first record states 20 and is still brought up to 21.
  seventh.frameNumber = 7;
  records.push_back(seventh);
  const std::string dat = test::recordBytes(records);
  struct Case {
    const char* name;
    const std::string* bytes;
    int loaded;
  };
  const std::string partial(271, '\0');
  // The extension is matched without regard to case. An unknown extension or none loads nothing,
  // even though the content is a valid table.
  const Case cases[] = {
      {"rates.CSV", &table, 2}, {"rates.tsv", &table, 2}, {"rates.Txt", &table, 2}, {"rates.log", &table, 0},
      {"clip.Bin", &dat, 63},   {"clip.dat", &dat, 63},   {"short.dat", &partial, 0}, {"rates", &table, 0},
  };
  for (const Case& c : cases) {
    // A fresh merger for each case keeps one file's samples and parameters from reaching the next.
    std::unique_ptr<MotionMerger, Released> m(new MotionMerger());
    m->setup(MergerParams{}, 30000.0 / 1001.0, 1);
    const std::string path = folder.write(c.name, *c.bytes);
    EXPECT_EQ(m->loadGyroMotion(path.c_str()), c.loaded) << c.name;
    if (c.bytes == &dat) {
      EXPECT_EQ(m->params().timed_meta_per_frame, 21) << c.name;  // the most frequent count
      EXPECT_EQ(m->gmot().size(), 4u) << c.name;                  // frame 0 and the three used records
    }
  }
  std::unique_ptr<MotionMerger, Released> m(new MotionMerger());
  EXPECT_EQ(m->loadGyroMotion((folder.path() + "/missing.dat").c_str()), 0);
  EXPECT_EQ(m->loadGyroMotion((folder.path() + "/missing.csv").c_str()), 0);
  // A folder instead of a file counts as a failed load.
  EXPECT_EQ(m->loadGyroMotion(folder.path().c_str()), 0);
  std::vector<Triple> out;
  EXPECT_EQ(load_csv_file((folder.path() + "/missing.csv").c_str(), out), 0);
}

TEST(MergerLog, NameFollowsTheGyroFile) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/data/clip.dat", "/data/clip_motion_merger_log"},
      {"/data/clip", "/data/clip"},
      {"/data/clip.", "/data/clip."},
      {"/data.d/clip", "/data_motion_merger_log"},  // the last dot wherever it is
  };
  for (const Case& c : cases) {
    MotionMerger m;
    EXPECT_EQ(m.logName(), "motion_merger_log");
    // The result is ignored because only the name taken from the path matters here.
    m.loadGyroMotion(c.path);
    EXPECT_EQ(m.logName(), c.name) << c.path;
  }
  MotionMerger m;
  m.loadGyroMotion("/data/clip.dat");
  std::tm time{};
  // tm_year counts from 1900 and tm_mon from 0, so 123 and 11 appear as 23 and 12 in 231214.
  time.tm_year = 123;  // 2023
  time.tm_mon = 11;
  time.tm_mday = 14;
  time.tm_hour = 15;
  time.tm_min = 30;
  EXPECT_EQ(m.log().fileName(m.params().reduce_img_motion_th, m.params().ignore_img_motion_th, time),
            "/data/clip_motion_merger_log_3.336666666666667-3.336666666666667_231214_153000.tsv");
}

// 2 January 2024, 03:04:05, which file names show as 240102_030405.
std::tm FixedTime() {
  std::tm time{};
  time.tm_year = 124;
  time.tm_mon = 0;
  time.tm_mday = 2;
  time.tm_hour = 3;
  time.tm_min = 4;
  time.tm_sec = 5;
  return time;
}

// A file that cannot be opened gives no lines. getline drops the line ends, so the header check
// has to add one back.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Counts tabs plus one, so empty fields count too.
size_t Fields(const std::string& line) { return static_cast<size_t>(std::count(line.begin(), line.end(), '\t')) + 1; }

TEST(MergerLog, RowsOfOneAndTwoCandidates) {
  test::TestFolder folder;
  std::unique_ptr<MotionMerger, Released> m(new MotionMerger());
  MergerParams p;
  p.write_gyro_log = 1;
  m->setup(p, 30.0, 1);
  // Must come before the first setImgMotion, which writes rows and so fixes the file name.
  m->log().setClock(FixedTime);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "3, 0, 0\n";
  const std::string path = folder.write("rates.csv", text);
  ASSERT_EQ(m->loadGyroMotion(path.c_str()), 200);
  const Triple one[] = {{0.01, 0, 0}};
  const Triple two[] = {{0.01, 0, 0}, {0.02, 0, 0}};
  // The first call covers frames 1 and 2 and the second frame 3: three rows, four lines with the
  // header.
  ASSERT_EQ(m->setImgMotion(2, one, 1), 2);
  ASSERT_EQ(m->setImgMotion(3, two, 2), 1);
  const std::string file = folder.path() + "/rates_motion_merger_log_3.336666666666667-3.336666666666667_240102_030405.tsv";
  EXPECT_EQ(m->logName(), file);
  const std::vector<std::string> lines = Lines(file);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0] + "\n", kMergerLogHeader);
  EXPECT_EQ(Fields(lines[0]), 32u);
  EXPECT_EQ(Fields(lines[1]), 32u);
  // A second candidate adds three fields to the 32 of a row with one.
  EXPECT_EQ(Fields(lines[3]), 35u);
  EXPECT_EQ(lines[1].substr(0, 10), "1\t 0.1000\t");  // frame 1, 3 deg/s at 30 fps
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the owner may read or write the log.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(MergerLog, GivesUpAfterFiveAttempts) {
  test::TestFolder folder;
  MergerLog log;
  int pauses = 0;
  // Stands in for the wait between attempts, so the test counts pauses instead of sleeping.
  log.setPause([&] { ++pauses; });
  log.setClock(FixedTime);
  log.setName(folder.path() + "/missing/folder/log");
  EXPECT_FALSE(log.write("row\n", 1, 2));
  // Five attempts have four gaps between them; there is no pause after the last.
  EXPECT_EQ(pauses, 4);
  EXPECT_FALSE(log.write("row\n", 1, 2));
  EXPECT_EQ(pauses, 4);  // no more attempts

  // A symbolic link at the name is not followed.
  MergerLog linked;
  linked.setPause([] {});
  linked.setClock(FixedTime);
  linked.setName(folder.path() + "/linked");
  const std::string target = folder.write("target", "");
  // The link must sit at exactly the name write() will build, hence the same two thresholds and
  // the same clock.
  std::filesystem::create_symlink(target, linked.fileName(1, 2, FixedTime()));
  EXPECT_FALSE(linked.write("row\n", 1, 2));
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

}  // namespace
}  // namespace gorvin
