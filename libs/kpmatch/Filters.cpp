/*
 * Smooths images and runs other separable kernels by filtering along the rows into an intermediate
 * image and then down its columns. The low-pass entry points choose a table kernel, decide whether
 * the image is filtered or passed on, and settle where the result goes; the separable functions
 * then run the two passes. The vertical pass reads neighbouring rows of the intermediate image, so
 * the horizontal pass has to be complete before it starts. The plain row forms read beyond the
 * position they write, so a caller provides margins or picks the bordered form. A failed
 * allocation ends the work early and without a message.
 */
#include "libs/kpmatch/Filters.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "libs/kpmatch/Paral.h"

namespace fpu {

namespace {

// Tap count and taps (centre first) of the low-pass kernels.
const LowPassEntry kLowPassTable[kLowPassKernels] = {
    {6, {0.99998f, 1.9088913e-05f, -1.6536105e-05f, 1.2847193e-05f, -8.752807e-06f, 5.0638937e-06f}},
    {5, {0.66666f, 0.26310992f, -0.11395766f, -4.2823976e-06f, 0.030161932f}},
    {5, {0.6f, 0.28894f, -0.07734675f, -0.04006137f, 0.033121794f}},
    {5, {0.5f, 0.3038095f, 1.6115146e-17f, -0.06815647f, -8.5299866e-18f}},
    {5, {0.4f, 0.28894f, 0.07734675f, -0.04006137f, -0.033121794f}},
    {6, {0.32f, 0.25651485f, 0.11906633f, 0.008542271f, -0.026834136f, -0.015329961f}},
    {8, {0.2f, 0.17857474f, 0.12514967f, 0.064820655f, 0.020470394f, 1.973993e-18f, -0.003915157f, -0.0034597793f}},
    {5, {0.16666f, 0.15189923f, 0.11395766f, 0.06815647f, 0.030161932f}},
    {6, {0.1f, 0.0938823f, 0.07734675f, 0.055139747f, 0.033121794f, 0.016118875f}},
    {8, {0.8f, 0.17857474f, -0.12514967f, 0.064820655f, -0.020470394f, -7.895972e-18f, 0.003915157f, -0.0034597793f}},
    {8, {0.9f, 0.0938823f, -0.07734675f, 0.055139747f, -0.033121794f, 0.016118875f, -0.0063348575f, 0.002943064f}},
    {11, {0.2f, 0.18288554f, 0.13806757f, 0.081775755f, 0.0319071f, 4.2100255e-18f, -0.012406215f, -0.0116602685f,
          -0.006351751f, -0.0021311278f, -6.2370747e-19f}},
    {11, {0.4f, 0.295915f, 0.08533045f, -0.050540198f, -0.05162677f, -8.420051e-18f, 0.020073678f, 0.0072064423f,
          -0.0039255978f, -0.0034482372f, -1.2474149e-18f}},
    {7, {0.132981f, 0.125794f, 0.106483f, 0.080657f, 0.05467f, 0.033159f, 0.017997f}},
    {5, {0.20416369f, 0.18017383f, 0.12383154f, 0.06628224f, 0.02763055f}},
    {5, {0.21416369f, 0.19017382f, 0.13383153f, 0.07628225f, 0.03763055f}},
    {3, {0.398942f, 0.241971f, 0.053991f}},
    {3, {0.448942f, 0.291971f, 0.103991f}},
    {8, {0.2f, 0.17219806f, 0.10806626f, 0.04633626f, 0.011069739f, 7.05206e-19f, -0.00060478604f, 6.0017604e-19f}},
    {2, {0.5f, 0.25f}},
    {3, {0.375f, 0.25f, 0.0625f}},
    {4, {0.28125f, 0.21875f, 0.109375f, 0.03125f}},
    {5, {0.234375f, 0.19921875f, 0.1171875f, 0.05078125f, 0.015625f}},
    {11, {0.09973557f, 0.09666703f, 0.08801633f, 0.075284354f, 0.06049268f, 0.045662273f, 0.0323794f, 0.02156933f,
          0.013497742f, 0.007934913f, 0.004382075f}},
    {4, {0.20416369f, 0.18017383f, 0.12383154f, 0.06628224f}},
};

// Images of 31 rows or columns or fewer are never low-passed.
constexpr int kSmallestFiltered = 32;

// Padded views are addressed through this with r below 0 and at or past rows, so r is not limited
// to the visible image.
inline const float* frow(const zve::XMat& m, int r) { return zve::rowPtr<float>(m, r); }
inline float* frowOut(const zve::XMat& m, int r) { return zve::rowPtr<float>(m, r); }
// Needs n of at least 1. With n = 5, -2 becomes 0 and 6 becomes 4.
inline int clampIndex(int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }

// One output pixel of a horizontal pass reading s[c + j] through at(j).
template <typename At>
inline float symmetricPixel(const FilterKernel& k, At at) {
  // The two side pixels are added before the multiplication, just as in the row-wise loops. Float
  // sums depend on the order, so a change here alone would let edge pixels differ from inner ones
  // in the last bits.
  float acc = at(0) * k.taps[0];
  for (int j = 1; j <= k.radius; ++j) acc = acc + (at(-j) + at(j)) * k.taps[j];
  return acc;
}
template <typename At>
inline float generalPixel(const FilterKernel& k, At at) {
  // Starts from zero and runs from the lowest offset upwards, the same order as the general branch
  // of the row-wise loops.
  float acc = 0.0f;
  for (int j = -k.radius; j <= k.radius; ++j) acc = acc + k.at(j) * at(j);
  return acc;
}
template <typename At>
inline float pixel(const FilterKernel& k, At at) {
  return k.symmetric ? symmetricPixel(k, at) : generalPixel(k, at);
}

// Tap by tap over the whole row, so that the column loop vectorises; every
// pixel still sums its terms in the order of the one-pixel form.
void horizontalRowPlain(const FilterKernel& k, const float* __restrict s, float* __restrict d, int first, int end) {
  // Reads s from first - radius to end - 1 + radius, and all of those must exist. Because of
  // __restrict, s and d must not overlap. An empty range (first >= end) writes nothing.
  if (k.symmetric) {
    const float t0 = k.taps[0];
    for (int c = first; c < end; ++c) d[c] = s[c] * t0;
    for (int j = 1; j <= k.radius; ++j) {
      const float t = k.taps[j];
      const float* left = s - j;
      const float* right = s + j;
      for (int c = first; c < end; ++c) d[c] = d[c] + (left[c] + right[c]) * t;
    }
    return;
  }
  for (int c = first; c < end; ++c) d[c] = 0.0f;
  for (int j = -k.radius; j <= k.radius; ++j) {
    const float t = k.at(j);
    const float* from = s + j;
    for (int c = first; c < end; ++c) d[c] = d[c] + t * from[c];
  }
}

// Only columns within radius of an edge pay for clamping. With radius 5 and 32 columns, 0 to 4 and
// 27 to 31 are clamped, while 5 to 26 read s[0] to s[31] directly.
void horizontalRowBordered(const FilterKernel& k, const float* s, float* d, int cols) {
  const int left = std::min(k.radius, cols);
  // The max keeps the three ranges from overlapping in a narrow row: with 8 columns and radius 5
  // it gives 5 rather than 3, so the plain range is empty and columns 5 to 7 are clamped.
  const int right = std::max(left, cols - k.radius);
  for (int c = 0; c < left; ++c) d[c] = pixel(k, [&](int j) { return s[clampIndex(c + j, cols)]; });
  horizontalRowPlain(k, s, d, left, right);
  for (int c = right; c < cols; ++c) d[c] = pixel(k, [&](int j) { return s[clampIndex(c + j, cols)]; });
}

// Adds up whole source rows instead of walking down each column, so memory is read in sequence.
// Rows r - radius to r + radius of src must exist, and the output row must not be one of them.
void verticalRowPlain(const FilterKernel& k, const zve::XMat& src, const zve::XMat& dst, int r) {
  float* __restrict d = frowOut(dst, r);
  const int cols = dst.cols;
  if (k.symmetric) {
    const float* s0 = frow(src, r);
    for (int c = 0; c < cols; ++c) d[c] = s0[c] * k.taps[0];
    for (int j = 1; j <= k.radius; ++j) {
      const float* up = frow(src, r - j);
      const float* down = frow(src, r + j);
      const float t = k.taps[j];
      for (int c = 0; c < cols; ++c) d[c] = d[c] + (up[c] + down[c]) * t;
    }
    return;
  }
  for (int c = 0; c < cols; ++c) d[c] = 0.0f;
  for (int j = -k.radius; j <= k.radius; ++j) {
    const float* s = frow(src, r + j);
    const float t = k.at(j);
    for (int c = 0; c < cols; ++c) d[c] = d[c] + t * s[c];
  }
}

// Looks up the clamped row again for each tap of each pixel, which is slow, so the passes keep it
// for rows near the top and bottom. For r = 1 and offset -3 it reads row 0.
void verticalRowBordered(const FilterKernel& k, const zve::XMat& src, const zve::XMat& dst, int r) {
  float* d = frowOut(dst, r);
  const int rows = src.rows;
  for (int c = 0; c < dst.cols; ++c) {
    d[c] = pixel(k, [&](int j) { return frow(src, clampIndex(r + j, rows))[c]; });
  }
}

}  // namespace

// The index is used as it comes, so the caller keeps it within 0 ... kLowPassKernels - 1.
const LowPassEntry& lowPassEntry(int index) { return kLowPassTable[index]; }

// An index past the end of the table also gives 0. Entry 0 has 6 taps and so radius 5.
int lowPassRadius(int index) {
  if (index < 0 || index >= kLowPassKernels) return 0;
  return kLowPassTable[index].count - 1;
}

// Scales the taps so that the centre plus twice the sides is 1, which keeps the level of a flat
// area. For {0.448942, 0.291971, 0.103991} the sum is 1.240866 and the taps become about 0.3618,
// 0.2353 and 0.0838.
FilterKernel makeLowPassKernel(int index) {
  const LowPassEntry& e = kLowPassTable[index];
  float sum = e.taps[0];
  for (int j = 1; j < e.count; ++j) sum = sum + e.taps[j] * 2.0f;
  const float inv = 1.0f / sum;
  FilterKernel k;
  for (int j = 0; j < e.count; ++j) k.taps[j] = inv * e.taps[j];
  k.radius = e.count - 1;
  k.centre = 0;
  k.symmetric = true;
  return k;
}

FixedPointKernel makeFixedPointKernel(int index) {
  const LowPassEntry& e = kLowPassTable[index];
  FixedPointKernel k;
  k.radius = e.count - 1;
  float sum = e.taps[0];
  int j = 1;
  // From radius 8 on, taps 1 to 8 are added in four partial sums and the rest one by one. Another
  // order may round the sum differently, and the truncation below can turn that into a tap that is
  // off by one.
  if (k.radius >= 8) {
    float a[4];
    for (int l = 0; l < 4; ++l) a[l] = e.taps[1 + l] * 2.0f + e.taps[5 + l] * 2.0f;
    sum = sum + ((a[0] + a[2]) + (a[1] + a[3]));
    j = 9;
  }
  for (; j <= k.radius; ++j) sum = sum + e.taps[j] * 2.0f;
  const float inv = 1.0f / sum;
  // The cast truncates towards zero, so the taps may add up to a little less than 4096. The entry
  // {0.448942, 0.291971, 0.103991} gives 1481, 963 and 343, in total 4093; a flat 1000 then
  // becomes 999 after one pass and 998 after two.
  for (int t = 0; t <= k.radius; ++t) k.taps[t] = static_cast<int32_t>((e.taps[t] * 4096.0f) * inv);
  return k;
}

// All 2 * radius + 1 taps must fit into kMaxTaps, so radius is at most 31. The taps are not
// normalised: a derivative kernel may add up to 0 and has no sum to divide by.
FilterKernel makeGeneralKernel(const float* taps, int radius) {
  FilterKernel k;
  for (int j = 0; j < 2 * radius + 1; ++j) k.taps[j] = taps[j];
  k.radius = radius;
  k.centre = radius;
  k.symmetric = false;
  return k;
}

// Reads radius + 1 taps. Only one side is stored, so radius may go up to kMaxTaps - 1.
FilterKernel makeSymmetricKernel(const float* taps, int radius) {
  FilterKernel k;
  for (int j = 0; j <= radius; ++j) k.taps[j] = taps[j];
  k.radius = radius;
  k.centre = 0;
  k.symmetric = true;
  return k;
}

void horizontalPassRow(const FilterKernel& kernel, const zve::XMat& src, const zve::XMat& dst, int row, int colMargin,
                       bool bordered) {
  if (bordered) {
    horizontalRowBordered(kernel, frow(src, row), frowOut(dst, row), src.cols);
    return;
  }
  // The source needs colMargin + radius readable columns beyond each side, the destination
  // colMargin writable ones.
  horizontalRowPlain(kernel, frow(src, row), frowOut(dst, row), -colMargin, src.cols + colMargin);
}

void verticalPassRow(const FilterKernel& kernel, const zve::XMat& src, const zve::XMat& dst, int row, bool bordered) {
  if (bordered) {
    const int rows = src.rows;
    const int top = std::min(kernel.radius, rows);
    const int bottom = std::max(top, rows - kernel.radius);
    // With 40 rows and radius 5, rows 0 to 4 and 35 to 39 repeat edge rows; the others find all
    // their neighbours inside the image.
    if (row < top || row >= bottom) {
      verticalRowBordered(kernel, src, dst, row);
      return;
    }
  }
  verticalRowPlain(kernel, src, dst, row);
}

void horizontalPass(const FilterKernel& kernel, const zve::XMat& src, const zve::XMat& dst, int rowMargin,
                    int colMargin, bool bordered) {
  const paral::ParallelPolicy policy = paral::policyFor(paral::kStatic);
  if (bordered) {
    paral::parallelFor(policy, 0, src.rows,
                       [&](int r) { horizontalRowBordered(kernel, frow(src, r), frowOut(dst, r), src.cols); });
    return;
  }
  // The margin rows are filtered as well, so that a later vertical pass finds filtered rows beyond
  // the image. Both images must have rowMargin rows above and below.
  paral::parallelFor(policy, -rowMargin, src.rows + rowMargin, [&](int r) {
    horizontalRowPlain(kernel, frow(src, r), frowOut(dst, r), -colMargin, src.cols + colMargin);
  });
}

void verticalPass(const FilterKernel& kernel, const zve::XMat& src, const zve::XMat& dst, bool bordered) {
  const paral::ParallelPolicy policy = paral::policyFor(paral::kStatic);
  const int rows = src.rows;
  if (!bordered) {
    // Without clamping, src must hold radius rows above and below the image; filterSeparable fills
    // them before it calls this.
    paral::parallelFor(policy, 0, rows, [&](int r) { verticalRowPlain(kernel, src, dst, r); });
    return;
  }
  // The clamped rows in the calling thread, then the inner rows in parallel.
  const int top = std::min(kernel.radius, rows);
  // Never less than top, so an image with few rows gets no row twice: 6 rows and radius 5 give top
  // = bottom = 5, and the parallel range is empty.
  const int bottom = std::max(top, rows - kernel.radius);
  for (int r = 0; r < top; ++r) verticalRowBordered(kernel, src, dst, r);
  for (int r = bottom; r < rows; ++r) verticalRowBordered(kernel, src, dst, r);
  paral::parallelFor(policy, top, bottom, [&](int r) { verticalRowPlain(kernel, src, dst, r); });
}

// Allocates the image with its margins and returns a view whose origin lies inside it. For 100 x
// 200 with margins 5 and 3 the block is 110 x 206 and the view starts 5 steps and 12 bytes into
// it.
zve::XMat_<float> makePaddedFloatImage(int rows, int cols, int rowMargin, int colMargin) {
  zve::XMatM whole;
  whole.create(rows + 2 * rowMargin, cols + 2 * colMargin, zve::kDepthF32, -1);
  zve::XMat_<float> view;
  if (whole.data() == nullptr) return view;
  paral::fillZero(whole.data(), whole.mem()->size);
  zve::XMat h = whole.header();
  h.data += static_cast<ptrdiff_t>(rowMargin) * h.step + static_cast<ptrdiff_t>(colMargin) * 4;
  h.rows = rows;
  h.cols = cols;
  // The view takes a hold on the storage along with the shifted header, so the pixels outlive the
  // local image.
  view.adopt(whole.mem(), h);
  return view;
}

bool reuseFloatBlock(zve::XMatM& block, int rows, int cols) {
  // A use count of 1 means that no view handed out earlier still refers to these pixels; writing
  // into a shared block would change them under its holder. The step must match too, because
  // callers count on rows without gaps.
  const bool kept = block.mem() != nullptr && block.mem().use_count() == 1 && block.data() != nullptr &&
                    block.rows() == rows && block.cols() == cols && block.type() == zve::kDepthF32 &&
                    static_cast<int64_t>(block.step(true)) == static_cast<int64_t>(cols) * 4;
  if (!kept) block.create(rows, cols, zve::kDepthF32, -1);
  return kept;
}

zve::XMat_<float> paddedFloatView(zve::XMatM& block, int rows, int cols, int rowMargin, int colMargin) {
  zve::XMat_<float> view;
  if (rows < 0 || cols < 0) return view;
  // Only the total size is compared, not how it splits into margins: 100 rows with margin 5 and 90
  // rows with margin 10 both ask for 110 and get the same block with its old pixels. A caller that
  // needs certain margin values has to write them itself.
  const bool kept = reuseFloatBlock(block, rows + 2 * rowMargin, cols + 2 * colMargin);
  if (block.data() == nullptr) return view;
  if (!kept) paral::fillZero(block.data(), block.mem()->size);
  zve::XMat h = block.header();
  h.data += static_cast<ptrdiff_t>(rowMargin) * h.step + static_cast<ptrdiff_t>(colMargin) * 4;
  h.rows = rows;
  h.cols = cols;
  // While this view lives, the block has a second holder, so another request on it allocates
  // instead of overwriting the view's pixels.
  view.adopt(block.mem(), h);
  return view;
}

void filterSeparable(const FilterKernel& kernel, const zve::XMat& src, const zve::XMat& dst, bool bordered,
                     zve::XMatM* scratch) {
  zve::XMatM own;
  // Without scratch, the intermediate image belongs to this call and is released on return.
  zve::XMatM& block = scratch != nullptr ? *scratch : own;
  if (bordered) {
    reuseFloatBlock(block, src.rows, src.cols);
    if (block.data() == nullptr) return;
    // The intermediate image needs no margins here, as both passes clamp their own reads.
    horizontalPass(kernel, src, block.header(), 0, 0, true);
    verticalPass(kernel, block.header(), dst, true);
    return;
  }
  const int r = kernel.radius;
  // Every row and column of the padded image is written below.
  zve::XMat_<float> temp = paddedFloatView(block, src.rows, src.cols, r, 0);
  if (temp.data() == nullptr || src.rows < 1) return;
  const zve::XMat& t = temp.header();
  horizontalPass(kernel, src, t, 0, 0, false);
  const size_t rowBytes = static_cast<size_t>(src.cols) * sizeof(float);
  // Has to stand between the passes: it copies rows that are already filtered horizontally, and
  // the vertical pass reads them. With 100 rows and r = 5, rows -1 to -5 repeat row 0 and rows 100
  // to 104 repeat row 99.
  for (int j = 1; j <= r; ++j) {
    std::memcpy(frowOut(t, -j), frow(t, 0), rowBytes);
    std::memcpy(frowOut(t, src.rows - 1 + j), frow(t, src.rows - 1), rowBytes);
  }
  verticalPass(kernel, t, dst, false);
}

namespace {

// 31 rows or columns are passed on, 32 are filtered. The upper limit of the index is tested by the
// callers.
bool tooSmallToFilter(const zve::XMatM& src, int index) {
  return index < 0 || src.rows() < kSmallestFiltered || src.cols() < kSmallestFiltered;
}

// With from null, each row is clamped in place.
void clampRows(const zve::XMat* from, const zve::XMat& to) {
  ClampRowContext ctx{from, &to, 0};
  paral::parallelFor(paral::policyFor(paral::kStatic), 0, to.rows, [&](int r) { clampUnitRow(ctx, r); });
}

}  // namespace

void lowPassFloat(const zve::XMatM& src, zve::XMatM& dst, int index, bool clampResult, bool bordered,
                  zve::XMatM* scratch) {
  // An index past the table is passed on as well. On this path dst shares the pixels of src, and
  // clampResult has no effect.
  if (tooSmallToFilter(src, index) || index >= kLowPassKernels) {
    dst = src;
    return;
  }
  const FilterKernel kernel = makeLowPassKernel(index);
  if (dst.data() != src.data()) {
    // A dst that already fits is written where it lies and keeps its step, so a view inside a
    // padded image stays attached to that image.
    if (dst.data() == nullptr || dst.rows() != src.rows() || dst.cols() != src.cols() ||
        zve::extract_TypeCID(dst.type()) != zve::kDepthF32) {
      dst.create(src.rows(), src.cols(), zve::kDepthF32, -1);
      if (dst.data() == nullptr) return;
    }
    filterSeparable(kernel, src.header(), dst.header(), bordered, scratch);
    if (clampResult) clampRows(nullptr, dst.header());
    return;
  }
  // dst and src start at the same pixel here, so the result is built in a separate image and src
  // stays readable until filtering has finished.
  zve::XMatM temp(src.rows(), src.cols(), zve::kDepthF32);
  if (temp.data() == nullptr) return;
  filterSeparable(kernel, src.header(), temp.header(), bordered);
  if (clampResult) {
    // The clamp reads temp and writes dst, so it also does the copying back.
    clampRows(&temp.header(), dst.header());
    return;
  }
  // Copied row by row because dst may be a view with a wider step than temp.
  for (int r = 0; r < src.rows(); ++r) {
    std::memcpy(frowOut(dst.header(), r), frow(temp.header(), r), static_cast<size_t>(src.cols()) * sizeof(float));
  }
}

namespace {

// acc is kept as the 32-bit integer sum would wrap; the low 16 bits of the
// arithmetically shifted sum are stored.
inline uint16_t fixedPixel(const FixedPointKernel& k, const uint16_t* s, int c, int cols, bool clamp) {
  // The sum is formed in 64 bits, then cut to 32 and shifted by 12 to undo the 4096 scale. Taps
  // 2048 and 1024 on pixel 100 with neighbours 80 and 121 give 410624, which is stored as 100; the
  // fraction is dropped.
  int64_t acc = static_cast<int64_t>(s[c]) * k.taps[0];
  for (int j = 1; j <= k.radius; ++j) {
    const int a = clamp ? clampIndex(c - j, cols) : c - j;
    const int b = clamp ? clampIndex(c + j, cols) : c + j;
    acc += static_cast<int64_t>(s[a] + s[b]) * k.taps[j];
  }
  const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(acc)));
  return static_cast<uint16_t>(wrapped >> 12);
}

