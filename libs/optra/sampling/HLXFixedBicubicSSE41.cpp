// The fixed-point kernel with SSE4.1 (one pixel per step). Compiled with
// -msse4.1 -mssse3.
#include <smmintrin.h>

#include <cstring>

#include "libs/optra/sampling/HLXFixedBicubic.h"

namespace {
#include "libs/optra/sampling/HLXFixedBicubicKernel.inl"
}  // namespace

uint32_t SampleFixedRun_RGB24_SSE41(const FixedSource& source, const FixedTapPosition* p, uint32_t n, bool swap,
                                    uint8_t* out, uint32_t* left) {
  // A copy of our own: the byte stores through out could otherwise alias the
  // caller's fields, which would then be read again for every pixel.
  const FixedSource src = source;
  const int16_t* weights = FixedBicubicWeights();
  const FixedRowWeights* rowWeights = FixedBicubicRowWeights();
  // Made once: building them took longer than sampling a short run.
  static const ChannelMasks kMasks[2] = {MakeChannelMasks(false), MakeChannelMasks(true)};
  const ChannelMasks masks = kMasks[swap];
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i, out += 3) {
    if (i % 8 == 0) PrefetchFixedSource(src, p, i, n);
    const FixedTapPosition& e = p[i];
    uint32_t v = 0;
    if (!(e.fx & kFixedUnusable)) {
      if (!FixedTapsInside(src, e)) {
        left[count++] = i;
        continue;
      }
      v = SamplePixel128(src, e, weights, rowWeights, masks);
    }
    StorePixel(out, v, i + 1 == n);
  }
  return count;
}
