#pragma once
// Map builders: fill a coordinate map by evaluating a transform for every
// output pixel (full map) or grid point (mini map), in row slices on the
// worker pool. setupCoordMap takes a plain transform function;
// HLXOptraMapCreator owns a lens-model transformer chosen by output kind,
// output mode and lens, and builds through it.
#include <cstdint>
#include <memory>

#include "app/foundation/HLXQueueThread.h"
#include "libs/optra/models/HLXCoordinateMap.h"
#include "libs/optra/models/HLXOptraCoordTransformer.h"

namespace hlx::optra {

// (parameters, out x, out y, out weight, output column, output row).
using OptraTransformFunction = EOptraResult (*)(const OPTRA_T& params, double& x, double& y, double& weight,
                                               std::int32_t column, std::int32_t row);

// Output kinds of the transform.
enum EOptraOutputKind : std::uint32_t {
  kOutputFlat = 1,
  kOutputSingleLensEquirect = 2,
  kOutputTwoEyeEquirect = 3,
  kOutputSingleLensProjection = 4,
  kOutputTwoEyeProjection = 5,
};

// Fill the map with `transform`: (x, y, weight) where it reports inside, the
// outside marker where it reports outside. Return when the map is full.
void setupCoordMap(HLXCoordinateFullMap& map, const OPTRA_T& params, HLXQueueThread& pool,
                   OptraTransformFunction transform);
void setupCoordMap(HLXCoordinateMiniMap& map, const OPTRA_T& params, HLXQueueThread& pool,
                   OptraTransformFunction transform);
// The element setupCoordMap stores for output pixel (column, row).
CoordMapElement TransformedElement(const OPTRA_T& params, OptraTransformFunction transform, std::int32_t column,
                                   std::int32_t row);

class HLXOptraMapCreator {
 public:
  // Chooses the transformer for the output kind, mode and lens id; a
  // combination without one gives a creator that builds nothing.
  HLXOptraMapCreator(std::uint32_t outputKind, std::uint32_t mode, std::uint32_t lensId);
  virtual ~HLXOptraMapCreator() = default;
  HLXOptraMapCreator(const HLXOptraMapCreator&) = delete;
  HLXOptraMapCreator& operator=(const HLXOptraMapCreator&) = delete;

  // Copies the effective parameters into the transformer, derives its
  // values and sets the zero rotation.
  virtual void Initialize(const OPTRA_T& params);
  virtual void BuildFullMap(HLXQueueThread& pool, HLXCoordinateFullMap& map);
  // Stabilisation (lambda, psi, roll) and mask (pan, tilt, roll) angles in
  // 1/1000 degree are set before the build and stay set.
  virtual void BuildFullMapRotated(const double stabilisation[3], const double mask[3], HLXQueueThread& pool,
                                   HLXCoordinateFullMap& map);
  virtual void BuildMiniMap(HLXQueueThread& pool, HLXCoordinateMiniMap& map);
  virtual void BuildMiniMapRotated(const double stabilisation[3], const double mask[3], HLXQueueThread& pool,
                                   HLXCoordinateMiniMap& map);
  virtual void setupCoordFullMap(HLXQueueThread& pool, HLXCoordinateFullMap& map);
  // The element a newly made full map of gridWidth x gridHeight holds for
  // output pixel (column, row) once BuildFullMap has filled it: one pixel
  // evaluated alone, the same value.
  CoordMapElement FullMapElement(std::uint32_t column, std::uint32_t row, std::uint32_t gridWidth,
                                 std::uint32_t gridHeight) const;
  // FullMapElement of columns [0, count) of `row`, into out: the same
  // elements, a row at a time through the transformer's row form (with
  // AVX2 where `avx2` allows it and the processor has it).
  void FullMapRow(std::uint32_t row, std::uint32_t count, std::uint32_t gridWidth, std::uint32_t gridHeight,
                  CoordMapElement* out, bool avx2) const;
  virtual void setupCoordMiniMap(HLXQueueThread& pool, HLXCoordinateMiniMap& map);

  std::uint32_t GetOutputKind() const { return outputKind; }
  std::uint32_t GetMode() const { return mode; }
  // The transformer, or null when the combination has none.
  const HLXOptraCoordTransformer* GetTransformer() const { return transformer.get(); }

  // The lens model (tf_mode) the creator uses for the combination; -1 for
  // none.
  static std::int32_t TransformerModeFor(std::uint32_t outputKind, std::uint32_t mode, std::uint32_t lensId);

 private:
  std::uint32_t outputKind;
  std::uint32_t mode;
  std::unique_ptr<HLXOptraCoordTransformer> transformer;
};

}  // namespace hlx::optra
