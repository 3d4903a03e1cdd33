#include "libs/kpmatch/MatchCore.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "libs/kpmatch/Consensus.h"
#include "libs/kpmatch/Descriptor.h"
#include "libs/kpmatch/Orderings.h"

namespace fpu {

namespace {

// A match must predict a position this far inside the image to be flagged.
constexpr int64_t kInnerBorder = 16;
// Motions of at most 10 pixels (squared length below 101) need stronger
// keypoints.
constexpr int64_t kShortMotion = 101;

int32_t scoreNumber(const MatchRecord& r, int32_t which) {
  switch (which) {
    case 1:
      return r.score1;
    case 2:
      return r.score2;
    case 3:
      return r.score3;
    case 4:
      return r.score4;
    default:
      return 0;
  }
}

// (side x ratio) squared, computed in float and truncated.
int64_t squaredLimit(int32_t side, float ratio) {
  const float v = static_cast<float>(side) * ratio;
  const float squared = v * v;
  if (!(squared < 9.0e18f)) return squared != squared ? 0 : INT64_MAX;
  return static_cast<int64_t>(squared);
}

void clearMatching(MatchBlocks& blocks, MatchSetData& matches) {
  std::fill(matches.cellCounts.begin(), matches.cellCounts.end(), 0);
  matches.total = 0;
  matches.records.clear();
  blocks.relMatchCount = 0;
}

}  // namespace

bool checkRule(const CheckParams& check, const MatchRecord& r, int32_t a, int32_t b, int64_t d) {
  if (r.rank >= check.rankTh) return false;
  int64_t t1 = check.resTh;
  int64_t t2 = check.resThBoth;
  if (d < kShortMotion) {
    t1 = 3 * t1 / 2;
    t2 = 3 * t2 / 2;
  }
  bool any = false;
  for (const CheckRule& rule : check.rules) {
    if (rule.ch < 1 || rule.ch > 4) continue;
    any = any || (scoreNumber(r, rule.ch) >= rule.scoreTh && r.distRatio >= rule.distRatioTh);
  }
  return any && (a >= t1 || b >= t1) && a >= t2 && b >= t2;
}

int32_t flagReliable(const CheckParams& check, int32_t gmvX, int32_t gmvY, int32_t width, int32_t height,
                     std::vector<MatchRecord>& records) {
  const int32_t m = std::min(width, height);
  const int64_t l0 = squaredLimit(m, check.longMvThRatio0);
  const int64_t lg = squaredLimit(m, check.longMvThRatioGmv);
  const int64_t lb = squaredLimit(m, check.longMvThRatioGmvBg);
  const int32_t background = (check.chBg >= 2 && check.chBg <= 4) ? check.chBg : 1;
  int32_t flagged = 0;
  for (MatchRecord& r : records) {
    const int64_t xa = roundHalfAway(r.xA);
    const int64_t ya = roundHalfAway(r.yA);
    const int64_t dx = int64_t{roundHalfAway(r.xB)} - xa;
    const int64_t dy = int64_t{roundHalfAway(r.yB)} - ya;
    const int64_t d = dx * dx + dy * dy;
    const int64_t ex = dx - gmvX;
    const int64_t ey = dy - gmvY;
    const int64_t e2 = ex * ex + ey * ey;
    const int32_t a = static_cast<int32_t>(r.scoreA);
    const int32_t b = static_cast<int32_t>(r.scoreB);
    if (!checkRule(check, r, a, b, d)) {
      const bool backgroundPasses = e2 < lb && scoreNumber(r, background) >= check.scoreThBg &&
                                    (a >= check.resThBg || b >= check.resThBg) && a >= check.resThBgBoth &&
                                    b >= check.resThBgBoth;
      if (!backgroundPasses) continue;
    }
    const int64_t px = xa + gmvX;
    const int64_t py = ya + gmvY;
    if (px < kInnerBorder || px >= width - kInnerBorder || py < kInnerBorder || py >= height - kInnerBorder) continue;
    // A long vector that also departs from the global motion.
    if (check.longMvThRatio0 > 0.0f && e2 >= lg && d >= l0) continue;
    r.reliable = 1;
    ++flagged;
  }
  return flagged;
}

int32_t matchCore(MatchBlocks& blocks, const ParamDocument& document, const Grid& grid, KeypointSet& setA,
                  KeypointSet& setB, MatchSetData& matches, int32_t flags, MatchFilter filter, void* userData) {
  const int32_t index = matches.paramSetIndex;
  MatchingParams& matching = blocks.matching;
  if (index != matching.paramSetIndex) readMatching(matching, document, index);
  matching.flagBit = flags & 1;

  // A parameter set may keep more candidates per keypoint than the one the
  // set was made with: its lists grow to what the cells can produce.
  const int cells = grid.numCells();
  const int64_t needed = static_cast<int64_t>(grid.maxNumDataInCell()) * matching.keep();
  if (matches.cellCapacity != needed || matches.cellCounts.size() != static_cast<size_t>(cells)) {
    std::vector<MatchRecord> previous = std::move(matches.records);
    if (!matches.reset(grid, matching.keep(), index)) {
      clearMatching(blocks, matches);
      return 0;
    }
    matches.records = std::move(previous);
  }

  matchCells(matching, setA, setB, setA.descriptors.header(), setB.descriptors.header(), matches, matches.records,
             filter, userData);

  ScoringParams& scoring = blocks.scoring;
  if (index != scoring.paramSetIndex) readScoring(scoring, document, index);
  consensusPass(scoring, setA, setB, matches, matches.records);

  const size_t cap = static_cast<size_t>(matches.cellCapacity);
  if (matching.flagBit != 0) {
    // Each second keypoint learns the record its candidate becomes. Two
    // candidates may share a second keypoint: in cell order the later one
    // wins, whatever the thread count.
    int32_t record = 0;
    for (int c = 0; c < cells; ++c) {
      for (int s = 0; s < matches.cellCounts[static_cast<size_t>(c)]; ++s, ++record) {
        const MatchCandidate& m = matches.candidates[static_cast<size_t>(c) * cap + static_cast<size_t>(s)];
        KeypointRecord* b = keypointAt(setB, m.cellB, m.slotB);
        if (b != nullptr) b->prevMatch = record;
      }
    }
  }

  std::vector<MatchRecord> records;
  records.reserve(static_cast<size_t>(std::max(matches.total, 0)));
  for (int c = 0; c < cells; ++c) {
    for (int s = 0; s < matches.cellCounts[static_cast<size_t>(c)]; ++s) {
      const MatchCandidate& m = matches.candidates[static_cast<size_t>(c) * cap + static_cast<size_t>(s)];
      const KeypointRecord* a = keypointAt(setA, m.cellA, m.slotA);
      const KeypointRecord* b = keypointAt(setB, m.cellB, m.slotB);
      if (a == nullptr || b == nullptr) continue;  // the pass keeps only candidates of held keypoints
      records.push_back(makeMatchRecord(*a, *b, m, matches.records));
    }
  }
  matches.records = std::move(records);

  // The check block of this parameter set decides, also whether it runs.
  const std::string name = sectionName("vdet", index);
  if (name != blocks.check.sectionName) readCheck(blocks.check, document, name);
  if (blocks.check.enabled == 0) {
    blocks.relMatchCount = 0;
    return static_cast<int32_t>(matches.records.size());
  }
  blocks.relMatchCount =
      flagReliable(blocks.check, scoring.gmvX, scoring.gmvY, grid.imageWidth, grid.imageHeight, matches.records);
  return static_cast<int32_t>(matches.records.size());
}

}  // namespace fpu
