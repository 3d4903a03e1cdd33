/*
 * Turns an output pixel into a source point and weight of the fisheye image, through one
 * transformer class per lens model. Prepare has to run before the transform methods: it copies the
 * record, derives its values, sets the rotation, refreshes both eyes and then lets the
 * equirectangular models fill their tables. Rotate repeats just the rotation and the eyes. The
 * equirectangular models look sines and cosines up by column and row, and drop to the per-pixel
 * path where the tables do not reach. TransformDirect goes through the same preparation on a local
 * record, without a transformer object.
 */
#include "libs/optra/models/HLXOptraCoordTransformer.h"

#include <math.h>

#include <new>

#include "libs/optra/models/HLXEquirectRows.h"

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

// The function-local static asks the processor once, on the first call, and later calls read the
// stored answer, so a test per row costs little.
bool ProcessorHasAVX2() {
  // __builtin_cpu_supports also checks that the system saves the vector state.
  static const bool has = [] {
    // Needed when the first call comes before the static constructors have run; otherwise it
    // changes nothing.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

template <typename T>
std::unique_ptr<HLXOptraCoordTransformer> Make() {
  // Without memory the nothrow form yields a null pointer instead of an exception, so callers test
  // the result.
  return std::unique_ptr<HLXOptraCoordTransformer>(new (std::nothrow) T());
}

}  // namespace

void HLXOptraCoordTransformer::Prepare(const OPTRA_T& record, const double* stabilisation, const double* mask) {
  params = record;
  PrepareDerivedParams(params);
  Rotate(stabilisation, mask);
  PrepareTables();
}

// Writes params and eyes, which the transform methods read without a lock, so it must not overlap
// with a transform on another thread. The angle tables stay as they are: they describe pixels
// before the rotation, which enters through the eye matrices.
void HLXOptraCoordTransformer::Rotate(const double* stabilisation, const double* mask) {
  SetRotation(params, stabilisation != nullptr ? stabilisation : kZeroTriple, mask != nullptr ? mask : kZeroTriple);
  RefreshEyes();
}

void HLXOptraCoordTransformer::TransformRow(std::uint32_t row, std::uint32_t first, std::uint32_t count,
                                            CoordMapElement* out, bool) const {
  for (std::uint32_t i = 0; i < count; ++i) {
    CoordMapElement& e = out[i];
    // Whatever Transform leaves unwritten keeps the outside marker.
    e = kOutsideElement;
    Transform(e.x, e.y, e.weight, first + i, row);
  }
}

// A zero norm gives angle 0 without a look at the cosine, which is then 0 / 0 and not a number.
// The AVX2 run passes a count rounded up to a multiple of four: 5 pixels give 8 angles.
void lens::AnglesOffAxis(const double* norm, const double* cosine, double* theta, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) theta[i] = norm[i] == 0.0 ? 0.0 : lens::ClampedAcos(cosine[i]);
}

void HLXOptraCoordTransformer::RefreshEyes() {
  eyes[0] = lens::EyeOf(params, 0);
  eyes[1] = lens::EyeOf(params, 1);
}

// ---- Equirectangular models ----

