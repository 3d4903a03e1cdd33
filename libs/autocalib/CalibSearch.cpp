/*
 * Searches for ten lens corrections from coarse to fine and judges the outcome. SolveCalibration
 * filters and sorts the matches, then runs blocks of levels; a level spreads its seeds into a grid
 * of candidates, scores them in parallel and hands the best on as the next seeds. A block's winner
 * is scored again with the closing settings, and the best winner so far decides whether another
 * block follows. The sort must come first because scoring stops at the first match beyond its rank
 * limit, and a score table must be built before the threads read it.
 */
#include "libs/autocalib/CalibSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hlx::autocalib {

namespace {

constexpr double kLowest = -1.7976931348623157e308;
constexpr double kSame = 0.001;       // candidates closer than this in every value are one
constexpr double kDepthMargin = 0.0001;

// Slides a point along its line through the origin to the given z, then shifts x: (2, 4, -2) at z
// = -10 with dx = 1 becomes (11, 20, -10). p.z must not be zero.
Vec3 Scaled(const Vec3& p, double z, double dx) { return Vec3{p.x / p.z * z + dx, p.y / p.z * z, z}; }

struct Triangulated {
  double depth = kNone;
  Vec3 first;   // the left lens's direction, or the midpoint
  Vec3 second;  // the right lens's direction, or the midpoint
};

// Takes a match's depth from the midpoint between the two rays where they pass closest. The second
// keypoint is in half-image coordinates, so halfWidth is added before the left lens sees it. Depth
// is minus z, so positive depths lie at negative z.
bool TriangulateMatch(const CalibParams& p, const CalibLensPair& lens, int32_t halfWidth, const CalibMatch& m,
                      int32_t midPoint, Triangulated& out) {
  Vec3 left;
  Vec3 right;
  if (!lens.left.PixelToRay(halfWidth + m.x2, m.y2, p.failureCheck, left)) return false;
  if (!lens.right.PixelToRay(m.x1, m.y1, p.failureCheck, right)) return false;
  ClosestPoints c;
  if (!ClosestPointsOfRays(lens.left.position, left, lens.right.position, right, c)) return false;
  out.depth = -c.midpoint.z;
  if (midPoint == 1) {
    out.first = c.midpoint;
    out.second = c.midpoint;
  } else {
    out.first = left;
    out.second = right;
  }
  return std::isfinite(out.depth);
}

// Weights the vertical part of the squared error by eye and direction. With c = 0.5, dx = 1 and dy
// = 3 the right lens gives 9 * 0.5 + 1 = 5.5 and the left one 9 * 1.5 + 1 = 14.5.
double BiasedError(double dx, double dy, double c, bool rightLens) {
  if (c == 0.0) return dx * dx + dy * dy;
  const double k = rightLens ? (dy >= -2.0 ? 1.0 - c : 1.0 + c) : (dy > 2.0 ? 1.0 + c : 1.0 - c);
  return dy * dy * k + dx * dx;
}

// Judges a match in one eye: the other eye's direction is taken to the triangulated depth, shifted
// by the baseline and projected here. A failed projection gives kNone, which keeps the match out
// of the score.
double OneSidedError(const CalibParams& p, const CalibLensPair& lens, int32_t halfWidth, const CalibMatch& m,
                     const Triangulated& t, bool rightLens) {
  const double z = -t.depth;
  const double b = lens.baseline;
  double u = 0;
  double w = 0;
  if (rightLens) {
    if (!lens.right.RayToPixel(Scaled(t.first, z, -b), true, u, w)) return kNone;
    return BiasedError(m.x1 - u, m.y1 - w, p.dirBiasMode, true);
  }
  if (!lens.left.RayToPixel(Scaled(t.second, z, b), true, u, w)) return kNone;
  return BiasedError(m.x2 - (u - halfWidth), m.y2 - w, p.dirBiasMode, false);
}

// Whether an eye's own ray through a pixel looks to the other side of z.
bool Reversed(const CalibEye& eye, double u, double v, bool check, double z) {
  Vec3 ray;
  eye.PixelToRay(u, v, check, ray);
  return ray.z * z < 0.0;
}

Vec3 Negated(const Vec3& v) { return Vec3{-v.x, -v.y, -v.z}; }

// Projects each eye's direction into the other and halves the sum of the squared gaps, so gaps of
// (3, 0) and (0, 1) give 5. One failed projection voids the whole error.
double TwoSidedError(const CalibParams& p, const CalibLensPair& lens, int32_t halfWidth, const CalibMatch& m,
                     const Triangulated& t) {
  const double z = -t.depth;
  const double b = lens.baseline;
  Vec3 first = Scaled(t.first, z, -b);
  // Scaling a ray to a z of the opposite sign makes it point the other way; the negation turns the
  // point round again, baseline shift included.
  if (p.correctReverseProj && Reversed(lens.left, halfWidth + m.x2, m.y2, p.failureCheck, z)) first = Negated(first);
  double ur = 0;
  double wr = 0;
  if (!lens.right.RayToPixel(first, p.failureCheck, ur, wr)) return kNone;
  Vec3 second = Scaled(t.second, z, b);
  if (p.correctReverseProj && Reversed(lens.right, m.x1, m.y1, p.failureCheck, z)) second = Negated(second);
  double ul = 0;
  double wl = 0;
  if (!lens.left.RayToPixel(second, p.failureCheck, ul, wl)) return kNone;
  const double a = m.x1 - ur;
  const double bb = m.y1 - wr;
  const double c = m.x2 - (ul - halfWidth);
  const double d = m.y2 - wl;
  return (a * a + bb * bb + c * c + d * d) / 2.0;
}

double TableEntry(const std::vector<float>& table, double index, bool& beyond) {
  // The negated range test counts a NaN index as beyond the table too, so it is never cast to an
  // integer.
  beyond = !(index >= 0.0 && index < static_cast<double>(table.size()));
  return beyond ? 0.0 : table[static_cast<size_t>(index)];
}

}  // namespace

