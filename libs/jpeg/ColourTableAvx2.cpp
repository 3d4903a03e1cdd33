// The colour-table lookup with AVX2: the eight indices of a step are
// gathered from the table at once. Compiled with -mavx2.
#include <immintrin.h>

#include "libs/jpeg/ColourTableLookup.h"

namespace hlx::jpeg {

void LookUpColoursAvx2(const std::uint8_t* table, const std::uint8_t* in, std::uint8_t* out, std::uint64_t count) {
    // Per 128-bit lane, four pixels as dwords B | G << 8 | R << 16: the low
    // lane holds bytes 0..15 of the step, the high lane bytes 8..23.
    const __m256i toIndex = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 6, 5, 4, -1, 9, 8, 7,
                                             -1, 12, 11, 10, -1, 15, 14, 13, -1);
    // The gathered dwords R', G', B', x back to twelve bytes per lane.
    const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                             8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::uint64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint8_t* p = in + 3 * i;
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        const __m256i index = _mm256_shuffle_epi8(_mm256_set_m128i(high, low), toIndex);
        const __m256i offset = _mm256_add_epi32(index, _mm256_slli_epi32(index, 1));  // 3 bytes an entry
        const __m256i entries = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), offset, 1);
        const __m256i packed = _mm256_shuffle_epi8(entries, squeeze);
        const __m128i first = _mm256_castsi256_si128(packed), second = _mm256_extracti128_si256(packed, 1);
        std::uint8_t* q = out + 3 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_or_si128(first, _mm_slli_si128(second, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q + 16), _mm_srli_si128(second, 4));
    }
    LookUpColoursPortable(table, in + 3 * i, out + 3 * i, count - i);
}

}  // namespace hlx::jpeg
