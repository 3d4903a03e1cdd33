// Deriving the compact form of a full coordinate map, and rebuilding runs of
// its positions.
#include "libs/optra/core/HLXCompactMap.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "app/foundation/HLXQueueThread.h"
#include "libs/optra/core/HLXCompactMapDecode.inl"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hlx::optra {

namespace {

// One axis: the first tap and the fraction of a position in input pixels
// (centres at +0.5), from the single-precision shifted position the other
// samplers use; false when the tap does not fit 16 bits.
bool CompactAxis(double s, std::int16_t& first, std::uint16_t& fraction) {
  const double shifted = double(float(s - 0.5));
  // NaN fails the test as well.
  if (!(std::fabs(shifted) < 30000.0)) return false;
  const auto q = static_cast<std::int64_t>(std::floor(shifted * (1 << kFixedFractionBits) + 0.5));
  const std::int64_t tap = (q >> kFixedFractionBits) - 1;
  if (tap < std::numeric_limits<std::int16_t>::min() || tap > std::numeric_limits<std::int16_t>::max()) return false;
  first = static_cast<std::int16_t>(tap);
  fraction = static_cast<std::uint16_t>(q & kFixedFractionMask);
  return true;
}

// A step: the differences in x from -7 to 7 and in y from -8 to 7; an x of
// -8 marks a code (y = 0, 1, 2: unusable, exact, listed).
constexpr std::int32_t kSmallestStepX = -7, kSmallestStepY = -8, kLargestStep = 7;

inline HLXCompactMap::Step MakeStep(std::int32_t ddx, std::int32_t ddy) {
  return static_cast<HLXCompactMap::Step>((std::uint32_t(ddx) & 15u) | ((std::uint32_t(ddy) & 15u) << 4));
}

// A position in 1/1024 pixel of the shifted position.
inline std::int32_t Fixed(std::int16_t tap, std::uint16_t fraction) {
  return (std::int32_t(tap) + 1) * (1 << kFixedFractionBits) + fraction;
}
inline bool Plain(const FixedTapPosition& p) { return (p.fx & (kFixedUnusable | kFixedExact)) == 0; }

#if defined(__SSE2__)
// The inclusive running sum of 8 lanes (a: lanes 0-3, b: 4-7) plus `start`.
inline void RunningSum8(__m128i& a, __m128i& b, __m128i start) {
  a = _mm_add_epi32(a, _mm_slli_si128(a, 4));
  a = _mm_add_epi32(a, _mm_slli_si128(a, 8));
  b = _mm_add_epi32(b, _mm_slli_si128(b, 4));
  b = _mm_add_epi32(b, _mm_slli_si128(b, 8));
  a = _mm_add_epi32(a, start);
  b = _mm_add_epi32(b, _mm_shuffle_epi32(a, 0xFF));
}

// The 8 int16 lanes of w as int32, lanes 0-3 and 4-7.
inline void Widen(__m128i w, __m128i& low, __m128i& high) {
  low = _mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16);
  high = _mm_srai_epi32(_mm_unpackhi_epi16(w, w), 16);
}

inline std::uint32_t LastLane(__m128i v) { return std::uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 0xFF))); }

// The taps (first tap - 1 and fraction as 16-bit lanes) of 8 positions.
inline void TapsAndFractions(__m128i a, __m128i b, __m128i& taps, __m128i& fractions) {
  const __m128i one = _mm_set1_epi32(1), mask = _mm_set1_epi32(kFixedFractionMask);
  taps = _mm_packs_epi32(_mm_sub_epi32(_mm_srai_epi32(a, kFixedFractionBits), one),
                         _mm_sub_epi32(_mm_srai_epi32(b, kFixedFractionBits), one));
  fractions = _mm_packs_epi32(_mm_and_si128(a, mask), _mm_and_si128(b, mask));
}