// With n = 3, scores 4, 6 and 5 end up as 6, 5, 4. A NaN score fails each comparison and never
// takes a slot, which is how a candidate that threw while being scored drops out.
void KeepBest(CalibCandidate (&slots)[kMaxSeeds], int n, const CalibCandidate& c) {
  const double s = c.score;
  if (n == 1) {
    if (s >= slots[0].score) slots[0] = c;
  } else if (n == 2) {
    if (s >= slots[0].score) {
      slots[1] = slots[0];
      slots[0] = c;
    } else if (s > slots[1].score) {
      slots[1] = c;
    }
  } else if (n == 3) {
    if (s >= slots[0].score) {
      slots[2] = slots[1];
      slots[1] = slots[0];
      slots[0] = c;
    } else if (s >= slots[1].score) {
      slots[2] = slots[1];
      slots[1] = c;
    } else if (s >= slots[2].score) {
      slots[2] = c;
    }
  }
}

namespace {

CalibCandidate Reset() {
  CalibCandidate c;
  c.score = kLowest;
  return c;
}

struct Sweep {
  const CalibParams* p;
  const CalibBlock* block;
  const LevelRanges* right;
  const LevelRanges* left;
  const CalibCandidate* seed;
  double sigma;
  bool dedupe;
  std::vector<CalibCandidate>* list;
};

// The axes from the outermost in: (lens, value index, range, limit).
struct Axis {
  bool rightLens;
  int index;
  const SearchRange LevelRanges::*range;
  double CalibBlock::*limit;  // null: no limit
};
// The row order fixes the order of the candidates: right roll varies slowest, left offsetX
// fastest. KeepBest lets a later equal score go ahead, so reordering rows can change which tied
// candidate wins.
constexpr Axis kAxes[kCalibValues] = {
    {true, 2, &LevelRanges::roll, nullptr},
    {false, 7, &LevelRanges::roll, nullptr},
    {true, 0, &LevelRanges::pan, &CalibBlock::panMax},
    {false, 5, &LevelRanges::pan, &CalibBlock::panMax},
    {true, 1, &LevelRanges::tilt, &CalibBlock::tiltMax},
    {false, 6, &LevelRanges::tilt, &CalibBlock::tiltMax},
    {true, 4, &LevelRanges::offsetY, &CalibBlock::offsetYMax},
    {false, 9, &LevelRanges::offsetY, &CalibBlock::offsetYMax},
    {true, 3, &LevelRanges::offsetX, &CalibBlock::offsetXMax},
    {false, 8, &LevelRanges::offsetX, &CalibBlock::offsetXMax},
};

bool Near(const CalibCandidate& a, const double (&v)[kCalibValues]) {
  for (int i = 0; i < kCalibValues; ++i) {
    if (!(std::fabs(a.values[i] - v[i]) < kSame)) return false;
  }
  return true;
}

// Sets one axis per call and stores a candidate at the innermost depth, so step counts multiply:
// 11 pans and 9 offsets with one step elsewhere make 99. An axis without steps leaves the seed
// with no candidates.
void SweepFrom(const Sweep& s, int depth, double (&values)[kCalibValues]) {
  if (depth == kCalibValues) {
    if (s.dedupe) {
      // The list includes what this seed has added so far, so close steps within one seed are
      // merged as well.
      for (const CalibCandidate& c : *s.list) {
        if (Near(c, values)) return;
      }
    }
    CalibCandidate c;
    std::copy(std::begin(values), std::end(values), c.values);
    c.score = -1.0;
    c.sigma = s.sigma;
    s.list->push_back(c);
    return;
  }
  const Axis& axis = kAxes[depth];
  const LevelRanges& ranges = axis.rightLens ? *s.right : *s.left;
  const SearchRange& r = ranges.*axis.range;
  // A nonzero left mode centres the left lens's ranges on zero, so that level ignores what earlier
  // ones found for this lens.
  const double base = (!axis.rightLens && s.left->mode != 0) ? 0.0 : s.seed->values[axis.index];
  for (const double step : SweepAxis(base + r.min, base + r.max, r.div)) {
    // The limit bounds the whole correction, not the distance from the seed, and drops values
    // instead of clamping them: seed 0.04 swept by -0.02 to 0.02 in three steps loses 0.06 under a
    // limit of 0.05.
    if (axis.limit != nullptr && std::fabs(step) > s.block->*axis.limit) continue;
    values[axis.index] = step;
    SweepFrom(s, depth + 1, values);
  }
}

struct Search {
  CalibParams* p;
  const CalibLensRecord* record;
  const std::vector<CalibMatch>* matches;
  CalibCandidate seeds[kMaxSeeds];
};

// Each thread writes only its own lens pair and the list elements of its own indices, so no lock
// is needed as long as the list does not grow. The best are picked afterwards in list order, which
// keeps ties independent of thread timing.
void ScoreAll(const Search& s, std::vector<CalibCandidate>& list, const ScoreSettings& settings) {
  const int64_t n = static_cast<int64_t>(list.size());
#pragma omp parallel num_threads(CalibTeamSize())
  {
    // One posed pair per thread; the distortion tables are copied once.
    CalibLensPair lens = s.record->pristine;
#pragma omp for schedule(dynamic, 1)
    for (int64_t i = 0; i < n; ++i) {
      CalibCandidate& c = list[static_cast<size_t>(i)];
      c.counts = ScoreCounts{};
      try {
        ApplyCorrections(s.record->pristine, c.values, lens);
        c.score = ScoreCandidate(*s.p, lens, s.record->halfWidth, *s.matches, settings, c.counts);
      } catch (...) {  // nothing may leave a parallel region; such a candidate never wins
        c.score = std::numeric_limits<double>::quiet_NaN();
      }
    }
  }
}

// Replaces the seeds with this level's best candidates. If no candidate has a usable score, the
// slots keep their Reset state and the search goes on from zero corrections.
void SearchLevel(Search& s, int j, int k) {
  const CalibParams& p = *s.p;
  const int n = std::clamp(p.knn[k], 0, kMaxSeeds);
  const CalibBlock& block = p.blocks[j];
  std::vector<CalibCandidate> list = MakeLevelCandidates(p, j, k, s.seeds);
  BuildScoreTable(*s.p, j, k);
  ScoreSettings settings;
  settings.model = static_cast<ErrorModel>(p.fastMode == 1 || p.fastMode == 2 ? p.fastMode : 0);
  settings.sigma = block.sigma[k];
  settings.rankLimit = p.rank[k];
  settings.matchLimit = std::min<int64_t>(block.numOfUsingFeat[k], static_cast<int64_t>(s.matches->size()));
  settings.weightMode = block.scoreWeightMode[k];
  settings.divMode = p.scoreDivModeLast;
  settings.midPoint = block.useMidPoint[k];
  ScoreAll(s, list, settings);
  CalibCandidate slots[kMaxSeeds] = {Reset(), Reset(), Reset()};
  for (const CalibCandidate& c : list) KeepBest(slots, n, c);
  std::copy(std::begin(slots), std::end(slots), s.seeds);
}

double RootMean(double sum, int64_t count) { return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count)); }

