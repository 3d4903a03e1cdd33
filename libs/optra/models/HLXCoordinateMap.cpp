/*
 * Stores and looks up the source position and weight of each output pixel, either one element per
 * pixel or a coarse grid per eye that is interpolated on reading. Create is the way in for both
 * map types: it sizes the element block and fills it with the outside marker, so a pixel no
 * builder writes stays outside. Builders then write through the element pointers, and Lookup reads
 * without changing the map. In the grid map, SampleColumn and SampleRow define which pixel a grid
 * point stands for, and Lookup measures its fractions from those same positions.
 */
#include "libs/optra/models/HLXCoordinateMap.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "app/foundation/HLXQueueThread.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace hlx::optra {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::uint64_t kChunk = 1 << 16;  // elements per item of the marker fill
}  // namespace

void* AllocateCoordMapBlock(std::size_t bytes) {
  // malloc(0) may return null, which callers would take for lack of memory, so an empty block asks
  // for one byte.
  if (bytes < kHugePage) return std::malloc(bytes == 0 ? 1 : bytes);
  // aligned_alloc wants a multiple of the alignment: 5000000 bytes become three units, 6291456. If
  // the addition wraps, the result is smaller than the request and is refused below.
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  if (rounded < bytes) return nullptr;
  void* block = std::aligned_alloc(kHugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only advice: without huge pages the block works the same, just slower.
  if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeCoordMapBlock(void* block) { std::free(block); }

bool HLXCoordinateMap::Allocate(std::uint64_t count, HLXQueueThread* pool) {
  // Dividing the limit avoids the multiplication by the element size wrapping and yielding a block
  // that is too small.
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(CoordMapElement)) return false;
  elements.reset(static_cast<CoordMapElement*>(AllocateCoordMapBlock(static_cast<std::size_t>(count) * sizeof(CoordMapElement))));
  if (!elements) return false;
  elementCount = count;
  CoordMapElement* block = elements.get();
  if (pool == nullptr) {
    // The block is raw memory with no objects in it yet, so the elements are constructed in place,
    // not assigned.
    std::uninitialized_fill_n(block, count, kOutsideElement);
    return true;
  }
  class Task final : public MyThreadTask {
   public:
    Task(CoordMapElement* block, std::uint64_t count) : block(block), count(count) {}
    int GetTotalCount() override { return static_cast<int>((count + kChunk - 1) / kChunk); }
    void RunSlice(int begin, int end) override {
      // With 200000 elements there are four items; the last starts at 196608 and is cut to the
      // 3392 elements that remain.
      const std::uint64_t first = static_cast<std::uint64_t>(begin) * kChunk;
      const std::uint64_t last = std::min(count, static_cast<std::uint64_t>(end) * kChunk);
      if (last > first) std::uninitialized_fill_n(block + first, last - first, kOutsideElement);
    }

   private:
    CoordMapElement* block;
    std::uint64_t count;
  };
  Task task(block, count);
  try {
    // The task lives on this stack and success is reported right afterwards, so this relies on Run
    // returning only once the slices are done.
    pool->Run(task);
  } catch (...) {
    // A slice cannot throw; should the pool itself fail, fill here.
    std::uninitialized_fill_n(block, count, kOutsideElement);
  }
  return true;
}

// ---- Full map ----

std::unique_ptr<HLXCoordinateFullMap> HLXCoordinateFullMap::Create(std::uint32_t width, std::uint32_t height,
                                                                   HLXQueueThread* pool) {
  std::unique_ptr<HLXCoordinateFullMap> map(new (std::nothrow) HLXCoordinateFullMap(width, height));
  // Widening before the multiplication matters: 70000 x 70000 pixels do not fit in 32 bits.
  if (!map || !map->Allocate(static_cast<std::uint64_t>(width) * height, pool)) return nullptr;
  return map;
}

double* HLXCoordinateFullMap::GetData(std::uint64_t& count) {
  count = elementCount * 3;
  return &elements.get()->x;
}

bool HLXCoordinateFullMap::Lookup(std::uint32_t x, std::uint32_t y, CoordMapElement& out) const {
  if (x >= width || y >= height) return false;
  out = elements[static_cast<std::size_t>(y) * width + x];
  // False has two meanings here: outside the frame `out` is untouched, while for a pixel without
  // weight it has been overwritten. The mini map returns true in the second case.
  return out.weight > 0.0;
}

// ---- Mini map ----

std::uint32_t HLXCoordinateMiniMap::GridPoints(std::uint32_t n, std::uint32_t step) {
  // With step 4, 8 pixels get 3 points (sampling 0, 4, 7) and 10 pixels get 4 (0, 4, 8, 9).
  return n / step + 1 + (n % step != 0 ? 1 : 0);
}

HLXCoordinateMiniMap::HLXCoordinateMiniMap(std::uint32_t step, std::uint32_t width, std::uint32_t height)
    : HLXCoordinateMap(kMiniMap, step, width, height),
      gridWidth(GridPoints(width / 2, step)),
      gridHeight(GridPoints(height, step)) {}

std::unique_ptr<HLXCoordinateMiniMap> HLXCoordinateMiniMap::Create(std::uint32_t step, std::uint32_t width,
                                                                   std::uint32_t height, HLXQueueThread* pool) {
  // Must come before construction, since the constructor divides by step.
  if (step == 0) return nullptr;
  std::unique_ptr<HLXCoordinateMiniMap> map(new (std::nothrow) HLXCoordinateMiniMap(step, width, height));
  if (!map || !map->Allocate(2 * static_cast<std::uint64_t>(map->gridWidth) * map->gridHeight, pool)) return nullptr;
  return map;
}

double* HLXCoordinateMiniMap::GetData(std::uint64_t& count) {
  count = static_cast<std::uint64_t>(gridWidth) * gridHeight * 6;
  return &elements.get()->x;
}

// The result is a column of the whole frame, not of the half: for width 20 and step 4 the right
// eye samples 10, 14, 18 and 19. An empty half gives its first column, so nothing wraps below
// zero.
std::uint32_t HLXCoordinateMiniMap::SampleColumn(std::uint32_t c, bool rightEye) const {
  const std::uint32_t half = width / 2;
  const std::uint32_t first = rightEye ? half : 0;
  const std::uint32_t end = rightEye ? width : half;  // one past the half's last column
  if (c + 1 >= gridWidth) return end > first ? end - 1 : first;
  return first + c * step;
}

std::uint32_t HLXCoordinateMiniMap::SampleRow(std::uint32_t r) const {
  if (r + 1 >= gridHeight) return height > 0 ? height - 1 : 0;
  return r * step;
}

namespace {

// The grid cell around position p along one axis, and p's fraction across
// it, measured between the positions the cell's two grid points really
// sampled (the last grid point sits on the last pixel, not a full step on).
struct CellSpan {
  std::uint32_t first;
  std::uint32_t second;
  double fraction;
};

template <typename SamplePosition>
CellSpan Span(std::uint32_t p, std::uint32_t step, std::uint32_t points, SamplePosition position) {
  CellSpan s{0, 0, 0.0};
  if (points < 2) return s;
  s.first = p / step;
  // Reached in the right half of an odd width, which has one column more than the grid was sized
  // for. With width 9 and step 4, column 4 of that half would start cell 1, but only cell 0
  // exists.
  if (s.first > points - 2) s.first = points - 2;
  s.second = s.first + 1;
  const std::uint32_t p0 = position(s.first);
  const std::uint32_t p1 = position(s.second);
  // The last two points can sample the same pixel: 9 pixels at step 4 give 0, 4, 8, 8. The
  // fraction then stays 0 and the division by zero is avoided.
  if (p1 > p0 && p > p0) s.fraction = p >= p1 ? 1.0 : static_cast<double>(p - p0) / static_cast<double>(p1 - p0);
  return s;
}

}  // namespace

bool HLXCoordinateMiniMap::Lookup(std::uint32_t x, std::uint32_t y, CoordMapElement& out) const {
  if (x >= width || y >= height) return false;
  const std::uint32_t half = width / 2;
  const bool right = x >= half;
  const std::uint32_t first = right ? half : 0;
  // Both the pixel and the sampled columns are made relative to the half, so one Span serves
  // either eye.
  const CellSpan cols = Span(x - first, step, gridWidth, [&](std::uint32_t c) { return SampleColumn(c, right) - first; });
  const CellSpan rows = Span(y, step, gridHeight, [&](std::uint32_t r) { return SampleRow(r); });

  const CoordMapElement* corner[4] = {
      &elements[GridIndex(cols.first, rows.first, right)], &elements[GridIndex(cols.second, rows.first, right)],
      &elements[GridIndex(cols.first, rows.second, right)], &elements[GridIndex(cols.second, rows.second, right)]};
  const double ax = cols.fraction, ay = rows.fraction;
  const double share[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};

  // The weight fades toward outside grid points; the position is taken
  // from the inside points only, so the outside marker's (-1, -1) never
  // pulls the source point toward the image corner.
  double weight = 0.0, sx = 0.0, sy = 0.0, insideShare = 0.0;
  int inside = 0;
  for (int i = 0; i < 4; ++i) {
    weight += share[i] * corner[i]->weight;
    if (corner[i]->weight > 0.0) {
      ++inside;
      insideShare += share[i];
      sx += share[i] * corner[i]->x;
      sy += share[i] * corner[i]->y;
    }
  }
  // Written as negated comparisons so that a NaN weight also ends as outside, and so that the
  // division below never has a zero divisor.
  if (!(weight > 0.0) || !(insideShare > 0.0)) {
    out = kOutsideElement;
    return true;
  }
  // Rescales the position to the inside share. A quarter of the way from an inside point at x =
  // 100, weight 1, to an outside one, sx is 75 and the share 0.75, giving x = 100 again with
  // weight 0.75. With four inside points the shares already add up to 1.
  if (inside < 4) {
    sx /= insideShare;
    sy /= insideShare;
  }
  out.x = sx;
  out.y = sy;
  out.weight = weight;
  return true;
}

}  // namespace hlx::optra
