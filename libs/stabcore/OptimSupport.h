#pragma once
// Generic pieces of the stabiliser's rotation search: a Nelder-Mead simplex
// over three coordinates advanced one evaluation at a time, two order
// statistics over samples, and a random permutation for sampling without
// replacement.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace gorvin {

// Half the largest double: a point that has not been evaluated.
inline constexpr double kUnevaluatedCost = 8.988465674311579e307;

struct SimplexPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double cost = kUnevaluatedCost;
};

enum SimplexPhase : std::int32_t {
  kSimplexStart = 0,
  kSimplexReflect = 1,
  kSimplexExpand = 2,
  kSimplexContract = 3,
  kSimplexShrink1 = 4,  // 4 to 6: V1, V2, V3 move halfway towards V0
  kSimplexShrink3 = 6,
};

struct SimplexState {
  SimplexPoint C;  // centroid of V0 to V2
  SimplexPoint V[4];
  SimplexPoint T;  // the reflected point
  std::int32_t state = kSimplexStart;
};

// Sets the cost of a point from its three coordinates.
using Evaluator = std::function<void(SimplexPoint&)>;

// One step: the start evaluates the four vertices, every other step
// evaluates one point (reflection 1, expansion 2, contraction and shrink
// 0.5).
void simplexStep(SimplexState& s, const Evaluator& evaluate);
// The same, appending every evaluated point to history as it is evaluated.
void simplexStepRecorded(SimplexState& s, const Evaluator& evaluate, std::vector<SimplexPoint>& history);
// The points the coming steps may evaluate, worked out from the state alone
// with the same arithmetic as the steps: first the point the next step
// evaluates, then those a step after it may need. From the reflect state:
// the reflected point, the inside and the outside contraction, the
// expansion, then the three shrink points of the sorted vertices; in a
// shrink, the remaining shrink points; otherwise the one point of the step.
// A caller that scores some of them ahead (side by side) gets the very
// costs the steps would compute, as long as its cost depends only on the
// point.
std::vector<SimplexPoint> simplexCandidates(const SimplexState& s);
// |C - V3|, C being the centroid of V0 to V2.
double simplexSpread(const SimplexState& s);
// |C - V3|^2 >= |C - p|^2.
bool simplexContains(const SimplexState& s, double x, double y, double z);
std::vector<SimplexPoint> makeSimplexPoints(int count);

using KeyValue = std::pair<double, double>;

template <typename Sample>
struct SampleStatistic {
  std::vector<Sample> samples;
  std::int32_t mode = 0;
  // The samples are already in stable ascending order of their values (and
  // hold no NaN): modes other than 2 to 5 skip their sort.
  bool ordered = false;
};

// Modes: 1 the n-th smallest sample; 0 and 6 or more the mean of the n
// smallest (the n-th smallest in value either way). The samples are sorted
// in place (stable). n beyond the samples counts as the last; the mean of
// no sample is the order statistic. Modes 2 to 5 belong to the paired form
// and give NaN here, as does a statistic of no sample.
double sampleStatistic(SampleStatistic<double>& statistic, int n, double& value);
// The paired form orders (key, value) pairs by value. Modes 0, 1, 6+: as
// above. 4 and 5: the median of the first max(n, 50) values (at most the
// samples there are and 10000), mode 4 the mean below it. 2 and 3: the same
// over the first 2 x count x ratio values. NaN for modes 2 to 5 with fewer
// than two values or a ratio that is not positive.
double sampleStatistic(SampleStatistic<KeyValue>& statistic, int n, double& value, double ratio);

struct RandomPermutation {
  std::uint32_t state = 0;  // the xorshift generator's state, seeded by the owner
  std::int32_t cursor = 0;
  std::vector<std::uint32_t> indices;

  // All of 0 .. maxIndex in the generator's order; the cursor back to 0.
  void reset(std::uint32_t maxIndex);
};

}  // namespace gorvin