void SearchCalibration(Search& s, CalibResult& result) {
  CalibParams& p = *s.p;
  double best = kLowest;
  ScoreCounts bestCounts;
  double bestValues[kCalibValues] = {};
  for (int j = 0;; ++j) {
    const CalibBlock& block = p.blocks[j];
    s.seeds[1] = CalibCandidate{};
    s.seeds[2] = CalibCandidate{};
    s.seeds[1].score = s.seeds[2].score = kLowest;
    if (block.cont == 0) {
      s.seeds[0] = CalibCandidate{};
      s.seeds[0].score = kLowest;
    }
    for (int k = 0; k < block.numLevels; ++k) {
      if (block.skip[k] != 0) continue;
      for (CalibCandidate& seed : s.seeds) seed.score = kLowest;
      SearchLevel(s, j, k);
    }
    CalibLensPair lens = s.record->pristine;
    ApplyCorrections(s.record->pristine, s.seeds[0].values, lens);
    // These settings are the same for each block, which makes the winners of different blocks
    // comparable. The model stays at both eyes whatever fastMode says.
    ScoreSettings last;
    last.sigma = p.sigmaOrgLast;
    last.rankLimit = p.rankLast;
    last.matchLimit = std::min<int64_t>(p.numUsingFeatLast, static_cast<int64_t>(s.matches->size()));
    last.weightMode = p.scoreWeightModeLast;
    last.divMode = p.scoreDivModeLast;
    last.midPoint = p.useMidPointLast;
    ScoreCounts counts;
    double c = ScoreCandidate(p, lens, s.record->halfWidth, *s.matches, last, counts);
    const CalibBlock& first = p.blocks[0];
    if (first.numLevels >= 1) {
      const int32_t w = first.scoreWeightMode[first.numLevels - 1];
      if (w == 6 || w == 10) c = std::sqrt(100000000.0 - c);
    }
    if (c >= best) {
      best = c;
      bestCounts = counts;
      std::copy(std::begin(s.seeds[0].values), std::end(s.seeds[0].values), bestValues);
    }
    // Both errors belong to the best winner so far, not necessarily to this block. Another block
    // runs only while both reach their thresholds; a retryCount of 2 allows j = 0 to 2, so three
    // blocks must be filled in.
    const double e16 = RootMean(bestCounts.sum256, bestCounts.count256);
    const double e4 = RootMean(bestCounts.sum16, bestCounts.count16);
    if (!(e16 >= p.retryBreakErrTh16 && e4 >= p.retryBreakErrTh4 && j < p.retryCount)) break;
  }
  std::copy(std::begin(bestValues), std::end(bestValues), result.output);
  result.output[10] = best;
  result.counts = bestCounts;
}

}  // namespace

