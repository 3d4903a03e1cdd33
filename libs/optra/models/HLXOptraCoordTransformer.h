#pragma once
// Coordinate transformers: for one lens model, which source pixel of the
// fisheye sensor image (and with which weight) belongs to an output pixel.
// Each transformer keeps a private copy of the lens parameter record,
// completed by PrepareDerivedParams and SetRotation before the first
// Transform; Transform only reads it, so many threads may share one
// transformer.
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/optra/models/HLXCoordinateMap.h"
#include "libs/optra/models/LensModelMath.h"
#include "libs/optra/params/OptraDerived.h"

namespace hlx::optra {

class HLXOptraCoordTransformer {
 public:
  virtual ~HLXOptraCoordTransformer() = default;
  HLXOptraCoordTransformer(const HLXOptraCoordTransformer&) = delete;
  HLXOptraCoordTransformer& operator=(const HLXOptraCoordTransformer&) = delete;

  // The source point (input pixels) and weight of output pixel (column,
  // row); true when the point lies inside the input image, otherwise the
  // weight is 0.
  virtual bool Transform(double& x, double& y, double& weight, std::uint32_t column, std::uint32_t row) const = 0;
  // Columns [first, first + count) of output row `row` into `out`, each
  // element the (x, y, weight) Transform gives for its pixel. `avx2` lets a
  // model that has a vector form use it when the processor has AVX2; the
  // elements are the same to the bit either way.
  virtual void TransformRow(std::uint32_t row, std::uint32_t first, std::uint32_t count, CoordMapElement* out,
                            bool avx2) const;

  // The transformer's own parameter record.
  const OPTRA_T& Params() const { return params; }

  // Copies `record` in, derives the per-pixel values and sets the rotation
  // from the two triples (stabilisation lambda, psi, roll; mask pan, tilt,
  // roll; 1/1000 degree), null meaning zero.
  void Prepare(const OPTRA_T& record, const double* stabilisation = nullptr, const double* mask = nullptr);
  // Sets a new rotation on the prepared record.
  void Rotate(const double* stabilisation, const double* mask);

 protected:
  HLXOptraCoordTransformer() = default;
  // Recomputes the per-eye values after a rotation.
  void RefreshEyes();
  // Recomputes what depends on the output size and centres alone, after the
  // parameters changed.
  virtual void PrepareTables() {}

  OPTRA_T params{};
  lens::FisheyeEye eyes[2]{};  // EyeOf the record, left and right
};

// One class per lens model; the record's tf_mode names which.
template <std::int32_t Mode>
class HLXOptraCoordTransformerOf : public HLXOptraCoordTransformer {
 public:
  static constexpr std::int32_t kMode = Mode;
  bool Transform(double& x, double& y, double& weight, std::uint32_t column, std::uint32_t row) const override {
    return lens::TransformOutputPixel(params, Mode, column, row, x, y, weight, eyes);
  }
};

// The equirectangular models: longitude depends on the column alone and
// latitude on the row alone, so their sines and cosines are kept per column
// and per row. The values are the ones the per-pixel path computes.
template <std::int32_t Mode>
class HLXOptraEquirectTransformer : public HLXOptraCoordTransformerOf<Mode> {
 public:
  bool Transform(double& x, double& y, double& weight, std::uint32_t column, std::uint32_t row) const override;
  // Four pixels at a time with AVX2 over each run of columns of one eye.
  void TransformRow(std::uint32_t row, std::uint32_t first, std::uint32_t count, CoordMapElement* out,
                    bool avx2) const override;

 protected:
  void PrepareTables() override;

 private:
  // Per column (held apart, so that four columns load as one vector).
  std::vector<double> sinLambda, cosLambda;
  std::vector<int> columnEye;
  struct RowAngles {
    double sinPhi;
    double cosPhi;
  };
  std::vector<RowAngles> rows[2];  // per eye
};

// Two eyes, 180-degree equirectangular each.
class HLXOptraCoordTransformer_2_32g final : public HLXOptraEquirectTransformer<kModeTwoEyeEquirect> {};
// Two eyes, rectilinear, with the widened margin.
class HLXOptraCoordTransformer_2_32g_projection final : public HLXOptraCoordTransformerOf<kModeTwoEyeProjection> {};
// Two eyes, equirectangular onto a flat screen with parallax.
class HLXOptraCoordTransformer_2_32g_equi_screen final : public HLXOptraCoordTransformerOf<kModeTwoEyeEquiScreen> {};
// One lens, 180 degrees across the whole width.
class HLXOptraCoordTransformer_1_9_3_SingleLens_equi final
    : public HLXOptraEquirectTransformer<kModeSingleLensEquirect> {};
// One lens, rectilinear.
class HLXOptraCoordTransformer_SingleLens_projection final
    : public HLXOptraCoordTransformerOf<kModeSingleLensProjection> {};
// Two eyes, rectilinear, without a margin.
class HLXOptraCoordTransformer_GorVinNuvel_projection final
    : public HLXOptraCoordTransformerOf<kModeTwoEyeProjectionNoMargin> {};

// A new transformer for tf_mode 0 to 5; null for any other mode (or when
// memory runs out).
std::unique_ptr<HLXOptraCoordTransformer> CreateCoordTransformer(std::int32_t tfMode);

// Evaluates the lens model of the record's tf_mode for one output pixel,
// without a map: derives the parameters and matrices anew (stabilisation
// triple lambda, psi, roll in 1/1000 degree, or none) and transforms.
// kOptraInside when the weight is greater than 0.
EOptraResult TransformDirect(const OPTRA_T& params, const double* stabilisation, double& x, double& y,
                             double& weight, std::int32_t column, std::int32_t row);

// The transform functions of the flat outputs (see LensModelMath.h).
using lens::FitDual2D;
using lens::FitSingle2D;

}  // namespace hlx::optra
