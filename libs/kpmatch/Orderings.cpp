/*
 * Ranks and filters match candidates, sorts score pairs, finds histogram peaks and turns
 * candidates into match records. A candidate names its two keypoints by cell and slot; keypointAt
 * resolves such a pair to a record, and keepCandidate builds on it to test the keypoint scores.
 * The sorts work in place on the caller's data, and all of them keep ties in their incoming order,
 * so results stay repeatable. No state is held between calls.
 */
#include "libs/kpmatch/Orderings.h"

#include <algorithm>
#include <cmath>

namespace fpu {

namespace {

// The orderings compare signed 32-bit values: the keys wrap as 32-bit
// arithmetic does.
int32_t wrapShl(int32_t v, int32_t s) { return static_cast<int32_t>(static_cast<uint32_t>(v) << (s & 31)); }
// The sum is formed in unsigned arithmetic because signed overflow is undefined in C++.
int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The key of the modes that order by one number, descending.
int32_t singleKey(const MatchCandidate& c, int mode, int32_t sshift) {
  switch (mode) {
    case 1:
    case 3:
      return c.scoreExtra;
    case 2:
    case 4:
      return c.score1;
    case 9:
      // The shifted score dominates while the other stays below 2^sshift. With sshift 4, score1 3
      // and score2 5 give 3 * 16 + 5 = 53; a score2 of 16 or more would carry into the score1
      // part.
      return wrapAdd(wrapShl(c.score1, sshift), c.score2);
    case 10:
      return wrapAdd(wrapShl(c.score2, sshift), c.score1);
    case 11:
      // Packs score2, score1 and score3 from high to low, eight bits apart: 2, 1 and 7 give (2 *
      // 256 + 1) * 256 + 7 = 131335.
      return wrapAdd(wrapShl(wrapAdd(wrapShl(c.score2, 8), c.score1), 8), c.score3);
    case 12: {
      const int32_t base = wrapAdd(wrapShl(c.score2, 8), c.score1);
      // A non-zero motionCheck doubles the key instead of ranking ahead outright: 256 becomes 512
      // and ties with an unflagged 512.
      return c.motionCheck != 0 ? wrapAdd(base, base) : base;
    }
    default:
      return 0;
  }
}

constexpr int32_t kGateRatio = 24;

template <typename Less>
void insertionSort(ScorePair* first, ScorePair* last, Less less) {
  // Elements move only past strictly greater ones, which is what keeps equal keys in order.
  for (ScorePair* i = first + 1; i < last; ++i) {
    const ScorePair v = *i;
    ScorePair* j = i;
    while (j > first && less(v, *(j - 1))) {
      *j = *(j - 1);
      --j;
    }
    *j = v;
  }
}

// Sorts both halves, then merges them. The buffer needs room for the first half only, n / 2 pairs,
// and the recursive calls can share it because they finish before this level copies into it.
void mergeSort(ScorePair* first, ScorePair* last, ScorePair* buffer) {
  const auto less = [](const ScorePair& a, const ScorePair& b) { return a.key < b.key; };
  const ptrdiff_t n = last - first;
  if (n <= 32) {
    insertionSort(first, last, less);
    return;
  }
  ScorePair* middle = first + n / 2;
  mergeSort(first, middle, buffer);
  mergeSort(middle, last, buffer);
  // With the first half moved out, writing from first onward cannot overwrite an unread element of
  // the second half: out trails b by the number of buffered pairs still waiting.
  std::copy(first, middle, buffer);
  ScorePair* a = buffer;
  ScorePair* const aEnd = buffer + (middle - first);
  ScorePair* b = middle;
  ScorePair* out = first;
  // An element of the second half goes first only when strictly smaller.
  while (a < aEnd && b < last) *out++ = less(*b, *a) ? *b++ : *a++;
  // Leftovers of the second half already sit in their final place, so only buffered ones are
  // copied.
  std::copy(a, aEnd, out);
}

}  // namespace

// Left shifts stop at 31 although the value has 64 bits: shiftLeft(1, 40) gives 2^31. The shift
// goes through unsigned so that a negative value keeps its bit pattern.
int64_t shiftLeft(int64_t value, int64_t count) {
  if (count < 0) return shiftRight(value, -count);
  const int64_t s = std::min<int64_t>(count, 31);
  return static_cast<int64_t>(static_cast<uint64_t>(value) << s);
}

// Right shifts stop at 63, where a non-negative value has become 0 and a negative one -1. A
// negative count takes the limit of 31 from shiftLeft.
int64_t shiftRight(int64_t value, int64_t count) {
  if (count < 0) return shiftLeft(value, -count);
  return value >> std::min<int64_t>(count, 63);
}

void sortCandidates(MatchCandidate* first, MatchCandidate* last, int mode, const ScoringParams& params) {
  if (first == nullptr || last - first < 2) return;
  switch (mode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 9:
    case 10:
    case 11:
    case 12: {
      const int32_t sshift = params.sshift;
      // The comparison is "greater than", which yields descending order and reports equal keys as
      // ties, as std::stable_sort requires.
      std::stable_sort(first, last, [mode, sshift](const MatchCandidate& a, const MatchCandidate& b) {
        return singleKey(a, mode, sshift) > singleKey(b, mode, sshift);
      });
      return;
    }
    case 5:
    case 6: {
      const bool extra = mode == 5;
      std::stable_sort(first, last, [extra](const MatchCandidate& a, const MatchCandidate& b) {
        // The score counts only when both ratios are below the gate. Ratio 30 precedes ratio 24
        // whatever their scores, while ratio 10 with score 50 precedes ratio 23 with score 40.
        const bool gatedA = a.distRatio >= kGateRatio;
        const bool gatedB = b.distRatio >= kGateRatio;
        if (gatedA != gatedB) return gatedA;
        if (gatedA) return a.distRatio > b.distRatio;
        return (extra ? a.scoreExtra : a.score1) > (extra ? b.scoreExtra : b.score1);
      });
      return;
    }
    case 7:
    case 8: {
      const bool extra = mode == 7;
      std::stable_sort(first, last, [extra](const MatchCandidate& a, const MatchCandidate& b) {
        // Here the ratio decides at every value, and the score field only breaks exact ties.
        if (a.distRatio != b.distRatio) return a.distRatio > b.distRatio;
        return (extra ? a.scoreExtra : a.score1) > (extra ? b.scoreExtra : b.score1);
      });
      return;
    }
    default:
      return;
  }
}

// Records lie in one flat array with cellCapacity slots per cell: at capacity 10, cell 2 slot 3 is
// index 23. The slot is checked against the capacity because a larger one would land in the next
// cell. Only the address is checked, not whether the slot was filled.
const KeypointRecord* keypointAt(const KeypointSet& set, int cell, int slot) {
  if (cell < 0 || slot < 0 || slot >= set.cellCapacity) return nullptr;
  const size_t index = static_cast<size_t>(cell) * static_cast<size_t>(set.cellCapacity) + static_cast<size_t>(slot);
  if (index >= set.records.size()) return nullptr;
  return &set.records[index];
}

// Casting const away is valid because the set came in as non-const.
KeypointRecord* keypointAt(KeypointSet& set, int cell, int slot) {
  return const_cast<KeypointRecord*>(keypointAt(static_cast<const KeypointSet&>(set), cell, slot));
}

bool keepCandidate(const MatchCandidate& c, const KeypointSet& setA, const KeypointSet& setB,
                   const ScoringParams& params) {
  const KeypointRecord* a = keypointAt(setA, c.cellA, c.slotA);
  const KeypointRecord* b = keypointAt(setB, c.cellB, c.slotB);
  if (a == nullptr || b == nullptr) return false;
  const int32_t sA = a->score;
  const int32_t sB = b->score;
  // With resThBoth 20 and resTh 30, scores 20 and 35 pass, while 25 and 28 fail because neither
  // reaches 30.
  return sA >= params.resThBoth && sB >= params.resThBoth && (sA >= params.resTh || sB >= params.resTh);
}

void stableSortByKey(std::vector<ScorePair>& pairs) {
  if (pairs.size() < 2) return;
  std::vector<ScorePair> buffer(pairs.size() / 2 + 1);
  mergeSort(pairs.data(), pairs.data() + pairs.size(), buffer.data());
}

int32_t histogramPeak(const Histogram& h) {
  if (h.bins.empty()) return 0;
  size_t peak = 0;
  for (size_t i = 1; i < h.bins.size(); ++i) {
    // The strict comparison keeps the lowest index among equally large bins.
    if (h.bins[i] > h.bins[peak]) peak = i;
  }
  // Peak bin 7 with origin 10 and width 2 gives -3 / 2 = -1.5, which truncates to -1.
  const float value = static_cast<float>(static_cast<int64_t>(peak) - h.origin) / h.binWidth;
  // Converting an out-of-range float to an integer is undefined, so such values are clamped first.
  // The negated test also catches NaN, which arises from 0 / 0 and yields 0.
  if (!(std::fabs(value) < 2147483648.0f)) return value > 0.0f ? INT32_MAX : (value < 0.0f ? INT32_MIN : 0);
  return static_cast<int32_t>(value);
}

MatchRecord makeMatchRecord(const KeypointRecord& a, const KeypointRecord& b, const MatchCandidate& c,
                            const std::vector<MatchRecord>& previous, const Transform3x3* transform,
                            float threshold) {
  MatchRecord r;
  r.xA = a.x;
  r.yA = a.y;
  r.xB = b.x;
  r.yB = b.y;
  // matchCore stores prevMatch in the keypoints of set B, so it is found here once that set is
  // passed as set A. The index refers to the list of the earlier matching, which must therefore
  // stay intact until all new records are made. Without a valid index the fields keep their
  // defaults.
  if (a.prevMatch >= 0 && static_cast<size_t>(a.prevMatch) < previous.size()) {
    const MatchRecord& p = previous[static_cast<size_t>(a.prevMatch)];
    r.prevDx = p.xB - p.xA;
    r.prevDy = p.yB - p.yA;
    r.prevScore1 = p.score1;
    r.prevScore2 = p.score2;
    r.prevScore3 = p.score3;
    r.prevScore4 = p.score4;
  }
  r.levelA = a.level;
  r.levelB = b.level;
  r.scoreA = static_cast<float>(a.score);
  r.scoreB = static_cast<float>(b.score);
  r.distRatio = c.distRatio;
  r.motionCheck = c.motionCheck;
  r.tag = a.tag;
  r.rank = c.rank;
  r.score1 = c.score1;
  r.score2 = c.score2;
  r.score3 = c.score3;
  r.score4 = c.score4;
  r.cellA = c.cellA;
  r.slotA = c.slotA;
  r.cellB = c.cellB;
  r.slotB = c.slotB;
  r.dist = c.dist;
  r.otherDist = c.otherDist;
  if (transform != nullptr) {
    const Transform3x3& t = *transform;
    const double x = a.x;
    const double y = a.y;
    // The transform is projective, hence the division by w. A w of 0 produces infinities or NaN,
    // which fail the distance test for any ordinary threshold.
    const double w = t[6] * x + t[7] * y + t[8];
    const double px = (t[0] * x + t[1] * y + t[2]) / w;
    const double py = (t[3] * x + t[4] * y + t[5]) / w;
    const double dx = px - b.x;
    const double dy = py - b.y;
    const double limit = static_cast<double>(threshold) * threshold;
    // Squared lengths avoid a square root: with threshold 3, an offset of (2, 2) passes because 8
    // <= 9.
    r.predictedCheck = (dx * dx + dy * dy <= limit) ? 1 : 0;
  }
  return r;
}

}  // namespace fpu