// The same arithmetic as fixedPixel taken down a column. The two have to change together, or the
// passes would round differently.
inline uint16_t fixedPixelVertical(const FixedPointKernel& k, const zve::XMat& src, int r, int c, bool clamp) {
  const int rows = src.rows;
  int64_t acc = static_cast<int64_t>(zve::rowPtr<uint16_t>(src, r)[c]) * k.taps[0];
  for (int j = 1; j <= k.radius; ++j) {
    const int a = clamp ? clampIndex(r - j, rows) : r - j;
    const int b = clamp ? clampIndex(r + j, rows) : r + j;
    acc += static_cast<int64_t>(zve::rowPtr<uint16_t>(src, a)[c] + zve::rowPtr<uint16_t>(src, b)[c]) * k.taps[j];
  }
  const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(acc)));
  return static_cast<uint16_t>(wrapped >> 12);
}

void filterSeparableU16(const FixedPointKernel& k, const zve::XMat& src, const zve::XMat& dst) {
  // The intermediate image holds whole 16-bit values, so fractions are dropped once after each
  // pass.
  zve::XMatM temp(src.rows, src.cols, zve::kDepthU16);
  if (temp.data() == nullptr) return;
  const zve::XMat& t = temp.header();
  const int cols = src.cols;
  const int rows = src.rows;
  const paral::ParallelPolicy policy = paral::policyFor(paral::kStatic);
  paral::parallelFor(policy, 0, rows, [&](int r) {
    const uint16_t* s = zve::rowPtr<uint16_t>(src, r);
    uint16_t* d = zve::rowPtr<uint16_t>(t, r);
    const int left = std::min(k.radius, cols);
    const int right = std::max(left, cols - k.radius);
    for (int c = 0; c < left; ++c) d[c] = fixedPixel(k, s, c, cols, true);
    for (int c = left; c < right; ++c) d[c] = fixedPixel(k, s, c, cols, false);
    for (int c = right; c < cols; ++c) d[c] = fixedPixel(k, s, c, cols, true);
  });
  const int top = std::min(k.radius, rows);
  const int bottom = std::max(top, rows - k.radius);
  // clamp may be false only for rows that have radius rows on both sides; the calls below split
  // the image accordingly.
  auto row = [&](int r, bool clamp) {
    uint16_t* d = zve::rowPtr<uint16_t>(dst, r);
    for (int c = 0; c < cols; ++c) d[c] = fixedPixelVertical(k, t, r, c, clamp);
  };
  for (int r = 0; r < top; ++r) row(r, true);
  for (int r = bottom; r < rows; ++r) row(r, true);
  paral::parallelFor(policy, top, bottom, [&](int r) { row(r, false); });
}

}  // namespace

