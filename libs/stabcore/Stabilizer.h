#pragma once
// The stabiliser's run: frame after frame, the rotation from the previous
// frame (or, in hybrid mode, the merged image and gyro motion of each key
// interval), the accumulated motion, the periodic long-period correction
// and the delay window; on demand the corrected motion of any frame.
//
// Frames come from a frame source: a function that reads frame i into a
// float luma image and answers 0, 1 at the end of the input, or the
// reader's error. The frame reader library's reader is bound to it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/kpmatch/XMat.h"
#include "libs/stabcore/KeypointFrontEnd.h"
#include "libs/stabcore/LensModel.h"
#include "libs/stabcore/MotionMerger.h"
#include "libs/stabcore/RotationEstimation.h"
#include "libs/stabcore/StabCtrlParams.h"
#include "libs/stabcore/StabPrepare.h"

namespace gorvin {

using StabInfo = tu::EulerAngles<double>;
using FrameSource = std::function<int(int frame, zve::XMatM& image)>;

// Result codes shared with the frame reader and the stabilisation library.
enum StabResult : int {
  kStabSucceeded = 0,
  kStabStop = 1,
  kStabFailed = 2,
  kStabTooFewPairs = 4,
  kStabNullArgument = 13,
  kStabReaderLayer = 0x40000,
};

inline constexpr const char* kStabVersion = "stabcore ver 2.0.2.3";

class Stabilizer {
 public:
  Stabilizer();
  ~Stabilizer();
  Stabilizer(const Stabilizer&) = delete;
  Stabilizer& operator=(const Stabilizer&) = delete;

  // Binds a run: 0; 13 for no frame source, hybrid mode without a motion
  // merger, a negative drift_offset_span, a lens model whose rotations
  // cannot be rebuilt, eyes with different camera angles or an eye width
  // the shrink factor cannot give back; 0x100001 / 0x100004 from the
  // keypoint engine; 2 for a failure inside (memory).
  int initialize(FrameSource source, double fps, IMotionMerger* merger, const STEREO_FISHEYE_T& lens,
                 const StabCtrlParams& params, const char* name);

  // 0 (also when too few pairs were found), 1 at the end of the input or
  // when the merger refuses a key frame, 0x40000 | e for the reader's error
  // e, 10 for an unsupported opt_param.
  int processNextFrame();
  int finish(bool flush);
  int getProcessedCount() const { return frame_; }
  int emittedCount() const { return emitted_; }

  // The accumulated motion of frame i with the absolute limits; (0, 0, 0)
  // before the first frame or for i < 0, the last frame's beyond the end.
  int getMotion(int i, StabInfo& out) const;
  int getMotions(StabInfo* out, int n) const;
  // The corrected motion of frame i from the accumulated motions so far.
  int getCorrMotion(int i, StabInfo& out) const;
  int getCorrMotions(StabInfo* out, int n) const;
  const char* getVersion() const { return kStabVersion; }

  // What initialize derived.
  const StabCtrlParams& params() const { return scp_; }
  const PreparedValues& prepared() const { return prepared_; }
  float shrink() const { return shrink_; }
  int halfPeriod() const { return half_period_; }
  int ringSize() const { return front_ ? front_->ringSize() : 0; }
  const std::vector<StabInfo>& relativeMotions() const { return relative_; }
  const std::vector<StabInfo>& accumulatedMotions() const { return accumulated_; }
  void setDiagnostics(DiagnosticSink sink);

  // Seconds spent in each step since initialisation: reading frames,
  // detecting a frame's keypoints with its stereo pairs, matching it with an
  // earlier frame, and culling the pairs and estimating the rotation (the
  // long-period correction's match and estimate included).
  struct StageSeconds {
    double read = 0;
    double detect = 0;
    double match = 0;
    double estimate = 0;
  };
  const StageSeconds& stageSeconds() const { return stages_; }

 private:
  int setupLensAndEngine(const STEREO_FISHEYE_T& lens, const char* name);
  int detectAndMatch(int frame);
  std::vector<ChronoPosInfo> matchFrames(int earlier, int later, double limit2);
  double pixelLimit2(double limit) const;
  int estimateMotion(int prev, int cur, StabInfo& out);
  int estimateMotionTwice(int prev, int cur, StabInfo out[2]);
  int processHybridFrame(int i);
  void correctLongPeriodError();
  void storeMotion(int i, const StabInfo& r);
  StabInfo getAccumMotion(int i) const;
  void emitFrame();

  FrameSource source_;
  MotionMerger* merger_ = nullptr;
  float shrink_ = 1.0f;
  int frame_ = 0;
  int emitted_ = 0;
  std::vector<StabInfo> accumulated_;
  std::vector<StabInfo> relative_;
  STEREO_FISHEYE_T param_;
  StabCtrlParams scp_;
  PreparedValues prepared_;
  int half_period_ = 7;
  std::unique_ptr<KeypointFrontEnd> front_;
  std::unique_ptr<RotationEstimator> estimator_;
  DiagnosticSink diagnostics_;
  zve::XMatM image_;
  StageSeconds stages_;
};

}  // namespace gorvin