std::vector<CalibCandidate> MakeLevelCandidates(const CalibParams& p, int j, int k,
                                                const CalibCandidate (&seeds)[kMaxSeeds]) {
  const int n = std::clamp(p.knn[k], 0, kMaxSeeds);
  const CalibBlock& block = p.blocks[j];
  std::vector<CalibCandidate> list;
  for (int seed = 0; seed < n; ++seed) {
    double values[kCalibValues] = {};
    const Sweep sweep{&p, &block, &p.rightRanges[j][k], &p.leftRanges[j][k], &seeds[seed], block.sigma[k],
                      seed >= 1, &list};
    SweepFrom(sweep, 0, values);
  }
  return list;
}

std::vector<double> SweepAxis(double a, double b, int32_t count) {
  if (count < 1) return {};
  if (count == 1) return {(a + b) / 2.0};
  std::vector<double> values(static_cast<size_t>(count));
  // Both ends are included: -0.02 to 0.02 with count 11 steps by 0.004, and t = 5 gives 0.
  for (int32_t t = 0; t < count; ++t) values[static_cast<size_t>(t)] = a + t * (b - a) / (count - 1);
  return values;
}

// e is squared, so with sigma 3 (s2 = 9) a miss of 3 pixels is e = 9: mode 1 gives exp(-0.5) =
// 0.61, mode 2 gives (1 - 9/81)^2 = 0.79, modes 3 and 8 give 0. A weight of 0 still counts as a
// scored match and lowers a mean; kNone leaves the match out.
double MatchWeight(double e, double s2, int32_t mode, const std::vector<float>& table, float coeff) {
  bool beyond = false;
  switch (mode) {
    case 0:
      return std::exp(-0.25 * e / s2);
    case 1:
      return std::exp(-0.5 * e / s2);
    case 2:
      return e >= s2 * 9 ? 0.0 : (1.0 - e / (s2 * 9)) * (1.0 - e / (s2 * 9));
    case 3:
      return e >= s2 ? 0.0 : (1.0 - e / s2) * (1.0 - e / s2);
    case 4:
    case 9:
      return std::exp(-e / s2);
    case 5:
    case 12:
    case 13:
      return TableEntry(table, std::trunc(coeff * e), beyond);
    case 6:
      return 100000000.0 - e;
    case 7:
      return TableEntry(table, std::floor(coeff * e + 0.5), beyond);
    case 8:
      return e >= s2 ? 0.0 : 1.0;
    case 10:
      return e >= s2 ? kNone : 100000000.0 - e;
    case 11: {
      const double w = TableEntry(table, std::trunc(coeff * e), beyond);
      return beyond ? std::exp(-0.5 * e / s2) : w;
    }
    case 100:
      return -e;
    default:
      return kNone;
  }
}

