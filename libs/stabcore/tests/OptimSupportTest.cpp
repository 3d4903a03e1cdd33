#include "libs/stabcore/OptimSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <tuple>

#include "libs/stabcore/StabPoints.h"
#include "libs/stabcore/StabSort.h"

namespace gorvin {
namespace {

SimplexState Simplex(std::initializer_list<std::array<double, 3>> vertices) {
  SimplexState s;
  int i = 0;
  for (const auto& v : vertices) s.V[i++] = {v[0], v[1], v[2], kUnevaluatedCost};
  return s;
}

bool Same(const SimplexPoint& p, double x, double y, double z) { return p.x == x && p.y == y && p.z == z; }

TEST(Simplex, ReflectionThenExpansion) {
  // Three vertices tie at x = 1 and keep their order; the fourth, at x = 2,
  // is reflected to x = 0, the new best, and the simplex expands to x = -1.
  struct Case {
    const char* name;
    Evaluator cost;
    double newV3x;  // after the expansion step
  };
  const Case cases[] = {
      {"linear: the expansion is better", [](SimplexPoint& p) { p.cost = p.x; }, -1.0},
      {"bowl: the reflection is kept", [](SimplexPoint& p) { p.cost = p.x * p.x; }, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimplexState s = Simplex({{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {2, 0, 0}});
    int evaluations = 0;
    const Evaluator counted = [&](SimplexPoint& p) {
      ++evaluations;
      c.cost(p);
    };
    std::vector<SimplexPoint> history;
    simplexStepRecorded(s, counted, history);
    EXPECT_EQ(evaluations, 4);
    EXPECT_EQ(s.state, kSimplexReflect);
    simplexStepRecorded(s, counted, history);
    EXPECT_EQ(evaluations, 5);
    EXPECT_EQ(s.state, kSimplexExpand);
    EXPECT_TRUE(Same(s.V[0], 1, 0, 0));  // ties kept their order
    EXPECT_TRUE(Same(s.V[1], 1, 1, 0));
    EXPECT_TRUE(Same(s.V[2], 1, 0, 1));
    EXPECT_TRUE(Same(s.T, 0, 2.0 / 3, 2.0 / 3));
    simplexStep(s, counted);
    EXPECT_EQ(evaluations, 6);
    EXPECT_EQ(s.state, kSimplexReflect);
    EXPECT_DOUBLE_EQ(s.V[3].x, c.newV3x);
    ASSERT_EQ(history.size(), 5u);  // the unrecorded step added nothing
    EXPECT_TRUE(Same(history[4], 0, 2.0 / 3, 2.0 / 3));
  }
}

TEST(Simplex, ContractionRefusedShrinksTowardsTheBest) {
  // Only the four vertices have low costs; every new point costs 10.
  const std::map<std::tuple<double, double, double>, double> known = {
      {{0, 0, 0}, 0}, {{2, 0, 0}, 1}, {{0, 2, 0}, 2}, {{0, 0, 2}, 3}};
  const Evaluator cost = [&](SimplexPoint& p) {
    const auto it = known.find({p.x, p.y, p.z});
    p.cost = it == known.end() ? 10.0 : it->second;
  };
  SimplexState s = Simplex({{0, 0, 2}, {0, 2, 0}, {2, 0, 0}, {0, 0, 0}});
  simplexStep(s, cost);
  simplexStep(s, cost);  // sorted: (0,0,0), (2,0,0), (0,2,0), (0,0,2); T is worse than all
  EXPECT_EQ(s.state, kSimplexContract);
  EXPECT_TRUE(Same(s.V[0], 0, 0, 0));
  simplexStep(s, cost);  // the inside contraction costs 10 > 3: refused
  EXPECT_EQ(s.state, kSimplexShrink1);
  const int expected[] = {5, 6, kSimplexReflect};
  for (int k = 1; k <= 3; ++k) {
    simplexStep(s, cost);
    EXPECT_EQ(s.state, expected[k - 1]);
  }
  EXPECT_TRUE(Same(s.V[1], 1, 0, 0));
  EXPECT_TRUE(Same(s.V[2], 0, 1, 0));
  EXPECT_TRUE(Same(s.V[3], 0, 0, 1));
  EXPECT_EQ(s.V[3].cost, 10.0);
}

bool SameBits(const SimplexPoint& a, const SimplexPoint& b) {
  return std::memcmp(&a.x, &b.x, sizeof(double)) == 0 && std::memcmp(&a.y, &b.y, sizeof(double)) == 0 &&
         std::memcmp(&a.z, &b.z, sizeof(double)) == 0;
}

// The points a search scores ahead must be, to the bit, the ones the steps
// then score: the first candidate is the next step's point, and a step that
// follows a reflection (expansion, contraction, shrink) finds its point
// among the reflection's candidates.
TEST(Simplex, CandidatesForeseeTheSteps) {
  // A bowl with ripples: every kind of step occurs.
  const Evaluator cost = [](SimplexPoint& p) {
    p.cost = p.x * p.x + 2 * p.y * p.y + 3 * p.z * p.z + 0.3 * std::sin(7 * p.x) * std::sin(5 * p.y + 1) * std::sin(3 * p.z);
  };
  SimplexState s = Simplex({{1.5, -1, 0.7}, {-0.3, 1.2, 0.4}, {0.9, 0.8, -1.1}, {-1, -0.6, 0.9}});
  std::map<int, int> kinds;  // state before a step -> steps seen
  std::vector<SimplexPoint> fromReflect;
  int shrinkStepsInReflectCandidates = 0;
  for (int i = 0; i < 400; ++i) {
    const std::vector<SimplexPoint> candidates = simplexCandidates(s);
    ASSERT_FALSE(candidates.empty());
    std::vector<SimplexPoint> scored;
    const Evaluator recording = [&](SimplexPoint& p) {
      cost(p);
      scored.push_back(p);
    };
    const int before = s.state;
    simplexStep(s, recording);
    ++kinds[before];
    if (before == kSimplexStart) {
      ASSERT_EQ(scored.size(), 4u);
      ASSERT_EQ(candidates.size(), 4u);
      for (int k = 0; k < 4; ++k) EXPECT_TRUE(SameBits(scored[k], candidates[k])) << i;
      continue;
    }
    ASSERT_EQ(scored.size(), 1u) << i;
    EXPECT_TRUE(SameBits(scored[0], candidates[0])) << "step " << i << " from state " << before;
    if (!fromReflect.empty()) {
      const bool found = std::any_of(fromReflect.begin(), fromReflect.end(),
                                     [&](const SimplexPoint& c) { return SameBits(c, scored[0]); });
      EXPECT_TRUE(found) << "step " << i << " from state " << before;
      if (before >= kSimplexShrink1) ++shrinkStepsInReflectCandidates;
    }
    // A shrink follows a refused contraction: its points were foreseen too.
    if (s.state == kSimplexReflect) {
      fromReflect.clear();  // the next reflection is worked out afresh
    } else if (before == kSimplexReflect) {
      fromReflect.assign(candidates.begin() + 1, candidates.end());
    }
  }
  EXPECT_EQ(kinds[kSimplexStart], 1);
  EXPECT_GT(kinds[kSimplexReflect], 0);
  EXPECT_GT(kinds[kSimplexExpand], 0);
  EXPECT_GT(kinds[kSimplexContract], 0);
  EXPECT_GT(kinds[kSimplexShrink1] + kinds[5] + kinds[kSimplexShrink3], 0);
  EXPECT_GT(shrinkStepsInReflectCandidates, 0);
}

TEST(Simplex, SpreadAndContainment) {
  SimplexState s = Simplex({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {1, 1, 4}});
  EXPECT_DOUBLE_EQ(simplexSpread(s), 4.0);  // centroid (1, 1, 0)
  EXPECT_TRUE(simplexContains(s, 1, 1, -4));
  EXPECT_TRUE(simplexContains(s, 1, 1, 0));
  EXPECT_FALSE(simplexContains(s, 1, 1, 4.001));
  const std::vector<SimplexPoint> made = makeSimplexPoints(3);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[2].cost, kUnevaluatedCost);
  EXPECT_EQ(made[2].x, 0.0);
  EXPECT_TRUE(makeSimplexPoints(-1).empty());
}

TEST(SampleStatistic, PlainModes) {
  struct Case {
    int mode, n;
    double result, value;
  };
  const Case cases[] = {
      {1, 0, 1, 1},   {1, 2, 3, 3},  {0, 2, 1.5, 3}, {6, 2, 1.5, 3},  {9, 3, 2, 4},
      {0, 0, 1, 1},   {1, 99, 5, 5}, {0, 99, 3, 5},  {-1, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SampleStatistic<double> s{{5, 1, 4, 2, 3}, c.mode};
    double value = -1;
    EXPECT_DOUBLE_EQ(sampleStatistic(s, c.n, value), c.result) << c.mode << " " << c.n;
    EXPECT_DOUBLE_EQ(value, c.value) << c.mode << " " << c.n;
  }
  SampleStatistic<double> ratioMode{{1, 2, 3}, 3};
  double value = 0;
  EXPECT_TRUE(std::isnan(sampleStatistic(ratioMode, 1, value)));
  SampleStatistic<double> none{{}, 1};
  EXPECT_TRUE(std::isnan(sampleStatistic(none, 0, value)));
}

TEST(SampleStatistic, PairedModes) {
  // Values 1 .. count in stored order, the keys telling pairs apart.
  auto pairs = [](int count, bool descending) {
    std::vector<KeyValue> p;
    for (int i = 0; i < count; ++i) p.push_back({100.0 + i, descending ? count - i : i + 1.0});
    return p;
  };
  struct Case {
    int mode, count, n;
    bool descending;
    double ratio, result, value;
  };
  const Case cases[] = {
      {5, 60, 10, true, 1, 35, 35},            // median of the first 50 values (60 .. 11)
      {4, 60, 10, true, 1, 23, 35},            // mean of 11 .. 35
      {5, 60, 55, false, 1, 27, 27},           // the first 55 values
      {3, 60, 0, false, 0.5, 30, 30},          // m = 60
      {2, 60, 0, false, 0.5, 15.5, 30},
      {3, 101, 0, false, 0.3, 30, 30},         // m = 60.6: 60 values, half 30.3
      {2, 101, 0, false, 0.3, 496 / 30.3, 30}, // values 1 .. 31 over 30.3
      {3, 20000, 0, false, 1, 5000, 5000},     // at most 10000
      {1, 60, 3, true, 1, 4, 4},
      {0, 60, 3, true, 1, 2, 4},
  };
  for (const Case& c : cases) {
    SampleStatistic<KeyValue> s{pairs(c.count, c.descending), c.mode};
    double value = -1;
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " count " << c.count);
    EXPECT_NEAR(sampleStatistic(s, c.n, value, c.ratio), c.result, 1e-12);
    EXPECT_DOUBLE_EQ(value, c.value);
  }
  // Equal values keep their stored order in the in-place sort.
  SampleStatistic<KeyValue> ties{{{1, 5}, {2, 3}, {3, 5}, {4, 3}}, 1};
  double value = 0;
  sampleStatistic(ties, 0, value, 1);
  EXPECT_EQ(ties.samples[0].first, 2);
  EXPECT_EQ(ties.samples[1].first, 4);
  EXPECT_EQ(ties.samples[2].first, 1);
  // Modes 2 to 5 need two values and a positive ratio.
  SampleStatistic<KeyValue> one{{{1, 5}}, 5};
  EXPECT_TRUE(std::isnan(sampleStatistic(one, 0, value, 1)));
  SampleStatistic<KeyValue> many{pairs(60, false), 2};
  EXPECT_TRUE(std::isnan(sampleStatistic(many, 0, value, 0.0)));
}

TEST(RandomPermutation, ResetDrawsEveryIndexOnce) {
  RandomPermutation p;
  p.state = 2463534242u;
  p.cursor = 9;
  p.reset(0);
  EXPECT_EQ(p.indices, std::vector<std::uint32_t>{0});
  EXPECT_EQ(p.cursor, 0);

  p.state = 2463534242u;
  p.reset(99);
  ASSERT_EQ(p.indices.size(), 100u);
  std::uint32_t x = 2463534242u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  EXPECT_EQ(p.indices[0], x % 100);  // the first draw
  std::vector<std::uint32_t> sorted = p.indices;
  std::sort(sorted.begin(), sorted.end());
  for (std::uint32_t i = 0; i < 100; ++i) EXPECT_EQ(sorted[i], i);
  // The same seed repeats the order.
  RandomPermutation again;
  again.state = 2463534242u;
  again.reset(99);
  EXPECT_EQ(again.indices, p.indices);

  RandomPermutation stuck;  // a zero state cannot move: ascending, no hang
  stuck.reset(4);
  EXPECT_EQ(stuck.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
}

// The size of the stabiliser's point records.
struct Record {
  double key;
  double payload[10];
};

TEST(ParallelStableSort, EqualsTheSequentialStableSort) {
  const auto byKey = [](const Record& a, const Record& b) { return a.key < b.key; };
  std::mt19937 random(7);
  for (size_t count : {0u, 1u, 256u, 257u, 5000u, 12000u}) {
    for (bool equal : {true, false}) {
      std::vector<Record> records(count);
      for (size_t i = 0; i < count; ++i) {
        records[i].key = equal ? 1.0 : static_cast<double>(random() % 50);
        records[i].payload[0] = static_cast<double>(i);
      }
      std::vector<Record> expected = records;
      std::stable_sort(expected.begin(), expected.end(), byKey);
      paral::impl::stable_sort(records.begin(), records.end(), 0, 4, byKey);
      if (count == 0) continue;
      ASSERT_EQ(std::memcmp(records.data(), expected.data(), count * sizeof(Record)), 0) << count << " " << equal;
    }
  }
  std::vector<double> small(100000);
  for (double& d : small) d = static_cast<double>(random() % 1000);
  std::vector<double> expected = small;
  std::stable_sort(expected.begin(), expected.end());
  paral::impl::stable_sort(small.begin(), small.end(), 0, 8, std::less<double>());
  EXPECT_EQ(small, expected);
}

// The radix sort against std::sort, to the bit, on both sides of the
// length where it hands over to std::sort: values over the whole range of
// exponents and both signs, then with infinities, zeros and subnormals
// among them; many ties; values that differ only in their lowest byte (the
// first pass alone orders them, the others are left out); all equal (every
// pass left out).
TEST(SortDoubles, EqualsStdSort) {
  std::mt19937_64 random(11);
  const auto wide = [&](size_t) {
    const int exponent = static_cast<int>(random() % 2100) - 1070;
    const double magnitude = std::ldexp(1.0 + static_cast<double>(random() % 1000) / 1000, exponent);
    return random() % 2 == 0 ? magnitude : -magnitude;
  };
  const auto special = [&](size_t i) {
    const double values[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(), 0.0, 1.0, -1.0};
    return i % 7 == 0 ? values[random() % 6] : wide(i);
  };
  struct Fill {
    const char* name;
    std::function<double(size_t)> value;
  };
  const Fill fills[] = {
      {"wide", wide},
      {"special", special},
      {"ties", [&](size_t) { return static_cast<double>(random() % 20) / 8; }},
      {"lowest byte", [&](size_t) { return 1.0 + static_cast<double>(1 + random() % 255) * 0x1p-52; }},
      {"all equal", [](size_t) { return 0.25; }},
  };
  std::vector<double> scratch;
  for (size_t count : {0u, 1u, 255u, 256u, 257u, 5000u}) {
    for (const Fill& fill : fills) {
      std::vector<double> values(count);
      for (size_t i = 0; i < count; ++i) values[i] = fill.value(i);
      std::vector<double> expected = values;
      std::sort(expected.begin(), expected.end());
      sortDoubles(values.data(), count, scratch);
      if (count == 0) continue;
      EXPECT_EQ(std::memcmp(values.data(), expected.data(), count * sizeof(double)), 0) << count << " " << fill.name;
    }
  }
  // -0 and +0 compare equal; the zeros with the sign bit come first.
  std::vector<double> zeros(300);
  for (size_t i = 0; i < zeros.size(); ++i) zeros[i] = i % 3 == 0 ? -0.0 : 0.0;
  sortDoubles(zeros.data(), zeros.size(), scratch);
  EXPECT_TRUE(std::is_partitioned(zeros.begin(), zeros.end(), [](double z) { return std::signbit(z); }));
  EXPECT_TRUE(std::signbit(zeros.front()));
}

TEST(MatchPairing, JoinsMatchesToStereoPoints) {
  EXPECT_EQ(halfPixelOffset(1.0f), 0.0f);
  EXPECT_EQ(fullResolution(10.0f, 2.0f, halfPixelOffset(2.0f)), 20.5f);
  EXPECT_EQ(fullResolution(10.25f, 1.0f, 0.0f), 10.25f);

  const float s = 2.0f, o = halfPixelOffset(s);
  const auto at = [&](float shrunken) { return fullResolution(shrunken, s, o); };
  const std::vector<StereoPoint> earlier = {
      {at(10), at(20), 0, 0, 1, 2, 3},
      {at(10), at(20), 0, 0, 9, 9, 9},  // a second point at the same pixel is never found
      {at(40), at(40), 0, 0, 4, 5, 6},
      {-0.0f, 0.0f, 0, 0, 7, 7, 7},
  };
  const std::vector<StereoPoint> later = {
      {at(11), at(21), 0, 0, -1, -2, -3},
      {at(41), at(41), 0, 0, -4, -5, -6},
      {0.0f, -0.0f, 0, 0, -7, -7, -7},
      {NAN, 0.0f, 0, 0, -8, -8, -8},
  };
  const StereoPointIndex earlierIndex(earlier), laterIndex(later);
  const MatchPoints matches[] = {
      {10, 20, 11, 21},   // joined
      {40, 40, 41, 41},   // joined
      {40, 40, 42, 42},   // no stereo point in the later frame
      {12, 20, 11, 21},   // none in the earlier frame
      {10, 20, 30, 30},   // moved too far
      {-o / s, o / s * -1, -o / s, -o / s},  // the +0 / -0 points (both map to 0)
      {NAN, 0, NAN, 0},
  };
  std::vector<ChronoPosInfo> out;
  MatchPairing pairing{matches, s, o, 100.0, &laterIndex, &earlierIndex, &out};
  for (int i = 0; i < static_cast<int>(std::size(matches)); ++i) pairMatchAngles(&pairing, i);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].earlier[0], 1);
  EXPECT_EQ(out[0].later[2], -3);
  EXPECT_EQ(out[1].earlier[1], 5);
  EXPECT_EQ(out[1].later[1], -5);
  EXPECT_EQ(out[2].earlier[0], 7);
  EXPECT_EQ(out[2].later[0], -7);
}

}  // namespace
}  // namespace gorvin
