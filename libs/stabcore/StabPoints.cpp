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
  first_.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    std::uint64_t key;
    if (keyOf(points[i].xl, points[i].yl, key)) first_.try_emplace(key, static_cast<std::uint32_t>(i));
  }
}

const StereoPoint* StereoPointIndex::find(float x, float y) const {
  std::uint64_t key;
  if (!keyOf(x, y, key)) return nullptr;
  const auto it = first_.find(key);
  return it == first_.end() ? nullptr : &points_[it->second];
}

void pairMatchAngles(MatchPairing* pairing, int i) {
  const MatchPoints& m = pairing->matches[i];
  const float ax = fullResolution(m.xA, pairing->shrink, pairing->offset);
  const float ay = fullResolution(m.yA, pairing->shrink, pairing->offset);
  const float bx = fullResolution(m.xB, pairing->shrink, pairing->offset);
  const float by = fullResolution(m.yB, pairing->shrink, pairing->offset);
  const double dx = static_cast<double>(bx) - ax, dy = static_cast<double>(by) - ay;
  if (dx * dx + dy * dy > pairing->limit2) return;
  const StereoPoint* later = pairing->later->find(bx, by);
  if (later == nullptr) return;
  const StereoPoint* earlier = pairing->earlier->find(ax, ay);
  if (earlier == nullptr) return;
  pairing->out->push_back({{earlier->X, earlier->Y, earlier->Z}, {later->X, later->Y, later->Z}});
}

}  // namespace gorvin