// The positions of 8 pixels whose steps hold no code, rebuilt as the
// scalar loop does and the sums carried on; false (nothing changed) when
// one of them is a code.
inline bool EightPositions(const HLXCompactMap::Step* s, std::uint32_t& px, std::uint32_t& py, std::uint32_t& dx,
                           std::uint32_t& dy, FixedTapPosition* out) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
  const __m128i low = _mm_and_si128(bytes, _mm_set1_epi8(15));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_set1_epi8(8))) & 0xFF) return false;
  // Each byte twice in a word: its high nibble is the word's top 4 bits,
  // its low nibble those of the word shifted by 4.
  const __m128i words = _mm_unpacklo_epi8(bytes, bytes);
  __m128i ax, bx, ay, by;
  Widen(_mm_srai_epi16(_mm_slli_epi16(words, 4), 12), ax, bx);
  Widen(_mm_srai_epi16(words, 12), ay, by);
  // First differences, then positions.
  RunningSum8(ax, bx, _mm_set1_epi32(std::int32_t(dx)));
  RunningSum8(ay, by, _mm_set1_epi32(std::int32_t(dy)));
  dx = LastLane(bx);
  dy = LastLane(by);
  RunningSum8(ax, bx, _mm_set1_epi32(std::int32_t(px)));
  RunningSum8(ay, by, _mm_set1_epi32(std::int32_t(py)));
  px = LastLane(bx);
  py = LastLane(by);
  __m128i tx, fx, ty, fy;
  TapsAndFractions(ax, bx, tx, fx);
  TapsAndFractions(ay, by, ty, fy);
  const __m128i taps03 = _mm_unpacklo_epi16(tx, ty), taps47 = _mm_unpackhi_epi16(tx, ty);
  const __m128i fractions03 = _mm_unpacklo_epi16(fx, fy), fractions47 = _mm_unpackhi_epi16(fx, fy);
  auto* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o, _mm_unpacklo_epi32(taps03, fractions03));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(taps03, fractions03));
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(taps47, fractions47));
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(taps47, fractions47));
  return true;
}

// CompactAxis of two positions: the shifted positions, and whether each
// fits. Past the test of the shifted position the taps always fit 16 bits:
// |shifted| < 30000 puts the first tap within -30001 to 29999.
inline __m128d ShiftedFits(__m128d s, __m128d& shifted) {
  shifted = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(s, _mm_set1_pd(0.5))));
  const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), shifted);
  return _mm_cmplt_pd(magnitude, _mm_set1_pd(30000.0));
}

// floor(shifted * 1024 + 0.5) as 32-bit lanes 0 and 1; exact wherever the
// shifted position fits (|value| < 2^31, so truncation is exact and one
// step down makes it the floor).
inline __m128i FixedOf(__m128d shifted) {
  const __m128d v = _mm_add_pd(_mm_mul_pd(shifted, _mm_set1_pd(double(1 << kFixedFractionBits))), _mm_set1_pd(0.5));
  const __m128d truncated = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v));
  const __m128d below = _mm_and_pd(_mm_cmpgt_pd(truncated, v), _mm_set1_pd(1.0));
  return _mm_cvttpd_epi32(_mm_sub_pd(truncated, below));
}
#endif

}  // namespace

