// AVX2 group samplers: eight positions per call. Compiled with -mavx2.
#include <immintrin.h>

#include "libs/optra/sampling/HLXBicubic.h"

namespace {

#include "libs/mp4mux/media/simd/HLXVectorOps_AVX2.inl"

inline VI Load32(const uint8_t* base, VI offsets) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offsets, 1);
}

// The 4 bytes from each offset, gathered no later than cap and shifted into
// place so a load at the very end of the image does not run past it.
inline VI Load32Capped(const uint8_t* base, VI offsets, int32_t cap) {
  const VI at = _mm256_min_epi32(offsets, _mm256_set1_epi32(cap));
  const VI shift = _mm256_slli_epi32(_mm256_sub_epi32(offsets, at), 3);
  return _mm256_srlv_epi32(Load32(base, at), shift);
}

#include "libs/optra/sampling/HLXBicubicGroupKernels.inl"

}  // namespace

HLX_DEFINE_GROUP_SAMPLERS(8)
