/*
 * Computes determinant and eigenvalue rows from second derivatives, picks the strongest pixels of
 * each grid cell as keypoints, and moves keypoints to subpixel positions. Detection scans the
 * cells in parallel, each thread with its own scratch list, then numbers the results on the
 * calling thread. Each cell owns a fixed range of cellCapacity slots in the record array and one
 * entry in cellCounts, so cells can be handled independently. Refinement works on the same slots
 * and relies on the counts that detection stored.
 */
#include "libs/kpmatch/Candidates.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "libs/kpmatch/Grid.h"
#include "libs/kpmatch/Paral.h"

namespace fpu {

void hessianResponseRow(const HessianRowContext& ctx, int row) {
  const float* xx = zve::rowPtr<float>(*ctx.dxx, row);
  const float* xy = zve::rowPtr<float>(*ctx.dxy, row);
  const float* yy = zve::rowPtr<float>(*ctx.dyy, row);
  float* d = zve::rowPtr<float>(*ctx.det, row);
  float* e = zve::rowPtr<float>(*ctx.eigen, row);
  const float s = ctx.scale;
  // Without a branch, so that the loop vectorises: the eigenvalue is
  // computed everywhere (the root's argument is never negative) and kept
  // where det > 0.
  for (int c = 0; c < ctx.det->cols; ++c) {
    const float a = xx[c];
    const float b = xy[c];
    const float ee = yy[c];
    const float det = (ee * a - b * b) * s;
    d[c] = det;
    const float h = ee * 0.5f;
    // The eigenvalues of the symmetric matrix are t - q and t + q, with t half the trace. For xx =
    // 2, xy = 0, yy = 4, q is 1 and t is 3, giving 2 and 4, so 2 is kept.
    const float q = std::sqrt((a * 0.5f - h) * (a * 0.5f - h) + b * b);
    const float t = h + a * 0.5f;
    const float first = std::fabs(t - q);
    const float second = std::fabs(q + t);
    const float smaller = first < second ? first : second;
    e[c] = det > 0.0f ? smaller : 0.0f;
  }
}

int32_t responseScore(float value) {
  const float v = value * 100.0f;
  // The negated comparison also catches NaN, which scores 0. Both range tests must precede the
  // cast, which is undefined for values an int32_t cannot hold.
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483648.0f) return 65535;
  const int32_t iv = static_cast<int32_t>(v);
  return iv < 65535 ? iv : 65535;
}

