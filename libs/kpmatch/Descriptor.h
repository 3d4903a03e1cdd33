#pragma once
// The binary descriptor of a keypoint: the intensities of its smoothed
// 8-bit level image compared along the sampling chain, each point with the
// next (bit set when the first is not brighter).
#include <cstdint>
#include <vector>

#include "libs/kpmatch/KpRecords.h"
#include "libs/kpmatch/Pattern.h"
#include "libs/kpmatch/XMat.h"

namespace fpu {

struct DescribeContext {
  const std::vector<zve::XMat>* levels = nullptr;  // 8-bit level images
  const std::vector<float>* levelScales = nullptr;
  const std::vector<Offset>* chain = nullptr;
  const zve::XMat* descriptors = nullptr;  // one row per keypoint number
  int firstByte = 0;
  int endByte = 0;
  int wtaK = 1;
  const KeypointSet* set = nullptr;
};

// Writes the descriptor row of the record's number. Samples beyond the
// level image read its nearest edge pixel; a record of a level without an
// image, or numbered outside the matrix, is left alone.
void describeKeypoint(const DescribeContext& ctx, const KeypointRecord& record);
void describeCell(const DescribeContext& ctx, int cell);

// Rounds half away from zero and truncates, as the centre pixel is found.
int roundHalfAway(float v);

}  // namespace fpu
