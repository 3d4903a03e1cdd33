/*
 * Joins 2D matches to stereo points through a hash table keyed on the exact float values of xl and
 * yl. The constructor fills the table once by linear probing, and find repeats the same probe
 * walk. pairMatchAngles scales both ends of a match to full resolution, looks each up in its own
 * index and appends the two 3D positions, earlier first.
 */
#include "libs/stabcore/StabPoints.h"

#include <bit>
#include <cmath>

namespace gorvin {

namespace {

// Equal floats have equal keys: -0 becomes +0. NaNs have none.
bool keyOf(float x, float y, std::uint64_t& key) {
  if (std::isnan(x) || std::isnan(y)) return false;
  if (x == 0.0f) x = 0.0f;
  if (y == 0.0f) y = 0.0f;
  key = (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(x)) << 32) | std::bit_cast<std::uint32_t>(y);
  return true;
}

}  // namespace

StereoPointIndex::StereoPointIndex(const std::vector<StereoPoint>& points) : points_(points) {
  // A power of two, so mask_ can wrap the probe, and at least twice the points, so an empty slot
  // always ends it: 20 points give 64 slots.
  size_t size = 16;
  while (size < 2 * points.size()) size *= 2;
  table_.assign(size, Entry{0, kEmpty});
  mask_ = size - 1;
  // kEmpty marks a free slot, so no point may be stored under that index.
  for (size_t i = 0; i < points.size() && i < kEmpty; ++i) {
    std::uint64_t key;
    if (!keyOf(points[i].xl, points[i].yl, key)) continue;
    for (size_t s = slotOf(key);; s = (s + 1) & mask_) {
      Entry& e = table_[s];
      if (e.index == kEmpty) {
        e = {key, static_cast<std::uint32_t>(i)};
        break;
      }
      if (e.key == key) break;  // an earlier point holds the place
    }
  }
}

size_t StereoPointIndex::slotOf(std::uint64_t key) const {
  // Fibonacci hashing: the high bits of the product mix both coordinates.
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
}

const StereoPoint* StereoPointIndex::find(float x, float y) const {
  std::uint64_t key;
  if (!keyOf(x, y, key)) return nullptr;
  for (size_t s = slotOf(key);; s = (s + 1) & mask_) {
    const Entry& e = table_[s];
    if (e.index == kEmpty) return nullptr;
    if (e.key == key) return &points_[e.index];
  }
}

void pairMatchAngles(MatchPairing* pairing, int i) {
  const MatchPoints& m = pairing->matches[i];
  const float ax = fullResolution(m.xA, pairing->shrink, pairing->offset);
  const float ay = fullResolution(m.yA, pairing->shrink, pairing->offset);
  const float bx = fullResolution(m.xB, pairing->shrink, pairing->offset);
  const float by = fullResolution(m.yB, pairing->shrink, pairing->offset);
  const double dx = static_cast<double>(bx) - ax, dy = static_cast<double>(by) - ay;
  // Squared distances are compared: a move of (3, 4) gives 25. NaN coordinates pass here, but find
  // rejects them.
  if (dx * dx + dy * dy > pairing->limit2) return;
  // No tolerance: a coordinate one rounding step off finds nothing.
  const StereoPoint* later = pairing->later->find(bx, by);
  if (later == nullptr) return;
  const StereoPoint* earlier = pairing->earlier->find(ax, ay);
  if (earlier == nullptr) return;
  pairing->out->push_back({{earlier->X, earlier->Y, earlier->Z}, {later->X, later->Y, later->Z}});
}

}  // namespace gorvin
