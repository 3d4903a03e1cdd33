#include "libs/stabcore/RotationEstimation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include <omp.h>

#include "libs/stabcore/LensModel.h"
#include "libs/stabcore/StabMath.h"
#include "libs/stabcore/StabParal.h"
#include "libs/stabcore/StabSort.h"

namespace gorvin {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The cost is split over at most this many point lists.
constexpr int kMaxCostLists = 16;
// The point lists from this many pairs up are sorted with halves on the
// task threads.
constexpr size_t kSideBySideSortKeys = 8192;
// The grid search keeps one best candidate per thread, at most this many.
constexpr int kMaxGridSlots = 256;

int digit(long long value, int position) {
  for (int i = 0; i < position; ++i) value /= 10;
  return static_cast<int>(value % 10);
}

long long magnitude(std::int32_t v) { return v < 0 ? -static_cast<long long>(v) : v; }

double norm3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The errors of a block of points under a candidate rotation, in point
// order (the main error's key, the point's weight, is not needed to order
// them: every statistic orders by the error alone).
struct alignas(64) PointErrors {
  std::vector<double> main;
  std::vector<double> azimuth;
  bool clean = true;  // no NaN among them
  // The lists' lengths when filled: what the statistics' threads count
  // while others already merge the lists.
  size_t mainKept = 0, azimuthKept = 0;
  std::vector<double> sortScratch;  // the radix sort's second buffer
};

// The split cost's block lists and merge buffer, one set per calling thread.
struct CostScratch {
  std::vector<PointErrors> parts;
  std::vector<double> next, nextAzimuth;
  // Twice the order values of the last split cost, main and azimuth: the
  // next candidate's k + 1 smallest are looked for below them first.
  double bounds[2] = {kInfinity, kInfinity};
};

CostScratch& costScratch() {
  thread_local CostScratch scratch;
  return scratch;
}

// Leaves the count smallest values (at most all) at the front in ascending
// order. The errors are squares, never -0 and here never NaN, so values that
// compare equal are the same bits and this prefix is exactly the one a full
// stable sort gives. Values above bound are dropped first (without branches
// on the values), so that only the candidates below it are ordered.
void keepSmallest(std::vector<double>& values, size_t count, double bound, std::vector<double>& scratch) {
  if (bound < kInfinity) {
    size_t kept = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      const double v = values[i];
      values[i] = values[kept];
      values[kept] = v;
      kept += v <= bound ? 1 : 0;
    }
    values.resize(kept);
  }
  count = std::min(count, values.size());
  const auto end = values.begin() + static_cast<std::ptrdiff_t>(count);
  if (count < values.size()) std::nth_element(values.begin(), end, values.end());
  sortDoubles(values.data(), count, scratch);
}

// The count smallest of the blocks' ascending prefixes, ascending, into
// merged (next is scratch). Pairs of blocks are merged until one is left,
// each merge stopping at count.
void mergeSmallest(std::vector<PointErrors>& parts, int blocks, std::vector<double> PointErrors::*list, size_t count,
                   std::vector<double>& merged, std::vector<double>& next) {
  const auto mergeTwo = [count](const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& out) {
    out.resize(std::min(count, x.size() + y.size()));
    // Without branches on the values: an exhausted block reads as infinity,
    // which no value is below. Equal values are the same bits, so which
    // block gives one is no matter.
    size_t i = 0, j = 0;
    for (double& o : out) {
      const double a = i < x.size() ? x[i] : kInfinity;
      const double b = j < y.size() ? y[j] : kInfinity;
      const bool first = a <= b;
      o = first ? a : b;
      i += first;
      j += !first;
    }
  };
  for (int width = 1; width < blocks; width *= 2) {
    for (int first = 0; first + width < blocks; first += 2 * width) {
      std::vector<double>& x = parts[static_cast<size_t>(first)].*list;
      mergeTwo(x, parts[static_cast<size_t>(first + width)].*list, next);
      x.swap(next);
    }
  }
  std::vector<double>& all = parts[0].*list;
  if (all.size() > count) all.resize(count);
  merged.swap(all);
}

