// One request's own work: result lines, the result file read back into the
// side-car section of its mode, and the line reader.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>

#include "libs/mediainfo/sidecar/HLXLibCryptedFileReader.h"
#include "libs/optra/stabcreator/HLXLibCryptedFileWriter.h"
#include "libs/optra/stabcreator/HLXStabParamCreationTask.h"
#include "libs/optra/stabcreator/tests/StabTestSupport.h"

namespace {

using namespace hlx::optra;
using namespace stab_test;

// Follows the six numbers of a result line from text to stored bytes. ParseResultLine turns one
// line into a record, MakeStabDataBlock lays records out behind a count, and ReadBack lets a task
// store a whole file and then opens the side-car again, so writing and reading are checked against
// each other. The last test drives HLXCSVFileReader alone, with a buffer small enough to cut a
// line. The fixture tests work on real files in the folder that TestFolder provides.
TEST(ResultLine, Table) {
  struct Case {
    const char* line;
    bool ok;
    StabResultRecord values;
  };
  // A good line has at least six finite numbers separated by commas; blanks around a number, an
  // exponent and a leading plus are accepted. The nan and inf cases matter because the C number
  // parsers read both words as valid doubles.
  const Case cases[] = {
      {"1,2,3,4,5,6", true, {1, 2, 3, 4, 5, 6}},
      {"-0.5, 1e-3 ,+2.25,0,-0,7.125", true, {-0.5, 0.001, 2.25, 0, 0, 7.125}},
      {"1,2,3,4,5,6,7,8", true, {1, 2, 3, 4, 5, 6}},  // more than six: the rest is ignored
      {"1,2,3,4,5", false, {}},
      {"1,2,,4,5,6", false, {}},
      {"a,2,3,4,5,6", false, {}},
      {"1,2,nan,4,5,6", false, {}},
      {"1,2,3,inf,5,6", false, {}},
      {"1;2;3;4;5;6", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    StabResultRecord record{};
    EXPECT_EQ(ParseResultLine(c.line, record), c.ok) << c.line;
    // The record is compared only for accepted lines, so these cases do not fix what a refused
    // line leaves in it.
    if (c.ok) {
      EXPECT_EQ(record, c.values) << c.line;
    }
  }
}

TEST(ResultLine, TheDecimalPointDoesNotFollowTheLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The text is copied because a later setlocale call may overwrite the string the first one
  // returned.
  const std::string saved = previous != nullptr ? previous : "C";
  // German number format writes the decimal point as a comma, so a parser that follows the locale
  // would stop after the 1 of "1.5".
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
  StabResultRecord record{};
  EXPECT_TRUE(ParseResultLine("1.5,2,3,4,5,6", record));
  EXPECT_EQ(record[0], 1.5);
  // The locale belongs to the whole process, so it is put back for the tests that follow. The
  // checks above are EXPECT, not ASSERT, so that a failure still reaches this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ResultSections, ModesAndBlock) {
  EXPECT_EQ(SectionIdText(StabSectionId(1)), "Stab");
  EXPECT_EQ(SectionIdText(StabSectionId(2)), "StH0");
  EXPECT_EQ(SectionIdText(StabSectionId(3)), "StH1");
  // Modes outside 1 to 3 have no section and give the id 0.
  EXPECT_EQ(StabSectionId(0), 0u);
  EXPECT_EQ(StabSectionId(4), 0u);
  const Bytes block = MakeStabDataBlock({{1, 2, 3, 4, 5, 6}, {-1, -2, -3, -4, -5, -6.5}});
  // The block is an 8-byte record count followed by 48 bytes per record, six doubles of 8 bytes
  // each; two records make 104 bytes.
  ASSERT_EQ(block.size(), 8u + 2 * 48);
  EXPECT_EQ(GetU64(block, 0), 2u);
  EXPECT_EQ(std::bit_cast<double>(GetU64(block, 8)), 1.0);
  // Offset 96 skips the count, the first record and five doubles of the second, which leaves its
  // sixth value.
  EXPECT_EQ(std::bit_cast<double>(GetU64(block, 8 + 48 + 40)), -6.5);
}

class ResultFile : public TestFolder {
 protected:
  // Reads `text` as the result file of a request for a clip in the mode;
  // the section stored (empty when none) in `data`.
  bool ReadBack(const std::string& text, std::uint32_t mode, std::vector<std::uint8_t>& data,
                std::uint32_t& version) {
    const fs::path clip = dir_ / "clip.MP4";
    std::ofstream(clip) << "clip";
    // A side-car left by the previous case would make a refused file look stored.
    fs::remove(dir_ / "clip.MP4.HLXL");
    WriteAll(dir_ / "result.csv", Bytes(text.begin(), text.end()));
    StabRequestSource source;
    source.path = clip.u16string();
    HLXStabParamCreationTask2 task(source, StabParamMode(mode), nullptr, nullptr, nullptr);
    const bool stored = task.ReadResultCsv((dir_ / "result.csv").string());
    data.clear();
    // The side-car lies next to the clip, under the clip's full name with .HLXL added.
    HLXLibCryptedFileReader reader((clip.u16string() + u".HLXL").c_str());
    // When nothing loads, data stays empty and version keeps the caller's value.
    if (reader.Load()) reader.GetData(StabSectionId(mode), version, data);
    return stored;
  }
};

TEST_F(ResultFile, LinesBecomeTheSectionOfTheMode) {
  struct Case {
    const char* name;
    std::string text;
    bool stored;
    std::uint64_t count;
  };
  // The numbers run on from line to line, so the expected double at index i is simply i + 1. One
  // bad line refuses the whole file, including the good line before it, while an empty line ends
  // the reading and keeps what came before.
  const Case cases[] = {
      {"three lines", "1,2,3,4,5,6\n7,8,9,10,11,12\n13,14,15,16,17,18\n", true, 3},
      {"last line without line feed", "1,2,3,4,5,6\n7,8,9,10,11,12", true, 2},
      {"CR LF", "1,2,3,4,5,6\r\n7,8,9,10,11,12\r\n", true, 2},
      {"an empty line ends", "1,2,3,4,5,6\n\n7,8,9,10,11,12\n", true, 1},
      {"a short line fails", "1,2,3,4,5,6\n7,8,9\n", false, 0},
      {"nothing", "", false, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> data;
    std::uint32_t version = 0;
    EXPECT_EQ(ReadBack(c.text, 1, data, version), c.stored) << c.name;
    if (!c.stored) {
      EXPECT_TRUE(data.empty()) << c.name;
      continue;
    }
    // Three lines give 8 + 48 * 3 = 152 bytes.
    ASSERT_EQ(data.size(), 8 + 48 * c.count) << c.name;
    EXPECT_EQ(GetU64(data, 0), c.count) << c.name;
    EXPECT_EQ(version, 0x10003u);
    for (std::uint64_t i = 0; i < c.count * 6; ++i)
      EXPECT_EQ(std::bit_cast<double>(GetU64(data, 8 + 8 * i)), double(i + 1)) << c.name << " " << i;
  }
  // The hybrid mode goes to its own section.
  std::vector<std::uint8_t> data;
  std::uint32_t version = 0;
  EXPECT_TRUE(ReadBack("1,2,3,4,5,6\n", 2, data, version));
  EXPECT_EQ(data.size(), 56u);
  EXPECT_EQ(version, 0x10003u);
  // Mode 0 has no section, so even a well-formed line is not stored.
  EXPECT_FALSE(ReadBack("1,2,3,4,5,6\n", 0, data, version));
}

TEST_F(ResultFile, MissingFileAndLineReaderWithoutStream) {
  std::vector<std::uint8_t> data;
  StabRequestSource source;
  source.path = (dir_ / "clip.MP4").u16string();
  HLXStabParamCreationTask2 task(source, StabParamMode_1, nullptr, nullptr, nullptr);
  EXPECT_FALSE(task.ReadResultCsv((dir_ / "missing.csv").string()));

  HLXCSVFileReader reader;
  // The buffer and both flags start with the opposite of what is expected, which proves that the
  // failing call resets them.
  char buffer[8] = {'x', 'x'};
  bool newline = true, atEnd = true;
  EXPECT_FALSE(reader.ReadLine(buffer, sizeof buffer, newline, atEnd));
  EXPECT_EQ(buffer[0], 0);
  EXPECT_FALSE(newline);
  EXPECT_FALSE(atEnd);
  EXPECT_TRUE(reader.Close());

  // Lines longer than the buffer come in pieces; the flags tell them apart.
  WriteAll(dir_ / "lines.csv", Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', '\n', 'z'});
  // Eight bytes hold seven characters and the terminator, so the eleven bytes of the file arrive
  // as "abcdefg", "hi\n" and "z".
  ASSERT_TRUE(reader.OpenW((dir_ / "lines.csv").u16string().c_str()));
  EXPECT_TRUE(reader.ReadLine(buffer, sizeof buffer, newline, atEnd));
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_FALSE(newline);
  EXPECT_TRUE(reader.ReadLine(buffer, sizeof buffer, newline, atEnd));
  EXPECT_STREQ(buffer, "hi\n");
  EXPECT_TRUE(newline);
  EXPECT_FALSE(atEnd);
  EXPECT_TRUE(reader.ReadLine(buffer, sizeof buffer, newline, atEnd));
  EXPECT_STREQ(buffer, "z");
  // No line feed together with the end flag marks an unfinished last line; the cut first piece had
  // no line feed either, but more text followed it.
  EXPECT_FALSE(newline);
  EXPECT_TRUE(atEnd);
  EXPECT_TRUE(reader.Close());
}

}  // namespace
