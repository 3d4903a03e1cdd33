/*
 * Exercises the readers that fill one value per level, and the string reader with its default. A
 * scalar under the given key sets every level, then a list under the same key with an "s" appended
 * replaces the leading ones. Arrays are filled beforehand with a value the inputs do not use, so
 * levels left alone can be told apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/kpmatch/ParamReaders.h"

namespace {

using fpu::ParamDocument;

std::vector<int32_t> IntLevels(const char* text, int levels, int32_t start = -9) {
  ParamDocument doc;
  EXPECT_TRUE(doc.loadParameters(text)) << text;
  std::vector<int32_t> values(levels, start);
  fpu::readPerLevelInts(doc.section("VEKA"), "filter_type", values.data(), levels);
  return values;
}

TEST(PerLevelValues, ScalarAndListForms) {
  struct Case {
    const char* text;
    int levels;
    std::vector<int32_t> want;
  };
  // In the second case 5 goes to all three levels, then the list overwrites the first two, giving
  // 14, -1, 5. A list longer than the array is cut at the level count. Bad input differs by form:
  // a bad scalar leaves the levels as they were, a bad list item writes 0.
  const Case cases[] = {
      {"VEKA: {filter_type: 5}\n", 3, {5, 5, 5}},
      {"VEKA: {filter_type: 5, filter_types: [14, -1]}\n", 3, {14, -1, 5}},
      {"VEKA: {filter_types: [14.7, -1.9, 2]}\n", 3, {14, -1, 2}},   // truncation toward zero
      {"VEKA: {filter_types: [14, -1, 3, 5]}\n", 2, {14, -1}},
      {"VEKA: {filter_type: 5, filter_types: 7}\n", 2, {5, 5}},     // not a sequence
      {"VEKA: {filter_type: 5, filter_types: {a: 1}}\n", 2, {5, 5}},
      {"VEKA: {filter_type: x}\n", 2, {-9, -9}},                   // unreadable: kept
      {"VEKA: {filter_types: [x, \"3\"]}\n", 2, {0, 3}},           // not a number: 0
      {"VEKA: {filter_types: \"[8, 9]\"}\n", 2, {8, 9}},           // a rewritten flow list
      {"VEKA: {filter_types: [1e20, -1e20]}\n", 2, {INT32_MAX, INT32_MIN}},
      {"other: {filter_type: 5}\n", 2, {-9, -9}},
  };
  for (const Case& c : cases) EXPECT_EQ(IntLevels(c.text, c.levels), c.want) << c.text;
}

TEST(PerLevelValues, FloatsKeepTheirFractions) {
  ParamDocument doc;
  ASSERT_TRUE(doc.loadParameters("VEKA: {res_th: 2.5, res_ths: [0.25, abc]}\n"));
  float values[3] = {-1, -1, -1};
  fpu::readPerLevelFloats(doc.section("VEKA"), "res_th", values, 3);
  EXPECT_FLOAT_EQ(values[0], 0.25f);
  // The unreadable item writes 0 and does not fall back to the scalar 2.5.
  EXPECT_FLOAT_EQ(values[1], 0.0f);
  EXPECT_FLOAT_EQ(values[2], 2.5f);
}

TEST(StringValues, SeedsAreTakenAsTheirText) {
  ParamDocument doc;
  // The first seed is 2^64 - 1, which neither a signed 64-bit integer nor a double holds exactly,
  // so it has to pass through as text.
  ASSERT_TRUE(doc.loadParameters(
      "VEKA: {rndSeedMake: \"18446744073709551615\", rndSeedSelect: 12345678901234, empty: \"\"}\n"));
  const fpu::ParamNode veka = doc.section("VEKA");
  std::string seed = "x";
  fpu::readStringValue(veka["rndSeedMake"], seed, "1");
  EXPECT_EQ(seed, "18446744073709551615");
  fpu::readStringValue(veka["rndSeedSelect"], seed, "1");
  EXPECT_EQ(seed, "12345678901234");  // without quotes: the same text
  // An empty string counts as missing: the default replaces the earlier content of seed.
  fpu::readStringValue(veka["empty"], seed, "5489");
  EXPECT_EQ(seed, "5489");
  fpu::readStringValue(veka["missing"], seed, "77");
  EXPECT_EQ(seed, "77");
}

}  // namespace
