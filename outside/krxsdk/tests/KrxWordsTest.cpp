// The 48-bit words a development looks up in its table of each word's first
// linear value, held to the words the curve gives directly.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "outside/krxsdk/KrxDevelop.h"

namespace {

struct Curve {
  const char* name;
  std::uint32_t gamma;
  std::uint16_t top;  // the word of 1
};

// BT.709's two pieces miss a few words where they meet; PQ's 100 nits end
// about half way up its range.
constexpr Curve kCurves[] = {
    {"BT.709", 258, 65535}, {"ST 428", 260, 63375}, {"PQ", 131330, 33297}, {"HLG", 131331, 65535}};

// The values where the table and the curve disagree, the first of them
// named in `first`.
std::uint64_t Disagreements(std::uint32_t gamma, const std::vector<float>& values, float& first) {
  std::uint64_t count = 0;
  for (float v : values)
    if (krx::Word48Of(gamma, v, true) != krx::Word48Of(gamma, v, false) && count++ == 0) first = v;
  return count;
}

TEST(KrxWords, EveryWordStartsWhereTheCurveFirstReachesIt) {
  for (const Curve& c : kCurves) {
    const std::vector<float> starts = krx::Word48Starts(c.gamma);
    ASSERT_GT(starts.size(), std::size_t(c.top)) << c.name;
    EXPECT_EQ(krx::Word48Of(c.gamma, 1.0f, false), c.top) << c.name;
    std::uint64_t wrong = 0;
    int firstWrong = -1;
    for (int word = 1; word <= c.top; ++word) {
      const float s = starts[word];
      // A word the curve steps over starts where the next one does.
      const bool right = s > 0.0f && s <= 1.0f && krx::Word48Of(c.gamma, s, false) >= word &&
                         krx::Word48Of(c.gamma, std::nextafter(s, 0.0f), false) < word;
      if (!right && wrong++ == 0) firstWrong = word;
    }
    EXPECT_EQ(wrong, 0u) << c.name << ", first at word " << firstWrong;
  }
}

TEST(KrxWords, TheTableGivesTheCurvesWords) {
  const float inf = std::numeric_limits<float>::infinity();
  for (const Curve& c : kCurves) {
    const std::vector<float> starts = krx::Word48Starts(c.gamma);
    std::vector<float> values = {0.0f, -0.0f, -1e-30f, -1.0f, -inf, 1.0f, std::nextafter(1.0f, 2.0f), 2.0f, inf,
                                 std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min()};
    // Each word's first value and its neighbours either side.
    for (float s : starts)
      if (s > 0.0f && s <= 1.0f) values.insert(values.end(), {std::nextafter(s, 0.0f), s, std::nextafter(s, 2.0f)});
    // And a spread of the floats of 0..1, which sort as their bit patterns.
    for (std::uint32_t bits = 0; bits < std::bit_cast<std::uint32_t>(1.0f); bits += 65521)
      values.push_back(std::bit_cast<float>(bits));
    float first = 0.0f;
    EXPECT_EQ(Disagreements(c.gamma, values, first), 0u) << c.name << ", first at " << first;
  }
}

}  // namespace
