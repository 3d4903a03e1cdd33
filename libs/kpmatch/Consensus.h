#pragma once
// Motion consensus: every candidate of the cell matcher is rated by how many
// candidates of its own and the neighbouring cells move the same way; the
// best of each cell are kept, cells that agree poorly can be dropped, and
// the global motion of the image pair comes from histograms of all motion
// vectors. Vectors are in eighths of a pixel.
#include <cstdint>
#include <vector>

#include "libs/kpmatch/KpParams.h"
#include "libs/kpmatch/KpRecords.h"

namespace fpu {

// Motion values in eighths of a pixel, binned by 2^exponent.
struct MotionHistogram {
  int32_t exponent = 0;
  float scale = 1.0f;  // 2^-exponent
  int32_t half = 0;
  int32_t total = 0;
  std::vector<int32_t> bins;  // 2 x half + 1

  // range: the largest value in eighths of a pixel.
  MotionHistogram(int32_t range, int32_t exponent);
  void add(int32_t value);
  // The (1, 2, 1) / 4 smoothed peak in pixels; when smoothing leaves no
  // count, the peak of the counts themselves; 0 without counts.
  int32_t peakPixels() const;
};

// At most this many candidates of a cell take part in its scoring.
constexpr int kScoredPerCell = 128;

// Scores, selects and thins the match set's candidates and stores the
// global motion in params (gmvX, gmvY). previous is the set's record list of
// the last matching. Returns the candidates kept (also the set's total).
int32_t consensusPass(ScoringParams& params, const KeypointSet& setA, const KeypointSet& setB, MatchSetData& matches,
                      const std::vector<MatchRecord>& previous);

}  // namespace fpu
