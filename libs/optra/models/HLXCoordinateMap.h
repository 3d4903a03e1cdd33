#pragma once
// Coordinate maps: the cached result of a lens-model transform for every
// output pixel (full map) or for a coarse grid of output pixels per eye
// (mini map, interpolated between grid points). Filled once by a map
// builder on the worker pool, then read concurrently without locks.
#include <cstdint>
#include <cstddef>
#include <memory>

class HLXQueueThread;

namespace hlx::optra {

// Where an output pixel comes from: source column and row in input pixels
// and the brightness weight (0 means outside: the remap writes black).
struct CoordMapElement {
  double x = -1.0;
  double y = -1.0;
  double weight = 0.0;
};
static_assert(sizeof(CoordMapElement) == 3 * sizeof(double));

inline constexpr CoordMapElement kOutsideElement{-1.0, -1.0, 0.0};

// The element blocks. A full map of a large output is hundreds of
// megabytes; blocks that size are aligned to 2 MiB and offered to the kernel
// for huge pages, so that touching them costs a few hundred page faults
// rather than a few hundred thousand. Null when memory runs out.
void* AllocateCoordMapBlock(std::size_t bytes);
void FreeCoordMapBlock(void* block);

class HLXCoordinateMap {
 public:
  enum Kind : std::uint32_t { kFullMap = 0, kMiniMap = 1 };

  virtual ~HLXCoordinateMap() = default;
  HLXCoordinateMap(const HLXCoordinateMap&) = delete;
  HLXCoordinateMap& operator=(const HLXCoordinateMap&) = delete;

  virtual std::uint32_t GetWidth() const { return width; }
  virtual std::uint32_t GetHeight() const { return height; }
  virtual std::uint32_t GetStep() const { return step; }
  virtual std::uint32_t GetSampleStep() const { return step; }
  virtual std::uint32_t GetGridWidth() const = 0;
  virtual std::uint32_t GetGridHeight() const = 0;
  // The first double of the elements (x, y, weight per element) and, in
  // `count`, the number of doubles.
  virtual double* GetData(std::uint64_t& count) = 0;
  // The element for output pixel (x, y). False, leaving `out` as it was, for
  // a pixel outside the output frame.
  virtual bool Lookup(std::uint32_t x, std::uint32_t y, CoordMapElement& out) const = 0;

  Kind GetKind() const { return kind; }
  // The elements as such, for the builders.
  CoordMapElement* Elements() { return elements.get(); }
  const CoordMapElement* Elements() const { return elements.get(); }
  std::uint64_t ElementCount() const { return elementCount; }
  // Bytes held by the elements.
  std::uint64_t ElementBytes() const { return elementCount * sizeof(CoordMapElement); }

  // The source frame the map was last built for; -1 when built without one.
  // Set by the caller, never read by the map.
  std::int64_t frameIndex = -1;

 protected:
  HLXCoordinateMap(Kind kind, std::uint32_t step, std::uint32_t width, std::uint32_t height)
      : kind(kind), step(step), width(width), height(height) {}
  // Sizes the elements, every one the outside marker (written on the pool's
  // workers when one is given, so that the pages are first touched in
  // parallel); false when the count cannot be held or memory runs out.
  bool Allocate(std::uint64_t count, HLXQueueThread* pool);

  struct BlockDeleter {
    void operator()(CoordMapElement* block) const { FreeCoordMapBlock(block); }
  };

  Kind kind;
  std::uint32_t step;
  std::uint32_t width;
  std::uint32_t height;
  std::unique_ptr<CoordMapElement[], BlockDeleter> elements;
  std::uint64_t elementCount = 0;
};

// One element per output pixel, row-major.
class HLXCoordinateFullMap final : public HLXCoordinateMap {
 public:
  // Null when memory runs out. With a pool, the outside markers are written
  // on its workers.
  static std::unique_ptr<HLXCoordinateFullMap> Create(std::uint32_t width, std::uint32_t height,
                                                      HLXQueueThread* pool = nullptr);

  std::uint32_t GetGridWidth() const override { return width; }
  std::uint32_t GetGridHeight() const override { return height; }
  double* GetData(std::uint64_t& count) override;
  // Copies the element and tells whether its weight is greater than 0.
  bool Lookup(std::uint32_t x, std::uint32_t y, CoordMapElement& out) const override;

 private:
  HLXCoordinateFullMap(std::uint32_t width, std::uint32_t height) : HLXCoordinateMap(kFullMap, 1, width, height) {}
};

// Two grids of gw x gh elements, the left eye's first: grid point (c, r)
// samples output column c * step of its half (the last grid column the
// half's last column) and output row r * step (the last grid row the last
// row).
class HLXCoordinateMiniMap final : public HLXCoordinateMap {
 public:
  // Null for a step of 0 or when memory runs out.
  static std::unique_ptr<HLXCoordinateMiniMap> Create(std::uint32_t step, std::uint32_t width, std::uint32_t height,
                                                      HLXQueueThread* pool = nullptr);

  // Grid points along n output pixels: n / step + 1, one more when n is not
  // a multiple of step.
  static std::uint32_t GridPoints(std::uint32_t n, std::uint32_t step);

  std::uint32_t GetGridWidth() const override { return gridWidth; }
  std::uint32_t GetGridHeight() const override { return gridHeight; }
  double* GetData(std::uint64_t& count) override;
  // Bilinear interpolation between the four surrounding grid points of the
  // pixel's eye. Grid points that are outside (weight 0) give no source
  // position: the position comes from the inside points alone, the weight
  // fades toward the outside ones; all four outside give the outside marker.
  // True for every pixel inside the output frame, whatever the weight.
  bool Lookup(std::uint32_t x, std::uint32_t y, CoordMapElement& out) const override;

  // The output column (within its half) and row that grid column c and grid
  // row r sample.
  std::uint32_t SampleColumn(std::uint32_t c, bool rightEye) const;
  std::uint32_t SampleRow(std::uint32_t r) const;
  // Index of grid point (c, r) of an eye.
  std::uint64_t GridIndex(std::uint32_t c, std::uint32_t r, bool rightEye) const {
    return (static_cast<std::uint64_t>(rightEye ? gridHeight + r : r)) * gridWidth + c;
  }

 private:
  HLXCoordinateMiniMap(std::uint32_t step, std::uint32_t width, std::uint32_t height);

  std::uint32_t gridWidth;
  std::uint32_t gridHeight;
};

}  // namespace hlx::optra
