// The steps of the compact form and the rebuilding of a run of positions,
// shared by the file built for the baseline processor and the one built for
// AVX2 (each passes its own rebuilding of whole groups of eight positions).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "libs/optra/core/HLXCompactMap.h"

namespace hlx::optra {

namespace {

// A step's low nibble of 8 marks a code instead of differences: the pixel
// is unusable, needs the exact sampler, or has its position in the row's
// list.
constexpr HLXCompactMap::Step kCodeUnusable = 0x08;
constexpr HLXCompactMap::Step kCodeExact = 0x18;
constexpr HLXCompactMap::Step kCodeListed = 0x28;

// The two differences of a step, sign-extended.
inline std::int32_t StepX(HLXCompactMap::Step s) { return std::int32_t(std::int8_t(std::uint8_t(s << 4))) >> 4; }
inline std::int32_t StepY(HLXCompactMap::Step s) { return std::int32_t(std::int8_t(s)) >> 4; }
inline bool IsCode(HLXCompactMap::Step s) { return (s & 15u) == 8u; }

// A position in 1/1024 pixel of the shifted position, as the kernels take it.
static_assert(std::endian::native == std::endian::little && offsetof(FixedTapPosition, y0) == 2 &&
              offsetof(FixedTapPosition, fx) == 4 && offsetof(FixedTapPosition, fy) == 6);
inline FixedTapPosition PositionOf(std::uint32_t qx, std::uint32_t qy) {
  // Built as one 64-bit word, the fields in their order in memory (x0, y0,
  // fx, fy; little-endian), so that a rebuilt run costs one store a pixel.
  const std::uint64_t word = std::uint64_t(((qx >> kFixedFractionBits) - 1) & 0xFFFFu) |
                             (std::uint64_t(((qy >> kFixedFractionBits) - 1) & 0xFFFFu) << 16) |
                             (std::uint64_t(qx & kFixedFractionMask) << 32) |
                             (std::uint64_t(qy & kFixedFractionMask) << 48);
  FixedTapPosition p;
  std::memcpy(&p, &word, sizeof p);
  return p;
}

}  // namespace

template <typename Groups>
void HLXCompactMap::DecodeRunWith(std::uint32_t y, std::uint32_t begin, std::uint32_t count, FixedTapPosition* out,
                                 Groups groups) const {
  const std::uint32_t block = begin / kCompactBlock;
  const Anchor& a = anchors[std::uint64_t(y) * blocksPerRow + block];
  std::uint32_t px = a.px, py = a.py, dx = a.dx, dy = a.dy;
  const Entry* listed = entries[y].data() + a.entry;
  const Step* s = steps.get() + std::uint64_t(y) * width;
  const std::uint32_t end = begin + count;
  // One pixel's step: its position is the running one when the step is
  // not a code; listed positions restart the sums.
  auto listed_or_code = [&](Step st) {
    if (st == kCodeListed) {
      const Entry& e = *listed++;
      dx = std::uint32_t(e.qx) - px;
      dy = std::uint32_t(e.qy) - py;
      px = std::uint32_t(e.qx);
      py = std::uint32_t(e.qy);
      return true;
    }
    px += dx;
    py += dy;
    return false;
  };
  std::uint32_t x = block * kCompactBlock;
  for (; x < begin; ++x) {
    const Step st = s[x];
    if (!IsCode(st)) {
      dx += std::uint32_t(StepX(st));
      dy += std::uint32_t(StepY(st));
      px += dx;
      py += dy;
    } else {
      listed_or_code(st);
    }
  }
  for (; x < end; ++x, ++out) {
    // Whole groups of eight pixels without a code at once: the same sums,
    // lane by lane. A group with a code goes pixel by pixel.
    if (x % 8 == 0 && x + 8 <= end) {
      const std::uint32_t done = groups(s + x, (end - x) / 8, px, py, dx, dy, out);
      x += 8 * done;
      out += 8 * done;
      if (x == end) break;
    }
    const Step st = s[x];
    if (!IsCode(st)) {
      dx += std::uint32_t(StepX(st));
      dy += std::uint32_t(StepY(st));
      px += dx;
      py += dy;
    } else if (!listed_or_code(st)) {
      *out = FixedTapPosition{0, 0, st == kCodeUnusable ? kFixedUnusable : kFixedExact, 0};
      continue;
    }
    *out = PositionOf(px, py);
  }
}

}  // namespace hlx::optra
