// Deriving the compact form of a full coordinate map.
#include "libs/optra/core/HLXCompactMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/foundation/HLXQueueThread.h"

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

}  // namespace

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

std::unique_ptr<HLXCompactMap> HLXCompactMap::Derive(const HLXCoordinateFullMap& map, HLXQueueThread* pool) {
  const std::uint32_t width = map.GetWidth(), height = map.GetHeight();
  const std::uint64_t count = std::uint64_t(width) * height;
  if (map.Elements() == nullptr || map.ElementCount() < count) return nullptr;
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(FixedTapPosition)) return nullptr;
  std::unique_ptr<HLXCompactMap> compact(new HLXCompactMap(width, height));
  compact->elements.reset(
      static_cast<FixedTapPosition*>(AllocateCoordMapBlock(std::size_t(count) * sizeof(FixedTapPosition))));
  if (!compact->elements) return nullptr;
  const CoordMapElement* in = map.Elements();
  FixedTapPosition* out = compact->elements.get();
  auto derive = [in, out](std::uint64_t first, std::uint64_t last) {
    for (std::uint64_t i = first; i < last; ++i) out[i] = CompactElement(in[i]);
  };
  constexpr std::uint64_t kChunk = 1 << 16;
  if (pool == nullptr) {
    derive(0, count);
    return compact;
  }
  using Derivation = decltype(derive);
  class Task final : public MyThreadTask {
   public:
    Task(Derivation& d, std::uint64_t count) : run(d), count(count) {}
    int GetTotalCount() override { return static_cast<int>((count + kChunk - 1) / kChunk); }
    void RunSlice(int begin, int end) override {
      run(std::uint64_t(begin) * kChunk, std::min(count, std::uint64_t(end) * kChunk));
    }

   private:
    Derivation& run;
    std::uint64_t count;
  };
  Task task(derive, count);
  try {
    pool->Run(task);
  } catch (...) {
    // A slice cannot throw; should the pool itself fail, derive here.
    derive(0, count);
  }
  return compact;
}

}  // namespace hlx::optra
