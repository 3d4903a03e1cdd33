/*
 * Fills coordinate maps by evaluating an output-to-source transform, with the rows shared out over
 * the pool. setupCoordMap calls a plain function for each element, while HLXOptraMapCreator picks
 * a transformer in its constructor and lets it write straight into the map. Initialize has to come
 * before a build, because it prepares that transformer. The rotated builds change the transformer
 * first and start the pool afterwards, since the slices read it without a lock. FullMapElement and
 * FullMapRow yield the elements of a full map without needing one.
 */
#include "libs/optra/models/HLXOptraMapCreator.h"

#include <algorithm>

namespace hlx::optra {
namespace {

constexpr std::uint32_t kLensScreen = 3;  // the lens whose two-eye outputs go onto a flat screen

// Clamps sizes ahead of the casts to unsigned further down, where -1 would become 4294967295 and
// pass for a huge output.
std::int32_t RowCount(std::int32_t n) { return n > 0 ? n : 0; }

}  // namespace

CoordMapElement TransformedElement(const OPTRA_T& params, OptraTransformFunction transform, std::int32_t column,
                                   std::int32_t row) {
  double x = -1.0, y = -1.0, weight = 0.0;
  // Anything but kOptraInside discards the x and y the function may have written, so outside
  // elements are all alike.
  if (transform(params, x, y, weight, column, row) != kOptraInside) return kOutsideElement;
  return {x, y, weight};
}

// ---- Builds from a transform function ----

void setupCoordMap(HLXCoordinateFullMap& map, const OPTRA_T& params, HLXQueueThread& pool,
                   OptraTransformFunction transform) {
  class Task final : public MyThreadTask {
   public:
    Task(HLXCoordinateFullMap& map, const OPTRA_T& params, OptraTransformFunction transform)
        : map(map), params(params), transform(transform) {}
    // One unit of work is one map row. Slices cover separate rows and so write separate elements,
    // which is why no lock is taken.
    int GetTotalCount() override { return static_cast<int>(map.GetHeight()); }
    void RunSlice(int begin, int end) override {
      const std::uint32_t width = map.GetWidth();
      for (int row = begin; row < end; ++row) {
        // The cast widens the product: row 50000 of a map 100000 wide starts at element
        // 5000000000, more than 32 bits hold.
        CoordMapElement* line = map.Elements() + static_cast<std::size_t>(row) * width;
        for (std::uint32_t column = 0; column < width; ++column)
          line[column] = TransformedElement(params, transform, static_cast<std::int32_t>(column), row);
      }
    }

   private:
    HLXCoordinateFullMap& map;
    const OPTRA_T& params;
    OptraTransformFunction transform;
  };
  // The task lives on this stack frame and holds references to the caller's map and parameters, so
  // Run may return only after the last slice has finished.
  Task task(map, params, transform);
  pool.Run(task);
}

void setupCoordMap(HLXCoordinateMiniMap& map, const OPTRA_T& params, HLXQueueThread& pool,
                   OptraTransformFunction transform) {
  class Task final : public MyThreadTask {
   public:
    Task(HLXCoordinateMiniMap& map, const OPTRA_T& params, OptraTransformFunction transform)
        : map(map), params(params), transform(transform) {}
    int GetTotalCount() override { return static_cast<int>(map.GetGridHeight()); }
    void RunSlice(int begin, int end) override {
      CoordMapElement* elements = map.Elements();
      for (int r = begin; r < end; ++r) {
        const auto gridRow = static_cast<std::uint32_t>(r);
        // The transform works in output pixels, so grid positions are first turned into the output
        // row and column they sample.
        const auto row = static_cast<std::int32_t>(map.SampleRow(gridRow));
        for (std::uint32_t c = 0; c < map.GetGridWidth(); ++c) {
          // A grid point has two elements, one per value of `right`, each with its own sample
          // column: a grid 10 wide takes 20 evaluations per row.
          for (const bool right : {false, true}) {
            const auto column = static_cast<std::int32_t>(map.SampleColumn(c, right));
            elements[map.GridIndex(c, gridRow, right)] = TransformedElement(params, transform, column, row);
          }
        }
      }
    }

   private:
    HLXCoordinateMiniMap& map;
    const OPTRA_T& params;
    OptraTransformFunction transform;
  };
  Task task(map, params, transform);
  pool.Run(task);
}

// ---- Map creator ----

std::int32_t HLXOptraMapCreator::TransformerModeFor(std::uint32_t outputKind, std::uint32_t mode,
                                                    std::uint32_t lensId) {
  switch (outputKind) {
    case kOutputTwoEyeEquirect:
      if (mode >= 1 && mode <= 3) return lensId == kLensScreen ? kModeTwoEyeEquiScreen : kModeTwoEyeEquirect;
      break;
    case kOutputTwoEyeProjection:
      if (mode >= 4 && mode <= 6)
        return lensId == kLensScreen ? kModeTwoEyeProjection : kModeTwoEyeProjectionNoMargin;
      break;
    case kOutputSingleLensEquirect:
      if (mode == 100 || mode == 101) return kModeSingleLensEquirect;
      break;
    case kOutputSingleLensProjection:
      if (mode >= 102 && mode <= 105) return kModeSingleLensProjection;
      break;
    default:
      break;
  }
  return -1;
}

// A combination without a model passes -1 on to CreateCoordTransformer, which answers null. The
// builds test for that and return with the map untouched.
HLXOptraMapCreator::HLXOptraMapCreator(std::uint32_t outputKind, std::uint32_t mode, std::uint32_t lensId)
    : outputKind(outputKind), mode(mode), transformer(CreateCoordTransformer(TransformerModeFor(outputKind, mode, lensId))) {}

void HLXOptraMapCreator::Initialize(const OPTRA_T& params) {
  // Prepare is given no triples here and takes zeros, so a repeated Initialize also discards the
  // rotation of an earlier rotated build.
  if (transformer) transformer->Prepare(params);
}

// Uses the rotation set last: zero after Initialize, or the angles of the latest rotated build.
void HLXOptraMapCreator::BuildFullMap(HLXQueueThread& pool, HLXCoordinateFullMap& map) { setupCoordFullMap(pool, map); }

void HLXOptraMapCreator::BuildFullMapRotated(const double stabilisation[3], const double mask[3], HLXQueueThread& pool,
                                             HLXCoordinateFullMap& map) {
  if (!transformer) return;
  // Has to finish before the pool starts, because it rewrites the record and eye values the slices
  // read.
  transformer->Rotate(stabilisation, mask);
  setupCoordFullMap(pool, map);
}

void HLXOptraMapCreator::BuildMiniMap(HLXQueueThread& pool, HLXCoordinateMiniMap& map) { setupCoordMiniMap(pool, map); }

void HLXOptraMapCreator::BuildMiniMapRotated(const double stabilisation[3], const double mask[3], HLXQueueThread& pool,
                                             HLXCoordinateMiniMap& map) {
  if (!transformer) return;
  transformer->Rotate(stabilisation, mask);
  setupCoordMiniMap(pool, map);
}

// Writes just the overlap of output size and grid. Elements beyond it keep what the map held
// before, so a reused map can still show older values there.
void HLXOptraMapCreator::setupCoordFullMap(HLXQueueThread& pool, HLXCoordinateFullMap& map) {
  if (!transformer) return;
  class Task final : public MyThreadTask {
   public:
    Task(const HLXOptraCoordTransformer& transformer, HLXCoordinateFullMap& map) : transformer(transformer), map(map) {}
    int GetTotalCount() override { return RowCount(transformer.Params().output_height); }
    void RunSlice(int begin, int end) override {
      const std::uint32_t gridWidth = map.GetGridWidth();
      const auto width = static_cast<std::uint32_t>(RowCount(transformer.Params().output_width));
      // Columns and rows beyond the map's grid are not evaluated at all.
      const std::uint32_t columns = std::min(width, gridWidth);
      // The task counts output rows, which may outnumber the grid's. With 1080 output rows and a
      // grid of 1000, a slice [990, 1080) stops after row 999, and one that begins at 1020 does
      // nothing.
      const auto rows = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(end), map.GetGridHeight()));
      for (int row = begin; row < rows; ++row) {
        // Rows are gridWidth apart, not output width: with a grid 1920 wide and an output of 1280,
        // row 2 starts at element 3840.
        CoordMapElement* line = map.Elements() + static_cast<std::size_t>(row) * gridWidth;
        for (std::uint32_t column = 0; column < columns; ++column) {
          CoordMapElement& e = line[column];
          transformer.Transform(e.x, e.y, e.weight, column, static_cast<std::uint32_t>(row));
        }
      }
    }