void CompactElements(const CoordMapElement* elements, std::uint32_t count, FixedTapPosition* out) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  static_assert(sizeof(CoordMapElement) == 24 && sizeof(FixedTapPosition) == 8);
  // The flags as whole elements: fx is the third 16-bit field.
  const __m128i unusable = _mm_set1_epi64x(std::int64_t(kFixedUnusable) << 32);
  const __m128i exact = _mm_set1_epi64x(std::int64_t(kFixedExact) << 32);
  const __m128i one = _mm_set1_epi32(1), fractionMask = _mm_set1_epi32(kFixedFractionMask);
  for (; i + 2 <= count; i += 2) {
    const auto* d = reinterpret_cast<const double*>(elements + i);
    const __m128d a = _mm_loadu_pd(d), b = _mm_loadu_pd(d + 2), c = _mm_loadu_pd(d + 4);
    const __m128d x = _mm_shuffle_pd(a, b, 2), y = _mm_shuffle_pd(a, c, 1), w = _mm_shuffle_pd(b, c, 2);
    __m128d sx, sy;
    const __m128d fits = _mm_and_pd(ShiftedFits(x, sx), ShiftedFits(y, sy));
    const __m128i qx = FixedOf(sx), qy = FixedOf(sy);
    const __m128i taps = _mm_unpacklo_epi32(_mm_sub_epi32(_mm_srai_epi32(qx, kFixedFractionBits), one),
                                            _mm_sub_epi32(_mm_srai_epi32(qy, kFixedFractionBits), one));
    const __m128i fractions = _mm_unpacklo_epi32(_mm_and_si128(qx, fractionMask), _mm_and_si128(qy, fractionMask));
    // Lane pairs (tap x, tap y, fraction x, fraction y) per element, packed
    // to the 16-bit fields.
    const __m128i plain =
        _mm_packs_epi32(_mm_unpacklo_epi64(taps, fractions), _mm_unpackhi_epi64(taps, fractions));
    // !(weight > 0): unusable; a weight other than 1 or a position that
    // does not fit: exact.
    const __m128i notUsable = _mm_castpd_si128(_mm_cmpngt_pd(w, _mm_setzero_pd()));
    const __m128i notPlain = _mm_or_si128(_mm_castpd_si128(_mm_cmpneq_pd(w, _mm_set1_pd(1.0))),
                                          _mm_xor_si128(_mm_castpd_si128(fits), _mm_set1_epi32(-1)));
    __m128i result = _mm_andnot_si128(notPlain, plain);
    result = _mm_or_si128(_mm_andnot_si128(notUsable, _mm_and_si128(notPlain, exact)), result);
    result = _mm_or_si128(_mm_andnot_si128(notUsable, result), _mm_and_si128(notUsable, unusable));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
  }
#endif
  for (; i < count; ++i) out[i] = CompactElement(elements[i]);
}

FixedTapPosition CompactElement(const CoordMapElement& e) {
  FixedTapPosition p{0, 0, 0, 0};
  if (!(e.weight > 0.0)) {
    p.fx = kFixedUnusable;
    return p;
  }
  // Weighted pixels keep their exact weight: the exact sampler applies it.
  if (e.weight != 1.0 || !CompactAxis(e.x, p.x0, p.fx) || !CompactAxis(e.y, p.y0, p.fy)) {
    p = FixedTapPosition{0, 0, kFixedExact, 0};
  }
  return p;
}

bool HLXCompactMap::DeriveRow(const FixedTapPosition* compact, std::uint32_t y) {
  Step* s = steps.get() + std::uint64_t(y) * width;
  Anchor* anchor = anchors.data() + std::uint64_t(y) * blocksPerRow;
  std::vector<Entry>& list = entries[y];
  // The running sums (all mod 2^32, as the rebuilding adds them): the last
  // position and the last first difference.
  std::uint32_t px = 0, py = 0, dx = 0, dy = 0;
  if (width >= 2) {
    // Started from the first two pixels, a row needs no listed position at
    // its start.
    const FixedTapPosition a = compact[0], b = compact[1];
    if (Plain(a) && Plain(b)) {
      dx = std::uint32_t(Fixed(b.x0, b.fx)) - std::uint32_t(Fixed(a.x0, a.fx));
      dy = std::uint32_t(Fixed(b.y0, b.fy)) - std::uint32_t(Fixed(a.y0, a.fy));
      px = std::uint32_t(Fixed(a.x0, a.fx)) - dx;
      py = std::uint32_t(Fixed(a.y0, a.fy)) - dy;
    }
  }
  for (std::uint32_t x = 0; x < width; ++x) {
    if (x % kCompactBlock == 0) {
      if (list.size() > std::numeric_limits<std::uint32_t>::max()) return false;
      anchor[x / kCompactBlock] = Anchor{px, py, dx, dy, static_cast<std::uint32_t>(list.size())};
    }
    const FixedTapPosition p = compact[x];
    if (!Plain(p)) {
      // The position runs on with its last difference over such pixels.
      s[x] = (p.fx & kFixedUnusable) ? kCodeUnusable : kCodeExact;
      px += dx;
      py += dy;
      continue;
    }
    const auto qx = static_cast<std::uint32_t>(Fixed(p.x0, p.fx)), qy = static_cast<std::uint32_t>(Fixed(p.y0, p.fy));
    const std::uint32_t nx = qx - px, ny = qy - py;
    const auto ddx = static_cast<std::int32_t>(nx - dx), ddy = static_cast<std::int32_t>(ny - dy);
    if (ddx >= kSmallestStepX && ddx <= kLargestStep && ddy >= kSmallestStepY && ddy <= kLargestStep) {
      s[x] = MakeStep(ddx, ddy);
    } else {
      s[x] = kCodeListed;
      list.push_back(Entry{static_cast<std::int32_t>(qx), static_cast<std::int32_t>(qy)});
    }
    dx = nx;
    dy = ny;
    px = qx;
    py = qy;
  }
  list.shrink_to_fit();
  return true;
}

