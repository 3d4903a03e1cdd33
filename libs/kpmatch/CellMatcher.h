#pragma once
// The cell matcher: every keypoint of a first set (A) is paired with the
// best and second-best keypoints of a second set (B) in the cells around its
// own, by descriptor distance plus a position penalty, within the matching
// block's vector limits. Cells are matched in parallel; each writes only its
// own candidates and count.
#include <cstdint>
#include <random>
#include <vector>

#include "libs/kpmatch/KpParams.h"
#include "libs/kpmatch/KpRecords.h"
#include "libs/kpmatch/XMat.h"

namespace fpu {

// The caller's pair filter: the converted fields of both keypoints, the
// caller's data and the candidate cell. False excludes the pair. Called from
// several threads at once.
using MatchFilter = bool (*)(const void* convertedA, const void* convertedB, void* userData, const int32_t* cell);

// The candidate's otherDist = d and its distance ratio against d (0 to 255,
// offset "dist_ratio_offset", shift "dist_ratio_shift", saturation rule
// "sat_offset").
void distanceRatio(MatchCandidate& candidate, int32_t d, int32_t offset, int32_t shift, int32_t satOffset);

// Differing bits of two descriptors; bits below split count weight times
// (whole 64-bit words only; the bytes after the last whole word count once).
int weightedHamming(const uint8_t* a, const uint8_t* b, int bytes, int split, int weight);

// length / cellSize rounded away from zero: the cells to search on each side.
int cellsToSearch(double length, double cellSize);

// Sets the set's total to the sum of its cell counts and returns it.
int32_t matchTotal(MatchSetData& matches);

// Every draw of penalty mode 7 in a call, from one generator: the 32-bit
// Mersenne Twister with its default seed, uniform over [0, 4095].
class PenaltyDraws {
 public:
  uint32_t next();

 private:
  std::mt19937 engine_;
};

// Matches A's cells into out (whose capacity must be A's times the block's
// keep) and returns the total written. When A's descriptors have no more
// rows than k, out is emptied. previous holds the out set's records of the
// last matching (for the motion check).
int32_t matchCells(const MatchingParams& params, const KeypointSet& setA, const KeypointSet& setB,
                   const zve::XMat& descA, const zve::XMat& descB, MatchSetData& out,
                   const std::vector<MatchRecord>& previous, MatchFilter filter, void* userData);

}  // namespace fpu