   private:
    const HLXOptraCoordTransformer& transformer;
    HLXCoordinateFullMap& map;
  };
  Task task(*transformer, map);
  pool.Run(task);
}

CoordMapElement HLXOptraMapCreator::FullMapElement(std::uint32_t column, std::uint32_t row, std::uint32_t gridWidth,
                                                   std::uint32_t gridHeight) const {
  // As setupCoordFullMap: a new map's outside marker, overwritten by the
  // transformer within the output size and the grid.
  CoordMapElement e = kOutsideElement;
  if (!transformer) return e;
  const auto columns = std::min(static_cast<std::uint32_t>(RowCount(transformer->Params().output_width)), gridWidth);
  const auto rows = std::min(static_cast<std::uint32_t>(RowCount(transformer->Params().output_height)), gridHeight);
  if (column < columns && row < rows) transformer->Transform(e.x, e.y, e.weight, column, row);
  return e;
}

void HLXOptraMapCreator::FullMapRow(std::uint32_t row, std::uint32_t count, std::uint32_t gridWidth,
                                    std::uint32_t gridHeight, CoordMapElement* out, bool avx2) const {
  // Counts the leading columns that have a source point. For an output 1280 wide, a grid of 1920
  // and count 1920, 1280 are evaluated and the other 640 get the marker; a row past the output or
  // grid leaves it 0 and the whole row is marker.
  std::uint32_t evaluated = 0;
  if (transformer) {
    const auto columns = std::min(static_cast<std::uint32_t>(RowCount(transformer->Params().output_width)), gridWidth);
    const auto rows = std::min(static_cast<std::uint32_t>(RowCount(transformer->Params().output_height)), gridHeight);
    if (row < rows) evaluated = std::min(columns, count);
  }
  // A count above 0 also implies that the transformer exists, so no second null test is needed.
  if (evaluated > 0) transformer->TransformRow(row, 0, evaluated, out, avx2);
  std::fill(out + evaluated, out + count, kOutsideElement);
}

