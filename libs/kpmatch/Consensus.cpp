/*
 * Turns each candidate pair into a motion vote, rates it by how many nearby votes move alike, and
 * keeps the best few of each cell. consensusPass first copies the candidates and computes every
 * vote, since scoreCell reads the neighbours' votes as well as its own. scoreCell adds up votes
 * with voteCount, scales the sums with normalisedScore and writes the kept list back over the
 * match set. Thinning compares the cell means, so it has to wait until all cells are scored. The
 * histograms are filled from the votes themselves, so neither selection nor thinning alters the
 * global motion.
 */
#include "libs/kpmatch/Consensus.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "libs/kpmatch/CellMatcher.h"
#include "libs/kpmatch/Descriptor.h"
#include "libs/kpmatch/Grid.h"
#include "libs/kpmatch/Orderings.h"
#include "libs/kpmatch/Paral.h"

namespace fpu {

namespace {

// Neighbour cells as (column, row) offsets; the first 0, 2, 4 or 8 are used.
constexpr int kNeighbourOffsets[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
// The offset table lists horizontal neighbours first, then vertical, then diagonal, and these
// counts take a prefix of it: mode 1 looks left and right only. Reordering the table would change
// modes 1 and 2.
constexpr int kNeighboursByMode[4] = {0, 2, 4, 8};
// Histograms never hold more bins than this on either side.
constexpr int64_t kMaxHalf = 1 << 22;

// The motion of one pair (B minus A) and the rounded position of its A keypoint. An invalid vote
// is skipped throughout, so its candidate neither supports others nor reaches the output.
struct Vote {
  int64_t dx = 0;  // eighths of a pixel
  int64_t dy = 0;
  int64_t px = 0;  // pixels
  int64_t py = 0;
  bool valid = false;
};

int32_t toInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// What contributing candidate j adds to a score of the given mode; close:
// its position lies within the block's point distance.
int64_t voteCount(int mode, const MatchCandidate& j, bool close, int64_t s) {
  const int64_t r = j.distRatio;
  switch (mode) {
    case 0:
      // At candRank 0, dist 20 against otherDist 50 counts 2 (20 <= 25, gap 30), while dist 30
      // counts 1. At another rank, dist 50 against otherDist 20 counts 0.
      if (j.candRank == 0) return (j.dist > j.otherDist / 2 || int64_t{j.otherDist} - j.dist < 3) ? 1 : 2;
      return (j.otherDist > j.dist / 2 || int64_t{j.dist} - j.otherDist < 3) ? 1 : 0;
    case 1:
    case 2:
    case 5:
      return r;
    case 3:
      return shiftRight(r * r, s);
    case 4:
      return std::max(shiftRight(r * r, s), r);
    case 6:
      return 1;
    case 7: {
      // The ratio is capped at 2 << s: with s = 5, a ratio of 200 counts 64, or 32 when close.
      // Modes 11 and 13 lower the cap to 48 and 40 for the same s.
      const int64_t m = std::min(shiftLeft(2, s), r);
      return close ? m / 2 : m;
    }
    case 8:
      return close ? 4 : 16;
    case 9: {
      const int64_t m = r < 16 ? 8 : r;
      return close ? m / 4 : m;
    }
    case 10:
      return close ? (r < 16 ? 2 : 4) : (r < 16 ? 8 : 16);
    case 11:
      return std::min(shiftLeft(3, s - 1), r);
    case 12:
      return std::min(shiftLeft(2, s), r);
    case 13:
      return std::min(shiftLeft(5, s - 2), r);
    default:
      return 0;
  }
}

struct Normaliser {
  int64_t n = 1;
  int64_t factor = 0;  // (normalizing_coeff << 8) / n
};

// The score of own candidate i at position p from its sum, mode and the
// previous record's score.
int64_t normalisedScore(const ScoringParams& params, int64_t sum, int mode, int64_t previous, const MatchCandidate& i,
                        int p, const Normaliser& norm) {
  const int64_t s = params.distRatioShift;
  int64_t t = 0;
  switch (mode) {
    case 0:
      t = std::min<int64_t>(sum, 255);
      break;
    case 1:
    case 3:
    case 4:
    case 7:
    case 9:
    case 11:
    case 12:
      t = std::min<int64_t>(shiftRight(sum, s), 255);
      break;
    case 2:
      t = std::min<int64_t>(shiftRight(sum, s) + i.distRatio, 255);
      break;
    case 5:
      t = shiftRight(sum, s);
      break;
    case 6:
      t = shiftRight(sum, params.countRshift);
      break;
    case 8:
    case 10:
      // Votes of modes 8 and 10 are in sixteenths, which the division removes: ten votes of 16 and
      // four of 4 give 176 / 16 = 11 before the shift.
      t = shiftRight(sum / 16, params.countRshift);
      break;
    default:
      t = 0;
      break;
  }
  t = std::clamp<int64_t>(t, INT32_MIN, INT32_MAX);
  // normalizingMode 0 multiplies before dividing; the other path uses a factor that is already
  // truncated. With t = 600, a coefficient of 1 and n = 300, the first gives 2, while the factor
  // 256 / 300 is 0 and so is the score.
  const int64_t u = params.normalizingMode == 0 ? t * params.normalizingCoeff / norm.n : shiftRight(t * norm.factor, 8);
  const int64_t maxScore = params.maxScore;
  if (i.motionCheck != 2) return std::min(maxScore, u);
  int64_t v = u;
  switch (params.refPrevFrameDataMode) {
    case 1:
      v = 2 * u;
      break;
    case 2:
      v = 3 * u / 2;
      break;
    case 3:
      // The cap at 3u keeps a high old score from swamping a weak new one: u = 10 and previous =
      // 60 give 30, not 40.
      v = std::min(3 * u, u + previous / 2);
      break;
    case 4:
      v = std::min(3 * u, u + previous);
      break;
    case 5:
      v = std::min(4 * u, u + previous);
      break;
    case 6:
      v = u + previous / 2;
      break;
    case 7:
      v = u + previous;
      break;
    case 8:
      v = std::min(2 * u, u + previous / 2);
      break;
    case 9:
      v = std::min(2 * u, u + previous);
      break;
    case 10:
      v = 3 * u;
      break;
    case 11:
      // Position decides here: only the first two candidates of the cell, in the order the matcher
      // left them, are doubled.
      v = p <= 1 ? 2 * u : u;
      break;
    default:
      break;
  }
  return std::min(maxScore, v);
}

// Chooses what a sum is divided by. neighbourCells leaves out the cell itself, so n can reach 0
// without neighbours, as it can in the default case without valid votes; it must become 1 before
// the factor is computed.
Normaliser normaliserOf(const ScoringParams& params, int64_t neighbourCells, int64_t contributors) {
  const int64_t k = params.kpsInCell;
  Normaliser norm;
  switch (params.normalizing) {
    case 0:
      norm.n = 1;
      break;
    case 2:
      norm.n = neighbourCells * k;
      break;
    case 3:
      norm.n = static_cast<int64_t>(params.keep) * k * neighbourCells;
      break;
    case 4:
      norm.n = neighbourCells * k;
      if (params.keep != 1) norm.n = norm.n * 3 / 2;
      break;
    default:
      norm.n = contributors;
      break;
  }
  if (norm.n == 0) norm.n = 1;  // no neighbour cell: count as one
  norm.factor = shiftLeft(params.normalizingCoeff, 8) / norm.n;
  return norm;
}

// The copies a pass works on, kept per calling thread from pass to pass:
// only the entries within each cell's count are written and read.
struct PassLists {
  std::vector<MatchCandidate> candidates;  // as the cell matcher left them
  std::vector<Vote> votes;                 // per candidate
};

// Call it on the thread that runs the pass and hand the workers the reference, as Pass does:
// called inside a worker it would return that thread's own lists.
PassLists& passLists() {
  thread_local PassLists lists;
  return lists;
}

struct Pass {
  ScoringParams* params;
  const KeypointSet* setA;
  const KeypointSet* setB;
  MatchSetData* matches;
  const std::vector<MatchRecord>* previous;
  std::vector<MatchCandidate>& candidates;
  // A copy, because scoreCell resets and rewrites matches.cellCounts while other cells still need
  // the counts from before selection.
  std::vector<int32_t> counts;
  std::vector<Vote>& votes;
  MotionHistogram* histX;
  MotionHistogram* histY;
  int neighbours = 0;
};

// Scores cell c, writes its kept candidates and count, returns its mean
// score. Cells are scored side by side: a cell writes only its own
// candidates' scores (which no other cell reads) and its own kept list.
float scoreCell(Pass& pass, int c) {
  ScoringParams& params = *pass.params;
  MatchSetData& matches = *pass.matches;
  const GridIF& grid = *matches.grid;
  const size_t cap = static_cast<size_t>(matches.cellCapacity);
  const int n = pass.counts[static_cast<size_t>(c)];
  matches.cellCounts[static_cast<size_t>(c)] = 0;
  if (n <= 0) return 0.0f;
  // Candidates from position 128 on are neither scored nor kept, yet neighbouring cells still take
  // their votes.
  const int used = std::min(n, kScoredPerCell);
  const size_t base = static_cast<size_t>(c) * cap;

  // Contributors: own candidates first, then those of the neighbour cells.
  // (The own valid votes go to the motion histograms, by consensusPass.)
  std::vector<size_t> contributors;
  std::vector<int> own;  // positions in the cell
  for (int p = 0; p < used; ++p) {
    const Vote& v = pass.votes[base + p];
    if (!v.valid) continue;
    // A candidate is its own contributor too, at distance 0, so its sums include its own vote.
    contributors.push_back(base + p);
    own.push_back(p);
  }
  const int columns = grid.numHorzCell();
  const int col = c % columns;
  const int row = c / columns;
  int64_t neighbourCells = 0;
  for (int k = 0; k < pass.neighbours; ++k) {
    int other = 0;
    // Cells that cellOf refuses stay out of neighbourCells as well, so the divisor follows the
    // neighbours really visited.
    if (!grid.cellOf(col + kNeighbourOffsets[k][0], row + kNeighbourOffsets[k][1], &other)) continue;
    ++neighbourCells;
    const size_t otherBase = static_cast<size_t>(other) * cap;
    const int m = pass.counts[static_cast<size_t>(other)];
    for (int p = 0; p < m; ++p) {
      if (pass.votes[otherBase + p].valid) contributors.push_back(otherBase + p);
    }
  }

  // Vector limits in eighths of a pixel, squared.
  const auto limit = [](float th) {
    // Comparing squares avoids a square root per pair: th = 1.5 gives 12 eighths and a limit of
    // 144, so a difference of (10, 6), which is 136, still agrees.
    const int64_t r = roundHalfAway(8.0f * th);
    return r * r;
  };
  const int64_t t1 = limit(params.th);
  const int64_t t2 = limit(params.th2);
  const int64_t t3 = limit(params.th3);
  const int64_t t4 = limit(params.th4);
  const int64_t closeLimit = static_cast<int64_t>(params.diffPtTh) * params.diffPtTh;
  const int64_t s = params.distRatioShift;
  const Normaliser norm = normaliserOf(params, neighbourCells, static_cast<int64_t>(contributors.size()));

  int64_t sumScore1 = 0;
  for (const int p : own) {
    const Vote& vi = pass.votes[base + p];
    int64_t sums[4] = {0, 0, 0, 0};
    for (const size_t j : contributors) {
      const Vote& vj = pass.votes[j];
      const MatchCandidate& cj = pass.candidates[j];
      const int64_t ddx = vi.dx - vj.dx;
      const int64_t ddy = vi.dy - vj.dy;
      const int64_t dd = ddx * ddx + ddy * ddy;
      const int64_t pdx = vi.px - vj.px;
      const int64_t pdy = vi.py - vj.py;
      const int64_t pp = pdx * pdx + pdy * pdy;
      if (dd <= t1) sums[0] += voteCount(params.scoreMode, cj, pp <= closeLimit, s);
      if (dd <= t2) sums[1] += voteCount(params.scoreMode2, cj, pp < closeLimit, s);
      if (dd <= t3) sums[2] += voteCount(params.scoreMode3, cj, pp <= closeLimit, s);
      if (dd <= t4) sums[3] += voteCount(params.scoreMode4, cj, pp <= closeLimit, s);
    }
    MatchCandidate& ci = pass.candidates[base + p];
    const KeypointRecord* a = keypointAt(*pass.setA, ci.cellA, ci.slotA);
    int64_t prev[4] = {0, 0, 0, 0};
    // prevMatch may be negative or past the end of the list; the previous scores then stay 0 and
    // add nothing.
    if (a != nullptr && a->prevMatch >= 0 && static_cast<size_t>(a->prevMatch) < pass.previous->size()) {
      const MatchRecord& r = (*pass.previous)[static_cast<size_t>(a->prevMatch)];
      prev[0] = r.score1;
      prev[1] = r.score2;
      prev[2] = r.score3;
      prev[3] = r.score4;
    }
    ci.score1 = toInt32(normalisedScore(params, sums[0], params.scoreMode, prev[0], ci, p, norm));
    ci.score2 = toInt32(normalisedScore(params, sums[1], params.scoreMode2, prev[1], ci, p, norm));
    ci.score3 = toInt32(normalisedScore(params, sums[2], params.scoreMode3, prev[2], ci, p, norm));
    ci.score4 = toInt32(normalisedScore(params, sums[3], params.scoreMode4, prev[3], ci, p, norm));
    sumScore1 += ci.score1;
  }
  // Divided by all scored positions, invalid ones included, so these pull the mean down: scores
  // 100 and 50 among 3 positions with offset 0 give 50.
  const float mean = static_cast<float>(sumScore1) / (static_cast<float>(used) + params.thinningOffset);

  // Selection: the response filter, the cell's ordering, the best few.
  std::vector<MatchCandidate> kept;
  kept.reserve(own.size());
  for (const int p : own) {
    const MatchCandidate& ci = pass.candidates[base + p];
    if (keepCandidate(ci, *pass.setA, *pass.setB, params)) kept.push_back(ci);
  }
  sortCandidates(kept.data(), kept.data() + kept.size(), params.sortMode, params);
  // keep cannot exceed the cell's clamped count, so the writes below stay inside its block of cap
  // entries.
  const size_t keep = std::min<size_t>(kept.size(), static_cast<size_t>(std::max(params.numMatchingInCellOut, 0)));
  for (size_t r = 0; r < keep; ++r) {
    kept[r].rank = static_cast<int32_t>(r);
    matches.candidates[base + r] = kept[r];
  }
  matches.cellCounts[static_cast<size_t>(c)] = static_cast<int32_t>(keep);
  return mean;
}

}  // namespace

// Bin number half stands for no motion. An image width of 1920 gives a range of 960 * 8 = 7680;
// with exponent 5 that is 240, hence 481 bins of 32 eighths (4 pixels) each.
MotionHistogram::MotionHistogram(int32_t range, int32_t e) : exponent(e) {
  scale = static_cast<float>(std::ldexp(1.0, -e));
  const double scaled = static_cast<double>(range) * std::ldexp(1.0, -e);
  const double rounded = scaled >= 0.0 ? std::floor(scaled + 0.5) : std::ceil(scaled - 0.5);
  half = static_cast<int32_t>(std::clamp<double>(rounded, 0.0, static_cast<double>(kMaxHalf)));
  bins.assign(static_cast<size_t>(2 * half + 1), 0);
}

void MotionHistogram::add(int32_t value) {
  // total counts every call, even one whose bin falls outside the range and is dropped.
  ++total;
  const int64_t bin = shiftRight(value, exponent) + half;
  if (bin >= 0 && bin <= 2 * static_cast<int64_t>(half)) ++bins[static_cast<size_t>(bin)];
}

int32_t MotionHistogram::peakPixels() const {
  // Works on a copy so that each smoothed bin comes from the original neighbours; the two end bins
  // keep their plain counts.
  Histogram smoothed{bins, half, 8.0f * scale};
  bool any = false;
  for (size_t i = 1; i + 1 < bins.size(); ++i) {
    // Integer division wipes out a lone vote (2 * 1 / 4 = 0), whereas two votes in one bin leave
    // 1.
    smoothed.bins[i] = (bins[i - 1] + 2 * bins[i] + bins[i + 1]) / 4;
  }
  for (const int32_t b : smoothed.bins) any = any || b != 0;
  if (any) return histogramPeak(smoothed);
  // Votes too sparse to survive smoothing: the counts themselves decide.
  smoothed.bins = bins;
  for (const int32_t b : bins) any = any || b != 0;
  return any ? histogramPeak(smoothed) : 0;
}

int32_t consensusPass(ScoringParams& params, const KeypointSet& setA, const KeypointSet& setB, MatchSetData& matches,
                      const std::vector<MatchRecord>& previous) {
  const GridIF* grid = matches.grid;
  if (grid == nullptr) return 0;
  const int cells = grid->numCells();
  const size_t cap = static_cast<size_t>(std::max(matches.cellCapacity, 0));
  // A match set whose arrays do not fit the grid is refused before anything is written, so gmvX
  // and gmvY keep their old values.
  if (matches.cellCounts.size() != static_cast<size_t>(cells) || matches.candidates.size() < cells * cap) return 0;

  const int32_t binWidth = std::max(params.binWidth, 1);
  // The 3 turns pixels into eighths. The logarithm is truncated, so a width of 6 is binned like 4:
  // 2 + 3 = 5.
  const int32_t e = static_cast<int32_t>(std::log2(static_cast<double>(binWidth))) + 3;
  MotionHistogram histY(toInt32(static_cast<int64_t>(params.imageHeight / 2) * 8), e);
  MotionHistogram histX(toInt32(static_cast<int64_t>(params.imageWidth / 2) * 8), e);

  PassLists& lists = passLists();
  Pass pass{&params, &setA, &setB, &matches, &previous, lists.candidates, matches.cellCounts, lists.votes,
            &histX, &histY, 0};
  pass.neighbours = kNeighboursByMode[std::clamp(params.neighbourMode, 0, 3)];
  pass.candidates.resize(static_cast<size_t>(cells) * cap);
  pass.votes.resize(pass.candidates.size());
  // Each cell's candidates and their votes, cell by cell side by side.
  paral::parallelFor(paral::policyFor(paral::kStatic), 0, cells, [&](int c) {
    int32_t& count = pass.counts[static_cast<size_t>(c)];
    // Clamped in the pass's own copy, so later loops can run up to the count without leaving the
    // cell's block.
    count = std::clamp<int32_t>(count, 0, static_cast<int32_t>(cap));
    const size_t base = static_cast<size_t>(c) * cap;
    std::copy(matches.candidates.begin() + static_cast<ptrdiff_t>(base),
              matches.candidates.begin() + static_cast<ptrdiff_t>(base) + count,
              pass.candidates.begin() + static_cast<ptrdiff_t>(base));
    for (int p = 0; p < count; ++p) {
      const MatchCandidate& m = pass.candidates[base + p];
      Vote& v = pass.votes[base + p];
      v = Vote{};
      if (m.slotA == 65535) continue;  // no first keypoint
      const KeypointRecord* a = keypointAt(setA, m.cellA, m.slotA);
      const KeypointRecord* b = keypointAt(setB, m.cellB, m.slotB);
      if (a == nullptr || b == nullptr) continue;
      // Each end is rounded before subtracting: 12.3 and 10.0 become 98 and 80, so dx = 18. 64
      // bits hold the difference even of two saturated ends.
      v.dx = int64_t{roundHalfAway(8.0f * b->x)} - roundHalfAway(8.0f * a->x);
      v.dy = int64_t{roundHalfAway(8.0f * b->y)} - roundHalfAway(8.0f * a->y);
      v.px = roundHalfAway(a->x);
      v.py = roundHalfAway(a->y);
      v.valid = true;
    }
  });

  // The histograms count the scored cells' valid votes; counts do not
  // depend on the order they are added in.
  for (int c = 0; c < cells; ++c) {
    const int used = std::min(pass.counts[static_cast<size_t>(c)], kScoredPerCell);
    for (int p = 0; p < used; ++p) {
      const Vote& v = pass.votes[static_cast<size_t>(c) * cap + p];
      if (!v.valid) continue;
      // This loop stays on one thread because add updates bins and total without locking.
      histY.add(toInt32(v.dy));
      histX.add(toInt32(v.dx));
    }
  }
  std::vector<ScorePair> means(static_cast<size_t>(cells));
  paral::parallelFor(paral::policyFor(paral::kGuided), 0, cells,
                     [&](int c) { means[static_cast<size_t>(c)] = ScorePair{scoreCell(pass, c), c}; });

  if (params.thinningTh < 1.0f && cells > 0) {
    stableSortByKey(means);
    // With 200 cells and thinningTh 0.75, drop is 50 and the mean at sorted index 50 becomes the
    // threshold. Only cells strictly below it are emptied, so ties survive and equal means drop
    // nothing.
    const float drop = static_cast<float>(cells) * (1.0f - params.thinningTh);
    size_t k = drop > 0.0f ? static_cast<size_t>(drop) : 0;
    k = std::min(k, static_cast<size_t>(cells - 1));
    const float t = means[k].key;
    for (const ScorePair& m : means) {
      if (m.key < t) matches.cellCounts[static_cast<size_t>(m.value)] = 0;
    }
  }

  params.gmvY = histY.peakPixels();
  params.gmvX = histX.peakPixels();
  // Must follow the thinning, which changes the counts being summed.
  return matchTotal(matches);
}

}  // namespace fpu
