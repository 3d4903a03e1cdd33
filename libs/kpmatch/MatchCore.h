#pragma once
// The match core: cell matching, consensus scoring, the match records and
// the reliability check ("vdet") that flags the matches a caller may trust.
#include <cstdint>
#include <vector>

#include "libs/kpmatch/CellMatcher.h"
#include "libs/kpmatch/Grid.h"
#include "libs/kpmatch/KpParams.h"
#include "libs/kpmatch/KpRecords.h"
#include "libs/kpmatch/ParamDocument.h"

namespace fpu {

// The engine's parameter blocks of matching, scoring and checking, and the
// number of matches the last matching flagged (-1 before the first).
struct MatchBlocks {
  MatchingParams matching;
  ScoringParams scoring;
  CheckParams check;
  int32_t relMatchCount = -1;
};

// Whether the reliability rule passes for a record (its rank, scores and
// distance ratio) with keypoint scores a and b and squared motion d.
bool checkRule(const CheckParams& check, const MatchRecord& record, int32_t a, int32_t b, int64_t d);

// Flags the reliable records against the global motion (gmvX, gmvY) on an
// image of width x height; returns the number flagged.
int32_t flagReliable(const CheckParams& check, int32_t gmvX, int32_t gmvY, int32_t width, int32_t height,
                     std::vector<MatchRecord>& records);

// One matching of set A against set B into the match set, with the blocks
// of the set's parameter-set index (re-read from the document when another
// index was read last). Set B's keypoints learn the record they continue in
// when flags bit 0 is set. Returns the number of records.
int32_t matchCore(MatchBlocks& blocks, const ParamDocument& document, const Grid& grid, KeypointSet& setA,
                  KeypointSet& setB, MatchSetData& matches, int32_t flags, MatchFilter filter, void* userData);

}  // namespace fpu
