// The derivative-free searches of a rotation step: a random population in
// the step's box, then a simplex (methods 1 and 7), two competing simplices
// (4 and 6) or differential evolution (5). Every random draw comes from a
// fixed seed, so a search repeats exactly.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "libs/stabcore/RotationEstimation.h"
#include "libs/stabcore/StabMath.h"
#include "libs/stabcore/StabParal.h"

namespace gorvin {

namespace {

constexpr std::uint32_t kPopulationSeed = 2463534242u;
constexpr std::uint32_t kSeededStartSeed = 746858951u;
// 0.05 degrees: a start rotation this close to zero gets no seeded points.
constexpr double kSeedThreshold = 0.0008726646259971648;
constexpr double kSeedFactors[3][3] = {
    {-1.3262144595678462, 0.32585417719694165, -0.07761535003725806},
    {-0.1298621907201274, 1.2897150235459476, -1.6515789236062157},
    {-0.7421219476363905, -1.3563174631810555, -1.3044333987181154},
};

std::uint32_t next(std::uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

bool byCost(const SimplexPoint& a, const SimplexPoint& b) { return a.cost < b.cost; }

void sortByCost(std::vector<SimplexPoint>& points) { std::stable_sort(points.begin(), points.end(), byCost); }

void sortVertices(SimplexState& s) { std::stable_sort(std::begin(s.V), std::end(s.V), byCost); }

}  // namespace

class RotationSearch {
 public:
  RotationSearch(const RotationEstimator& estimator, const std::vector<AnglePos>& points, const OptEntry& entry,
                 const RotationRecord& working)
      : estimator_(estimator),
        points_(points),
        entry_(entry),
        start_{working.pan, working.tilt, working.roll},
        upper_{entry.pan_range * kRadiansPerDegree, entry.tilt_range * kRadiansPerDegree,
               entry.roll_range * kRadiansPerDegree},
        counts_(searchCountsOf(entry.param)),
        threads_(std::max(estimator.params_.max_thread, 1)),
        evaluate_([this](SimplexPoint& p) {
          if (!takeAhead(p)) scoreDelta(p);
        }) {}

  // The best delta of the entry's method; false for a method it does not know.
  bool run(SimplexPoint& best) {
    switch (entry_.method) {
      case 1:
        best = searchSimplex(true);
        return true;
      case 7:
        best = searchSimplex(false);
        return true;
      case 4:
        best = searchTwinSimplex(counts_.n3);
        return true;
      case 6:
        best = searchTwinSimplex(100);
        return true;
      case 5:
        best = searchDifferential();
        return true;
      default:
        return false;
    }
  }

 private:
  void scoreDelta(SimplexPoint& p) {
    const Triple angles{start_.pan + p.x, start_.tilt + p.y, start_.roll + p.z};
    p.cost = estimator_.rotationCost(angles, points_, entry_.ptr_opt_th, entry_.roll_opt_th, true).cost;
    ++evaluations_;
  }

  // The cost of one point on the calling thread (the same cost scoreDelta
  // gives, whichever split it uses).
  double costOf(const SimplexPoint& p) const {
    const Triple angles{start_.pan + p.x, start_.tilt + p.y, start_.roll + p.z};
    return estimator_.rotationCost(angles, points_, entry_.ptr_opt_th, entry_.roll_opt_th, false).cost;
  }

  static bool samePoint(const SimplexPoint& a, const SimplexPoint& b) {
    return std::memcmp(&a.x, &b.x, sizeof(double)) == 0 && std::memcmp(&a.y, &b.y, sizeof(double)) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof(double)) == 0;
  }

