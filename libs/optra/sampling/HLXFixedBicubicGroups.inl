// Groups of eight pixels for the SSE4.1 and the AVX2 kernel (each compiles
// it for its own instruction set). Included inside an unnamed namespace,
// after HLXFixedBicubicKernel.inl.
//
// Nearly every pixel of a frame has its taps inside and lies in a group of
// eight that all do. For those the kernels make the taps of the group
// first, as offsets into the source and the weight tables, and sample the
// group from them: a run goes in chunks, the taps of all the chunk's groups
// made before any of them is sampled (made just before its pixels, a
// group's taps held its sampling up by about a tenth). The arithmetic is
// the one-pixel kernel's, so the bytes are the same.

// A pixel of a group: the byte offset from the source's start of the byte
// two before its first tap, and those of its column and row weight sets in
// their tables (16 bytes a set). The tap rows are read from two bytes
// before the first tap, so that the pass down the rows gives taps 0 and 1
// as Q6 values 2..7 of the first register and taps 2 and 3 as values 0..5
// of the second (the masks below); that needs a first tap column past the
// source's first.
struct GroupTap {
  uint32_t offset;
  uint16_t column, row;
};
static_assert(sizeof(GroupTap) == 8);

// What groups read of the source and the tables: the starts of the four tap
// rows of offset 0, so that a tap row is one load at a base plus the
// pixel's offset.
struct GroupSource {
  const uint8_t *row0, *row1, *row2, *row3;
  const uint8_t *columnWeights, *rowWeights;
};

inline GroupSource MakeGroupSource(const FixedSource& s) {
  return {s.data,
          s.data + s.stride,
          s.data + 2 * s.stride,
          s.data + 3 * s.stride,
          reinterpret_cast<const uint8_t*>(FixedBicubicWeights()),
          reinterpret_cast<const uint8_t*>(FixedBicubicRowWeights())};
}

// Whether a group can take p: its taps inside and its first tap column not
// the source's first.
inline bool GroupTakes(const FixedSource& s, const FixedTapPosition& p) {
  return FixedTapsInside(s, p) && p.x0 >= 1;
}

// The GroupTap of a position a group can take.
inline GroupTap GroupTapOf(const FixedSource& s, const FixedTapPosition& p) {
  return {uint32_t(uint64_t(p.y0) * s.stride + uint64_t(p.x0) * 3 - 2), uint16_t(p.fx * 16u),
          uint16_t((p.fy & kFixedFractionMask) * 16u)};
}

// Whether groups can address the source: their offsets are 32 bits, which a
// source of more than 4 GB may not have (there every pixel goes alone).
inline bool GroupsReach(const FixedSource& s) {
  return s.width >= 4 && s.height >= 5 && s.stride * uint64_t(s.height) <= (uint64_t(1) << 32);
}

// What a group tests and multiplies a position's words (x0, y0, fx, fy)
// by, as 128-bit quadruples twice over (the AVX2 kernel takes them in both
// halves). The limits: 1 <= x0 <= width - 4, 0 <= y0 <= height - 5, 0 <=
// fx <= 1023, fy any (its flags are never set). The multipliers that give
// a GroupTap's offset by word multiply-adds: (3, stride mod 2^15) and (0,
// stride / 2^15) for (x0, y0), the fraction words left out; `split` when
// the second is needed.
struct GroupWords {
  __m128i lower, upper;
  __m128i low, high;
  bool split;
};

inline GroupWords MakeGroupWords(const FixedSource& s) {
  const auto limitX = int16_t(std::clamp<int32_t>(s.width - 4, 0, 32767));
  const auto limitY = int16_t(std::clamp<int32_t>(s.height - 5, 0, 32767));
  const auto limitF = int16_t(kFixedFractionMask);
  const auto strideLow = int16_t(s.stride & 0x7FFF), strideHigh = int16_t(s.stride >> 15);
  return {_mm_setr_epi16(1, 0, 0, 0, 1, 0, 0, 0),
          _mm_setr_epi16(limitX, limitY, limitF, 32767, limitX, limitY, limitF, 32767),
          _mm_setr_epi16(3, strideLow, 0, 0, 3, strideLow, 0, 0),
          _mm_setr_epi16(0, strideHigh, 0, 0, 0, strideHigh, 0, 0),
          strideHigh != 0};
}

