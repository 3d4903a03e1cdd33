// SSE4.1 group samplers: four positions per call. Compiled with -msse4.1.
#include <smmintrin.h>

#include <cstring>

#include "libs/optra/sampling/HLXBicubic.h"

namespace {

#include "libs/mp4mux/media/simd/HLXVectorOps_SSE41.inl"

// No gather in SSE4.1: one scalar load per lane.
inline VI Load32(const uint8_t* base, VI offsets) {
  alignas(16) int32_t off[kLanes];
  _mm_store_si128(reinterpret_cast<VI*>(off), offsets);
  alignas(16) uint32_t v[kLanes];
  for (int j = 0; j < kLanes; ++j) std::memcpy(&v[j], base + off[j], 4);
  return _mm_load_si128(reinterpret_cast<const VI*>(v));
}

// The 4 bytes from each offset, loaded no later than cap and shifted into
// place so a load at the very end of the image does not run past it.
inline VI Load32Capped(const uint8_t* base, VI offsets, int32_t cap) {
  alignas(16) int32_t off[kLanes];
  _mm_store_si128(reinterpret_cast<VI*>(off), offsets);
  alignas(16) uint32_t v[kLanes];
  for (int j = 0; j < kLanes; ++j) {
    const int32_t at = off[j] < cap ? off[j] : cap;
    uint32_t word;
    std::memcpy(&word, base + at, 4);
    v[j] = word >> (8 * (off[j] - at));
  }
  return _mm_load_si128(reinterpret_cast<const VI*>(v));
}

#include "libs/optra/sampling/HLXBicubicGroupKernels.inl"

}  // namespace

HLX_DEFINE_GROUP_SAMPLERS(4)