void lowPassU16(const zve::XMatM& src, zve::XMatM& dst, int index) {
  if (tooSmallToFilter(src, index) || index >= kLowPassKernels) {
    dst = src;
    return;
  }
  const FixedPointKernel kernel = makeFixedPointKernel(index);
  // The same steps as lowPassFloat, but with its own clamped edges in both passes, so src needs no
  // margins.
  if (dst.data() != src.data()) {
    if (dst.data() == nullptr || dst.rows() != src.rows() || dst.cols() != src.cols() ||
        zve::extract_TypeCID(dst.type()) != zve::kDepthU16) {
      dst.create(src.rows(), src.cols(), zve::kDepthU16, -1);
      if (dst.data() == nullptr) return;
    }
    filterSeparableU16(kernel, src.header(), dst.header());
    return;
  }
  zve::XMatM temp(src.rows(), src.cols(), zve::kDepthU16);
  if (temp.data() == nullptr) return;
  filterSeparableU16(kernel, src.header(), temp.header());
  for (int r = 0; r < src.rows(); ++r) {
    std::memcpy(zve::rowPtr<uint16_t>(dst.header(), r), zve::rowPtr<uint16_t>(temp.header(), r),
                static_cast<size_t>(src.cols()) * 2);
  }
}

// Repeats the conditions under which the low-pass functions filter. It has to change together with
// them, or callers would expect a filtered image where the source is passed on.
bool lowPassFilters(int rows, int cols, int index) {
  return index >= 0 && index < kLowPassKernels && rows >= kSmallestFiltered && cols >= kSmallestFiltered;
}

