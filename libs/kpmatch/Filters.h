#pragma once
// Separable filters: a horizontal pass into a temporary float image, then a
// vertical pass into the destination. They serve the low-pass filters of
// the pyramid and of the descriptor image (an index into a table of 25
// kernels), a 12-bit fixed-point low-pass on 16-bit images, and the
// derivative filters of the Hessian response. Rows run in parallel with the
// static schedule; every output row is written by one iteration only.
#include <cstdint>

#include "libs/kpmatch/XMat.h"

namespace fpu {

constexpr int kLowPassKernels = 25;
constexpr int kMaxTaps = 64;

// A symmetric kernel keeps the centre tap in taps[0] and the side tap at
// distance j in taps[j]. A general kernel is addressed from its centre:
// taps[centre + j] for j = -radius ... radius.
struct FilterKernel {
  float taps[kMaxTaps] = {};
  int32_t radius = 0;
  int32_t centre = 0;  // index of the centre tap
  bool symmetric = true;

  float at(int offset) const { return taps[centre + offset]; }
};

// 4096 stands for 1.0.
struct FixedPointKernel {
  int32_t taps[kMaxTaps] = {};
  int32_t radius = 0;
};

// The table entry: tap count and taps, centre first, not normalised.
struct LowPassEntry {
  int32_t count;
  float taps[11];
};
const LowPassEntry& lowPassEntry(int index);
// Radius of a table entry (tap count - 1); 0 for a negative index.
int lowPassRadius(int index);

FilterKernel makeLowPassKernel(int index);
FixedPointKernel makeFixedPointKernel(int index);
// A general kernel from 2 x radius + 1 taps, the first at offset -radius.
FilterKernel makeGeneralKernel(const float* taps, int radius);
// A symmetric kernel from its centre tap and side taps, as given.
FilterKernel makeSymmetricKernel(const float* taps, int radius);

// One pass from a float source into a float destination of the same size.
// The inner form reads up to radius beyond each position; with margins the
// horizontal pass also covers the rows -rowMargin ... rows + rowMargin - 1
// and the columns -colMargin ... cols + colMargin - 1. The bordered form
// repeats edge pixels and ignores the margins.
void horizontalPass(const FilterKernel& kernel, const zve::XMat& src, const zve::XMat& dst, int rowMargin,
                    int colMargin, bool bordered);
void verticalPass(const FilterKernel& kernel, const zve::XMat& src, const zve::XMat& dst, bool bordered);
// One row of each pass, computed as the passes compute it (the bordered
// vertical form repeats edge rows only within radius of the top and bottom),
// so that a caller can run several passes of one row in a single loop.
void horizontalPassRow(const FilterKernel& kernel, const zve::XMat& src, const zve::XMat& dst, int row, int colMargin,
                       bool bordered);
void verticalPassRow(const FilterKernel& kernel, const zve::XMat& src, const zve::XMat& dst, int row, bool bordered);

// Horizontal then vertical pass; dst must already hold rows x cols floats.
// The inner form repeats the first and last horizontally filtered rows
// above and below the image instead of reading beyond it.
// scratch, when given, holds the intermediate image and is kept for the next
// call (reused while it has the size and nothing else shares it).
void filterSeparable(const FilterKernel& kernel, const zve::XMat& src, const zve::XMat& dst, bool bordered,
                     zve::XMatM* scratch = nullptr);

// A rows x cols float view inside a zero-filled image with the margins
// given; the view keeps the large image's step and shares its storage.
zve::XMat_<float> makePaddedFloatImage(int rows, int cols, int rowMargin, int colMargin);
// A block of rows x cols floats (step cols x 4) kept between calls: true
// when the block already had that size and no other holder, so its pixels
// are the ones last written; otherwise it is made afresh (data null when
// that fails).
bool reuseFloatBlock(zve::XMatM& block, int rows, int cols);
// The padded view of makePaddedFloatImage on a kept block; a block made
// afresh is zero-filled, a reused one keeps its pixels (margins included).
zve::XMat_<float> paddedFloatView(zve::XMatM& block, int rows, int cols, int rowMargin, int colMargin);

// Low-pass by table entry index. A negative index, or a source of 31 rows
// or columns or fewer, makes dst a second view of src. Otherwise dst gets
// src's size when it differs or has no pixels; filtering in place goes
// through a temporary image.
void lowPassFloat(const zve::XMatM& src, zve::XMatM& dst, int index, bool clampResult, bool bordered,
                  zve::XMatM* scratch = nullptr);
void lowPassU16(const zve::XMatM& src, zve::XMatM& dst, int index);
zve::XMat_<float> lowPassToFloat(const zve::XMatM& src, int index);
// Whether the low-pass functions filter an image of that size with that
// index (false: they pass the source on).
bool lowPassFilters(int rows, int cols, int index);

// Fills the margins of the 8-bit view dst from the edge pixels of src.
void replicateBorder8(const zve::XMat& src, const zve::XMat& dst, int top, int bottom, int left, int right);

// One row clamped to [0, 1] (a NaN gives 0), columns -margin ...
// cols + margin - 1, from src (or in place when src is null) into dst.
struct ClampRowContext {
  const zve::XMat* src = nullptr;
  const zve::XMat* dst = nullptr;
  int margin = 0;
};
void clampUnitRow(const ClampRowContext& ctx, int row);

}  // namespace fpu
