#pragma once
// The points the stabiliser joins between frames: stereo points (a keypoint
// matched across the two eye halves and triangulated) and the pairs of 3-D
// positions of one scene point in two frames. A temporal match finds its
// stereo points by exact float equality of the pixel coordinates, so both
// sides scale shrunken coordinates through the one function below.
#include <cstdint>
#include <cstddef>
#include <vector>

namespace gorvin {

struct StereoPoint {
  float xl, yl;  // keypoint in the left half, full-resolution pixels
  float xr, yr;  // keypoint in the right half, relative to that half
  double X, Y, Z;
};

struct ChronoPosInfo {
  double earlier[3];
  double later[3];
};

// The half-pixel offset of a shrink factor: 0 when it is exactly 1.
inline float halfPixelOffset(float shrink) { return shrink == 1.0f ? 0.0f : shrink * 0.5f - 0.5f; }

// A shrunken pixel coordinate at full resolution.
inline float fullResolution(float c, float shrink, float offset) {
  return shrink == 1.0f ? c : c * shrink + offset;
}

// The first point of a list at each (xl, yl), found by the coordinates'
// bits (+0 and -0 alike; a NaN is never found), as a linear search from the
// front would find it. An open-addressing table at most half full, made in
// one allocation: the stabiliser makes two a frame pair.
class StereoPointIndex {
 public:
  explicit StereoPointIndex(const std::vector<StereoPoint>& points);
  const StereoPoint* find(float x, float y) const;

 private:
  struct Entry {
    std::uint64_t key;
    std::uint32_t index;  // kEmpty: a free entry
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  size_t slotOf(std::uint64_t key) const;

  const std::vector<StereoPoint>& points_;
  std::vector<Entry> table_;
  size_t mask_ = 0;
};

// The two points of a temporal match in shrunken pixels: a in the earlier
// frame, b in the later one.
struct MatchPoints {
  float xA, yA, xB, yB;
};

// One pair of frames' pairing: for each match, both points at full
// resolution, the match skipped when it moved more than the limit (squared
// pixels) or either frame has no stereo point there, else the two 3-D
// positions appended to out.
struct MatchPairing {
  const MatchPoints* matches = nullptr;
  float shrink = 1.0f;
  float offset = 0.0f;
  double limit2 = 0.0;
  const StereoPointIndex* later = nullptr;
  const StereoPointIndex* earlier = nullptr;
  std::vector<ChronoPosInfo>* out = nullptr;
};

// The body for match i; run serially within one pairing.
void pairMatchAngles(MatchPairing* pairing, int i);

}  // namespace gorvin