void addPointErrors(const AnglePos& p, const Mat3& rt, const CostModes& modes, bool azimuthTerm, PointErrors& out) {
  double a[3] = {p.a[0], p.a[1], p.a[2]};
  double b[3];
  for (int i = 0; i < 3; ++i) b[i] = rt[3 * i] * p.b[0] + rt[3 * i + 1] * p.b[1] + rt[3 * i + 2] * p.b[2];
  double u[3], v[3];
  double az;
  if (modes.geometry == 0) {
    b[2] = a[2];
    std::copy(p.u, p.u + 3, u);
    az = p.azimuth;
  } else {
    const double h = (a[2] + p.b[2]) / 2.0;
    a[2] = h;
    b[2] = h;
    const double na = norm3(a);
    for (int i = 0; i < 3; ++i) u[i] = a[i] / na;
    az = std::atan2(u[1], u[0]);
  }
  const double nb = norm3(b);
  for (int i = 0; i < 3; ++i) v[i] = b[i] / nb;

  double e;
  switch (modes.errorType) {
    case 0:
    case 3: {
      const double dx = u[0] / u[2] - v[0] / v[2], dy = u[1] / u[2] - v[1] / v[2];
      e = dx * dx + dy * dy;
      break;
    }
    case 1:
    case 4: {
      const double dx = u[0] - v[0], dy = u[1] - v[1], dz = u[2] - v[2];
      e = dx * dx + dy * dy + dz * dz;
      break;
    }
    default: {  // 2 and 5; the caller refuses the others
      const double dx = a[0] - b[0], dy = a[1] - b[1];
      e = dx * dx + dy * dy;
      break;
    }
  }
  if (modes.weightPower == 1) {
    e *= p.weight;
  } else if (modes.weightPower == 2) {
    e *= p.weight * p.weight;
  }
  out.main.push_back(e);
  if (azimuthTerm) {
    const double d = az - std::atan2(v[1], v[0]);
    out.azimuth.push_back(d * d);
  }
}

}  // namespace

CostModes costModesOf(std::int32_t optMode) {
  const long long m = magnitude(optMode);
  return {digit(m, 0), digit(m, 1), digit(m, 2), digit(m, 3), digit(m, 4)};
}

SearchCounts searchCountsOf(std::int32_t param) {
  const long long p = magnitude(param);
  const int n1 = static_cast<int>(p % 10000);
  const int n2 = static_cast<int>(p / 10000 % 1000);
  const int n3 = static_cast<int>(p / 10000000 % 100);
  return {n1 == 0 ? 1000 : n1, n2 == 0 ? 21 : n2, n3 == 0 ? 100 : n3};
}

RotationEstimator::RotationEstimator(const StabCtrlParams& params, int rotationOrder)
    : params_(params), rotationOrder_(rotationOrder) {}

