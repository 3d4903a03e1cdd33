#include "libs/kpmatch/Veka.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "libs/kpmatch/Candidates.h"
#include "libs/kpmatch/Descriptor.h"
#include "libs/kpmatch/Filters.h"
#include "libs/kpmatch/Grid.h"
#include "libs/kpmatch/Paral.h"
#include "libs/kpmatch/ParamReaders.h"
#include "libs/kpmatch/PixelConvert.h"

namespace fpu {

namespace {

// The descriptor smoothing kernels by (desc_gaus_size % 100) / 2.
constexpr int kDescriptorKernels[6] = {0, 19, 20, 21, 22, 13};

bool parseSeed(const std::string& text, uint64_t& seed) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  for (const char* p = first; p != last; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  const auto [end, ec] = std::from_chars(first, last, seed);
  return ec == std::errc() && end == last;
}

// A view of the rectangle (x, y, w, h) of m.
zve::XMatM viewOf(const zve::XMatM& m, int x, int y, int w, int h) {
  zve::XMatM view = m;
  zve::XMat& v = view.header();
  v.data += static_cast<ptrdiff_t>(y) * v.step + static_cast<ptrdiff_t>(x) * zve::pixelSize(v.type);
  v.cols = w;
  v.rows = h;
  return view;
}

template <typename Op>
void rows(int count, Op op) {
  paral::parallelFor(paral::policyFor(paral::kStatic), 0, count, op);
}

// A float image header whose every row is the same row at data (step 0):
// a thread's one-row stand-in for an image of rows x cols.
zve::XMat rowStandIn(float* data, int rows, int cols) {
  zve::XMat h;
  h.cols = cols;
  h.rows = rows;
  h.step = 0;
  h.data = reinterpret_cast<uint8_t*>(data);
  h.type = zve::kDepthF32;
  return h;
}

// count rows of cols floats for each thread of the policy, kept in store.
float* threadRowsFor(std::vector<float>& store, const paral::ParallelPolicy& policy, int count, int cols) {
  const size_t n = static_cast<size_t>(std::max(policy.threadCount, 1)) * static_cast<size_t>(count) *
                   static_cast<size_t>(std::max(cols, 1));
  if (store.size() < n) store.resize(n);
  return store.data();
}

}  // namespace

void LevelStore::make(int levels, bool direct) {
  images8.assign(static_cast<size_t>(levels), zve::XMat_<uint8_t>());
  images16.assign(static_cast<size_t>(levels), zve::XMat_<uint16_t>());
  direct8 = direct;
}

zve::XMat_<uint8_t> LevelStore::level8(int i) {
  if (i < 0 || static_cast<size_t>(i) >= images8.size()) return zve::XMat_<uint8_t>();
  zve::XMat_<uint8_t>& image = images8[static_cast<size_t>(i)];
  if (!direct8 && image.data() == nullptr && static_cast<size_t>(i) < images16.size()) {
    const zve::XMat_<uint16_t>& source = images16[static_cast<size_t>(i)];
    if (source.data() != nullptr) {
      image.create(source.rows(), source.cols(), zve::kDepthU8, -1);
      if (image.data() != nullptr) {
        PixelRowContext ctx{&source.header(), &image.header(), 0, 0};
        rows(source.rows(), [&](int r) { reduce10To8(ctx, r); });
      }
    }
  }
  return image;
}

int VEKA_Impl::border() const {
  const int half = patchSize_ / 2;
  int descHalf = half;
  if (rotating) descHalf = static_cast<int>(std::ceil(half * std::sqrt(2.0)));
  return std::max(edgeThreshold, descHalf) + 1;
}

VEKA_Impl::Area VEKA_Impl::workArea(const GridIF& grid, int cols, int rows) const {
  const int64_t m = patchSize_ / 2 + 8;
  const int64_t left = grid.areaLeft();
  const int64_t top = grid.areaTop();
  const int64_t right = left + grid.areaWidth();
  const int64_t bottom = top + grid.areaHeight();
  const int64_t x0 = std::max<int64_t>(0, left - m);
  const int64_t y0 = std::max<int64_t>(0, top - m);
  const int64_t x1 = std::min<int64_t>(cols, right + m);
  const int64_t y1 = std::min<int64_t>(rows, bottom + m);
  return Area{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::max<int64_t>(x1 - x0, 0)),
              static_cast<int>(std::max<int64_t>(y1 - y0, 0))};
}