namespace {

// A pixel that passed the threshold: its score and its place in the cell's
// scan order (row by row, left to right).
struct Candidate {
  // Turned back into x and y by division with the clipped cell width, so it must count skipped
  // pixels too.
  uint32_t order;
  uint16_t score;
};

// One thread's scratch list, on its own cache line.
struct alignas(64) CandidateBuffer {
  std::vector<Candidate> list;
};

struct Collect {
  KeypointSet* set;
  const GridIF* grid;
  const ScanContext* scan;
  std::vector<CandidateBuffer>* buffers;
  // Atomic because any worker may set it; it is read after the parallel loop.
  std::atomic<bool> failed{false};
};

// Half-open ranges in image coordinates. They are empty, with end at or below begin, when the
// response misses the cell.
struct CellScan {
  int64_t xBegin, xEnd, yBegin, yEnd;
};

// The pixels of cell c that the response covers.
CellScan cellScan(const Collect& ctx, int cell) {
  const GridIF& g = *ctx.grid;
  const ScanContext& scan = *ctx.scan;
  const zve::XMat& r = *scan.response;
  const int row = cell / g.numHorzCell();
  const int col = cell % g.numHorzCell();
  const int64_t y0 = static_cast<int64_t>(row) * g.cellHeight() + g.areaTop();
  const int64_t x0 = static_cast<int64_t>(col) * g.cellWidth() + g.areaLeft();
  CellScan c;
  // With originX 10 and a cell 16 wide starting at x = 0, the clipped range is 10 to 16, so six
  // columns are scanned.
  c.yBegin = std::max<int64_t>(y0, scan.originY);
  c.yEnd = std::min<int64_t>(y0 + g.cellHeight(), static_cast<int64_t>(scan.originY) + r.rows);
  c.xBegin = std::max<int64_t>(x0, scan.originX);
  c.xEnd = std::min<int64_t>(x0 + g.cellWidth(), static_cast<int64_t>(scan.originX) + r.cols);
  return c;
}

// Appends the candidates of the cell in scan order.
void scanCell(const Collect& ctx, const CellScan& c, std::vector<Candidate>& out) {
  const ScanContext& scan = *ctx.scan;
  const zve::XMat& r = *scan.response;
  // With a threshold of 0 or more a pixel can pass only where value x 100
  // exceeds it (the score is that product truncated, or 65535 beyond it):
  // the other pixels, nearly all of them, are passed over by that test.
  const bool quick = scan.threshold >= 0.0f;
  uint32_t order = 0;
  for (int64_t y = c.yBegin; y < c.yEnd; ++y) {
    // Shifted by originX so that the image coordinate x indexes the row directly.
    const float* line = zve::rowPtr<float>(r, static_cast<int>(y - scan.originY)) - scan.originX;
    for (int64_t x = c.xBegin; x < c.xEnd; ++x, ++order) {
      if (quick && !(line[x] * 100.0f > scan.threshold)) continue;
      const int32_t iv = responseScore(line[x]);
      // The decision rests on the truncated score: with a threshold of 5, a product of 5.5 passes
      // the quick test but scores 5 and is rejected.
      if (static_cast<float>(iv) > scan.threshold) out.push_back(Candidate{order, static_cast<uint16_t>(iv)});
    }
  }
}

void collectCellCandidates(Collect& ctx, int cell, int thread) {
  // Clearing the list keeps its memory, so later cells on this thread seldom allocate.
  std::vector<Candidate>& buf = (*ctx.buffers)[static_cast<size_t>(thread)].list;
  KeypointSet& set = *ctx.set;
  const CellScan c = cellScan(ctx, cell);
  try {
    buf.clear();
    scanCell(ctx, c, buf);
  } catch (...) {  // nothing may leave a parallel body
    ctx.failed.store(true);
    set.cellCounts[static_cast<size_t>(cell)] = 0;
    return;
  }
  const size_t capacity = static_cast<size_t>(set.cellCapacity);
  // A cell that fits keeps scan order; only an overfull one ends up ordered by score.
  if (buf.size() > capacity) {
    // The highest scores, and among equal scores the earlier in scan order:
    // the order a stable sort by score would give, found without sorting
    // the rest.
    std::partial_sort(buf.begin(), buf.begin() + static_cast<ptrdiff_t>(capacity), buf.end(),
                      [](const Candidate& a, const Candidate& b) {
                        // Scores 7, 9, 7 with a capacity of 2 leave the 9, then the first 7. The
                        // order breaks ties, so the result does not depend on the sort's
                        // stability.
                        return a.score != b.score ? a.score > b.score : a.order < b.order;
                      });
    buf.resize(capacity);
  }
  set.cellCounts[static_cast<size_t>(cell)] = static_cast<int32_t>(buf.size());
  // Positive whenever the list has entries, since only a non-empty range yields candidates; the
  // divisions below rely on this.
  const int64_t width = c.xEnd - c.xBegin;
  KeypointRecord* slots = set.records.data() + static_cast<size_t>(cell) * capacity;
  for (size_t i = 0; i < buf.size(); ++i) {
    KeypointRecord k;
    // With a width of 6, order 14 lies in column 2 of row 2 of the clipped range.
    k.x = static_cast<float>(c.xBegin + buf[i].order % width);
    k.y = static_cast<float>(c.yBegin + buf[i].order / width);
    k.tag = cell;
    k.score = buf[i].score;
    k.level = 0;
    k.refined = 1;
    slots[i] = k;
  }
}

}  // namespace