void HLXCompactMap::DecodeRun(std::uint32_t y, std::uint32_t begin, std::uint32_t count, FixedTapPosition* out) const {
#if defined(__SSE2__)
  DecodeRunWith(y, begin, count, out,
                [](const Step* s, std::uint32_t most, std::uint32_t& px, std::uint32_t& py, std::uint32_t& dx,
                   std::uint32_t& dy, FixedTapPosition* o) {
                  std::uint32_t n = 0;
                  for (; n < most && EightPositions(s + 8 * n, px, py, dx, dy, o + 8 * n); ++n) {
                  }
                  return n;
                });
#else
  DecodeRunWith(y, begin, count, out,
                [](const Step*, std::uint32_t, std::uint32_t&, std::uint32_t&, std::uint32_t&, std::uint32_t&,
                   FixedTapPosition*) { return std::uint32_t(0); });
#endif
}

void HLXCompactMap::KeepRow(const CoordMapElement* row, const FixedTapPosition* compact, std::uint32_t y,
                            const FixedSource& source) {
  std::vector<Kept>& list = kept[y];
  for (std::uint32_t x = 0; x < width; ++x) {
    // What the kernels are given for the pixel, and whether they leave it.
    const FixedTapPosition p = compact[x];
    if (p.fx & kFixedUnusable) continue;
    if (Plain(p) && FixedTapsInside(source, p)) continue;
    list.push_back(Kept{x, row[x]});
  }
  list.shrink_to_fit();
}

bool HLXCompactMap::AllocatePositions() {
  const std::uint64_t count = std::uint64_t(width) * height;
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(FixedTapPosition)) return false;
  positions.reset(static_cast<FixedTapPosition*>(AllocateCoordMapBlock(std::size_t(count) * sizeof(FixedTapPosition))));
  return positions != nullptr;
}

bool HLXCompactMap::KeepPositions(HLXQueueThread* pool) {
  if (!AllocatePositions()) return false;
  class Task final : public MyThreadTask {
   public:
    explicit Task(HLXCompactMap& c) : c(c) {}
    int GetTotalCount() override { return static_cast<int>(c.height); }
    void RunSlice(int begin, int end) override {
      for (auto y = std::uint32_t(begin); y < std::uint32_t(end); ++y)
        c.DecodeRun(y, 0, c.width, c.positions.get() + std::uint64_t(y) * c.width);
    }

   private:
    HLXCompactMap& c;
  };
  Task task(*this);
  if (pool == nullptr) {
    task.RunSlice(0, static_cast<int>(height));
    return true;
  }
  try {
    pool->Run(task);
  } catch (...) {
    // Should the pool itself fail, rebuild here.
    task.RunSlice(0, static_cast<int>(height));
  }
  return true;
}

bool HLXCompactMap::KeepsElementsFor(const FixedSource& source) const {
  return keepsElements && source.data != nullptr && source.width == sourceWidth && source.height == sourceHeight;
}