// Evaluates all grid points, with no clipping to the output size as in the full map.
void HLXOptraMapCreator::setupCoordMiniMap(HLXQueueThread& pool, HLXCoordinateMiniMap& map) {
  if (!transformer) return;
  class Task final : public MyThreadTask {
   public:
    Task(const HLXOptraCoordTransformer& transformer, HLXCoordinateMiniMap& map) : transformer(transformer), map(map) {}
    int GetTotalCount() override { return static_cast<int>(map.GetGridHeight()); }
    void RunSlice(int begin, int end) override {
      CoordMapElement* elements = map.Elements();
      for (int r = begin; r < end; ++r) {
        const auto gridRow = static_cast<std::uint32_t>(r);
        const std::uint32_t row = map.SampleRow(gridRow);
        for (std::uint32_t c = 0; c < map.GetGridWidth(); ++c) {
          for (const bool right : {false, true}) {
            CoordMapElement& e = elements[map.GridIndex(c, gridRow, right)];
            // The result is ignored: a point outside has weight 0 but keeps the x and y Transform
            // wrote, whereas setupCoordMap stores the marker there.
            transformer.Transform(e.x, e.y, e.weight, map.SampleColumn(c, right), row);
          }
        }
      }
    }

   private:
    const HLXOptraCoordTransformer& transformer;
    HLXCoordinateMiniMap& map;
  };
  Task task(*transformer, map);
  pool.Run(task);
}

}  // namespace hlx::optra