// The byte masks of groups: `first` and `second` take a pixel's Q6 values
// of taps 0-1 and 2-3 (see GroupTap) as the word pairs of the output's
// channels in order (words 6 and 7 zero); `compact` packs bytes 0..2 of
// each dword, 12 bytes to a register.
struct GroupMasks {
  __m128i first, second, compact;
};

inline GroupMasks MakeGroupMasks(bool swap) {
  int first[8], second[8];
  for (int i = 0; i < 8; ++i) first[i] = second[i] = -1;
  for (int j = 0; j < 3; ++j) {
    const int c = swap ? 2 - j : j;
    for (int t = 0; t < 2; ++t) {
      first[2 * j + t] = 3 * t + c + 2;
      second[2 * j + t] = 3 * t + c;
    }
  }
  alignas(16) int8_t compact[16];
  int o = 0;
  for (int px = 0; px < 4; ++px)
    for (int c = 0; c < 3; ++c) compact[o++] = int8_t(4 * px + c);
  for (; o < 16; ++o) compact[o] = -1;
  return {WordMask(first), WordMask(second), _mm_load_si128(reinterpret_cast<const __m128i*>(compact))};
}

// A run of n positions in groups: makeTaps(q, taps) makes the 8 GroupTaps
// of the positions from q where a group can take them all (false, else);
// group(i, taps) samples and stores pixels [i, i + 8) from theirs;
// pixels(begin, end) does any others one way or another.
template <typename MakeTaps, typename Group, typename Pixels>
[[gnu::always_inline]] inline void SampleInGroups(const FixedSource& src, const GroupSource& gs,
                                                  const FixedTapPosition* p, uint32_t n, MakeTaps makeTaps,
                                                  Group group, Pixels pixels) {
  const bool groups = GroupsReach(src);
  // The hints of PrefetchFixedSource, from the taps made: held as numbers,
  // as they may lie past the image.
  const uintptr_t belowA = reinterpret_cast<uintptr_t>(gs.row0) + kFixedPrefetchBelow[0] * src.stride;
  const uintptr_t belowB = reinterpret_cast<uintptr_t>(gs.row0) + kFixedPrefetchBelow[1] * src.stride;
  static_assert(kFixedPrefetchAhead % 8 == 0 && kFixedPrefetchBelowOf < 8);
  constexpr uint32_t kAhead = kFixedPrefetchAhead / 8;  // groups
  constexpr uint32_t kChunkGroups = 32;
  alignas(32) GroupTap taps[8 * kChunkGroups];
  for (uint32_t chunk = 0; chunk < n; chunk += 8 * kChunkGroups) {
    const uint32_t size = std::min(n - chunk, 8 * kChunkGroups);
    const uint32_t count8 = groups ? size / 8 : 0;
    uint32_t taken = 0;
    for (uint32_t k = 0; k < count8; ++k)
      if (makeTaps(p + chunk + 8 * k, taps + 8 * k)) taken |= 1u << k;
    // Read back from memory, a load a field: left to itself, the compiler
    // could take the fields out of the registers, at two operations each.
    asm("" : "+m"(taps));
    for (uint32_t k = 0; k < count8; ++k) {
      const uint32_t i = chunk + 8 * k;
      if (!(taken & (1u << k))) {
        pixels(i, i + 8);
        continue;
      }
      const GroupTap* g = taps + 8 * k;
      // The tap rows of the pixel kFixedPrefetchAhead on (where its group
      // was taken), and the lines below the first tap row of the group's
      // pixel kFixedPrefetchBelowOf.
      if (k + kAhead < count8 && (taken & (1u << (k + kAhead)))) {
        const uint32_t ahead = taps[8 * (k + kAhead)].offset;
        __builtin_prefetch(gs.row0 + ahead, 0, 3);
        __builtin_prefetch(gs.row1 + ahead, 0, 3);
        __builtin_prefetch(gs.row2 + ahead, 0, 3);
        __builtin_prefetch(gs.row3 + ahead, 0, 3);
      }
      __builtin_prefetch(reinterpret_cast<const void*>(belowA + g[kFixedPrefetchBelowOf].offset), 0, 3);
      __builtin_prefetch(reinterpret_cast<const void*>(belowB + g[kFixedPrefetchBelowOf].offset), 0, 3);
      group(i, g);
    }
    pixels(chunk + 8 * count8, chunk + size);
  }
}