void HLXCompactMap::MarkRowReads(std::uint32_t y, HLXSourceReads& reads, FixedTapPosition* scratch) const {
  FixedSource size;
  size.width = sourceWidth;
  size.height = sourceHeight;
  const FixedTapPosition* row = KeptPositions(y);
  if (row == nullptr) {
    DecodeRun(y, 0, width, scratch);
    row = scratch;
  }
  // Neighbouring pixels mostly read the same blocks: a pixel whose blocks
  // and rows are its left neighbour's marks nothing new.
  std::int64_t lastFirst = INT64_MIN, lastLast = INT64_MIN, lastRow = INT64_MIN;
  for (std::uint32_t x = 0; x < width; ++x) {
    const FixedTapPosition& p = row[x];
    // The fixed-point kernels read 16 bytes of each of the four tap rows,
    // from two bytes before the first tap (the groups) or from it (a pixel
    // alone): pixels x0 - 1 to x0 + 5 hold them all.
    if (!Plain(p) || !FixedTapsInside(size, p)) continue;
    const std::int64_t first = std::int64_t(p.x0) - 1, last = std::int64_t(p.x0) + 5;
    constexpr int kShift = std::countr_zero(HLXSourceReads::kBlock);
    if ((first >> kShift) == lastFirst && (last >> kShift) == lastLast && p.y0 == lastRow) continue;
    lastFirst = first >> kShift;
    lastLast = last >> kShift;
    lastRow = p.y0;
    reads.Mark(first, last, p.y0, p.y0 + 3);
  }
  // The pixels left to the exact sampler read the taps round their kept
  // element's position, those inside the source (a pixel either side to
  // spare for the rounding of the shifted position).
  for (const Kept& k : kept[y]) {
    const CoordMapElement& e = k.element;
    if (!(e.weight > 0.0) || !(std::fabs(e.x) < 1e9) || !(std::fabs(e.y) < 1e9)) continue;
    const auto cx = static_cast<std::int64_t>(std::floor(e.x)), cy = static_cast<std::int64_t>(std::floor(e.y));
    reads.Mark(cx - 3, cx + 3, cy - 3, cy + 3);
  }
}