// Entry i holds the weight of the squared error i / scoreTblCoeff, mirroring the lookup in
// MatchWeight: with coefficient 10 and sigma 3, entry 90 stands for e = 9 and holds 0.61. Modes 12
// and 13 give errors below 1 or 0.25 the weight of that floor.
void BuildScoreTable(CalibParams& p, int j, int k) {
  const int32_t mode = p.blocks[j].scoreWeightMode[k];
  if (mode != 5 && mode != 7 && mode != 11 && mode != 12 && mode != 13) return;
  const double sigma = p.blocks[j].sigma[k];
  p.scoreTable.assign(static_cast<size_t>(std::clamp(p.scoreTblSize, 1, kMaxScoreTable)), 0.0f);
  for (size_t i = 0; i < p.scoreTable.size(); ++i) {
    float x = static_cast<float>(i) / p.scoreTblCoeff;
    if (mode == 12) x = std::max(x, 1.0f);
    if (mode == 13) x = std::max(x, 0.25f);
    p.scoreTable[i] = static_cast<float>(std::exp(-x / (2.0 * sigma * sigma)));
  }
}

double ScoreCandidate(const CalibParams& p, const CalibLensPair& lens, int32_t halfWidth,
                      const std::vector<CalibMatch>& matches, const ScoreSettings& s, ScoreCounts& counts) {
  counts = ScoreCounts{};
  const double s2 = s.sigma * s.sigma;
  int64_t visits = 0;
  for (size_t i = 0; i < matches.size(); ++i) {
    const CalibMatch& m = matches[i];
    if (m.rank > s.rankLimit) break;
    // Counted before triangulation, so matches without a depth or an error still use up the match
    // limit.
    ++visits;
    if (p.skipNumUsingFeatMode == 0 && visits >= s.matchLimit) break;
    Triangulated t;
    if (!TriangulateMatch(p, lens, halfWidth, m, s.midPoint, t)) continue;
    const double d = t.depth;
    // A depthMax below depthMin switches the depth test off.
    if (p.depthMax >= p.depthMin && !(p.depthMin + kDepthMargin < d && d < p.depthMax - kDepthMargin)) continue;
    double e = kNone;
    if (s.model == ErrorModel::kEyeByColumn) {
      e = OneSidedError(p, lens, halfWidth, m, t, static_cast<int64_t>(m.x1) % 2 == 0);
    } else if (s.model == ErrorModel::kEyeByPosition) {
      e = OneSidedError(p, lens, halfWidth, m, t, i % 2 == 0);
    } else {
      e = TwoSidedError(p, lens, halfWidth, m, t);
    }
    if (e == kNone || d == kNone) continue;
    const double w = MatchWeight(e, s2, s.weightMode, p.scoreTable, p.scoreTblCoeff);
    if (w == kNone) continue;
    counts.sum += w;
    ++counts.scored;
    // The two tallies are nested and unweighted: e = 10 goes into both, e = 100 only into the
    // second.
    if (e < 16.0) {
      counts.sum16 += e;
      ++counts.count16;
    }
    if (e < 256.0) {
      counts.sum256 += e;
      ++counts.count256;
    }
    if (p.skipNumUsingFeatMode == 1 && s.matchLimit <= 0) break;
  }
  switch (s.divMode) {
    case 0:
      return -1.0;
    case 1:
      // Weights summing to 6 over 8 matches give 0.75 here, 4.5 in mode 3 and 6 by default. With
      // nothing scored, modes 1 and 3 yield 0 / 0, a NaN that KeepBest passes over.
      return counts.sum / static_cast<double>(counts.scored);
    case 3:
      return counts.sum * counts.sum / static_cast<double>(counts.scored);
    default:
      return counts.sum;
  }
}

