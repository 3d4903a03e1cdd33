/*
 * Runs the stabilisation one frame per processNextFrame call, after initialize has prepared the
 * parameters, front end and estimator. An image frame is read, its keypoints go into the front
 * end's ring, and its match with an earlier frame held there gives pairs that the estimator turns
 * into a rotation. storeMotion adds that to accumulated_, which the next frames, the long-period
 * correction and the getters build on, so frames must be stored in rising order. In hybrid mode
 * the frames between key frames are not read: they get a provisional gyro motion that the next key
 * frame replaces with the merger's result.
 */
#include "libs/stabcore/Stabilizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <thread>

#include "libs/stabcore/CorrMotion.h"
#include "libs/stabcore/StabMath.h"
#include "platform/sysinfo/WorkerCount.h"

namespace gorvin {

namespace {

// 4 / pi^2: the squared pixel limit is (limit x W x 2 / pi)^2.
constexpr double kFourOverPiSquared = 0.40528473456935116;

unsigned processorCount() { return hlx::sysinfo::UsableProcessorCount(); }

// Adds the time from its making to its end to one step's total.
class StageTimer {
 public:
  explicit StageTimer(double& total) : total_(total), start_(std::chrono::steady_clock::now()) {}
  ~StageTimer() { total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;

 private:
  double& total_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

Stabilizer::Stabilizer() = default;
Stabilizer::~Stabilizer() = default;  // the front end releases its engine and sets

// The sink is kept as well as passed on, because setupLensAndEngine makes a new estimator and
// hands it over again.
void Stabilizer::setDiagnostics(DiagnosticSink sink) {
  diagnostics_ = std::move(sink);
  if (estimator_) estimator_->setDiagnostics(diagnostics_);
}

int Stabilizer::initialize(FrameSource source, double fps, IMotionMerger* merger, const STEREO_FISHEYE_T& lens,
                           const StabCtrlParams& params, const char* name) {
  try {
    if (!source) return kStabNullArgument;
    // A merger of another class becomes null here, just like a missing one; that is refused in
    // hybrid mode and otherwise means running without a merger.
    MotionMerger* motionMerger = dynamic_cast<MotionMerger*>(merger);
    if (params.hybrid_mode != 0 && motionMerger == nullptr) return kStabNullArgument;
    if (params.drift_offset_span < 0) return kStabNullArgument;
    source_ = std::move(source);
    merger_ = motionMerger;
    scp_ = params;
    stages_ = {};
    // Works on the member copy, so the caller's record keeps its degrees and unscaled periods.
    prepared_ = prepareParams(scp_, fps, processorCount());
    return setupLensAndEngine(lens, name);
  } catch (...) {
    return kStabFailed;
  }
}

int Stabilizer::setupLensAndEngine(const STEREO_FISHEYE_T& lens, const char* name) {
  if (!param_.copyModel(lens)) return kStabFailed;
  if (param_.left.camera_psi != param_.right.camera_psi || param_.left.camera_roll != param_.right.camera_roll) {
    return kStabNullArgument;
  }
  // 1 clears camera_psi, 2 clears camera_roll and 3 clears both; the rotation is rebuilt
  // afterwards so that it follows the new angles.
  const int reset = scp_.camera_angle_reset;
  for (FISHEYE_T* eye : {&param_.left, &param_.right}) {
    if (reset == 1 || reset == 3) eye->camera_psi = 0.0;
    if (reset == 2 || reset == 3) eye->camera_roll = 0.0;
    eye->is_lambda = eye->is_psi = eye->is_roll = 0.0;
    if (!eye->rebuildRotation()) return kStabNullArgument;  // a model without a version
  }

  const double h = param_.left.input_height;
  const double w = (static_cast<double>(param_.left.half_width) + param_.right.half_width) / 2.0;
  shrink_ = 1.0f;
  if (scp_.base_height > 0) {
    // Whole factors, rounded down and at least 1: a height of 2880 with base_height 1080 gives
    // 2.67, so 2.
    const float s = static_cast<float>(std::floor(h / scp_.base_height));
    shrink_ = s > 1.0f ? s : 1.0f;
  }
  const int width = static_cast<int>(roundHalfAway(w / shrink_));
  const int height = static_cast<int>(roundHalfAway(h / shrink_));
  // The shrunken width times the factor must give the eye width again. Two eyes 2000 wide at
  // factor 3 give 667, and 667 x 3 = 2001, so they are refused.
  if (width < 1 || height < 1 ||
      roundHalfAway(width * static_cast<double>(shrink_)) != static_cast<long long>(param_.left.half_width)) {
    return kStabNullArgument;
  }
  const int span = merger_ != nullptr ? merger_->params().img_motion_span : 0;
  // At least two slots: each frame is matched with the one before it.
  const int ring = std::max({scp_.drift_offset_span, span, 1}) + 1;

  front_ = std::make_unique<KeypointFrontEnd>(param_);
  const int r = front_->setup(name, width, height, shrink_, scp_.shrink_method, scp_.show_info, scp_.max_thread,
                              ring, scp_.epi_th);
  if (r != 0) return r;
  estimator_ = std::make_unique<RotationEstimator>(scp_, param_.version() == kLensVersion1 ? 1 : 2);
  estimator_->setStabModeTens(prepared_.stab_mode_tens);
  if (diagnostics_) estimator_->setDiagnostics(diagnostics_);

  frame_ = 0;
  emitted_ = 0;
  // One zero entry from the start, so the accumulated motion can be asked for before a frame is
  // stored.
  accumulated_.assign(1, StabInfo{});
  relative_.assign(1, StabInfo{});
  half_period_ = scp_.period > 0 ? scp_.period / 2 : 1;
  return 0;
}

// Reads the frame and detects its keypoints; matching is left to matchFrames. A reader error e
// comes back as 0x40000 | e, with a negative e made positive first so that its sign bits don't
// flood the code: 5 and -5 both give 0x40005. A failed detection gives 0x4000D.
int Stabilizer::detectAndMatch(int frame) {
  int r;
  {
    // The inner block ends this timer before the detection timer starts, so reading time is not
    // counted twice.
    StageTimer timer(stages_.read);
    r = source_(frame, image_);
  }
  if (r == 1) return kStabStop;
  if (r != 0) return kStabReaderLayer | std::abs(r);
  StageTimer timer(stages_.detect);
  return front_->detectFrame(frame, image_) == 0 ? 0 : kStabReaderLayer | kStabNullArgument;
}

std::vector<ChronoPosInfo> Stabilizer::matchFrames(int earlier, int later, double limit2) {
  StageTimer timer(stages_.match);
  return front_->makeChronoPos(front_->slotOf(earlier), front_->slotOf(later), limit2);
}

// Squares limit x W x 2 / pi, with the limit in radians: pi / 2 allows a move of one eye width W,
// and 0.1 at W = 1000 allows about 63.7 pixels, squared about 4053.
double Stabilizer::pixelLimit2(double limit) const {
  const double w = front_->eyeWidth();
  return limit * w * w * (limit * kFourOverPiSquared);
}

int Stabilizer::estimateMotion(int prev, int cur, StabInfo& out) {
  int r = detectAndMatch(cur);
  if (r != 0) return r;
  // Frame 0 has no predecessor, but is still detected above so that frame 1 can be matched with
  // it.
  if (cur == 0) {
    out = {};
    return 0;
  }
  const double limit2 = pixelLimit2(scp_.max_det_tilt + scp_.max_det_pan);
  const std::vector<ChronoPosInfo> pairs = matchFrames(prev, cur, limit2);
  StageTimer timer(stages_.estimate);
  std::vector<AnglePos> points;
  r = estimator_->cullData(pairs, points);
  if (r == 0) r = estimator_->estimateRotation(points, out, 0, getAccumMotion(frame_ - 1).roll);
  // With too few pairs, out is not cleared: if cullData already stopped, it still holds the
  // caller's value, which is the negated gyro motion in hybrid mode.
  if (r != 0 && r != kStabTooFewPairs) out = {};
  return r;
}

int Stabilizer::estimateMotionTwice(int prev, int cur, StabInfo out[2]) {
  int r = detectAndMatch(cur);
  if (r != 0) return r;
  if (frame_ == 0) {
    out[0] = out[1] = {};
    return 0;
  }
  const double limit2 = pixelLimit2(scp_.max_det_tilt + scp_.max_det_pan);
  const std::vector<ChronoPosInfo> pairs = matchFrames(prev, cur, limit2);
  StageTimer timer(stages_.estimate);
  std::vector<AnglePos> points;
  r = estimator_->cullData(pairs, points);
  if (r == 0) {
    const double previousRoll = getAccumMotion(frame_ - 1).roll;
    const RotationEstimator& estimator = *estimator_;
    // Both estimates share the points and the estimator, which is const here, and write to
    // separate entries of out. The captured references stay valid because get() waits for the
    // task; if the estimate on this thread throws, the future's destructor waits instead.
    auto task = std::async(std::launch::async, [&] { return estimator.estimateRotation(points, out[0], 0, previousRoll); });
    const int here = estimator.estimateRotation(points, out[1], 2, previousRoll);
    const int there = task.get();
    r = there != 0 ? there : here;
  }
  if (r != 0 && r != kStabTooFewPairs) out[0] = out[1] = {};
  return r;
}

int Stabilizer::processHybridFrame(int i) {
  if (i == 0) {
    StabInfo m;
    const int r = estimateMotion(-1, 0, m);
    if (r != 0 && r != kStabTooFewPairs) return r;
    storeMotion(0, m);
    return 0;
  }
  const int k = merger_->params().img_motion_span;
  const auto& gmot = merger_->gmot();
  const bool lastGyroFrame = !gmot.empty() && i == static_cast<int>(gmot.size()) - 1;
  // With K = 10, frames 1 to 9 take this branch and frame 10 goes on to the image, unless one of
  // them is the last gyro frame or end_frame.
  if (i % k != 0 && !lastGyroFrame && i != scp_.end_frame) {
    // Stored motions have the opposite sign to the merger's, hence the subtraction from zero here
    // and around the calls below. Frames past the gyro data count as still.
    const StabInfo g = i < static_cast<int>(gmot.size()) ? gmot[static_cast<size_t>(i)] - merger_->drift() : StabInfo{};
    storeMotion(i, StabInfo{} - g);
    return 0;
  }
  // The interval starts after the last merged frame: i - K for regular key
  // frames, and also right for the end frame and the last gyro frame,
  // which need not lie K frames after it.
  const int s = std::max(static_cast<int>(merger_->hymot().size()) - 1, 0);
  StabInfo gyro;
  if (merger_->getGyroMotion(s + 1, i, &gyro) != 0) gyro = {};
  int merged;
  if (scp_.hybrid_mode == 1) {
    StabInfo e = StabInfo{} - gyro;
    const int r = estimateMotion(s, i, e);
    if (r != 0 && r != kStabTooFewPairs) return r;
    const StabInfo candidate = StabInfo{} - e;
    merged = merger_->setImgMotion(i, &candidate, 1);
  } else {
    StabInfo e[2] = {StabInfo{} - gyro, StabInfo{} - gyro};
    const int r = estimateMotionTwice(s, i, e);
    if (r != 0 && r != kStabTooFewPairs) return r;
    const StabInfo candidates[2] = {StabInfo{} - e[0], StabInfo{} - e[1]};
    merged = merger_->setImgMotion(i, candidates, 2);
  }
  if (merged < 0) return kStabStop;
  const auto& hymot = merger_->hymot();
  if (static_cast<int>(hymot.size()) <= i) return kStabStop;  // the merger did not merge the interval
  // Replaces the provisional motions in rising order, since storeMotion adds to the accumulated
  // motion of the frame before.
  for (int f = s + 1; f <= i; ++f) storeMotion(f, StabInfo{} - hymot[static_cast<size_t>(f)]);
  // Reached on key frames alone: with K = 10 and a span of 25, frame 25 has already returned above
  // and the correction first runs at frame 50.
  if (prepared_.drift_mode == 1 && frame_ % scp_.drift_offset_span == 0) correctLongPeriodError();
  return 0;
}

// Compares the motion accumulated since an earlier frame s with one direct estimate between s and
// the current frame, and spreads the difference over the frames between. Both must still be in the
// ring; in hybrid mode frames that were not read are missing there, hence the search for a
// neighbour of s.
void Stabilizer::correctLongPeriodError() {
  const int c = frame_;
  if (c == 0 || front_->frameInSlot(front_->slotOf(c)) != c) return;  // frame c was not read
  const int ring = front_->ringSize();
  int s = c - scp_.drift_offset_span;
  if (front_->frameInSlot(front_->slotOf(std::max(s, 0))) != s) {
    // The nearest frame still held, earlier ones first; none: no correction.
    if (ring < 4) return;
    int found = -1;
    for (int k = 1; k < ring / 2 && found < 0; ++k) {
      for (int candidate : {s - k, s + k}) {
        if (candidate >= 0 && front_->frameInSlot(front_->slotOf(candidate)) == candidate) {
          found = candidate;
          break;
        }
      }
    }
    if (found < 0) return;
    s = found;
  }
  const int span = c - s;
  if (span <= 0) return;
  const StabInfo change = getAccumMotion(c) - getAccumMotion(s);
  StabInfo base = scp_.fast_mode != 0 ? StabInfo{} : change;
  const double limit2 = pixelLimit2(scp_.max_det_tilt_lp + scp_.max_det_pan_lp);
  const std::vector<ChronoPosInfo> pairs = matchFrames(s, c, limit2);
  {
    StageTimer timer(stages_.estimate);
    std::vector<AnglePos> points;
    if (estimator_->cullData(pairs, points) == 0) {
      estimator_->estimateRotation(points, base, 1, getAccumMotion(frame_ - 1).roll);
    }
  }
  // The error per frame: an accumulated change of 3.0 against a direct 2.4 over 30 frames gives
  // 0.02.
  StabInfo d = (change - base) / static_cast<double>(span);
  if (scp_.hybrid_mode != 0) {
    const auto& weights = merger_->weights();
    if (c < static_cast<int>(weights.size())) d = d * weights[static_cast<size_t>(c)];
  }
  // A ramp avoids a jump: frame s + 1 loses one share and frame c all of them, 0.6 in that
  // example. Going upwards, accumulated_[f - 1] is already corrected when the relative motion is
  // taken from it.
  for (int k = 1; k <= span; ++k) {
    const int f = c - span + k;
    accumulated_[static_cast<size_t>(f)] -= d * static_cast<double>(k);
    if (f > 0) relative_[static_cast<size_t>(f)] = accumulated_[static_cast<size_t>(f)] - accumulated_[static_cast<size_t>(f - 1)];
  }
}

void Stabilizer::storeMotion(int i, const StabInfo& r) {
  if (i < 0) return;
  // Taken before the resize, which may add zero entries that would otherwise be read as the
  // previous motion. Storing a frame again leaves the frames after it unchanged.
  const StabInfo previous = getAccumMotion(i - 1);
  const size_t size = static_cast<size_t>(i) + 1;
  if (accumulated_.size() < size) accumulated_.resize(size);
  if (relative_.size() < size) relative_.resize(size);
  accumulated_[static_cast<size_t>(i)] = previous + r;
  relative_[static_cast<size_t>(i)] = r;
}

StabInfo Stabilizer::getAccumMotion(int i) const {
  if (i < 0 || accumulated_.empty()) return {};
  return accumulated_[std::min(static_cast<size_t>(i), accumulated_.size() - 1)];
}

void Stabilizer::emitFrame() { ++emitted_; }  // no image sink is served

// frame_ moves on after success alone, so a call that returns an error leaves the same frame to be
// processed next. Too few pairs counts as success.
int Stabilizer::processNextFrame() {
  if (!front_ || !estimator_) return kStabNullArgument;
  try {
    const int i = frame_;
    if (scp_.hybrid_mode != 0) {
      const int r = processHybridFrame(i);
      if (r != 0 && r != kStabTooFewPairs) return r;
    } else {
      StabInfo m;
      const int r = estimateMotion(i - 1, i, m);
      if (r != 0 && r != kStabTooFewPairs) return r;
      storeMotion(i, m);
      if (prepared_.drift_mode == 1 && frame_ % scp_.drift_offset_span == 0) correctLongPeriodError();
    }
    // Holds frames back while the correction can still change them: with half_period_ 7 and a span
    // of 30, the first frame leaves when i is 38, and then one per call.
    if (i > half_period_ + scp_.drift_offset_span) emitFrame();
    ++frame_;
    return 0;
  } catch (...) {
    return kStabFailed;
  }
}

// Releases the frames still held back: with flush all of them at once, otherwise one per call
// until kStabStop says that none is left.
int Stabilizer::finish(bool flush) {
  if (flush) {
    while (emitted_ < frame_) emitFrame();
    return 0;
  }
  if (emitted_ >= frame_) return kStabStop;
  emitFrame();
  return 0;
}

int Stabilizer::getMotion(int i, StabInfo& out) const {
  // The limits apply to the answer, not to accumulated_, so later frames go on adding to the
  // unlimited motion.
  out = i < 0 || accumulated_.empty() ? StabInfo{} : limitedMotion(getAccumMotion(i), scp_);
  return 0;
}

int Stabilizer::getMotions(StabInfo* out, int n) const {
  // Entries of out beyond the processed frames are left untouched.
  n = std::min(n, getProcessedCount());
  for (int i = 0; i < n; ++i) {
    const int r = getMotion(i, out[i]);
    if (r != 0) return r;
  }
  return 0;
}

// Works from the accumulated motions without the absolute limits that getMotion applies, and with
// the period already scaled by prepareParams.
int Stabilizer::getCorrMotion(int i, StabInfo& out) const {
  return calc_corr_motion(i, out, accumulated_.data(), accumulated_.size(), prepared_.fps, scp_.period,
                          scp_.corr_sigma, scp_.corr_flags);
}

int Stabilizer::getCorrMotions(StabInfo* out, int n) const {
  n = std::min(n, getProcessedCount());
  for (int i = 0; i < n; ++i) {
    const int r = getCorrMotion(i, out[i]);
    if (r != 0) return r;
  }
  return 0;
}

}  // namespace gorvin