VEKA_Impl::Area VEKA_Impl::filterRegion(int mode, const Area& a, int r, int cols, int rows) const {
  int64_t x = 0, y = 0, w = 0, h = 0;
  switch (mode) {
    case 0:
    case 1:
    case 2:
      return Area{0, 0, cols, rows};
    case 3:
    case 6:
      x = int64_t{a.x} + 7;
      y = int64_t{a.y} + 7;
      w = int64_t{a.width} - 14;
      h = int64_t{a.height} - 14;
      break;
    case 4:
      x = int64_t{a.x} + r;
      y = int64_t{a.y} + r;
      w = int64_t{a.width} - 2 * r;
      h = int64_t{a.height} - 2 * r;
      break;
    case 5:
      x = std::max<int64_t>(int64_t{a.x} - r, r);
      y = std::max<int64_t>(int64_t{a.y} - r, r);
      w = std::min<int64_t>(cols - r, x + a.width + 2 * r) - x;
      h = std::min<int64_t>(rows - r, y + a.height + 2 * r) - y;
      break;
    case 7:
      x = std::max<int64_t>(int64_t{a.x} - r + 7, r);
      y = std::max<int64_t>(int64_t{a.y} - r + 7, r);
      w = std::min<int64_t>(cols - r, x + a.width + 2 * r - 14) - x;
      h = std::min<int64_t>(rows - r, y + a.height + 2 * r - 14) - y;
      break;
    default:
      return Area{0, 0, 0, 0};
  }
  if (mode != 6) {
    // The inner form reads r columns beyond the region: keep them in the image.
    const int64_t end = std::min<int64_t>(x + w, cols - r);
    x = std::max<int64_t>(x, r);
    w = end - x;
  }
  const int64_t endY = std::min<int64_t>(y + h, rows);
  y = std::max<int64_t>(y, 0);
  h = endY - y;
  if (w < 1 || h < 1) return Area{0, 0, 0, 0};
  return Area{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
}

const zve::XMat_<float>& VEKA_Impl::response(int imageIndex) const {
  static const zve::XMat_<float> kEmpty;
  const auto& list = responseImages[imageIndex & 1];
  return list.empty() ? kEmpty : list[0];
}

bool VEKA_Impl::read(const ParamNode& s) {
  try {
    return readParameters(s);
  } catch (...) {  // no exception leaves the library
    return false;
  }
}

bool VEKA_Impl::readParameters(const ParamNode& s) {
  scaleFactor = readDouble(s, "scaleFactor", scaleFactor);
  nlevels = readInt(s, "nlevels", nlevels);
  edgeThreshold = readInt(s, "edgeThreshold", edgeThreshold);
  firstLevel = readInt(s, "firstLevel", firstLevel);
  wtaK = readInt(s, "wta_k", wtaK);
  patchSize_ = readInt(s, "patchSize", patchSize_);
  rotating = readYesNo(s, "rotating", rotating);
  refining = readInt(s, "refining", refining);
  gammaMode = readInt(s, "gamma_mode", gammaMode);
  descGausSize = readInt(s, "desc_gaus_size", descGausSize);
  descBytesKey = readInt(s, "desc_bytes", descBytesKey);
  const int64_t bitsDefault = static_cast<int64_t>(descBytesKey) * 8 / 2;
  descBits = readInt(s, "desc_bits", static_cast<int32_t>(std::clamp<int64_t>(bitsDefault, INT32_MIN, INT32_MAX)));
  filterMode = readInt(s, "filter_mode", filterMode);
  detType = readInt(s, "det_type", detType);
  descImageMode = readInt(s, "desc_image_mode", descImageMode);
  lpfBit = readInt(s, "lpf_bit", lpfBit);
  rndMode = readInt(s, "rnd_mode", rndMode);
  rSigma = readFloat(s, "rSigma", rSigma);
  weightDist_ = readInt(s, "weightDist", weightDist_);
  posLimit = readInt(s, "posLimit", posLimit);
  readStringValue(s["rndSeedMake"], rndSeedMakeText, rndSeedMakeText);
  readStringValue(s["rndSeedSelect"], rndSeedSelectText, rndSeedSelectText);
  nfeatures = readInt(s, "nfeatures", nfeatures);
  scoreType = readInt(s, "scoreType", scoreType);
  dsMode = readInt(s, "ds_mode", dsMode);
  noExtremaSuppression = readInt(s, "no_extrema_suppression", noExtremaSuppression);
  hSigma = readFloat(s, "h_sigma", hSigma);
  shiftAbd = readInt(s, "shift_abd", shiftAbd);
  shiftDet = readInt(s, "shift_det", shiftDet);
  shiftRes = readInt(s, "shift_res", shiftRes);
  mulSubpixel = readInt(s, "mul_subpixel", mulSubpixel);
  patchIntCalcPattern = readInt(s, "patchIntCalcPattern", patchIntCalcPattern);

  // Values the flow cannot run are refused before anything depends on them.
  if (nlevels < 1 || nlevels > kMaxLevels) return false;
  readPerLevelInts(s, "filter_type", filterTypes, nlevels);
  if (s["fastThreshold"].valid()) readPerLevelFloats(s, "fastThreshold", thresholds, nlevels);
  readPerLevelFloats(s, "res_th", thresholds, nlevels);
  if (!parseSeed(rndSeedMakeText, rndSeedMake) || !parseSeed(rndSeedSelectText, rndSeedSelect)) return false;
  if (wtaK != 1 || refining < 0 || refining > 4 || descImageMode != 0 || detType == 8 || patchSize_ < 1 ||
      descBits < 8 || (rndMode != 0 && rndMode != 1)) {
    return false;
  }
  for (int i = 0; i < nlevels; ++i) {
    if (filterTypes[i] >= kLowPassKernels) return false;
  }
  if (lpfBit != 0 && (nlevels != 1 || firstLevel != 0)) return false;
  // The border and the patch size each widen every level image on all four
  // sides, and the border sum is int arithmetic: past a few hundred pixels no
  // frame gains anything, and near the int limit the sum wraps.
  if (edgeThreshold > kMaxBorder || patchSize_ > kMaxBorder) return false;
  if (!std::isfinite(scaleFactor) || scaleFactor <= 0.0) return false;

  // The chain is made once: equal parameters always give the same chain.
  const std::vector<Offset> pool = makePointPool(patchSize_, rndMode, rSigma, rndSeedMake);
  const ChainRules rules{descBytes() * 8, patchSize_, weightDist_, posLimit};
  std::vector<std::string> table{"No, lengthX, lengthY\n"};
  chain_ = makeChain(pool, rules, rndSeedSelect, [&](int i, int dx, int dy) {
    table.push_back(std::to_string(i) + "," + std::to_string(dx) + "," + std::to_string(dy) + "\n");
  });
  if (chain_.empty()) return false;
  writeChainTable(table);
  return true;
}

bool VEKA_Impl::buildFloatPyramid(const zve::XMat& image, const GridIF& grid) {
  const int cols = image.cols;
  const int rowCount = image.rows;
  zve::XMatM linear;
  zve::XMatM input;
  if (image.type == zve::kDepthU8) {
    linear.create(rowCount, cols, zve::kDepthF32, -1);
    if (linear.data() == nullptr) return false;
    PixelRowContext ctx{&image, &linear.header(), 0, 0};
    rows(rowCount, [&](int r) { linearize22Row(ctx, r); });
    input = linear;
  } else {
    input.attach(rowCount, cols, image.type, image.data, image.step);
  }
  LevelStore store;
  store.make(nlevels, false);
  levelScales_[0] = 1.0f;

  const int index = filterTypes[0];
  const int r = lowPassRadius(index);
  zve::XMatM& filtered = work_.filtered;
  const bool kept = reuseFloatBlock(filtered, rowCount, cols);
  if (filtered.data() == nullptr) return false;
  const Area region = filterRegion(filterMode, workArea(grid, cols, rowCount), r, cols, rowCount);
  // Only the region is written below: a kept image filtered over the same
  // region is still zero outside it.
  const Area& last = work_.filteredRegion;
  if (!kept || last.x != region.x || last.y != region.y || last.width != region.width ||
      last.height != region.height) {
    work_.filteredRegion = Area{0, 0, -1, -1};
    paral::fillZero(filtered.data(), filtered.mem()->size);
  }
  work_.filteredRegion = region;
  const bool whole = filterMode <= 2;
  const bool bordered = whole || filterMode == 6;
  const bool clampResult = filterMode == 2;
  const bool inRegion = region.width > 0;
  // No kernel, or too small a region: the input passes unfiltered.
  const bool filtering = inRegion && lowPassFilters(region.height, region.width, index);
  zve::XMatM from;
  zve::XMatM to;
  zve::XMatM across;  // the horizontal pass over the region
  FilterKernel kernel;
  if (inRegion) {
    from = viewOf(input, region.x, region.y, region.width, region.height);
    to = viewOf(filtered, region.x, region.y, region.width, region.height);
  }
  if (filtering) {
    // The low-pass of the region as lowPassFloat runs it, its vertical half
    // in the row loop below together with the encodings of the row.
    kernel = makeLowPassKernel(index);
    if (bordered) {
      reuseFloatBlock(work_.filterTemp, region.height, region.width);
      across = work_.filterTemp;
    } else {
      // The inner form repeats the first and last filtered rows beyond
      // them; every row of the padded image is written.
      across = paddedFloatView(work_.filterTemp, region.height, region.width, kernel.radius, 0);
    }
    if (across.data() == nullptr) return false;
    const zve::XMat& a = across.header();
    rows(region.height, [&](int y) { horizontalPassRow(kernel, from.header(), a, y, 0, bordered); });
    if (!bordered) {
      const size_t rowBytes = static_cast<size_t>(region.width) * sizeof(float);
      for (int j = 1; j <= kernel.radius; ++j) {
        std::memcpy(zve::rowPtr<float>(a, -j), zve::rowPtr<float>(a, 0), rowBytes);
        std::memcpy(zve::rowPtr<float>(a, region.height - 1 + j), zve::rowPtr<float>(a, region.height - 1), rowBytes);
      }
    }
  }
  zve::XMat_<uint16_t>& level16 = store.images16[0];
  if (!levelStore.images16.empty()) {
    // The last frame's level image is taken over (and written anew in
    // full) when no one else holds it.
    level16 = levelStore.images16[0];
    levelStore.images16[0] = zve::XMat_<uint16_t>();
  }
  level16.create(rowCount, cols, zve::kDepthU16, -1);
  if (level16.data() == nullptr) return false;
  // The 8-bit level is made here, from each 10-bit row as it is encoded.
  zve::XMat_<uint8_t>& level8 = store.images8[0];
  level8.create(rowCount, cols, zve::kDepthU8, -1);
  if (level8.data() == nullptr) return false;
  PixelRowContext encode{&filtered.header(), &level16.header(), gammaMode, 0};
  PixelRowContext reduce{&level16.header(), &level8.header(), 0, 0};
  const ClampRowContext clamp{nullptr, &to.header(), 0};
  rows(rowCount, [&](int y) {
    const int ry = y - region.y;
    if (inRegion && ry >= 0 && ry < region.height) {
      if (filtering) {
        verticalPassRow(kernel, across.header(), to.header(), ry, bordered);
        if (clampResult) clampUnitRow(clamp, ry);
      } else {
        std::memcpy(zve::rowPtr<uint8_t>(to.header(), ry), zve::rowPtr<uint8_t>(from.header(), ry),
                    static_cast<size_t>(region.width) * 4);
      }
    }
    encodeRow10(encode, y);
    reduce10To8(reduce, y);
  });
  levelStore = std::move(store);
  return true;
}

bool VEKA_Impl::buildLowPassPyramid(const zve::XMat& image) {
  LevelStore store;
  store.make(nlevels, true);
  const int b = border();
  for (int i = 0; i < nlevels; ++i) {
    const double scale = std::pow(scaleFactor, i - firstLevel);
    levelScales_[static_cast<size_t>(i)] = static_cast<float>(scale);
    if (i != firstLevel) continue;  // only the level of scale 1 can be built
    const int cols = image.cols;
    const int rowCount = image.rows;
    zve::XMatM scratch;
    scratch.create(rowCount + 2 * b, cols + 2 * b, zve::kDepthU8, -1);
    if (scratch.data() == nullptr) return false;
    zve::XMatM level = viewOf(scratch, b, b, cols, rowCount);
    zve::XMatM codes;
    codes.create(rowCount, cols, zve::kDepthU16, -1);
    if (codes.data() == nullptr) return false;
    PixelRowContext in{&image, &codes.header(), 0, 0};
    rows(rowCount, [&](int y) { linearize22Row12(in, y); });
    zve::XMatM smooth;
    lowPassU16(codes, smooth, filterTypes[i]);
    if (smooth.data() == nullptr) return false;
    PixelRowContext out{&smooth.header(), &level.header(), 0, 0};
    rows(rowCount, [&](int y) { encode12To8(out, y); });
    replicateBorder8(level.header(), level.header(), b, b, b, b);
    store.images8[static_cast<size_t>(i)] = level;
  }
  levelStore = std::move(store);
  return true;
}

bool VEKA_Impl::detectLevel0(int imageIndex, KeypointSet& set, const GridIF& grid) {
  const zve::XMat_<uint8_t> level = levelStore.level8(0);
  if (level.data() == nullptr) return false;
  const zve::XMat& p = level.header();
  float th = thresholds[0];
  if (!(th >= 0.0f)) th = 0.0f;
  const int64_t left = grid.areaLeft();
  const int64_t top = grid.areaTop();
  const int x0 = static_cast<int>(std::max<int64_t>(left, 0));
  const int y0 = static_cast<int>(std::max<int64_t>(top, 0));
  const int w = static_cast<int>(std::min<int64_t>(p.cols, left + grid.areaWidth()) - x0);
  const int h = static_cast<int>(std::min<int64_t>(p.rows, top + grid.areaHeight()) - y0);
  if (w < 1 || h < 1) {
    std::fill(set.cellCounts.begin(), set.cellCounts.end(), 0);
    set.total = 0;
    return true;
  }

  // First derivatives (Scharr, unnormalised) over the area and 2 pixels
  // around it; reads beyond the level image take its nearest edge pixel.
  // Every pixel of lx and ly, margins included, is written.
  zve::XMat_<float> lx = paddedFloatView(work_.lx, h, w, 2, 2);
  zve::XMat_<float> ly = paddedFloatView(work_.ly, h, w, 2, 2);
  // The horizontal halves of the second derivatives, over the rows -1 ... h
  // (their column margins are never written nor read).
  zve::XMat_<float> hxx = paddedFloatView(work_.hxx, h, w, 1, 1);
  zve::XMat_<float> hxy = paddedFloatView(work_.hxy, h, w, 1, 1);
  zve::XMat_<float> hyy = paddedFloatView(work_.hyy, h, w, 1, 1);
  if (lx.data() == nullptr || ly.data() == nullptr || hxx.data() == nullptr || hxy.data() == nullptr ||
      hyy.data() == nullptr) {
    return false;
  }
  std::vector<int> colIndex(static_cast<size_t>(w + 6));
  for (int x = -3; x < w + 3; ++x) colIndex[static_cast<size_t>(x + 3)] = std::clamp(x0 + x, 0, p.cols - 1);
  const int* cx = colIndex.data() + 3;

  // Second derivatives: derivative (-1, 0, 1) along one axis, smoothing
  // (3/32, 10/32, 3/32) along the other.
  static const float kDerivative[3] = {-1.0f, 0.0f, 1.0f};
  static const float kSmoothing[2] = {10.0f / 32.0f, 3.0f / 32.0f};
  const FilterKernel derivative = makeGeneralKernel(kDerivative, 1);
  const FilterKernel smoothing = makeSymmetricKernel(kSmoothing, 1);

  // One loop for a row's first derivatives and the horizontal passes that
  // read only that row.
  paral::parallelFor(paral::policyFor(paral::kStatic), -2, h + 2, [&](int y) {
    const uint8_t* up = zve::rowPtr<uint8_t>(p, std::clamp(y0 + y - 1, 0, p.rows - 1));
    const uint8_t* mid = zve::rowPtr<uint8_t>(p, std::clamp(y0 + y, 0, p.rows - 1));
    const uint8_t* down = zve::rowPtr<uint8_t>(p, std::clamp(y0 + y + 1, 0, p.rows - 1));
    float* outX = zve::rowPtr<float>(lx.header(), y);
    float* outY = zve::rowPtr<float>(ly.header(), y);
    for (int x = -2; x < w + 2; ++x) {
      const int l = cx[x - 1], c = cx[x], r = cx[x + 1];
      outX[x] = static_cast<float>(3 * (up[r] - up[l] + down[r] - down[l]) + 10 * (mid[r] - mid[l]));
      outY[x] = static_cast<float>(3 * (down[l] - up[l] + down[r] - up[r]) + 10 * (down[c] - up[c]));
    }
    if (y >= -1 && y <= h) {
      horizontalPassRow(derivative, lx.header(), hxx.header(), y, 0, false);
      horizontalPassRow(smoothing, lx.header(), hxy.header(), y, 0, false);
      horizontalPassRow(smoothing, ly.header(), hyy.header(), y, 0, false);
    }
  });

  reuseFloatBlock(work_.eigen, h, w);
  // The response image stays with the detector until the next detection of
  // this index: the kept one is let go first so that its block can be reused.
  auto& list = responseImages[imageIndex & 1];
  zve::XMatM& detBlock = work_.det[imageIndex & 1];
  for (auto& kept : list) {
    if (kept.mem() != nullptr && kept.mem() == detBlock.mem()) kept = zve::XMat_<float>();
  }
  // Only the inside of det is written: its zero margins stay zero.
  zve::XMat_<float> det = paddedFloatView(detBlock, h, w, 1, 1);
  const zve::XMatM& eigen = work_.eigen;
  if (det.data() == nullptr || eigen.data() == nullptr) return false;
  // One loop for a row's vertical passes and its Hessian response; the
  // second derivatives of a row are read by that row's response only, so
  // each thread keeps them in three rows of its own.
  const paral::ParallelPolicy policy = paral::policyFor(paral::kStatic);
  float* second = threadRowsFor(work_.threadRows, policy, 3, w);
  paral::parallelFor(policy, 0, h, [&](int y, int thread) {
    float* mine = second + static_cast<size_t>(thread) * 3 * static_cast<size_t>(w);
    const zve::XMat lxx = rowStandIn(mine, h, w);
    const zve::XMat lxy = rowStandIn(mine + w, h, w);
    const zve::XMat lyy = rowStandIn(mine + 2 * static_cast<size_t>(w), h, w);
    verticalPassRow(smoothing, hxx.header(), lxx, y, false);
    verticalPassRow(derivative, hxy.header(), lxy, y, false);
    verticalPassRow(derivative, hyy.header(), lyy, y, false);
    const HessianRowContext hc{&lxx, &lxy, &lyy, &det.header(), &eigen.header(), 1.0f};
    hessianResponseRow(hc, y);
  });

  if (!detectCandidates(set, ScanContext{&eigen.header(), x0, y0, th})) return false;
  if (refining >= 1) {
    RefineContext rc{&set, x0, y0, &det.header(), refining};
    paral::parallelFor(paral::policyFor(paral::kGuided), 0, grid.numCells(),
                       [&](int cell) { refineCellKeypoints(rc, cell); });
  }
  list.assign(static_cast<size_t>(nlevels), zve::XMat_<float>());
  list[0] = det;
  return true;
}

bool VEKA_Impl::detect(int imageIndex, const zve::XMat& image, KeypointSet& set) {
  if (image.data == nullptr || (image.type != zve::kDepthU8 && image.type != zve::kDepthF32)) return false;
  if (image.type == zve::kDepthF32 && lpfBit != 0) return false;
  if (image.rows < 1 || image.cols < 1 || set.grid == nullptr) return false;
  if (static_cast<int64_t>(image.step) < static_cast<int64_t>(image.cols) * zve::pixelSize(image.type)) return false;
  const GridIF& grid = *set.grid;
  try {
    levelScales_.assign(static_cast<size_t>(nlevels), 0.0f);
    const bool built = (image.type == zve::kDepthU8 && lpfBit != 0) ? buildLowPassPyramid(image)
                                                                     : buildFloatPyramid(image, grid);
    if (built && detType != 6) return true;  // other kinds detect nothing
    if (built && detectLevel0(imageIndex, set, grid)) return true;
  } catch (...) {  // no exception leaves the library
  }
  std::fill(set.cellCounts.begin(), set.cellCounts.end(), 0);
  set.total = 0;
  return false;
}

void VEKA_Impl::describe(int /*imageIndex*/, KeypointSet& set, zve::XMatM& descriptors) {
  const int n = set.total;
  if (n <= 0) {
    descriptors.attach(0, 0, descriptors.type(), nullptr, 0);
    return;
  }
  try {
    descriptors.create(n, descBytes(), zve::extract_TypeCID(descriptors.type()) == 0 ? descriptors.type() : 0, -1);
    if (descriptors.data() == nullptr) return;
    std::vector<zve::XMat> levels(static_cast<size_t>(nlevels));
    for (int i = 0; i < nlevels; ++i) {
      zve::XMat_<uint8_t> level = levelStore.level8(i);
      if (level.data() != nullptr && descGausSize >= 1) {
        const int gamma = descGausSize / 100;
        const int kernel = kDescriptorKernels[std::min((descGausSize % 100) / 2, 5)];
        const int lr = level.rows();
        const int lc = level.cols();
        zve::XMat_<uint8_t> smoothed;
        smoothed.create(lr, lc, zve::kDepthU8, -1);
        if (smoothed.data() == nullptr) return;
        // The linear and the smoothed values of a row are read by that
        // row's next step only: each thread keeps them in rows of its own.
        const paral::ParallelPolicy policy = paral::policyFor(paral::kStatic);
        float* own = threadRowsFor(work_.threadRows, policy, 1, lc);
        auto threadRow = [&](int thread) { return rowStandIn(own + static_cast<size_t>(thread) * lc, lr, lc); };
        if (!lowPassFilters(lr, lc, kernel)) {
          paral::parallelFor(policy, 0, lr, [&](int y, int thread) {
            const zve::XMat linear = threadRow(thread);
            linearizeRow8(PixelRowContext{&level.header(), &linear, gamma, 0}, y);
            encodeRow8(PixelRowContext{&linear, &smoothed.header(), gamma, 0}, y);
          });
        } else {
          // The bordered low-pass in two loops: linearising a row and its
          // horizontal pass, then a row's vertical pass and its encoding.
          const FilterKernel smoothing = makeLowPassKernel(kernel);
          reuseFloatBlock(work_.blurTemp, lr, lc);
          const zve::XMatM& across = work_.blurTemp;
          if (across.data() == nullptr) return;
          paral::parallelFor(policy, 0, lr, [&](int y, int thread) {
            const zve::XMat linear = threadRow(thread);
            linearizeRow8(PixelRowContext{&level.header(), &linear, gamma, 0}, y);
            horizontalPassRow(smoothing, linear, across.header(), y, 0, true);
          });
          paral::parallelFor(policy, 0, lr, [&](int y, int thread) {
            const zve::XMat blurred = threadRow(thread);
            verticalPassRow(smoothing, across.header(), blurred, y, true);
            encodeRow8(PixelRowContext{&blurred, &smoothed.header(), gamma, 0}, y);
          });
        }
        levelStore.images8[static_cast<size_t>(i)] = smoothed;
        level = smoothed;
      }
      levels[static_cast<size_t>(i)] = level.header();
    }
    DescribeContext ctx{&levels, &levelScales_, &chain_, &descriptors.header(), 0, descBytes(), wtaK, &set};
    const int cells = set.grid != nullptr ? set.grid->numCells() : 0;
    if (set.cellCounts.size() < static_cast<size_t>(cells)) return;
    paral::parallelFor(paral::policyFor(paral::kGuided), 0, cells, [&](int cell) { describeCell(ctx, cell); });
  } catch (...) {
    descriptors.attach(0, 0, descriptors.type(), nullptr, 0);
  }
}

}  // namespace fpu
