/*
 * Advances a four-point simplex through a small state machine, computes order statistics over
 * samples and draws a shuffled index list. One call of run performs one phase and stores the next
 * one in the state, so the caller decides when to stop. The reflection sorts the vertices; the
 * phases after it rely on that order, expansion and contraction also on the C and T it left
 * behind. simplexCandidates repeats the same helper arithmetic on the state without changing it,
 * so the two must change together.
 */
#include "libs/stabcore/OptimSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gorvin {

namespace {

// a + f (b - a), with the unevaluated mark.
SimplexPoint along(const SimplexPoint& a, const SimplexPoint& b, double f) {
  // f = -1 mirrors b through a, 0.5 is the midpoint, 2 goes as far again beyond b: from 1 and 3
  // that gives -1, 2 and 5.
  return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z), kUnevaluatedCost};
}

SimplexPoint centroid(const SimplexState& s) {
  return {(s.V[0].x + s.V[1].x + s.V[2].x) / 3.0, (s.V[0].y + s.V[1].y + s.V[2].y) / 3.0,
          (s.V[0].z + s.V[1].z + s.V[2].z) / 3.0, kUnevaluatedCost};
}

double squaredDistance(const SimplexPoint& a, double x, double y, double z) {
  const double dx = a.x - x, dy = a.y - y, dz = a.z - z;
  return dx * dx + dy * dy + dz * dz;
}

void sortVertices(SimplexState& s) {
  std::stable_sort(std::begin(s.V), std::end(s.V),
                   [](const SimplexPoint& a, const SimplexPoint& b) { return a.cost < b.cost; });
}

class Step {
 public:
  // Keeps a reference to the evaluator, which must outlive the Step. A null history turns
  // recording off.
  Step(const Evaluator& evaluate, std::vector<SimplexPoint>* history) : evaluate_(evaluate), history_(history) {}

  void evaluate(SimplexPoint& p) const {
    evaluate_(p);
    if (history_ != nullptr) history_->push_back(p);
  }

  void run(SimplexState& s) const {
    switch (s.state) {
      case kSimplexStart:
        for (SimplexPoint& v : s.V) evaluate(v);
        s.state = kSimplexReflect;
        return;
      case kSimplexReflect:
        reflect(s);
        return;
      case kSimplexExpand: {
        SimplexPoint e = along(s.C, s.T, 2.0);
        evaluate(e);
        s.V[3] = e.cost >= s.T.cost ? s.T : e;
        s.state = kSimplexReflect;
        return;
      }
      case kSimplexContract:
        contract(s);
        return;
      default:
        shrink(s);
        return;
    }
  }

 private:
  void reflect(SimplexState& s) const {
    sortVertices(s);
    s.C = centroid(s);
    s.T = along(s.C, s.V[3], -1.0);  // C + (C - V3)
    evaluate(s.T);
    // With sorted costs 1, 2, 3, 4, a T of 2.5 replaces V3 and the phase stays at reflect; 0.5
    // leads to an expansion, 3 or more to a contraction, as does a NaN, which fails both
    // comparisons.
    if (s.V[0].cost <= s.T.cost && s.T.cost < s.V[2].cost) {
      s.V[3] = s.T;
      return;
    }
    s.state = s.T.cost < s.V[0].cost ? kSimplexExpand : kSimplexContract;
  }

  void contract(SimplexState& s) const {
    // With a V3 cost of 4, a T of 3.5 tests the midpoint of C and T, a T of 5 that of C and V3.
    const bool outside = s.V[3].cost > s.T.cost;
    SimplexPoint k = along(s.C, outside ? s.T : s.V[3], 0.5);
    evaluate(k);
    const bool accepted = outside ? k.cost < s.T.cost : k.cost < s.V[3].cost;
    if (accepted) {
      s.V[3] = k;
      s.state = kSimplexReflect;
    } else {
      s.state = kSimplexShrink1;
    }
  }