template <std::int32_t Mode>
void HLXOptraEquirectTransformer<Mode>::PrepareTables() {
  const OPTRA_T& p = this->params;
  auto clear = [this] {
    sinLambda.clear();
    cosLambda.clear();
    columnEye.clear();
    rows[0].clear();
    rows[1].clear();
  };
  // Comes before the size test, so that a second Prepare with an unusable size cannot leave tables
  // of the previous one behind.
  clear();
  // Tables for outputs of any sensible size; anything else (or a failing
  // allocation) leaves them empty and every pixel takes the per-pixel path.
  if (p.output_width <= 0 || p.output_height <= 0 || p.output_width > kMaxTableSize ||
      p.output_height > kMaxTableSize)
    return;
  const auto width = static_cast<std::size_t>(p.output_width);
  try {
    sinLambda.resize(width);
    cosLambda.resize(width);
    columnEye.resize(width);
    for (auto& eyeRows : rows) eyeRows.resize(static_cast<std::size_t>(p.output_height));
  } catch (const std::bad_alloc&) {
    // Drops the tables that did get their memory. Transform tests just columnEye and rows[0], so
    // if rows[1] alone had failed, a right-eye pixel would pass the test and read an empty vector.
    clear();
    return;
  }
  // Row 0 serves for the whole column, and the latitude it yields is dropped. The eye comes from
  // the mirrored column c, while the table is indexed by the plain output column.
  for (std::uint32_t column = 0; column < width; ++column) {
    double c, r, lambda, phi;
    lens::MirroredPixel(p, column, 0, c, r);
    const int eye = lens::EyeOfColumn(p, Mode, c);
    Angles(p, Mode, eye, c, r, lambda, phi);
    sinLambda[column] = sin(lambda);
    cosLambda[column] = cos(lambda);
    columnEye[column] = eye;
  }
  // Both eyes get a full set of rows, as the eye is known only once the column is. Column 0 serves
  // for the whole row, and its longitude is dropped.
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
  // Empty tables have size 0, so this also sends all pixels to the per-pixel path when
  // PrepareTables gave up.
  if (column >= columnEye.size() || row >= rows[0].size())
    return lens::TransformOutputPixel(this->params, Mode, column, row, x, y, weight, this->eyes);
  const int eye = columnEye[column];
  const RowAngles& b = rows[eye][row];
  double P[3];
  lens::SphereDirectionOf(sinLambda[column], cosLambda[column], b.sinPhi, b.cosPhi, P);
  return lens::ProjectToFisheye(this->params, this->eyes[eye], P, 0.0, Mode == kModeTwoEyeEquirect, 1.0, x, y,
                                weight);
}

template <std::int32_t Mode>
void HLXOptraEquirectTransformer<Mode>::TransformRow(std::uint32_t row, std::uint32_t first, std::uint32_t count,
                                                     CoordMapElement* out, bool avx2) const {
  const std::size_t width = columnEye.size();
  // first > width is tested before width - first, which would otherwise wrap around. With width
  // 100, first 90 and count 20, 20 exceeds the 10 columns left and the row goes pixel by pixel,
  // where Transform handles columns past the table.
  if (!avx2 || !ProcessorHasAVX2() || row >= rows[0].size() || first > width || count > width - first) {
    HLXOptraCoordTransformer::TransformRow(row, first, count, out, avx2);
    return;
  }
  // The eye changes once along a row at most; each run of one eye shares
  // its matrices and the row's latitude.
  const std::uint32_t end = first + count;
  // With columnEye 0 0 0 1 1, first 1 and count 4, the runs are [1, 3) and [3, 5), and the second
  // one writes from out + 2.
  for (std::uint32_t begin = first; begin < end;) {
    const int eye = columnEye[begin];
    std::uint32_t runEnd = begin + 1;
    while (runEnd < end && columnEye[runEnd] == eye) ++runEnd;
    const RowAngles& b = rows[eye][row];
    // The third value lets the lens mask apply, for the two-eye model alone; the record's
    // lens_mask must also be 1.
    const lens::EquirectRun run{&this->params, &this->eyes[eye], Mode == kModeTwoEyeEquirect, b.sinPhi, b.cosPhi};
    lens::ProjectEquirectRunAVX2(run, sinLambda.data() + begin, cosLambda.data() + begin, runEnd - begin,
                                 out + (begin - first));
    begin = runEnd;
  }
}

// The template members are defined in this source file, so other files can link to them only
// through these instantiations.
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
  // Set before the mode test, so a refused mode still reports weight 0; x and y are then left
  // untouched.
  weight = 0.0;
  const std::int32_t mode = params.tf_mode;
  if (mode < kModeTwoEyeEquirect || mode > kModeTwoEyeProjectionNoMargin) return kOptraOutside;
  // A private record on this thread's stack, as a fresh transformer would hold.
  OPTRA_T prepared = params;
  PrepareDerivedParams(prepared);
  SetRotation(prepared, stabilisation != nullptr ? stabilisation : kZeroTriple, kZeroTriple);
  lens::TransformOutputPixel(prepared, mode, static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row), x,
                             y, weight);
  // A weight that is not a number fails this comparison too and counts as outside.
  return weight > 0.0 ? kOptraInside : kOptraOutside;
}

}  // namespace hlx::optra