zve::XMat_<float> lowPassToFloat(const zve::XMatM& src, int index) {
  // When the image is filtered, src is read as floats and the result is a new image that shares
  // nothing with it.
  if (tooSmallToFilter(src, index) || index >= kLowPassKernels) return zve::XMat_<float>(src);
  zve::XMat_<float> result;
  result.create(src.rows(), src.cols(), zve::kDepthF32, -1);
  if (result.data() == nullptr) return result;
  filterSeparable(makeLowPassKernel(index), src.header(), result.header(), true);
  return result;
}

void replicateBorder8(const zve::XMat& src, const zve::XMat& dst, int top, int bottom, int left, int right) {
  const int rows = src.rows;
  const int cols = src.cols;
  // An edge pixel to repeat exists only if there is at least one row and one column.
  if (rows < 1 || cols < 1) return;
  auto srcRow = [&](int r) { return zve::rowPtr<uint8_t>(src, r); };
  auto dstRow = [&](int r) { return zve::rowPtr<uint8_t>(dst, r); };
  // The rows above and below come before the sides, because the sides of those rows are taken from
  // what is copied here; that is how the corners get the corner pixels. The inner pixels of dst
  // are not written.
  for (int r = 1; r <= top; ++r) std::memcpy(dstRow(-r), srcRow(0), static_cast<size_t>(cols));
  for (int r = rows; r < rows + bottom; ++r) std::memcpy(dstRow(r), srcRow(rows - 1), static_cast<size_t>(cols));
  auto sides = [&](uint8_t* d, uint8_t first, uint8_t last) {
    // left and right must not be negative, since they become unsigned byte counts. A row 7 8 9 5
    // with left 2 and right 1 ends up as 7 7 7 8 9 5 5.
    std::memset(d - left, first, static_cast<size_t>(left));
    std::memset(d + cols, last, static_cast<size_t>(right));
  };
  for (int r = -top; r < 0; ++r) sides(dstRow(r), dstRow(r)[0], dstRow(r)[cols - 1]);
  for (int r = 0; r < rows; ++r) sides(dstRow(r), srcRow(r)[0], srcRow(r)[cols - 1]);
  for (int r = rows; r < rows + bottom; ++r) sides(dstRow(r), dstRow(r)[0], dstRow(r)[cols - 1]);
}

void clampUnitRow(const ClampRowContext& ctx, int row) {
  const zve::XMat& d = *ctx.dst;
  const float* s = zve::rowPtr<float>(ctx.src != nullptr ? *ctx.src : d, row);
  float* out = zve::rowPtr<float>(d, row);
  for (int c = -ctx.margin; c < d.cols + ctx.margin; ++c) {
    const float v = s[c];
    // A NaN fails both comparisons and so reaches the final 0. A rewrite with min and max could
    // let it through.
    out[c] = (v >= 0.0f && v < 1.0f) ? v : (v >= 1.0f ? 1.0f : 0.0f);
  }
}

}  // namespace fpu
