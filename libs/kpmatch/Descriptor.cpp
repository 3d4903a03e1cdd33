/*
 * Samples the image of a record's level along a chain of points and packs the comparisons of
 * successive points into one descriptor row. describeCell passes each filled slot of a cell to
 * describeKeypoint, which finds the centre with roundHalfAway and writes the row given by the
 * record's index.
 */
#include "libs/kpmatch/Descriptor.h"

#include <algorithm>

namespace fpu {

int roundHalfAway(float v) {
  const float r = v >= 0.0f ? v + 0.5f : v - 0.5f;
  // The range is checked before the cast, which is undefined for values outside int. NaN fails
  // this comparison too and gives 0.
  if (!(r > -2147483648.0f)) return r != r ? 0 : INT32_MIN;
  if (r >= 2147483648.0f) return INT32_MAX;
  return static_cast<int>(r);
}

void describeKeypoint(const DescribeContext& ctx, const KeypointRecord& record) {
  const int level = record.level;
  if (level < 0 || static_cast<size_t>(level) >= ctx.levels->size() ||
      static_cast<size_t>(level) >= ctx.levelScales->size()) {
    return;
  }
  const zve::XMat& image = (*ctx.levels)[static_cast<size_t>(level)];
  if (image.data == nullptr || image.rows < 1 || image.cols < 1) return;
  if (record.index < 0 || record.index >= ctx.descriptors->rows) return;
  const std::vector<Offset>& chain = *ctx.chain;
  // Successive comparisons share a point, so 8 * endByte bits take one point more: 32 bytes need
  // 257.
  if (chain.size() < static_cast<size_t>(8 * ctx.endByte + 1) || ctx.endByte > ctx.descriptors->cols) return;
  const float inv = 1.0f / (*ctx.levelScales)[static_cast<size_t>(level)];
  const int px = roundHalfAway(inv * record.x);
  const int py = roundHalfAway(inv * record.y);
  auto value = [&](const Offset& p) {
    // Added in 64 bits because px may already be saturated.
    const int64_t x = std::clamp<int64_t>(static_cast<int64_t>(px) + p.x, 0, image.cols - 1);
    const int64_t y = std::clamp<int64_t>(static_cast<int64_t>(py) + p.y, 0, image.rows - 1);
    return zve::rowPtr<uint8_t>(image, static_cast<int>(y))[x];
  };
  uint8_t* row = zve::rowPtr<uint8_t>(*ctx.descriptors, record.index);
  uint8_t prev = value(chain[0]);
  size_t next = 1;
  for (int i = ctx.firstByte; i < ctx.endByte; ++i) {
    uint8_t byte = 0;
    for (int k = 0; k < 8; ++k) {
      const uint8_t q = value(chain[next++]);
      // Bit 0 holds the byte's first comparison; equal intensities set the bit.
      if (prev <= q) byte = static_cast<uint8_t>(byte | (1u << k));
      prev = q;
    }
    row[i] = byte;
  }
}

void describeCell(const DescribeContext& ctx, int cell) {
  const KeypointSet& set = *ctx.set;
  const KeypointRecord* slots = set.records.data() + static_cast<size_t>(cell) * static_cast<size_t>(set.cellCapacity);
  const int count = set.cellCounts[static_cast<size_t>(cell)];
  for (int s = 0; s < count; ++s) describeKeypoint(ctx, slots[s]);
}

}  // namespace fpu