int32_t SolveCalibration(CalibParams& p, const CalibLensRecord& record, std::vector<CalibMatch>& matches,
                         int64_t cells, bool force, CalibResult& result) {
  result = CalibResult{};
  const CalibEye& right = record.pair.right;
  std::vector<CalibMatch> kept;
  int64_t byRank[10] = {};
  for (CalibMatch& m : matches) {
    const double dx = m.x1 - right.width / 2;
    const double dy = m.y1 - right.height / 2;
    m.radius = std::sqrt(dx * dx + dy * dy) / record.radiusUnit;
    // The negated comparison drops a NaN radius too, which the sort below needs for a consistent
    // order.
    if (!(m.radius <= p.removingOuterFeatRratio) || m.valid < 1) continue;
    kept.push_back(m);
    if (m.rank >= 0 && m.rank <= 9) ++byRank[m.rank];
  }
  const int32_t rankLast = std::clamp(p.rankLast, 0, 9);
  int64_t upToRank = 0;
  for (int r = 0; r <= rankLast; ++r) upToRank += byRank[r];
  // With 100 cells and ranks 0 to 9, 50 matches give a detection ratio of 50 / 1000 = 0.05.
  const double den = static_cast<double>(cells) * (rankLast + 1);
  const double detection = den > 0.0 ? upToRank / den : 0.0;
  if (!force && !(detection >= p.detectionRatioTh)) {
    result.output[12] = detection;
    return -999;
  }
  // Within a rank the matches farthest from the centre come first, so they are the ones kept when
  // the match limit cuts the list short.
  std::stable_sort(kept.begin(), kept.end(), [](const CalibMatch& a, const CalibMatch& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.radius > b.radius;
  });
  matches = std::move(kept);

  Search s{&p, &record, &matches, {}};
  SearchCalibration(s, result);
  const ScoreCounts& c = result.counts;
  const double rms4 = c.count16 == 0 ? 0.0 : std::sqrt(c.sum16 / static_cast<double>(c.count16));
  // Grows with the matches that miss by less than 4 pixels and shrinks with their RMS: den 1000,
  // 300 matches and an RMS of 1.5 give 0.2. With no such match it is NaN.
  const double quality = static_cast<double>(c.count16) / (den * rms4);
  const double rms16 = RootMean(c.sum256, c.count256);
  result.output[11] = quality;
  result.output[12] = detection;
  result.output[13] = rms16;
  // The negated test makes a NaN quality fail. The outputs are already filled, so the caller can
  // see the values behind a -997.
  if (!(quality >= p.failureScoreTh) || rms16 >= p.error16Th) return -997;
  return 0;
}

}  // namespace hlx::autocalib
