// The rolling-shutter delay table: every row of every group reached by a
// clip of its recording format, the edge cases of the rate rules, and the
// model table's shape.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "libs/optra/stabcreator/RollingShutterDelayTable.h"
#include "libs/optra/stabcreator/StabModelTable.h"

namespace hlx::optra {
namespace {

// Each case describes a clip by model, height, raw flag, rate and optional settings, and Delay
// turns that into the two records the delay table reads. The first test compares the text the
// table answers with the expected one, case by case. The second looks a step earlier, at the key
// made from the same two records. The last walks the model table itself and checks how its rows
// spread over shutter groups and families. The tests share no state, so they may run in any order.
struct Clip {
  EModelID model;
  std::uint32_t height;
  bool raw;
  std::uint32_t numerator, denominator;
  std::uint32_t attribute1 = 0;  // maker tag 0x4018's value; 0 absent
  std::uint32_t gamma = 0;       // maker tag 0x4032's code; 0 absent
  std::int16_t setting53 = -1;   // -1 absent
  std::int16_t setting66 = -1;
};

// A field left at its absent value clears the matching has-flag, so a tag that is present with the
// value 0 can't be expressed here; the key test fills the records by hand for that.
std::string Delay(const Clip& c) {
  // The first code makes a raw clip: the key test builds its record with the same code and expects
  // fileKind 2.
  BasicCommonInfo common(c.raw ? 0x4B525820 : 0x4D503420);
  common.modelId = c.model;
  BasicVideoInfo video;
  video.height = c.height;
  // The rate goes in as two numbers and is not divided here, for example 30000 and 1001 for 29.97.
  // The table therefore sees how a rate is stored as well as its value.
  video.timeScale = c.numerator;
  video.firstSampleDuration = c.denominator;
  video.hasTag4018 = c.attribute1 != 0;
  video.tag4018Value = c.attribute1;
  video.hasGammaTag = c.gamma != 0;
  video.gammaTagCode = c.gamma;
  video.hasSetting53 = c.setting53 >= 0;
  video.setting53 = c.setting53;
  video.hasSetting66 = c.setting66 >= 0;
  video.setting66 = c.setting66;
  return RollingShutterDelayTable(common, video);
}

// The delay is kept as text because the table answers with text, so the number of decimals is
// checked too: "0.032" would not match "0.0320".
struct Case {
  const char* name;
  Clip clip;
  const char* delay;
};

TEST(RollingShutter, EveryRowOfEveryGroup) {
  // Fields left out at the end of a clip take their absent defaults, so row 1.9 with 7, 0, 1 sets
  // attribute 1 to 7, leaves the curve absent and sets setting 53 to 1. Equal rates may answer
  // differently: for raw 4K, 50000/1000 gives 0.0128 but 50/1 gives 0.0173, so reducing the
  // fraction before the lookup would break rows 1.5 and 4.5.
  const Case cases[] = {
      // Group 1 (model A).
      {"1.1 non-raw 8K", {kModelA, 4320, false, 30000, 1001}, "0.0128"},
      {"1.2 raw 8K at 59.94", {kModelA, 4320, true, 60000, 1001}, "0.0128"},
      {"1.3 raw 8K at 29.97", {kModelA, 4320, true, 30000, 1001}, "0.0173"},
      {"1.4 raw 4K at 50", {kModelA, 2160, true, 50000, 1000}, "0.0128"},
      {"1.5 raw 4K at 29.97", {kModelA, 2160, true, 30000, 1001}, "0.0173"},
      {"1.5 raw 4K stored as 50/1", {kModelA, 2160, true, 50, 1}, "0.0173"},
      {"1.6 attribute 1", {kModelA, 2160, false, 30000, 1001, 7}, "0.0097"},
      {"1.6 at most 59.94, inclusive", {kModelA, 2160, false, 60000, 1001, 7}, "0.0097"},
      {"1.7 listed curve", {kModelA, 2160, false, 60000, 1001, 0, 36}, "0.0097"},
      {"1.8 setting 53", {kModelA, 2160, false, 30000, 1001, 0, 0, 1}, "0.0128"},
      {"1.9 attribute 1 and setting 53", {kModelA, 2160, false, 30000, 1001, 7, 0, 1}, "0.0173"},
      {"1.10 curve and setting 53", {kModelA, 2160, false, 30000, 1001, 0, 39, 1}, "0.0173"},
      {"1.11 above 59.94", {kModelA, 2160, false, 120000, 1001, 7}, "0.0072"},
      {"1.11 unlisted curve", {kModelA, 2160, false, 30000, 1001, 0, 24}, "0.0072"},
      {"1.12 HD", {kModelA, 1080, false, 30000, 1001}, "0.0128"},
      // Group 2 (model B).
      {"2.1 4K", {kModelB, 2160, false, 30000, 1001}, "0.0320"},
      {"2.2 HD at 119.88", {kModelB, 1080, false, 120000, 1001}, "0.0077"},
      {"2.3 HD at 59.94", {kModelB, 1080, false, 60000, 1001}, "0.0123"},
      {"2.4 other", {kModelB, 720, false, 60000, 1001}, "0.0320"},
      // Group 3 (models C and D); the transfer curve counts only in group 1.
      {"3.1", {kModelC, 2160, false, 30000, 1001, 0, 36}, "0.0072"},
      {"3.2", {kModelD, 2160, false, 30000, 1001, 0, 0, 1}, "0.0143"},
      {"3.3", {kModelC, 2160, false, 30000, 1001, 3}, "0.0106"},
      {"3.4", {kModelD, 2160, true, 30000, 1001, 3, 0, 1}, "0.0211"},
      {"3.5 setting 66", {kModelC, 2160, false, 30000, 1001, 3, 0, 1, 105}, "0.0143"},
      {"3.6", {kModelC, 3672, false, 30000, 1001}, "0.0143"},
      {"3.7", {kModelC, 4608, false, 30000, 1001}, "0.0181"},
      {"3.8", {kModelD, 4640, false, 30000, 1001}, "0.0181"},
      {"3.9", {kModelD, 1080, false, 30000, 1001}, "0.0143"},
      // Group 4 (model E).
      {"4.1", {kModelE, 3164, false, 100000, 1000}, "0.0074"},
      {"4.2", {kModelE, 3164, false, 50000, 1000}, "0.0096"},
      {"4.3", {kModelE, 3164, false, 24000, 1001}, "0.0121"},
      {"4.4", {kModelE, 2160, false, 60000, 1001}, "0.0121"},
      {"4.5", {kModelE, 3164, false, 50, 1}, "0.0121"},
      // Group 5 (models F and G).
      {"5.1 at 23.976", {kModelF, 2160, false, 24000, 1001}, "0.0173"},
      {"5.1 at 29.97, inclusive", {kModelG, 2160, false, 30000, 1001}, "0.0173"},
      {"5.1 no rate counts as 0", {kModelG, 2160, false, 30000, 0}, "0.0173"},
      {"5.2 at 59.94", {kModelF, 2160, false, 60000, 1001}, "0.0156"},
      // Group 6 (model I) and group 7 (model J).
      {"6.1", {kModelI, 2160, true, 30000, 1001}, "0.0121"},
      {"7.1", {kModelJ, 3672, false, 30000, 1001}, "0.0143"},
      {"7.2", {kModelJ, 4640, false, 30000, 1001}, "0.0181"},
      {"7.3", {kModelJ, 4608, false, 30000, 1001}, "0.0181"},
      {"7.4", {kModelJ, 2160, false, 30000, 1001}, "0.0143"},
      // No table.
      {"model H", {kModelH, 2160, false, 30000, 1001}, "0.0128"},
      {"model S", {kModelS, 1080, false, 120000, 1001}, "0.0128"},
      {"no model", {kModelNone, 4320, true, 30000, 1001}, "0.0128"},
  };
  // Delay returns a std::string, so this compares characters and not pointers. EXPECT lets the
  // remaining cases run after a mismatch, and the name tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(Delay(c.clip), c.delay) << c.name;
}

TEST(RollingShutter, TheKeyReadsTheRecordFieldsItNames) {
  BasicCommonInfo common(0x4B525820);
  common.modelId = kModelA;
  BasicVideoInfo video;
  video.height = 2160;
  video.timeScale = 24000;
  video.firstSampleDuration = 1001;
  video.hasTag4018 = 1;  // present but 0
  video.hasGammaTag = 1;
  video.gammaTagCode = 38;
  video.hasSetting53 = 1;
  video.setting53 = 1;
  video.hasSetting66 = 1;
  video.setting66 = 105;
  const ShutterKey key = MakeShutterKey(common, video);
  EXPECT_EQ(key.fileKind, 2u);
  EXPECT_EQ(key.height, 2160u);
  EXPECT_EQ(key.rateNumerator, 24000u);
  EXPECT_EQ(key.rateDenominator, 1001u);
  // In the attributes 1 means that the condition holds and 2 that it doesn't. The tag is present
  // here but its value is 0, which counts as not holding; the curve code 38 and the two settings
  // give 1.
  EXPECT_EQ(key.attributes[0], 2u);
  EXPECT_EQ(key.attributes[1], 1u);
  EXPECT_EQ(key.attributes[2], 1u);
  EXPECT_EQ(key.attributes[3], 1u);
  common.modelId = kModelC;  // the curve counts for the model of group 1 only
  EXPECT_EQ(MakeShutterKey(common, video).attributes[1], 2u);
}

TEST(StabModels, NineModelsInSevenGroupsAndThreeModelsOfTextC) {
  // A multiset keeps duplicates, so the number of rows in a group can be counted further down.
  std::multiset<std::uint32_t> groups;
  std::set<std::uint32_t> families;
  std::vector<const StabModelRow*> textC;
  std::set<std::uint32_t> models;
  for (const StabModelRow& row : StabModelTable()) {
    EXPECT_TRUE(models.insert(row.model).second) << "one row per model";
    // Rows with group 0 have no shutter group and are left out, so the nine below counts rows with
    // a group and not the whole table.
    if (row.shutterGroup != 0) groups.insert(row.shutterGroup);
    families.insert(row.family);
    if (row.imageOnlyTextC) textC.push_back(&row);
  }
  EXPECT_EQ(groups.size(), 9u);
  // Five groups of one row and two of two rows make 9, which together with the size above leaves
  // no row for a group outside 1 to 7.
  for (std::uint32_t g = 1; g <= 7; ++g) EXPECT_EQ(groups.count(g), g == 3 || g == 5 ? 2u : 1u) << g;
  EXPECT_EQ(families, (std::set<std::uint32_t>{1, 2, 3}));
  ASSERT_EQ(textC.size(), 3u);
  int group5 = 0;
  for (const StabModelRow* row : textC) {
    EXPECT_EQ(row->family, 3u);
    // The comparison adds 1 or 0. The final count of 2 equals the two rows of group 5 found above,
    // so both rows of that group have the flag.
    group5 += row->shutterGroup == 5;
  }
  EXPECT_EQ(group5, 2);
  EXPECT_EQ(FindStabModel(kModelK), nullptr);
}

}  // namespace
}  // namespace hlx::optra