  // A simplex step scores one point, and which point the step after it
  // scores depends on that cost, so the steps score their points one after
  // another, each split over the points (scoreDelta). Only a shrink knows
  // its next points in advance: with several threads the shrink points left
  // are scored side by side, one whole cost per thread, before the step,
  // and the steps take their costs from here. Guessing further (the
  // reflection with every point that may follow it) costs a whole cost per
  // round for one or two steps, more than two split costs. Nothing else
  // changes: the steps, their order and every cost are those of scoring one
  // point after another.
  void scoreAhead(const SimplexState& s) {
    if (threads_ < 2 || s.state < kSimplexShrink1) return;
    std::vector<SimplexPoint> candidates = simplexCandidates(s);
    if (candidates.empty()) return;
    for (const SimplexPoint& p : ahead_) {
      if (samePoint(p, candidates.front())) return;  // scored in the last rounds
    }
    if (candidates.size() > static_cast<size_t>(threads_)) candidates.resize(static_cast<size_t>(threads_));
    const int count = static_cast<int>(candidates.size());
    // The whole team even for fewer points: a smaller team would end the
    // pool's other threads, and the next loop would start them again.
    paral::parallelFor(paral::makePolicy(threads_), 0, count, [&](int i) {
      SimplexPoint& p = candidates[static_cast<size_t>(i)];
      p.cost = costOf(p);
    });
    // Two simplices step in turn (methods 4 and 6): keep the latest rounds of both.
    if (ahead_.size() > kAheadKept) ahead_.erase(ahead_.begin(), ahead_.end() - static_cast<std::ptrdiff_t>(kAheadKept));
    ahead_.insert(ahead_.end(), candidates.begin(), candidates.end());
  }

  bool takeAhead(SimplexPoint& p) {
    for (const SimplexPoint& q : ahead_) {
      if (samePoint(p, q)) {
        p.cost = q.cost;
        ++evaluations_;
        return true;
      }
    }
    return false;
  }

  void step(SimplexState& s) {
    scoreAhead(s);
    simplexStep(s, evaluate_);
  }

  void stepRecorded(SimplexState& s, std::vector<SimplexPoint>& history) {
    scoreAhead(s);
    simplexStepRecorded(s, evaluate_, history);
  }

  double uniform(std::uint32_t& state, double lo, double hi) const {
    return lo + (hi - lo) * next(state) * 2.3283064370807974e-10;
  }

  // size points: the box centre, then `seeded` fixed points, then random
  // ones; every point scored in index order (and, when asked, recorded),
  // then sorted by cost.
  std::vector<SimplexPoint> populationStart(int size, bool seeded, std::vector<SimplexPoint>* history) {
    std::vector<SimplexPoint> population = makeSimplexPoints(size);  // point 0: the centre of the symmetric box
    int first = 1;
    std::uint32_t state = kPopulationSeed;
    if (seeded) {
      const SimplexPoint back{-start_.pan, -start_.tilt, -start_.roll, kUnevaluatedCost};
      population[1] = back;
      for (int k = 0; k < 3; ++k) {
        population[2 + k] = {back.x * kSeedFactors[k][0], back.y * kSeedFactors[k][1], back.z * kSeedFactors[k][2],
                             kUnevaluatedCost};
      }
      first = 5;
      state = kSeededStartSeed;
    }
    for (int i = first; i < size; ++i) {
      SimplexPoint& p = population[static_cast<size_t>(i)];
      p.x = uniform(state, -upper_.pan, upper_.pan);
      p.y = uniform(state, -upper_.tilt, upper_.tilt);
      p.z = uniform(state, -upper_.roll, upper_.roll);
    }
    // The points are independent: they are scored side by side, each with
    // the same cost it gets alone, and recorded in index order.
    const int threads = std::min(threads_, size);
    paral::parallelFor(paral::makePolicy(threads), 0, size, [&](int i) {
      SimplexPoint& p = population[static_cast<size_t>(i)];
      p.cost = costOf(p);
    });
    evaluations_ += size;
    if (history != nullptr) history->insert(history->end(), population.begin(), population.end());
    sortByCost(population);
    return population;
  }

  SimplexState simplexOfBest(const std::vector<SimplexPoint>& population) const {
    SimplexState s;
    for (int k = 0; k < 4; ++k) s.V[k] = population[static_cast<size_t>(k)];
    s.state = kSimplexReflect;
    return s;
  }

  // Methods 7 and 1 (seeded when the start rotation is not about zero).
  SimplexPoint searchSimplex(bool seededMethod) {
    const bool seeded = seededMethod && (std::abs(start_.pan) > kSeedThreshold ||
                                         std::abs(start_.tilt) > kSeedThreshold ||
                                         std::abs(start_.roll) > kSeedThreshold);
    const int size = std::max(counts_.n2, seeded ? 5 : 4);
    SimplexState s = simplexOfBest(populationStart(size, seeded, nullptr));
    const int steps = std::max(counts_.n1 - counts_.n2, 50);
    for (int i = 0; i < steps; ++i) step(s);
    sortVertices(s);
    return s.V[0];
  }

