#pragma once
// Operations on keypoint and match records that the match core and the
// consensus scoring share: the orderings of a cell's candidates (the "mvc"
// key sort_mode), the response filter that runs before them, a stable sort
// of score pairs, the peak of a histogram and the making of a match record
// from a candidate.
#include <array>
#include <cstdint>
#include <vector>

#include "libs/kpmatch/KpParams.h"
#include "libs/kpmatch/KpRecords.h"

namespace fpu {

// Orders [first, last) so that the greatest candidate by the rule of mode
// (1 to 12) comes first; other modes leave the order. Stable: candidates
// that compare equal keep their order. Modes 5 and 6 put the candidates
// with a distance ratio of 24 or more first, by ratio descending, then the
// rest by their score field descending.
void sortCandidates(MatchCandidate* first, MatchCandidate* last, int mode, const ScoringParams& params);

// The record at (cell, slot) of the set; null when the pair addresses none.
const KeypointRecord* keypointAt(const KeypointSet& set, int cell, int slot);
KeypointRecord* keypointAt(KeypointSet& set, int cell, int slot);

// The response filter: both keypoint scores at least res_th_both and one
// of them at least res_th. False for a candidate whose keypoints the sets
// do not hold.
bool keepCandidate(const MatchCandidate& candidate, const KeypointSet& setA, const KeypointSet& setB,
                   const ScoringParams& params);

struct ScorePair {
  float key;
  int32_t value;
};

// Ascending by key; equal keys keep their order. Runs of up to 32 pairs are
// sorted by insertion, longer ranges in halves that are then merged.
void stableSortByKey(std::vector<ScorePair>& pairs);

struct Histogram {
  std::vector<int32_t> bins;
  int32_t origin = 0;  // the bin that stands for 0
  float binWidth = 1.0f;
};

// (index of the first largest bin - origin) / bin width, truncated toward
// zero; 0 for a histogram without bins.
int32_t histogramPeak(const Histogram& histogram);

// A 3 x 3 transform, row-major, that predicts the second position from the
// first.
using Transform3x3 = std::array<double, 9>;

// The record of a kept candidate (its rank set). The previous motion and
// scores come from previous[a.prevMatch] when that entry exists. With a
// transform, the predicted-position byte says whether the transformed first
// position lies within threshold of the second.
MatchRecord makeMatchRecord(const KeypointRecord& a, const KeypointRecord& b, const MatchCandidate& candidate,
                            const std::vector<MatchRecord>& previous, const Transform3x3* transform = nullptr,
                            float threshold = 0.0f);

// Shifts that the parameter texts may set to any value: a negative count
// shifts the other way and counts beyond the word are held to it.
int64_t shiftLeft(int64_t value, int64_t count);
int64_t shiftRight(int64_t value, int64_t count);

}  // namespace fpu