bool detectCandidates(KeypointSet& set, const ScanContext& scan) {
  const GridIF* grid = set.grid;
  if (grid == nullptr || scan.response == nullptr) return false;
  const int cells = grid->numCells();
  const int64_t length = cellListLength(cells, set.cellCapacity);
  // The exact sizes matter because the workers index records and counts without further checks.
  if (length < 0 || set.records.size() != static_cast<size_t>(length) ||
      set.cellCounts.size() != static_cast<size_t>(cells)) {
    return false;
  }
  const paral::ParallelPolicy policy = paral::policyFor(paral::kGuided);
  std::vector<CandidateBuffer> buffers;
  try {
    buffers.resize(static_cast<size_t>(std::max(policy.threadCount, 1)));
  } catch (...) {
    return false;
  }
  Collect ctx{&set, grid, &scan, &buffers};
  paral::parallelFor(policy, 0, cells, [&](int cell, int thread) { collectCellCandidates(ctx, cell, thread); });
  // Other cells may have succeeded, so every count is cleared to leave no partial result.
  if (ctx.failed.load()) {
    std::fill(set.cellCounts.begin(), set.cellCounts.end(), 0);
    set.total = 0;
    return false;
  }
  // Serial, because a cell's first index depends on the counts before it: counts 2, 0, 3 give 0
  // and 1, then 2 to 4.
  int32_t k = 0;
  for (int cell = 0; cell < cells; ++cell) {
    KeypointRecord* slots = set.records.data() + static_cast<size_t>(cell) * static_cast<size_t>(set.cellCapacity);
    for (int s = 0; s < set.cellCounts[static_cast<size_t>(cell)]; ++s) slots[s].index = k++;
  }
  set.total = k;
  return true;
}

// The position must be in response coordinates and at least one pixel from every border, as all
// eight neighbours are read unchecked.
bool refineSubpixel(KeypointRecord& record, const float* response, int w, int mode) {
  const int i = static_cast<int>(record.x);
  const int j = static_cast<int>(record.y);
  auto p = [&](int dj, int di) {
    return response[static_cast<ptrdiff_t>(j + dj) * w + (i + di)];
  };
  const float dx = (p(0, 1) - p(0, -1)) * 0.5f;
  const float dxx = (p(0, -1) + p(0, 1)) - (p(0, 0) + p(0, 0));
  const float dy = (p(1, 0) - p(-1, 0)) * 0.5f;
  const float dyy = (p(-1, 0) + p(1, 0)) - (p(0, 0) + p(0, 0));
  const float g = ((p(1, 1) + p(-1, -1)) - p(-1, 1)) - p(1, -1);
  const float dxy = g * 0.25f;
  const float det = dyy * dxx - g * g * 0.0625f;
  // Rejects flat spots, saddles and NaN before the division.
  if (!(det >= 1e-7f)) return false;
  const float inv = 1.0f / det;
  // The zero of the fitted gradient. With 6, 10, 8 along x and no y slope or mixed term, dx is 1
  // and dxx is -6, so the offset is about 0.17.
  const float offX = (dxy * dy - dyy * dx) * inv;
  const float offY = (dxy * dx - dxx * dy) * inv;
  if (std::fabs(offX) < 0.5f && std::fabs(offY) < 0.5f) {
    record.x = record.x + offX;
    record.y = record.y + offY;
    return true;
  }
  // The record moves here although the result is still false; in the remaining modes a failed fit
  // leaves it untouched.
  if (mode == 3 || mode == 4) {
    const float limit = mode == 3 ? 0.49f : 0.99f;
    auto clampOffset = [limit](float o) { return o >= 0.0f ? std::min(o, limit) : -std::min(std::fabs(o), limit); };
    record.x = record.x + clampOffset(offX);
    record.y = record.y + clampOffset(offY);
  }
  return false;
}

void refineCellKeypoints(const RefineContext& ctx, int cell) {
  KeypointSet& set = *ctx.set;
  KeypointRecord* slots = set.records.data() + static_cast<size_t>(cell) * static_cast<size_t>(set.cellCapacity);
  const int count = set.cellCounts[static_cast<size_t>(cell)];
  const float ox = static_cast<float>(ctx.originX);
  const float oy = static_cast<float>(ctx.originY);
  const float* r = zve::rowPtr<float>(*ctx.response, 0);
  // The row length comes from the byte step, not the column count, so padded rows are addressed
  // correctly.
  const int w = ctx.response->step / static_cast<int>(sizeof(float));
  int kept = 0;
  for (int s = 0; s < count; ++s) {
    KeypointRecord k = slots[s];
    k.x = k.x - ox;
    k.y = k.y - oy;
    k.refined = refineSubpixel(k, r, w, ctx.mode) ? 1 : 0;
    k.x = k.x + ox;
    k.y = k.y + oy;
    if (ctx.mode == 1 && k.refined == 0) continue;
    // kept never passes s, so closing the gaps in place cannot overwrite an unread record.
    slots[kept++] = k;
  }
  set.cellCounts[static_cast<size_t>(cell)] = kept;
}

}  // namespace fpu