std::unique_ptr<HLXSourceReads> HLXCompactMap::SourceReads(HLXQueueThread* pool) const {
  if (!keepsElements || sourceWidth <= 0 || sourceHeight <= 0) return nullptr;
  std::unique_ptr<HLXSourceReads> all;
  try {
    all = std::make_unique<HLXSourceReads>(std::uint32_t(sourceWidth), std::uint32_t(sourceHeight));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Each slice marks a set of its own, added to the whole at its end.
  class Task final : public MyThreadTask {
   public:
    Task(const HLXCompactMap& c, HLXSourceReads& all) : c(c), all(all) {}
    int GetTotalCount() override { return static_cast<int>(c.height); }
    void RunSlice(int begin, int end) override {
      try {
        HLXSourceReads mine(all.Width(), all.Height());
        std::vector<FixedTapPosition> scratch(c.width);
        for (auto y = std::uint32_t(begin); y < std::uint32_t(end); ++y) c.MarkRowReads(y, mine, scratch.data());
        std::lock_guard<std::mutex> hold(lock);
        all.Merge(mine);
      } catch (const std::bad_alloc&) {
        failed.store(true);
      }
    }
    std::atomic<bool> failed{false};

   private:
    const HLXCompactMap& c;
    HLXSourceReads& all;
    std::mutex lock;
  };
  Task task(*this, *all);
  bool ran = false;
  if (pool != nullptr) {
    try {
      pool->Run(task);
      ran = true;
    } catch (...) {
    }
  }
  if (!ran) task.RunSlice(0, static_cast<int>(height));
  if (task.failed.load()) return nullptr;
  return all;
}

const CoordMapElement& HLXCompactMap::KeptElement(std::uint32_t y, std::uint32_t x) const {
  const std::vector<Kept>& list = kept[y];
  const auto at = std::lower_bound(list.begin(), list.end(), x, [](const Kept& k, std::uint32_t c) { return k.x < c; });
  return at != list.end() && at->x == x ? at->element : kOutsideElement;
}

std::uint64_t HLXCompactMap::GetByteSize() const {
  std::uint64_t bytes = std::uint64_t(width) * height * sizeof(Step) + anchors.size() * sizeof(Anchor);
  for (const auto& list : entries) bytes += list.capacity() * sizeof(Entry);
  for (const auto& list : kept) bytes += list.capacity() * sizeof(Kept);
  if (positions) bytes += std::uint64_t(width) * height * sizeof(FixedTapPosition);
  return bytes;
}

std::unique_ptr<HLXCompactMap> HLXCompactMap::Derive(const HLXCoordinateFullMap& map, HLXQueueThread* pool) {
  const std::uint64_t count = std::uint64_t(map.GetWidth()) * map.GetHeight();
  if (map.Elements() == nullptr || map.ElementCount() < count) return nullptr;
  return Derive(map.Elements(), map.GetWidth(), map.GetHeight(), pool);
}

std::unique_ptr<HLXCompactMap> HLXCompactMap::Derive(const CoordMapElement* elements, std::uint32_t width,
                                                     std::uint32_t height, HLXQueueThread* pool) {
  if (elements == nullptr) return nullptr;
  const RowSource rows = [elements, width](std::uint32_t y, CoordMapElement*) {
    return elements + std::uint64_t(y) * width;
  };
  return DeriveRows(width, height, rows, nullptr, pool, false);
}

std::unique_ptr<HLXCompactMap> HLXCompactMap::DeriveForSource(std::uint32_t width, std::uint32_t height,
                                                              const RowSource& rows, std::int32_t sourceWidth,
                                                              std::int32_t sourceHeight, HLXQueueThread* pool,
                                                              bool keepPositions) {
  // Only the size of the source is read; any address stands for its pixels.
  static const std::uint8_t somewhere = 0;
  FixedSource source;
  source.data = &somewhere;
  source.width = sourceWidth;
  source.height = sourceHeight;
  source.stride = sourceWidth > 0 ? std::uint64_t(sourceWidth) * 3 : 0;
  return DeriveRows(width, height, rows, &source, pool, keepPositions);
}

std::unique_ptr<HLXCompactMap> HLXCompactMap::DeriveRows(std::uint32_t width, std::uint32_t height,
                                                         const RowSource& rows, const FixedSource* source,
                                                         HLXQueueThread* pool, bool keepPositions) {
  if (!rows || height > std::uint32_t(std::numeric_limits<int>::max())) return nullptr;
  const std::uint64_t count = std::uint64_t(width) * height;
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(Step)) return nullptr;
  std::unique_ptr<HLXCompactMap> compact;
  try {
    compact.reset(new HLXCompactMap(width, height));
    compact->blocksPerRow = (width + kCompactBlock - 1) / kCompactBlock;
    compact->anchors.resize(std::size_t(compact->blocksPerRow) * height);
    compact->entries.resize(height);
    if (source != nullptr) {
      compact->kept.resize(height);
      compact->keepsElements = true;
      compact->sourceWidth = source->width;
      compact->sourceHeight = source->height;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  compact->steps.reset(static_cast<Step*>(AllocateCoordMapBlock(std::size_t(count) * sizeof(Step))));
  if (!compact->steps) return nullptr;
  HLXCompactMap& c = *compact;
  // The compact elements are the positions a rebuilding gives: kept, they
  // are written in place and never rebuilt.
  if (keepPositions) c.AllocatePositions();
  std::atomic<bool> failed{false};
  auto derive = [&c, &failed, &rows, source, width](std::uint32_t first, std::uint32_t last) {
    try {
      std::vector<CoordMapElement> scratch(width);
      std::vector<FixedTapPosition> own(c.positions ? 0 : width);
      for (std::uint32_t y = first; y < last && !failed.load(std::memory_order_relaxed); ++y) {
        const CoordMapElement* row = rows(y, scratch.data());
        // Each pixel's compact element once, for the steps, the kept
        // elements and the kept positions alike.
        FixedTapPosition* compact = c.positions ? c.positions.get() + std::uint64_t(y) * width : own.data();
        CompactElements(row, width, compact);
        if (!c.DeriveRow(compact, y)) failed = true;
        if (source != nullptr) c.KeepRow(row, compact, y, *source);
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  if (pool == nullptr) {
    derive(0, height);
  } else {
    using Derivation = decltype(derive);
    class Task final : public MyThreadTask {
     public:
      Task(Derivation& d, std::uint32_t rows) : run(d), rows(rows) {}
      int GetTotalCount() override { return static_cast<int>(rows); }
      void RunSlice(int begin, int end) override { run(std::uint32_t(begin), std::uint32_t(end)); }

     private:
      Derivation& run;
      std::uint32_t rows;
    };
    Task task(derive, height);
    try {
      pool->Run(task);
    } catch (...) {
      // A slice cannot throw; should the pool itself fail, derive here.
      failed = false;
      for (auto& list : c.entries) list.clear();
      for (auto& list : c.kept) list.clear();
      derive(0, height);
    }
  }
  if (failed) return nullptr;
  return compact;
}

}  // namespace hlx::optra
