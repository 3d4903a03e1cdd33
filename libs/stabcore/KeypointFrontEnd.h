#pragma once
// The stabiliser's keypoint front end. Each frame is one side-by-side image
// of the two fisheye eyes (the right eye's image in the left half). Both
// halves are shrunk to the engine's size, their keypoints detected and
// turned into angles through the lens model, matched to each other with an
// epipolar test and triangulated into 3-D points. Two frames are then joined
// by matching the left halves' keypoints: each temporal match whose ends are
// stereo points of both frames gives one pair of 3-D positions.
//
// The frames and their keypoint sets live in a ring of slots, frame f in
// slot f modulo the ring size. The keypoint engine is the bof_ interface.
#include <cstdint>
#include <vector>

#include "libs/kpmatch/XMat.h"
#include "libs/kpmatch/kpmatch2.h"
#include "libs/stabcore/LensModel.h"
#include "libs/stabcore/StabPoints.h"

namespace gorvin {

// Codes: the keypoint engine's layer bit with its error.
inline constexpr int kEngineLayer = 0x100000;

// The converted value of a keypoint (the 24-byte field of its record).
struct ConvertedKeypoint {
  float x, y;  // shrunken pixels
  double b;    // elevation (left half), or tan(elevation) / cos(azimuth) (right half)
  double a;    // azimuth; kUnmappedAzimuth when the lens model cannot map the pixel
};
static_assert(sizeof(ConvertedKeypoint) == 24);
inline constexpr double kUnmappedAzimuth = 1.7976931348623157e308;

// What both conversion callbacks and the epipolar test read.
struct ConversionContext {
  const STEREO_FISHEYE_T* lens = nullptr;
  float shrink = 1.0f;
  double epiTh = 0.0;  // radians
  int leftHalf = 1;    // 1 while converting the left half's set, 0 for the right
};

void pixelToAngles(const float* xy, void* converted, void* context);
bool epipolarCheck(const void* left, const void* right, void* context, const std::int32_t* cell);

class KeypointFrontEnd {
 public:
  // lens is the stabiliser's own copy of the lens model; it must outlive
  // the front end.
  explicit KeypointFrontEnd(const STEREO_FISHEYE_T& lens);
  ~KeypointFrontEnd();
  KeypointFrontEnd(const KeypointFrontEnd&) = delete;
  KeypointFrontEnd& operator=(const KeypointFrontEnd&) = delete;

  // Makes the engine for the shrunken single-eye size and the ring: 0, or
  // 0x100004 when the engine cannot be made and 0x100001 when it cannot be
  // set up.
  int setup(const char* name, int width, int height, float shrink, int shrinkMethod, bool showInfo, int threads,
            int ringSize, double epiThDegrees);

  // Detects, converts and stereo-matches frame i from its full-resolution
  // float luma image, and triangulates its stereo points: 0, or 13 for an
  // image that is not float or smaller than both halves.
  int detectFrame(int frame, const zve::XMatM& image);

  // The point pairs between the frames held in two slots; matches that
  // moved more than limit2 (squared full-resolution pixels) are dropped.
  std::vector<ChronoPosInfo> makeChronoPos(int earlierSlot, int laterSlot, double limit2);

  int slotOf(int frame) const { return ringSize() == 0 ? 0 : frame % ringSize(); }
  int ringSize() const { return static_cast<int>(ring_.size()); }
  int frameInSlot(int slot) const { return ring_[static_cast<size_t>(slot)].frame; }
  const std::vector<StereoPoint>& stereoPoints(int slot) const { return ring_[static_cast<size_t>(slot)].points; }
  int eyeWidth() const { return eyeWidth_; }  // full resolution
  float shrink() const { return context_.shrink; }
  float offset() const { return offset_; }

 private:
  struct Slot {
    KeypointSetHandle* sets[2] = {nullptr, nullptr};
    std::vector<StereoPoint> points;
    int frame = -1;
  };

  void releaseSlot(Slot& slot);
  void releaseEngine();
  zve::XMatM shrunkenHalf(const zve::XMatM& half) const;
  std::vector<MatchPoints> matchPoints(MatchSetHandle* matches) const;
  bool triangulateMatch(const MatchPoints& m, StereoPoint& point) const;

  const STEREO_FISHEYE_T& lens_;
  ConversionContext context_;
  KeypointEngineHandle* engine_ = nullptr;
  MatchSetHandle* stereo_ = nullptr;
  MatchSetHandle* temporal_ = nullptr;
  std::vector<Slot> ring_;
  int width_ = 0, height_ = 0;  // shrunken single eye
  int eyeWidth_ = 0;            // full resolution
  int shrinkMethod_ = 0;
  bool showInfo_ = false;
  int threads_ = 1;
  float offset_ = 0.0f;
};

}  // namespace gorvin