  void shrink(SimplexState& s) const {
    // States 4, 5 and 6 move vertices 1, 2 and 3, one per call. V0 stays put and keeps its cost.
    // The clamp keeps the index inside V for other states.
    const int k = std::clamp(s.state - kSimplexShrink1 + 1, 1, 3);
    s.V[k] = along(s.V[0], s.V[k], 0.5);
    evaluate(s.V[k]);
    s.state = k == 3 ? kSimplexReflect : s.state + 1;
  }

  const Evaluator& evaluate_;
  std::vector<SimplexPoint>* history_;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// n counts from zero: for samples 1, 2, 4, 8 and n = 2, value is 4 and the mean covers the two
// before it, 1.5. With n = 9 value is 8 and the mean covers all four, 3.75.
template <typename Sample, typename ValueOf>
double orderAndMean(std::vector<Sample>& samples, bool ordered, int n, bool meanBelow, double& value,
                    ValueOf valueOf) {
  if (samples.empty()) {
    value = kNaN;
    return kNaN;
  }
  if (!ordered) {
    std::stable_sort(samples.begin(), samples.end(),
                     [&](const Sample& a, const Sample& b) { return valueOf(a) < valueOf(b); });
  }
  const size_t index = std::min<size_t>(static_cast<size_t>(std::max(n, 0)), samples.size() - 1);
  value = valueOf(samples[index]);
  if (!meanBelow) return value;
  const size_t below = std::min<size_t>(static_cast<size_t>(std::max(n, 0)), samples.size());
  if (below == 0) return value;
  double sum = 0.0;
  for (size_t i = 0; i < below; ++i) sum += valueOf(samples[i]);
  return sum / static_cast<double>(below);
}

std::vector<double> sortedPrefixValues(const std::vector<KeyValue>& samples, size_t count) {
  std::vector<double> values;
  values.reserve(count);
  for (size_t i = 0; i < count; ++i) values.push_back(samples[i].second);
  std::stable_sort(values.begin(), values.end());  // safe with NaNs, unlike std::sort
  return values;
}

}  // namespace

void simplexStep(SimplexState& s, const Evaluator& evaluate) { Step(evaluate, nullptr).run(s); }

void simplexStepRecorded(SimplexState& s, const Evaluator& evaluate, std::vector<SimplexPoint>& history) {
  Step(evaluate, &history).run(s);
}

std::vector<SimplexPoint> simplexCandidates(const SimplexState& s) {
  std::vector<SimplexPoint> out;
  switch (s.state) {
    case kSimplexStart:
      out.assign(std::begin(s.V), std::end(s.V));
      return out;
    case kSimplexReflect: {
      // The stored vertices may be unsorted until the next step runs, so a copy is sorted and the
      // state stays as it is.
      SimplexState sorted = s;
      sortVertices(sorted);
      const SimplexPoint c = centroid(sorted);
      const SimplexPoint t = along(c, sorted.V[3], -1.0);
      out = {t, along(c, sorted.V[3], 0.5), along(c, t, 0.5), along(c, t, 2.0)};
      for (int k = 1; k < 4; ++k) out.push_back(along(sorted.V[0], sorted.V[k], 0.5));
      return out;
    }
    case kSimplexExpand:
      out.push_back(along(s.C, s.T, 2.0));
      return out;
    case kSimplexContract:
      out.push_back(along(s.C, s.V[3].cost > s.T.cost ? s.T : s.V[3], 0.5));
      return out;
    default:
      // A shrink point depends only on V0 and its own vertex, so the later ones can be computed
      // before the earlier ones are evaluated.
      for (int k = std::clamp(s.state - kSimplexShrink1 + 1, 1, 3); k < 4; ++k) out.push_back(along(s.V[0], s.V[k], 0.5));
      return out;
  }
}

double simplexSpread(const SimplexState& s) {
  // The steps never evaluate C, so its cost keeps the mark and the centroid is taken afresh from
  // V0 to V2; the stored C would be out of date after a shrink.
  const SimplexPoint c = s.C.cost == kUnevaluatedCost ? centroid(s) : s.C;
  return std::sqrt(squaredDistance(c, s.V[3].x, s.V[3].y, s.V[3].z));
}

