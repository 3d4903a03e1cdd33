// SSE4.1 group samplers: four positions per call. Compiled with -msse4.1.
#include <smmintrin.h>

#include <cstring>

#include "libs/optra/sampling/HLXBicubic.h"

namespace {

#include "libs/mp4mux/media/simd/HLXVectorOps_SSE41.inl"

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// No gather in SSE4.1: one scalar load per lane.
inline VI Load32(const uint8_t* base, VI offsets) {
  return _mm_setr_epi32(int(LoadWord(base + _mm_cvtsi128_si32(offsets))),
                        int(LoadWord(base + _mm_extract_epi32(offsets, 1))),
                        int(LoadWord(base + _mm_extract_epi32(offsets, 2))),
                        int(LoadWord(base + _mm_extract_epi32(offsets, 3))));
}

// The 4 bytes from each offset, loaded no later than cap and shifted into
// place so a load at the very end of the image does not run past it. Only
// the last pixel of the image can need the shift.
inline VI Load32Capped(const uint8_t* base, VI offsets, int32_t cap) {
  const VI capV = _mm_set1_epi32(cap);
  const VI at = _mm_min_epi32(offsets, capV);
  const VI words = Load32(base, at);
  if (_mm_testz_si128(_mm_cmpgt_epi32(offsets, capV), _mm_cmpgt_epi32(offsets, capV))) return words;
  // Shift each lane right by 8 x (offset - at) bits; SSE4.1 has no variable
  // shift, so the lanes that need it are shifted one by one.
  alignas(16) uint32_t v[kLanes];
  alignas(16) int32_t shift[kLanes];
  _mm_store_si128(reinterpret_cast<VI*>(v), words);
  _mm_store_si128(reinterpret_cast<VI*>(shift), _mm_sub_epi32(offsets, at));
  for (int j = 0; j < kLanes; ++j) v[j] >>= 8 * shift[j];
  return _mm_load_si128(reinterpret_cast<const VI*>(v));
}

#include "libs/optra/sampling/HLXBicubicGroupKernels.inl"

inline void GroupRGB8(const GroupSource& s, const float* sx, const float* sy, float* c0, float* c1,
                      float* c2) {
  GroupRGB<1>(s, sx, sy, c0, c1, c2);
}

}  // namespace

HLX_DEFINE_GROUP_SAMPLERS(4)
