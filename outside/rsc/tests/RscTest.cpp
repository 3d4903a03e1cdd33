// The UI text library as the program loads it: by path, through its one
// export; and the build tool that compiles its text file.
#include "outside/rsc/Rsc.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

class RscLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.Open(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "HalvistaRsc"))) << library_.LastError();
    load_ = library_.Function<HalvistaRscLoadStringFn>(kHalvistaRscLoadStringSymbol);
    ASSERT_NE(load_, nullptr);
  }
  std::u16string Load(std::uint32_t id) {
    char16_t buffer[1000];
    const int n = load_(id, buffer, 1000);
    EXPECT_EQ(hlx::text::Length(buffer), static_cast<std::size_t>(n));
    return std::u16string(buffer, n);
  }
  hlx::dynlib::Library library_;
  HalvistaRscLoadStringFn load_ = nullptr;
};

TEST_F(RscLibrary, AnswersTheApplicationTitleAndNothingForUnknownIds) {
  EXPECT_EQ(Load(9051), u"Halvista");
  for (std::uint32_t unknown : {0u, 1u, 9054u, 9999u, 0xFFFFFFFFu}) {
    char16_t buffer[8] = {u'x', u'x'};
    EXPECT_EQ(load_(unknown, buffer, 8), 0) << unknown;
    EXPECT_EQ(buffer[0], u'\0') << unknown;
  }
}

TEST_F(RscLibrary, CutsToCapacityLessOneAndAlwaysTerminates) {
  struct Case {
    int capacity;
    int written;
    std::u16string text;
  };
  const Case cases[] = {
      {9, 8, u"Halvista"}, {8, 7, u"Halvist"}, {2, 1, u"H"}, {1, 0, u""},
  };
  for (const Case& c : cases) {
    std::vector<char16_t> buffer(c.capacity + 1, u'#');
    EXPECT_EQ(load_(9051, buffer.data(), c.capacity), c.written) << c.capacity;
    EXPECT_EQ(std::u16string(buffer.data()), c.text) << c.capacity;
    EXPECT_EQ(buffer[c.capacity], u'#') << "wrote past the capacity " << c.capacity;
  }
  EXPECT_EQ(load_(9051, nullptr, 100), 0);
  char16_t untouched = u'#';
  EXPECT_EQ(load_(9051, &untouched, 0), 0);
  EXPECT_EQ(load_(9051, &untouched, -5), 0);
  EXPECT_EQ(untouched, u'#');
}

TEST_F(RscLibrary, KeepsLineFeedsAndTheSubstitutionMarks) {
  // Two paragraphs in one text, and the disk-space pieces each with one mark.
  EXPECT_NE(Load(9052).find(u'\n'), std::u16string::npos);
  for (std::uint32_t id : {9068u, 9069u, 9070u}) {
    const std::u16string text = Load(id);
    const auto first = text.find(u"%1");
    ASSERT_NE(first, std::u16string::npos) << id;
    EXPECT_EQ(text.find(u"%1", first + 2), std::u16string::npos) << id;
  }
}

TEST_F(RscLibrary, HoldsATextForEveryIdTheShellAndToolkitName) {
  // Window titles, menu, metadata names, the about and calculating dialogs,
  // the message dialog's captions and every text id of its message table.
  std::vector<std::uint32_t> ids = {9000, 9037, 9041, 9201, 9203, 9314, 9320, 9321, 9322, 9720,
                                    9400, 9401, 9402, 9624, 9630, 9631, 9632, 9633, 9634, 9926,
                                    9727, 9627, 9637, 9721, 9722, 9723, 9724, 9725, 9750, 9970,
                                    9969, 9740, 9087};
  for (std::uint32_t id = 9001; id <= 9023; ++id) ids.push_back(id);
  for (std::uint32_t id = 9403; id <= 9410; ++id) ids.push_back(id);
  for (std::uint32_t id = 9047; id <= 9080; ++id) {
    if (id != 9054) ids.push_back(id);
  }
  for (std::uint32_t id : {9091, 9092, 9093, 9094, 9096, 9099, 9100, 9101}) ids.push_back(id);
  for (std::uint32_t id : ids) EXPECT_FALSE(Load(id).empty()) << id;
}

// The table tool refuses a text file it cannot read faithfully.
class RscTableTool : public ::testing::Test {
 protected:
  int Run(const std::string& contents) {
    std::string input;
    std::string output;
    EXPECT_TRUE(hlx::fs::MakeTemporaryFileName(input));
    EXPECT_TRUE(hlx::fs::MakeTemporaryFileName(output));
    std::ofstream(input, std::ios::binary) << contents;
    const std::string command =
        std::string(RSC_MAKE_TABLE) + " '" + input + "' '" + output + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    std::ifstream made(output, std::ios::binary);
    made_.assign(std::istreambuf_iterator<char>(made), {});
    std::remove(input.c_str());
    std::remove(output.c_str());
    return status;
  }
  std::string made_;
};

TEST_F(RscTableTool, RefusesMalformedFiles) {
  const char* bad[] = {
      "9051 Halvista\n",              // no tab
      "90x1\tHalvista\n",             // not a number
      "\tHalvista\n",                 // no id
      "99999999999\tHalvista\n",      // beyond 32 bits
      "9051\tA\n9051\tB\n",           // id twice
      "9051\tend\\\n",                // lone backslash
      "9051\ta\\qb\n",                // unknown escape
      "9051\t\xC3\x28\n",             // bad UTF-8
  };
  for (const char* contents : bad) EXPECT_NE(Run(contents), 0) << contents;
}

TEST_F(RscTableTool, AcceptsCommentsEscapesAndCarriageReturns) {
  EXPECT_EQ(Run("# comment\n\n9051\tA\\nB\\\\C\\tD\r\n7\t\xC3\xA9\n"), 0);
  // Sorted by id: 7 first; the units are written as numbers.
  EXPECT_NE(made_.find("{7u, 0u, 1u}"), std::string::npos) << made_;
  EXPECT_NE(made_.find("{9051u, 1u, 7u}"), std::string::npos) << made_;
  EXPECT_NE(made_.find("233,65,10,66,92,67,9,68"), std::string::npos) << made_;
}

}  // namespace
