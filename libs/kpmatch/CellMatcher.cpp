/*
 * Finds, for each keypoint of set A, the best one or two partners in set B by descriptor distance
 * plus a position penalty. matchCells checks that sets, descriptors and output fit together,
 * prepares a shared context and runs matchCell over A's cells, in parallel unless the penalty is
 * drawn at random. matchCell searches the surrounding cells of B, scores the pairs that pass the
 * limits and writes candidates into the cell's own range of the output. Distances, ratios and the
 * motion check are derived from the winners, and matchTotal finally adds up the counts.
 */
#include "libs/kpmatch/CellMatcher.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "libs/kpmatch/Descriptor.h"
#include "libs/kpmatch/Grid.h"
#include "libs/kpmatch/Orderings.h"
#include "libs/kpmatch/Paral.h"

namespace fpu {

namespace {

// Start scores of the two partners: any accepted pair beats them.
constexpr int64_t kBestStart = 2147483645;
constexpr int64_t kSecondStart = 2147483646;
constexpr uint16_t kNoSlot = 65535;
constexpr int32_t kDrawRange = 4096;

// An index of -1 means that no partner has been found yet.
struct Partner {
  int64_t score;
  int32_t index = -1;
  uint16_t cell = kNoSlot;
  uint16_t slot = kNoSlot;
};

// Set up by matchCells before the loop and shared by all workers, which write only through out and
// draws.
struct MatchContext {
  const MatchingParams* params = nullptr;
  const KeypointSet* setA = nullptr;
  const KeypointSet* setB = nullptr;
  const zve::XMat* descA = nullptr;
  const zve::XMat* descB = nullptr;
  MatchSetData* out = nullptr;
  const std::vector<MatchRecord>* previous = nullptr;
  MatchFilter filter = nullptr;
  void* userData = nullptr;
  const GridIF* grid = nullptr;
  int rx = 0;
  int ry = 0;
  int64_t r2 = 0;
  int descBytes = 0;
  int nInner = 0;
  int weight = 1;
  int shift = 8;
  PenaltyDraws* draws = nullptr;
  std::vector<int32_t> bx;  // B's positions rounded, per record
  std::vector<int32_t> by;
};

int32_t toInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The position penalty of a pair in the block's mode, or false when the
// pair lies outside the mode's limits.
bool penaltyOf(const MatchContext& ctx, const KeypointRecord& a, const KeypointRecord& b, int64_t adx, int64_t ady,
               int64_t& penalty) {
  const MatchingParams& p = *ctx.params;
  // Keypoints of different levels never pair, whatever the mode.
  if (a.level != b.level) return false;
  const int64_t rs = p.penaltyRshift;
  // Scores 40000 and 30000 give 60000, so mode 3 charges 5535: strong pairs cost less.
  const int64_t lowScore = std::min<int64_t>(2 * std::min<int64_t>(a.score, b.score), 65535);
  bool withinBox = adx <= p.maxVecH && ady <= p.maxVecV;
  switch (p.penaltyMode) {
    case 0:
      penalty = 0;
      break;
    case 1:
      penalty = std::min<int64_t>(p.penaltyMax, shiftRight(adx + ady, rs));
      break;
    case 2: {
      // An octagonal approximation of the vector length.
      const int64_t hi = std::max(adx, ady);
      const int64_t lo = std::min(adx, ady);
      // For offsets 3 and 4 the sum is 4028 + 1323 - 160 + 512 = 5703, and the shift by 10 gives
      // 5, the true length.
      const int64_t d = shiftRight((1007 * hi + 441 * lo - (hi < 16 * lo ? 40 * hi : 0) + 512) >> 10, rs);
      penalty = std::min<int64_t>(p.penaltyMax, d);
      // In this mode maxVecH bounds the approximate length after penaltyRshift, not the horizontal
      // offset.
      withinBox = d <= p.maxVecH && ady <= p.maxVecV;
      break;
    }
    case 3:
      penalty = 65535 - lowScore;
      break;
    case 4:
      // The offset part sits above the low 16 bits, in the same units as the descriptor distance;
      // the score part fills the bits below.
      penalty = std::min<int64_t>(p.penaltyMax, shiftLeft(shiftRight(adx + ady, rs), 16)) - lowScore + 65535;
      break;
    case 5: {
      double v = std::floor(static_cast<double>(b.score) * static_cast<double>(p.penaltyResCoeff));
      // Also true for NaN. Together with the lower bound in the next statement it keeps the
      // integer conversion in range.
      if (!(v < 65535.0)) v = 65535.0;
      penalty = 65535 - static_cast<int64_t>(std::max(v, -1e15));
      break;
    }
    case 7:
      // A number is drawn even for pairs the limits then reject, so moving those tests ahead of
      // the switch would change later draws.
      penalty = ctx.draws->next();
      break;
    default:
      return false;
  }
  if (!withinBox) return false;
  if (p.checkCircle && p.penaltyMode != 2 && ady * ady + adx * adx > ctx.r2) return false;
  return true;
}

// 0 not checked, 1 the motion departs from the previous match's, 2 it agrees.
int32_t motionCheckOf(const MatchContext& ctx, const KeypointRecord& a, const KeypointRecord& b) {
  const MatchingParams& p = *ctx.params;
  if (p.flagBit == 0 || a.prevMatch < 0) return 0;
  if (static_cast<size_t>(a.prevMatch) >= ctx.previous->size()) return 0;
  const MatchRecord& m = (*ctx.previous)[static_cast<size_t>(a.prevMatch)];
  // The earlier match is ignored only when both of its scores are below their thresholds.
  if (m.score3 < p.scoreTh3 && m.score4 < p.scoreTh4) return 0;
  const float nowX = b.x - a.x;
  const float nowY = b.y - a.y;
  const float beforeX = m.xB - m.xA;
  const float beforeY = m.yB - m.yA;
  const float change = std::sqrt((nowX - beforeX) * (nowX - beforeX) + (nowY - beforeY) * (nowY - beforeY));
  const float now = std::sqrt(nowX * nowX + nowY * nowY);
  const float before = std::sqrt(beforeX * beforeX + beforeY * beforeY);
  // The tolerance grows with the longer motion. With accTh 1, a motion of 10 after one of 7 in the
  // same direction differs by 3, above the limit of 2, and gives 1.
  return change > std::max(p.accTh, 0.2f * std::max(now, before)) ? 1 : 2;
}

// Touches only this cell's count and candidate range and this thread's work list, so cells can run
// side by side without locks.
void matchCell(MatchContext& ctx, int cell, int thread) {
  const MatchingParams& p = *ctx.params;
  const KeypointSet& A = *ctx.setA;
  const KeypointSet& B = *ctx.setB;
  MatchSetData& out = *ctx.out;
  const int n = A.cellCounts[static_cast<size_t>(cell)];
  // Cleared first so that a cell without keypoints does not keep an earlier call's count.
  out.cellCounts[static_cast<size_t>(cell)] = 0;
  if (n <= 0) return;

  std::vector<int32_t>& window = out.workLists[static_cast<size_t>(thread)].cells;
  window.clear();
  const int columns = ctx.grid->numHorzCell();
  const int cx = cell % columns;
  const int cy = cell / columns;
  // The visiting order matters: scores are compared with a strict less-than, so of two equal pairs
  // the one met first ranks higher.
  for (int dy = -ctx.ry; dy <= ctx.ry; ++dy) {
    for (int dx = -ctx.rx; dx <= ctx.rx; ++dx) {
      int index = 0;
      if (ctx.grid->cellOf(cx + dx, cy + dy, &index)) window.push_back(index);
    }
  }

  const size_t capB = static_cast<size_t>(B.cellCapacity);
  MatchCandidate* written = out.candidates.data() + static_cast<size_t>(cell) * static_cast<size_t>(out.cellCapacity);
  int count = 0;
  for (int slot = 0; slot < n; ++slot) {
    const KeypointRecord& a = A.records[static_cast<size_t>(cell) * static_cast<size_t>(A.cellCapacity) + slot];
    // The index selects a descriptor row, so a keypoint without one is skipped.
    if (a.index < 0 || a.index >= ctx.descA->rows) continue;
    const uint8_t* rowA = zve::rowPtr<uint8_t>(*ctx.descA, a.index);
    const int64_t ax = roundHalfAway(a.x);
    const int64_t ay = roundHalfAway(a.y);
    Partner best{kBestStart};
    Partner second{kSecondStart};
    for (const int32_t candidateCell : window) {
      const int m = B.cellCounts[static_cast<size_t>(candidateCell)];
      for (int s = 0; s < m; ++s) {
        const size_t at = static_cast<size_t>(candidateCell) * capB + static_cast<size_t>(s);
        const KeypointRecord& b = B.records[at];
        // With a parallel policy the filter is called from several threads at once, and userData
        // is shared between those calls.
        if (ctx.filter != nullptr && !ctx.filter(a.converted, b.converted, ctx.userData, &candidateCell)) continue;
        const int64_t adx = std::llabs(ctx.bx[at] - ax);
        const int64_t ady = std::llabs(ay - ctx.by[at]);
        int64_t penalty = 0;
        if (!penaltyOf(ctx, a, b, adx, ady, penalty)) continue;
        if (b.index < 0 || b.index >= ctx.descB->rows) continue;
        const uint8_t* rowB = zve::rowPtr<uint8_t>(*ctx.descB, b.index);
        const int64_t distance = weightedHamming(rowA, rowB, ctx.descBytes, ctx.nInner, ctx.weight);
        // The distance takes the high bits, so a penalty below 1 << shift only decides between
        // equal distances. With shift 16, distance 10 and penalty 5535 make 660895.
        const int64_t score = (distance << ctx.shift) + penalty;
        const Partner found{score, b.index, static_cast<uint16_t>(candidateCell), static_cast<uint16_t>(s)};
        if (score < best.score) {
          // The former best moves down. After the first hit, second therefore holds the start
          // score with index -1.
          second = best;
          best = found;
        } else if (score < second.score) {
          second = found;
        }
      }
    }
    if (p.k == 1) {
      if (best.index < 0) continue;
    } else if (p.k == 2) {
      if (best.index < 0 || second.index < 0) continue;
    } else {
      continue;
    }
    const KeypointRecord& matched = B.records[static_cast<size_t>(best.cell) * capB + best.slot];
    const int32_t check = motionCheckOf(ctx, a, matched);
    // A penalty of 1 << shift or more stays in the reported distance: with shift 8, distance 10
    // and penalty 300 give 2860, which reads back as 11.
    const int32_t bestDist = toInt32(best.score >> ctx.shift);
    // With k = 1 and a single partner this is the start score shifted down, 8388607 for shift 8,
    // so the ratio sees a very distant rival.
    const int32_t secondDist = toInt32(second.score >> ctx.shift);
    auto candidateOf = [&](const Partner& partner, int32_t own, int32_t other, int32_t rank) {
      MatchCandidate c;
      c.indexA = a.index;
      c.indexB = partner.index;
      c.cellA = static_cast<uint16_t>(cell);
      c.slotA = static_cast<uint16_t>(slot);
      c.cellB = partner.cell;
      c.slotB = partner.slot;
      c.dist = own;
      distanceRatio(c, other, p.distRatioOffset, p.distRatioShift, p.satOffset);
      c.candRank = rank;
      c.motionCheck = check;
      return c;
    };
    written[count++] = candidateOf(best, bestDist, secondDist, 0);
    // The distances swap roles, so the ratio is taken from the second partner's side. The motion
    // check is still the best partner's.
    if (p.outMode != 2 && p.k == 2) written[count++] = candidateOf(second, secondDist, bestDist, 1);
  }
  out.cellCounts[static_cast<size_t>(cell)] = count;
}

void emptyMatches(MatchSetData& out) {
  std::fill(out.cellCounts.begin(), out.cellCounts.end(), 0);
  out.total = 0;
}

}  // namespace

uint32_t PenaltyDraws::next() {
  // Multiply by the range; a low word below 2^32 mod range is drawn again.
  const uint32_t range = kDrawRange;
  // 4096 divides 2^32 evenly, so the threshold is 0 and nothing is redrawn; the loop matters only
  // for a range that is not a power of two.
  const uint32_t threshold = (0u - range) % range;
  uint64_t product = static_cast<uint64_t>(engine_()) * range;
  while (static_cast<uint32_t>(product) < threshold) product = static_cast<uint64_t>(engine_()) * range;
  return static_cast<uint32_t>(product >> 32);
}

// c.dist must be set beforehand, as it is the divisor.
void distanceRatio(MatchCandidate& c, int32_t d, int32_t offset, int32_t shift, int32_t satOffset) {
  c.otherDist = d;
  const int64_t one = shiftLeft(1, shift);
  int64_t ratio = 0;
  if (satOffset < 2) {
    const int64_t divisor = static_cast<int64_t>(c.dist) + offset;
    // The ratio is fixed point, cut at 255. Distances 10 and 15 with offset 0 and shift 4 give 240
    // / 10 = 24, or 1.5 where one is 16.
    ratio = divisor != 0 ? shiftLeft(static_cast<int64_t>(d) + offset, shift) / divisor : 255;
    ratio = std::min<int64_t>(ratio, 255);
    // Only an exact tie between very small distances is adjusted by satOffset.
    if (ratio == one && c.dist <= 3) ratio = one - satOffset;
  } else {
    // Here the offset is a floor for both distances: 2 and 6 with offset 4 are compared as 4 and
    // 6.
    const int64_t divisor = std::max<int64_t>(c.dist, offset);
    ratio = divisor != 0 ? shiftLeft(std::max<int64_t>(d, offset), shift) / divisor : 255;
    ratio = std::min<int64_t>(ratio, 255);
  }
  c.distRatio = toInt32(ratio);
}

namespace {

// The bit count of a word in a few shifts and masks (the baseline
// instruction set has no population count; the builtin becomes a call).
inline int popcount64(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  // The multiplication adds all eight byte counts into the top byte; the sum is at most 64, so it
  // cannot overflow there.
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

}  // namespace

int weightedHamming(const uint8_t* a, const uint8_t* b, int bytes, int split, int weight) {
  int64_t sum = 0;
  const int words = bytes / 8;
  for (int w = 0; w < words; ++w) {
    uint64_t wa;
    uint64_t wb;
    // Copied because descriptor rows need not be aligned for 64-bit reads.
    std::memcpy(&wa, a + 8 * w, 8);
    std::memcpy(&wb, b + 8 * w, 8);
    const uint64_t x = wa ^ wb;
    const int start = 64 * w;
    if (start + 64 <= split) {
      sum += static_cast<int64_t>(popcount64(x)) * weight;
    } else if (start >= split) {
      sum += popcount64(x);
    } else {
      // The split falls strictly inside this word, so the shift is 1 to 63 and defined. A split of
      // 100 weights the low 36 bits of the word starting at 64.
      const uint64_t below = (uint64_t{1} << (split - start)) - 1;
      sum += popcount64(x & ~below) + static_cast<int64_t>(popcount64(x & below)) * weight;
    }
  }
  // Bytes after the last whole word count with weight 1.
  for (int i = 8 * words; i < bytes; ++i) sum += popcount64(static_cast<uint64_t>(a[i] ^ b[i]));
  return toInt32(sum);
}

int cellsToSearch(double length, double cellSize) {
  const double cells = length / cellSize;
  // Rounds away from zero, so a partly reached cell is included: 2.1 becomes 3.
  const double rounded = cells >= 0.0 ? std::ceil(cells) : std::floor(cells);
  // Catches NaN, which gives 0, and infinite or huge values before the cast to int.
  if (!(std::fabs(rounded) < 1e9)) return rounded > 0.0 ? 1000000000 : (rounded < 0.0 ? -1000000000 : 0);
  return static_cast<int>(rounded);
}

int32_t matchTotal(MatchSetData& m) {
  int64_t sum = 0;
  for (const int32_t c : m.cellCounts) sum += c;
  m.total = toInt32(sum);
  return m.total;
}

int32_t matchCells(const MatchingParams& params, const KeypointSet& setA, const KeypointSet& setB,
                   const zve::XMat& descA, const zve::XMat& descB, MatchSetData& out,
                   const std::vector<MatchRecord>& previous, MatchFilter filter, void* userData) {
  const GridIF* grid = setA.grid;
  // Cell numbers from A's grid index B's cells directly, so both grids need the same cell and
  // column counts.
  if (grid == nullptr || !setA.fitsGrid() || !setB.fitsGrid() || setB.grid == nullptr ||
      setB.grid->numCells() != grid->numCells() || setB.grid->numHorzCell() != grid->numHorzCell()) {
    emptyMatches(out);
    return 0;
  }
  const int cells = grid->numCells();
  // Room for the case where every slot of a cell is used and writes all its candidates; matchCell
  // does not check for space.
  const int64_t needed = static_cast<int64_t>(setA.cellCapacity) * params.keep();
  if (out.cellCounts.size() != static_cast<size_t>(cells) || out.cellCapacity < needed ||
      out.candidates.size() < static_cast<size_t>(cells) * static_cast<size_t>(out.cellCapacity)) {
    emptyMatches(out);
    return 0;
  }
  // Descriptors of both sets must be rows of the same length.
  if (descA.rows <= params.k || descA.data == nullptr || descB.data == nullptr || descA.cols != descB.cols ||
      descA.cols < 1) {
    emptyMatches(out);
    return 0;
  }

  MatchContext ctx;
  ctx.params = &params;
  ctx.setA = &setA;
  ctx.setB = &setB;
  ctx.descA = &descA;
  ctx.descB = &descB;
  ctx.out = &out;
  ctx.previous = &previous;
  ctx.filter = filter;
  ctx.userData = userData;
  ctx.grid = grid;
  const int reach = std::max(grid->numHorzCell(), grid->numVertCell());
  // The clamp bounds the window loops for huge limits yet still covers the whole grid. A negative
  // limit gives a negative radius and an empty window.
  ctx.rx = std::clamp(cellsToSearch(params.maxVecH, grid->cellWidth()), -reach - 1, reach + 1);
  ctx.ry = std::clamp(cellsToSearch(params.maxVecV, grid->cellHeight()), -reach - 1, reach + 1);
  ctx.r2 = static_cast<int64_t>(params.maxVecH) * params.maxVecH;
  ctx.descBytes = descA.cols;
  // Without a weight, nInner stays 0 and the distance is a plain bit count.
  if (params.weightDist != 0) {
    const int64_t half = params.patchSize / 2;
    // At most about half the descriptor bits are weighted: 64 bytes with patch size 24 give
    // min(256, 144) = 144.
    ctx.nInner = static_cast<int>(std::min<int64_t>((static_cast<int64_t>(ctx.descBytes) * 8 + 1) / 2, half * half));
    ctx.weight = params.weightDist;
  }
  ctx.shift = (params.penaltyMode == 0 || params.penaltyMode == 2) ? 8 : 16;

  PenaltyDraws draws;
  ctx.draws = &draws;
  // Rounded once here, with the same indices as the records, because many cells of A visit the
  // same keypoint of B.
  ctx.bx.resize(setB.records.size());
  ctx.by.resize(setB.records.size());
  for (size_t i = 0; i < setB.records.size(); ++i) {
    ctx.bx[i] = roundHalfAway(setB.records[i].x);
    ctx.by[i] = roundHalfAway(setB.records[i].y);
  }

  // Penalty mode 7 draws in cell order on this thread, so every run gives
  // each pair the same draw.
  const paral::ParallelPolicy policy =
      params.penaltyMode == 7 ? paral::ParallelPolicy{paral::kSerial, 1} : paral::policyFor(paral::kGuided);
  const size_t windowCells =
      static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(2 * std::max(ctx.rx, 0) + 1) *
                                                (2 * std::max(ctx.ry, 0) + 1),
                                            cells));
  out.workLists.resize(static_cast<size_t>(std::max(policy.threadCount, 1)));
  // Reserving before the loop means that filling the window does not allocate, so it cannot throw
  // inside a parallel body.
  for (MatchSetData::WorkList& list : out.workLists) list.cells.reserve(windowCells);
  paral::parallelFor(policy, 0, cells, [&ctx](int cell, int thread) { matchCell(ctx, cell, thread); });
  return matchTotal(out);
}

}  // namespace fpu