bool simplexContains(const SimplexState& s, double x, double y, double z) {
  const SimplexPoint c = s.C.cost == kUnevaluatedCost ? centroid(s) : s.C;
  return squaredDistance(c, s.V[3].x, s.V[3].y, s.V[3].z) >= squaredDistance(c, x, y, z);
}

std::vector<SimplexPoint> makeSimplexPoints(int count) {
  return std::vector<SimplexPoint>(static_cast<size_t>(std::max(count, 0)));
}

double sampleStatistic(SampleStatistic<double>& statistic, int n, double& value) {
  const int mode = statistic.mode;
  if (mode >= 2 && mode <= 5) {
    value = kNaN;
    return kNaN;
  }
  return orderAndMean(statistic.samples, statistic.ordered, n, mode != 1, value, [](double v) { return v; });
}

double sampleStatistic(SampleStatistic<KeyValue>& statistic, int n, double& value, double ratio) {
  const int mode = statistic.mode;
  std::vector<KeyValue>& samples = statistic.samples;
  if (mode < 2 || mode > 5) {
    return orderAndMean(samples, statistic.ordered, n, mode != 1, value, [](const KeyValue& p) { return p.second; });
  }
  value = kNaN;
  // Written as a negation so that a NaN ratio is refused as well.
  if (!(ratio > 0.0)) return kNaN;
  const double available = static_cast<double>(samples.size());
  if (mode == 4 || mode == 5) {
    // With 120 samples and n = 80, the first 80 in stored order are sorted, value is sorted[39]
    // and mode 4 returns the mean of the lowest 40.
    const size_t m = static_cast<size_t>(std::min({static_cast<double>(std::max(n, 50)), available, 10000.0}));
    if (m / 2 < 1) return kNaN;
    const std::vector<double> sorted = sortedPrefixValues(samples, m);
    value = sorted[m / 2 - 1];
    if (mode == 5) return value;
    double sum = 0.0;
    for (size_t i = 0; i < m / 2; ++i) sum += sorted[i];
    return sum / static_cast<double>(m / 2);
  }
  // 200 samples at a ratio of 0.2 give m = 80 and half = 40, so value is sorted[39].
  const double m = std::min({std::max(2.0 * available * ratio, 50.0), available, 10000.0});
  const double half = m / 2.0;
  if (half < 1.0) return kNaN;
  const std::vector<double> sorted = sortedPrefixValues(samples, static_cast<size_t>(m));
  value = sorted[static_cast<size_t>(half - 1.0)];
  if (mode == 3) return value;
  double sum = 0.0;
  for (size_t i = 0; static_cast<double>(i) < half && i < sorted.size(); ++i) sum += sorted[i];
  return sum / half;
}

void RandomPermutation::reset(std::uint32_t maxIndex) {
  // 64 bits wide, so the largest maxIndex plus one does not wrap to 0.
  const std::uint64_t size = static_cast<std::uint64_t>(maxIndex) + 1;
  indices.clear();
  indices.reserve(size);
  std::vector<bool> seen(size, false);
  // A zero state never leaves zero, so it would never draw a second index:
  // then the indices come in ascending order.
  while (indices.size() < size && state != 0) {
    // The state runs on from the previous reset, and indices already seen are skipped. From state
    // 1 the three shifts give 270369, so with maxIndex 4 the first index is 270369 % 5 = 4.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const std::uint64_t candidate = state % size;
    if (!seen[candidate]) {
      seen[candidate] = true;
      indices.push_back(static_cast<std::uint32_t>(candidate));
    }
  }
  if (indices.size() < size) {
    for (std::uint64_t i = 0; i < size; ++i) {
      if (!seen[i]) indices.push_back(static_cast<std::uint32_t>(i));
    }
  }
  cursor = 0;
}

}  // namespace gorvin
