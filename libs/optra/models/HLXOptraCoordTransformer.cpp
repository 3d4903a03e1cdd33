#include "libs/optra/models/HLXOptraCoordTransformer.h"

#include <math.h>

#include <new>

namespace hlx::optra {
namespace {

constexpr double kZeroTriple[3] = {0, 0, 0};
// Outputs wider or taller than this get no angle tables.
constexpr std::int32_t kMaxTableSize = 1 << 16;

// The longitude and latitude of a (mirrored) output pixel of an
// equirectangular model.
void Angles(const OPTRA_T& p, std::int32_t mode, int eye, double column, double row, double& lambda, double& phi) {
  if (mode == kModeSingleLensEquirect)
    lens::SingleLensEquirectAngles(p, column, row, lambda, phi);
  else
    lens::TwoEyeEquirectAngles(p, eye, column, row, lambda, phi);
}

template <typename T>
std::unique_ptr<HLXOptraCoordTransformer> Make() {
  return std::unique_ptr<HLXOptraCoordTransformer>(new (std::nothrow) T());
}

}  // namespace

void HLXOptraCoordTransformer::Prepare(const OPTRA_T& record, const double* stabilisation, const double* mask) {
  params = record;
  PrepareDerivedParams(params);
  Rotate(stabilisation, mask);
  PrepareTables();
}

void HLXOptraCoordTransformer::Rotate(const double* stabilisation, const double* mask) {
  SetRotation(params, stabilisation != nullptr ? stabilisation : kZeroTriple, mask != nullptr ? mask : kZeroTriple);
  RefreshEyes();
}

void HLXOptraCoordTransformer::RefreshEyes() {
  eyes[0] = lens::EyeOf(params, 0);
  eyes[1] = lens::EyeOf(params, 1);
}

// ---- Equirectangular models ----

template <std::int32_t Mode>
void HLXOptraEquirectTransformer<Mode>::PrepareTables() {
  const OPTRA_T& p = this->params;
  columns.clear();
  rows[0].clear();
  rows[1].clear();
  // Tables for outputs of any sensible size; anything else (or a failing
  // allocation) leaves them empty and every pixel takes the per-pixel path.
  if (p.output_width <= 0 || p.output_height <= 0 || p.output_width > kMaxTableSize ||
      p.output_height > kMaxTableSize)
    return;
  try {
    columns.resize(static_cast<std::size_t>(p.output_width));
    for (auto& eyeRows : rows) eyeRows.resize(static_cast<std::size_t>(p.output_height));
  } catch (const std::bad_alloc&) {
    columns.clear();
    rows[0].clear();
    rows[1].clear();
    return;
  }
  for (std::uint32_t column = 0; column < columns.size(); ++column) {
    double c, r, lambda, phi;
    lens::MirroredPixel(p, column, 0, c, r);
    const int eye = lens::EyeOfColumn(p, Mode, c);
    Angles(p, Mode, eye, c, r, lambda, phi);
    columns[column] = {sin(lambda), cos(lambda), eye};
  }
  for (int eye = 0; eye < 2; ++eye) {
    for (std::uint32_t row = 0; row < rows[eye].size(); ++row) {
      double c, r, lambda, phi;
      lens::MirroredPixel(p, 0, row, c, r);
      Angles(p, Mode, eye, c, r, lambda, phi);
      rows[eye][row] = {sin(phi), cos(phi)};
    }
  }
}

template <std::int32_t Mode>
bool HLXOptraEquirectTransformer<Mode>::Transform(double& x, double& y, double& weight, std::uint32_t column,
                                                  std::uint32_t row) const {
  if (column >= columns.size() || row >= rows[0].size())
    return lens::TransformOutputPixel(this->params, Mode, column, row, x, y, weight, this->eyes);
  const ColumnAngles& a = columns[column];
  const RowAngles& b = rows[a.eye][row];
  double P[3];
  lens::SphereDirectionOf(a.sinLambda, a.cosLambda, b.sinPhi, b.cosPhi, P);
  return lens::ProjectToFisheye(this->params, this->eyes[a.eye], P, 0.0, Mode == kModeTwoEyeEquirect, 1.0, x, y,
                                weight);
}

template class HLXOptraEquirectTransformer<kModeTwoEyeEquirect>;
template class HLXOptraEquirectTransformer<kModeSingleLensEquirect>;

std::unique_ptr<HLXOptraCoordTransformer> CreateCoordTransformer(std::int32_t tfMode) {
  switch (tfMode) {
    case kModeTwoEyeEquirect:
      return Make<HLXOptraCoordTransformer_2_32g>();
    case kModeTwoEyeProjection:
      return Make<HLXOptraCoordTransformer_2_32g_projection>();
    case kModeTwoEyeEquiScreen:
      return Make<HLXOptraCoordTransformer_2_32g_equi_screen>();
    case kModeSingleLensEquirect:
      return Make<HLXOptraCoordTransformer_1_9_3_SingleLens_equi>();
    case kModeSingleLensProjection:
      return Make<HLXOptraCoordTransformer_SingleLens_projection>();
    case kModeTwoEyeProjectionNoMargin:
      return Make<HLXOptraCoordTransformer_GorVinNuvel_projection>();
    default:
      return nullptr;
  }
}

EOptraResult TransformDirect(const OPTRA_T& params, const double* stabilisation, double& x, double& y,
                             double& weight, std::int32_t column, std::int32_t row) {
  weight = 0.0;
  const std::int32_t mode = params.tf_mode;
  if (mode < kModeTwoEyeEquirect || mode > kModeTwoEyeProjectionNoMargin) return kOptraOutside;
  // A private record on this thread's stack, as a fresh transformer would hold.
  OPTRA_T prepared = params;
  PrepareDerivedParams(prepared);
  SetRotation(prepared, stabilisation != nullptr ? stabilisation : kZeroTriple, kZeroTriple);
  lens::TransformOutputPixel(prepared, mode, static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row), x,
                             y, weight);
  return weight > 0.0 ? kOptraInside : kOptraOutside;
}

}  // namespace hlx::optra