  void reseed(SimplexState& b, const SimplexState& a, std::vector<SimplexPoint>& history,
              RandomPermutation& permutation) const {
    sortByCost(history);
    const std::uint32_t m = std::max<std::uint32_t>(8, static_cast<std::uint32_t>(history.size() / 4));
    permutation.reset(m);
    int filled = 0;
    for (const std::uint32_t index : permutation.indices) {
      if (filled == 4) break;
      if (index >= history.size()) continue;
      const SimplexPoint& p = history[index];
      if (!simplexContains(a, p.x, p.y, p.z)) b.V[filled++] = p;
    }
    // Not enough points outside A: the history points after the drawn range
    // (the last one when the history is that short).
    for (size_t position = static_cast<size_t>(m) + 2; filled < 4; ++position) {
      b.V[filled++] = history[std::min(position, history.size() - 1)];
    }
    b.state = kSimplexReflect;
  }

  // Methods 4 and 6: the leading simplex A and a challenger B that is
  // reseeded from the history when it strays into A or stalls.
  SimplexPoint searchTwinSimplex(int reseedLimit) {
    std::vector<SimplexPoint> history;
    SimplexState a = simplexOfBest(populationStart(std::max(counts_.n2, 4), false, &history));
    SimplexState b;
    RandomPermutation permutation;
    permutation.state = kPopulationSeed;
    reseed(b, a, history, permutation);
    const int rounds = std::max((counts_.n1 - counts_.n2) / 2, 10);
    int sinceReseed = 0;
    for (int round = 0; round < rounds; ++round) {
      stepRecorded(a, history);
      stepRecorded(b, history);
      if (b.V[0].cost < a.V[0].cost) {
        estimator_.say(fmt::format("swap {} {} {} {} \n", sinceReseed, 2 * round, a.V[0].cost, b.V[0].cost));
        std::swap(a, b);
      }
      if (simplexContains(a, b.V[0].x, b.V[0].y, b.V[0].z) || sinceReseed > reseedLimit) {
        estimator_.say(
            fmt::format("reset1 no_replace_count:{} {} {:.5f} \n", sinceReseed, 2 * round, simplexSpread(a)));
        reseed(b, a, history, permutation);
        sinceReseed = 0;
      } else {
        ++sinceReseed;
      }
    }
    sortVertices(a);
    return a.V[0];
  }

  // Method 5: differential evolution over the 16 best of 32 points.
  SimplexPoint searchDifferential() {
    std::vector<SimplexPoint> q = populationStart(32, false, nullptr);
    q.resize(16);
    std::uint32_t state = kPopulationSeed;
    const std::uint32_t size = static_cast<std::uint32_t>(q.size());
    for (int round = 0; round < counts_.n1 + 1; ++round) {
      std::uint32_t i, j, k;
      do {
        i = next(state) % size;
        j = next(state) % size;
        k = next(state) % size;
      } while (j == i || k == i || k == j);
      const SimplexPoint mutant{q[i].x - 0.5 * (q[j].x - q[k].x), q[i].y - 0.5 * (q[j].y - q[k].y),
                                q[i].z - 0.5 * (q[j].z - q[k].z), kUnevaluatedCost};
      const std::uint32_t parents[3] = {i, j, k};
      SimplexPoint trial = q[parents[next(state) % 3]];
      switch (next(state) % 3) {
        case 0:
          trial.x = mutant.x;
          break;
        case 1:
          trial.y = mutant.y;
          break;
        default:
          trial.z = mutant.z;
          break;
      }
      scoreDelta(trial);
      q.push_back(trial);
      sortByCost(q);
      q.pop_back();
    }
    return q[0];
  }

  const RotationEstimator& estimator_;
  const std::vector<AnglePos>& points_;
  const OptEntry& entry_;
  const Triple start_;
  const Triple upper_;
  const SearchCounts counts_;
  const int threads_;
  const Evaluator evaluate_;
  // Points scored ahead of their steps, the latest rounds last.
  std::vector<SimplexPoint> ahead_;
  static constexpr size_t kAheadKept = 16;
  long long evaluations_ = 0;
};

void RotationEstimator::searchRotation(RotationRecord& working, const std::vector<AnglePos>& points,
                                       const OptEntry& entry) const {
  RotationSearch search(*this, points, entry, working);
  SimplexPoint best;
  if (!search.run(best)) return;  // a method no search has: the rotation stays
  working.pan += best.x;
  working.tilt += best.y;
  working.roll += best.z;
}

}  // namespace gorvin