void RotationEstimator::say(std::string_view text) const {
  if (diagnostics_) {
    diagnostics_(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
}

int RotationEstimator::cullData(const std::vector<ChronoPosInfo>& pairs, std::vector<AnglePos>& points) {
  const double s = std::sin((180.0 - params_.det_angle) * 0.008726646259971648);
  usableCount_ = 0;
  points.clear();
  for (const ChronoPosInfo& pair : pairs) {
    const double* a = pair.earlier;
    const double* b = pair.later;
    const double n = norm3(a);
    if (!(a[2] / n >= s) || !(std::abs(a[2]) >= params_.min_z)) continue;
    AnglePos p;
    p.a[0] = a[0], p.a[1] = a[1], p.a[2] = -a[2];
    p.b[0] = b[0], p.b[1] = b[1], p.b[2] = -b[2];
    p.u[0] = a[0] / n, p.u[1] = a[1] / n, p.u[2] = -a[2] / n;
    p.weight = 1.0 / std::min(params_.max_dist, n);
    p.azimuth = std::atan2(a[1] / n, a[0] / n);
    points.push_back(p);
    ++usableCount_;
  }
  if (points.empty() || static_cast<long long>(points.size()) < params_.min_feat_num) return kTooFewPairs;
  {
    // The weights with their places are sorted, then the points follow:
    // the order of sorting the points themselves, moving a sixth of the
    // bytes. A list of the usual size (a few thousand pairs at most) sorts
    // faster on the calling thread than with halves offered to the task
    // threads, which wake too late for it.
    struct WeightKey {
      double weight;
      size_t index;
    };
    std::vector<WeightKey> keys(points.size());
    for (size_t i = 0; i < points.size(); ++i) keys[i] = {points[i].weight, i};
    const int depth = keys.size() >= kSideBySideSortKeys ? 2 : 0;
    paral::impl::stable_sort(keys.begin(), keys.end(), 0, depth,
                             [](const WeightKey& x, const WeightKey& y) { return x.weight < y.weight; });
    std::vector<AnglePos> sorted(points.size());
    for (size_t i = 0; i < keys.size(); ++i) sorted[i] = points[keys[i].index];
    points.swap(sorted);
  }
  const int maxFeat = params_.max_feat_num;
  if (maxFeat < 1) return 0;
  const long long n = static_cast<long long>(points.size());
  const long long m = std::min<long long>(n / 4, maxFeat / 2);
  const double t = points[static_cast<size_t>(m)].weight;
  const long long step = (n - m) / (maxFeat - m);
  std::vector<AnglePos> kept;
  kept.reserve(std::min<long long>(n, maxFeat + m + 1));
  for (long long i = 0; i < n; ++i) {
    const AnglePos& p = points[static_cast<size_t>(i)];
    if (p.weight <= t) {
      kept.push_back(p);
      continue;
    }
    if (step == 0 || i % step == 0) kept.push_back(p);
    if (static_cast<long long>(kept.size()) >= maxFeat) break;
  }
  points.swap(kept);
  return static_cast<long long>(points.size()) < params_.min_feat_num ? kTooFewPairs : 0;
}

int RotationEstimator::estimateRotation(const std::vector<AnglePos>& points, Triple& rotation, int list,
                                        double previousAccumulatedRoll) const {
  const bool absoluteRoll = stabModeTens_ == 2;
  const bool zero = rotation.pan == 0.0 && rotation.tilt == 0.0 && rotation.roll == 0.0;
  const Triple start = zero ? Triple{0.0, 0.0, absoluteRoll ? previousAccumulatedRoll : 0.0} : rotation;
  if (params_.opt_param != 0) return kUnsupportedOptParam;
  RotationRecord working;
  working.pan = start.pan;
  working.tilt = start.tilt;
  working.roll = start.roll;
  runOptPlan(list, points, working);
  if (absoluteRoll) working.roll -= previousAccumulatedRoll;
  rotation = {working.pan, working.tilt, working.roll};
  return 0;
}

void RotationEstimator::runOptPlan(int list, const std::vector<AnglePos>& points, RotationRecord& working) const {
  const OptEntry* entries = list == 1 ? params_.opt_long : list == 2 ? params_.opt2 : params_.opt;
  const int count = list == 1 ? params_.opt_long_count : list == 2 ? params_.opt2_count : params_.opt_count;
  for (int i = 0; i < std::clamp(count, 0, kMaxOptEntries); ++i) {
    if (entries[i].method == 0) {
      gridSearch(points, working, entries[i]);
    } else {
      searchRotation(working, points, entries[i]);
    }
  }
}

RotationRecord RotationEstimator::rotationCost(const Triple& angles, const std::vector<AnglePos>& points,
                                               double ptrOptTh, double rollOptTh, bool split) const {
  RotationRecord record;
  record.pan = angles.pan;
  record.tilt = angles.tilt;
  record.roll = angles.roll;
  const CostModes modes = costModesOf(params_.opt_mode);
  const long long n = static_cast<long long>(points.size());
  Mat3 r;
  if (n == 0 || modes.errorType > 5 || !rotationFromAngles(angles.pan, angles.tilt, angles.roll, rotationOrder_, r)) {
    record.cost = kInfinity;  // nothing to measure, or an error type the cost does not know
    return record;
  }
  const Mat3 rt = transpose3(r);
  const bool azimuthTerm = rollOptTh > 0.0 && modes.errorType >= 3;

  const int k1 = static_cast<int>(std::min<long long>(
      std::max<long long>(20, static_cast<long long>(usableCount_ * ptrOptTh)), n - 1));
  const int k2 = static_cast<int>(
      std::min<long long>(std::max<long long>(40, static_cast<long long>(n * rollOptTh)), n - 1));

  // Statistics that read the samples in value order (modes 0, 1 and 6 or
  // more: an order value and the mean below it) need only the k + 1
  // smallest, in order; modes 2 to 5 read a prefix in point order and take
  // every sample.
  const auto byValue = [](int mode) { return mode < 2 || mode > 5; };
  const bool smallestOnly = byValue(modes.mainStat) && (!azimuthTerm || byValue(modes.azimuthStat));

  // Contiguous blocks of points per list, joined in order: the same samples
  // whatever the number of lists. The blocks' lists are the calling
  // thread's, kept from call to call, so that a warm search allocates
  // nothing per candidate.
  const int lists = split ? std::clamp(params_.max_thread, 1, kMaxCostLists) : 1;
  CostScratch& scratch = costScratch();
  std::vector<PointErrors>& parts = scratch.parts;
  if (parts.size() < static_cast<size_t>(lists)) parts.resize(static_cast<size_t>(lists));
  // Split over the points, each block orders only its errors below the
  // bounds, which neighbouring candidates (the steps of a search) share
  // closely. When fewer than k + 1 errors lie below a bound, the k + 1
  // smallest are not all there: the blocks are filled again unbounded.
  // Either way the k + 1 smallest come out the same.
  const bool bounded = lists > 1 && smallestOnly;
  double bounds[2] = {kInfinity, kInfinity};
  if (bounded) std::copy(scratch.bounds, scratch.bounds + 2, bounds);
  const auto fill = [&](int part, const double* bound) {
    const long long first = n * part / lists, last = n * (part + 1) / lists;
    PointErrors& out = parts[static_cast<size_t>(part)];
    out.main.clear();
    out.azimuth.clear();
    out.main.reserve(static_cast<size_t>(last - first));
    if (azimuthTerm) out.azimuth.reserve(static_cast<size_t>(last - first));
    for (long long i = first; i < last; ++i) addPointErrors(points[static_cast<size_t>(i)], rt, modes, azimuthTerm, out);
    const auto isNan = [](double e) { return std::isnan(e); };
    out.clean = !std::any_of(out.main.begin(), out.main.end(), isNan) &&
                !std::any_of(out.azimuth.begin(), out.azimuth.end(), isNan);
    if (smallestOnly && out.clean) {
      keepSmallest(out.main, static_cast<size_t>(k1) + 1, bound[0], out.sortScratch);
      keepSmallest(out.azimuth, static_cast<size_t>(k2) + 1, bound[1], out.sortScratch);
    }
    out.mainKept = out.main.size();
    out.azimuthKept = out.azimuth.size();
  };
  const auto allClean = [&] {
    return std::all_of(parts.begin(), parts.begin() + lists, [](const PointErrors& p) { return p.clean; });
  };
  // True when the bounded blocks hold fewer errors than the statistics need.
  const auto tooFewBelow = [&](const double* bound) {
    if (!bounded || (bound[0] == kInfinity && bound[1] == kInfinity) || !allClean()) return false;
    const auto keptBelow = [&](size_t PointErrors::*kept) {
      size_t sum = 0;
      for (int part = 0; part < lists; ++part) sum += parts[static_cast<size_t>(part)].*kept;
      return sum;
    };
    return keptBelow(&PointErrors::mainKept) < static_cast<size_t>(k1) + 1 ||
           (azimuthTerm && keptBelow(&PointErrors::azimuthKept) < static_cast<size_t>(k2) + 1);
  };

  double cost1 = 0.0, cost2 = 0.0;
  SampleStatistic<double> main{{}, modes.mainStat, true};
  SampleStatistic<double> azimuth{{}, modes.azimuthStat, true};
  const auto mainStatistic = [&](std::vector<double>& next) {
    mergeSmallest(parts, lists, &PointErrors::main, static_cast<size_t>(k1) + 1, main.samples, next);
    cost1 = sampleStatistic(main, k1, record.side1);
  };
  const auto azimuthStatistic = [&](std::vector<double>& next) {
    mergeSmallest(parts, lists, &PointErrors::azimuth, static_cast<size_t>(k2) + 1, azimuth.samples, next);
    cost2 = sampleStatistic(azimuth, k2, record.side2);
  };
  const paral::ParallelPolicy policy = paral::makePolicy(lists);
  bool ordered;  // the k + 1 smallest were taken, the statistics are done
  if (lists == 1 || policy.mode == paral::kSerial) {
    for (;;) {
      for (int part = 0; part < lists; ++part) fill(part, bounds);
      if (!tooFewBelow(bounds)) break;
      bounds[0] = bounds[1] = kInfinity;
    }
    ordered = smallestOnly && allClean();
    if (ordered) {
      mainStatistic(scratch.next);
      if (azimuthTerm) azimuthStatistic(scratch.next);
    }
  } else {
    // One team for the whole candidate: the blocks, then the main and the
    // azimuth statistic on two of its threads.
    bool done = false;
#pragma omp parallel num_threads(policy.threadCount)
    {
      const int thread = omp_get_thread_num(), team = omp_get_num_threads();
      double bound[2] = {bounds[0], bounds[1]};
      for (;;) {
        for (int part = thread; part < lists; part += team) fill(part, bound);
#pragma omp barrier
        // Every thread comes to the same answer; the statistics leave the
        // counts alone, a second filling waits for every thread's answer.
        if (!tooFewBelow(bound)) break;
#pragma omp barrier
        bound[0] = bound[1] = kInfinity;
      }
      if (smallestOnly && allClean()) {
        if (thread == 0) {
          mainStatistic(scratch.next);
          done = true;
        }
        if (azimuthTerm && thread == (team > 1 ? 1 : 0)) azimuthStatistic(scratch.nextAzimuth);
      }
    }
    ordered = done;
  }

  if (ordered) {
    if (bounded) {
      const auto boundOf = [](double value) { return value > 0.0 && value < kInfinity ? 2.0 * value : kInfinity; };
      scratch.bounds[0] = boundOf(record.side1);
      scratch.bounds[1] = azimuthTerm ? boundOf(record.side2) : kInfinity;
    }
    // The merged lists go back to the scratch for the next call.
    parts[0].main.swap(main.samples);
    if (azimuthTerm) parts[0].azimuth.swap(azimuth.samples);
  } else {
    // Every sample in point order; the statistics order them themselves.
    SampleStatistic<KeyValue> all{{}, modes.mainStat, false};
    SampleStatistic<double> azimuthAll{{}, modes.azimuthStat, false};
    all.samples.reserve(static_cast<size_t>(n));
    size_t i = 0;
    for (int part = 0; part < lists; ++part) {
      for (double e : parts[static_cast<size_t>(part)].main) all.samples.push_back({points[i++].weight, e});
      const std::vector<double>& az = parts[static_cast<size_t>(part)].azimuth;
      azimuthAll.samples.insert(azimuthAll.samples.end(), az.begin(), az.end());
    }
    cost1 = sampleStatistic(all, k1, record.side1, ptrOptTh);
    if (azimuthTerm) cost2 = sampleStatistic(azimuthAll, k2, record.side2);
  }
  if (!azimuthTerm) {
    record.cost = cost1;
    return record;
  }
  const double product = cost1 * cost2;
  record.cost = product == 0.0 ? cost1 + cost2 : product;
  return record;
}

std::vector<Triple> RotationEstimator::buildGrid(const Triple& centre, const OptEntry& entry) {
  // A step count below 0 (lists the preparation leaves alone) counts as 0.
  const int np = entry.pan_range != 0.0 ? std::max(entry.pan_step, 0) : 0;
  const int nt = entry.tilt_range != 0.0 ? std::max(entry.tilt_step, 0) : 0;
  const int nr = entry.roll_range != 0.0 ? std::max(entry.roll_step, 0) : 0;
  const long long size = (2LL * nt + 1) * (2LL * np + 1) * (2LL * nr + 1);
  std::vector<Triple> grid;
  if (size > kMaxGridCandidates) return grid;
  grid.reserve(static_cast<size_t>(size));
  const auto offset = [](int i, double range, int count) {
    return count == 0 ? 0.0 : i * range * kRadiansPerDegree / count;
  };
  for (int t = -nt; t <= nt; ++t) {
    for (int p = -np; p <= np; ++p) {
      for (int r = -nr; r <= nr; ++r) {
        grid.push_back({centre.pan + offset(p, entry.pan_range, np), centre.tilt + offset(t, entry.tilt_range, nt),
                        centre.roll + offset(r, entry.roll_range, nr)});
      }
    }
  }
  return grid;
}

void RotationEstimator::gridSearch(const std::vector<AnglePos>& points, RotationRecord& working,
                                   const OptEntry& entry) const {
  const std::vector<Triple> grid = buildGrid({working.pan, working.tilt, working.roll}, entry);
  if (grid.empty()) return;
  const int gridSize = static_cast<int>(grid.size());
  const int slots = std::min({std::max(params_.max_thread, 1), gridSize, kMaxGridSlots});
  paral::ParallelPolicy policy = paral::makePolicy(slots);
  if (policy.mode != paral::kSerial) policy.mode = paral::kDynamic;
  struct Slot {
    RotationRecord record;
    int index = -1;
  };
  std::vector<Slot> best(static_cast<size_t>(std::max(policy.threadCount, 1)));
  paral::parallelFor(policy, 0, gridSize, [&](int i, int thread) {
    const RotationRecord r = rotationCost(grid[static_cast<size_t>(i)], points, entry.ptr_opt_th, entry.roll_opt_th, false);
    Slot& slot = best[static_cast<size_t>(thread)];
    // Each thread takes rising indices, so "lower or equal" keeps its latest.
    if (r.cost <= slot.record.cost) slot = {r, i};
  });
  const Slot* winner = nullptr;
  for (const Slot& s : best) {
    if (s.index < 0) continue;
    if (winner == nullptr || s.record.cost < winner->record.cost ||
        (s.record.cost == winner->record.cost && s.index > winner->index)) {
      winner = &s;
    }
  }
  if (winner != nullptr) working = winner->record;
}

}  // namespace gorvin
