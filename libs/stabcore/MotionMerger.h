#pragma once
// The motion merger: turns the camera's gyro samples into a motion per
// frame, estimates the gyro's slow drift, and distributes the difference
// between the image motion of each key interval and the gyro motion of the
// same interval over the interval's frames, weakened where image and gyro
// disagree. Motions are radians per frame, samples radians per second;
// frame counts in the parameters are given for 29.97 frames per second.
#include <cstdint>
#include <string>
#include <vector>

#include "libs/stabcore/EulerAngles.h"
#include "libs/stabcore/IMotionMerger.h"
#include "libs/stabcore/MergerLog.h"

namespace gorvin {

class MotionMerger final : public IMotionMerger {
 public:
  MotionMerger();
  MotionMerger(const MotionMerger&) = delete;
  MotionMerger& operator=(const MotionMerger&) = delete;
  ~MotionMerger() = default;

  // 0; 13 (nothing changed) for an fps that is not positive and finite, a
  // timed_meta_per_frame below 1, a binary_data_index outside 0 to 2, or
  // the unsupported weight setting reduce < 0 <= ignore. The five frame
  // spans are rescaled to the rate; img_motion_span and
  // drift_update_base_span are at least 1 afterwards.
  std::int32_t setup(const MergerParams& params, double fps, std::int32_t threads) override;
  bool isValid() override { return true; }
  bool setGyroSample(std::int32_t index, const Triple* sample, bool last) override;
  // Groups timed_meta_per_frame samples into a frame; the frames with a gyro
  // motion (frame 0 has none).
  std::int32_t mergeMotions(const Triple* samples, std::int32_t count) override;
  // A text table (".csv", ".txt", ".tsv") or a per-frame metadata file
  // (".dat", ".bin"), any letter case: the samples loaded, 0 when none.
  std::int32_t loadGyroMotion(const char* path) override;
  void release() override { delete this; }
  // The frame within span (frames at 29.97 fps; 0 or less: all) of frame
  // whose drift-corrected pan and tilt motion is smallest: 0, or 6 for a
  // frame outside the gyro motion or an empty window (*out = frame).
  std::int32_t findSyncFrame(std::int32_t frame, std::int32_t* out, std::int32_t span) override;

  // The drift-corrected gyro motion of frames from .. to: 0, or 1 when
  // either is not a frame of the gyro motion.
  std::int32_t getGyroMotion(std::int32_t from, std::int32_t to, Triple* out) const;
  // Merges the key interval that ends at frame with the image motion of one
  // of count candidates: the frames merged, or -1 for a frame beyond the
  // gyro motion, one already merged, or no candidates.
  std::int32_t setImgMotion(std::int32_t frame, const Triple* candidates, std::int32_t count);

  // Reads a per-frame metadata file into time-aligned samples; may change
  // timed_meta_per_frame to the records' most frequent sample count.
  std::vector<Triple> loadBinaryGyro(const char* path);

  const MergerParams& params() const { return params_; }
  const std::vector<Triple>& gmot() const { return gmot_; }
  const std::vector<Triple>& hymot() const { return hymot_; }
  const std::vector<Triple>& weights() const { return weights_; }
  const std::vector<Triple>& blockDrift() const { return block_drift_; }
  const Triple& drift() const { return drift_; }
  const std::string& logName() const { return log_.name(); }
  MergerLog& log() { return log_; }

 private:
  std::int32_t mergeGroups(const Triple* samples, std::int32_t count);
  Triple windowMeanOfBlocks(double centre) const;
  Triple blockDrift(std::int32_t block) const;
  Triple weightOf(const Triple& disagreement) const;
  void writeRow(std::int32_t frame, const Triple& gyroStep, const Triple& beforeWeight, const Triple& e,
                const Triple& selected, std::int32_t k, const Triple* candidates, std::int32_t count,
                std::int32_t n);

  Triple drift_;
  std::vector<Triple> gmot_;
  std::vector<Triple> hymot_;
  std::vector<Triple> tgpos_;
  std::vector<Triple> hypos_;
  std::vector<Triple> imgpos_;
  MergerLog log_;
  std::vector<Triple> samples_;
  std::vector<Triple> weights_;
  MergerParams params_;
  std::vector<Triple> block_drift_;
  Triple first_edge_;
  Triple last_edge_;
  double fps_ = 29.97002997002997;
  std::int32_t threads_ = 1;
};

// The image motion of count candidates that agrees best with the gyro
// motion G, compared as unit quaternions; ties keep the earlier one.
std::int32_t selectCandidate(const Triple& gyro, const Triple* candidates, std::int32_t count);

// The mean of the 2h + 1 values around centre; values before the start and
// after the end are point reflections about the anchors, indices clamped
// into the track. A negative half-width counts as 0; an empty track gives
// zero.
Triple windowMean(const std::vector<Triple>& track, long long centre, long long half, const Triple& first,
                  const Triple& last);

}  // namespace gorvin

