/*
 * Merges per-frame gyro motion with image motion measured between key frames into one hybrid
 * motion track. setup() comes first, then the gyro samples, through setGyroSample() or
 * loadGyroMotion(), which become per-frame motion and a drift estimate per block of frames.
 * setImgMotion() then takes key frames in rising order and extends the position tracks from the
 * last merged frame up to the new one. The drift found at the end of one key frame is the one
 * subtracted in the next. Angles are held in radians, while the thresholds and the log use
 * degrees.
 */
#include "libs/stabcore/MotionMerger.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "libs/stabcore/GyroFiles.h"
#include "libs/stabcore/StabMath.h"
#include "libs/stabcore/StabParal.h"

namespace gorvin {

namespace {

constexpr double kPi = std::numbers::pi;

Triple fromArray(const double (&values)[3]) { return {values[0], values[1], values[2]}; }

// Rounds to whole frames and clamps to the 32-bit range, because converting an out-of-range value
// straight to int32 would not keep its size.
std::int32_t rescaled(std::int32_t span, double factor) {
  return static_cast<std::int32_t>(std::clamp<long long>(roundHalfAway(span * factor), INT32_MIN, INT32_MAX));
}

struct Quaternion {
  double w, x, y, z;
};

// The rotation as roll times tilt times pan, with tilt about x, pan about y and roll about z. The
// result has unit length, which selectCandidate() needs to compare scores.
Quaternion quaternionOf(const Triple& t) {
  const double cp = std::cos(t.pan * 0.5), sp = std::sin(t.pan * 0.5);
  const double ct = std::cos(t.tilt * 0.5), st = std::sin(t.tilt * 0.5);
  const double cr = std::cos(t.roll * 0.5), sr = std::sin(t.roll * 0.5);
  return {cp * ct * cr - sp * st * sr, cp * st * cr - sp * ct * sr, sp * ct * cr + cp * st * sr,
          cp * ct * sr + sp * st * cr};
}

double dot(const Quaternion& a, const Quaternion& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

// The path with its last "." and what follows replaced (a final dot, or
// none, leaves it as it is).
std::string logBaseName(std::string_view path) {
  // For example "clip.bin" becomes "clip_motion_merger_log", while "clip" stays "clip".
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == path.size()) return std::string(path);
  return std::string(path.substr(0, dot)) + "_motion_merger_log";
}

void appendTriple(std::string& row, const Triple& t) {
  fmt::format_to(std::back_inserter(row), "{:7.4f}\t{:7.4f}\t{:7.4f}", t.pan * kDegreesPerRadian,
                 t.tilt * kDegreesPerRadian, t.roll * kDegreesPerRadian);
}

}  // namespace

// Mean of the 2 * half + 1 positions around centre. Positions outside the track are mirrored
// through first or last, so a steady trend carries on past the end instead of flattening. With
// track 1, 2, 3, first 1, centre 0 and half 1, the values are 2 * 1 - 2 = 0, 1 and 2, giving 1.
// When the mirrored index itself leaves the track, at() clamps it to the nearest end.
Triple windowMean(const std::vector<Triple>& track, long long centre, long long half, const Triple& first,
                  const Triple& last) {
  const long long n = static_cast<long long>(track.size());
  if (n == 0) return {};
  half = std::max(half, 0LL);
  auto at = [&](long long i) { return track[std::clamp(i, 0LL, n - 1)]; };
  Triple sum;
  for (long long i = centre - half; i <= centre + half; ++i) {
    if (i < 0) {
      sum += first * 2.0 - at(-i);
    } else if (i >= n) {
      sum += last * 2.0 - at(2 * n - i - 2);
    } else {
      sum += track[i];
    }
  }
  return sum / static_cast<double>(2 * half + 1);
}

// The dot product of two unit quaternions is the cosine of half the angle between the rotations,
// so the largest score is the candidate closest to the gyro. Scores of zero or below cannot win,
// and index 0 is the answer when no candidate qualifies. On a tie the earlier one stays.
std::int32_t selectCandidate(const Triple& gyro, const Triple* candidates, std::int32_t count) {
  if (count <= 1) return 0;
  const Quaternion g = quaternionOf(gyro);
  std::int32_t best = 0;
  double bestScore = DBL_MIN;  // the smallest positive normal double
  for (std::int32_t k = 0; k < count; ++k) {
    const double score = dot(quaternionOf(candidates[k]), g);
    if (score > bestScore) {
      best = k;
      bestScore = score;
    }
  }
  return best;
}

MotionMerger::MotionMerger() : drift_(fromArray(params_.def_drift_per_fr)) {}

// The checks come before the first assignment, so a refused call leaves the previous settings and
// tracks untouched. The frame spans are rescaled by the frame rate; drift_update_3rd_mean_span
// counts blocks and is not.
std::int32_t MotionMerger::setup(const MergerParams& params, double fps, std::int32_t threads) {
  // Written as a negation so that a NaN rate is refused too.
  if (!(fps > 0.0) || !std::isfinite(fps) || params.timed_meta_per_frame < 1) return kMergerRefused;
  for (int a = 0; a < 3; ++a) {
    if (params.binary_data_index[a] < 0 || params.binary_data_index[a] > 2) return kMergerRefused;
  }
  // weightOf() has a curve for both thresholds non-negative, for a negative second one and for
  // both negative; this remaining combination has none.
  if (params.reduce_img_motion_th < 0.0 && params.ignore_img_motion_th >= 0.0) return kMergerRefused;

  params_ = params;
  fps_ = fps;
  threads_ = threads;
  const double f = fps * kPerNtscFrame;
  params_.img_motion_span = rescaled(params_.img_motion_span, f);
  params_.drift_update_mean_span = rescaled(params_.drift_update_mean_span, f);
  params_.drift_update_mean_short_span = rescaled(params_.drift_update_mean_short_span, f);
  params_.drift_update_base_span = rescaled(params_.drift_update_base_span, f);
  params_.edge_point = rescaled(params_.edge_point, f);
  // Both divide frame numbers (key frames, drift blocks).
  params_.img_motion_span = std::max(params_.img_motion_span, 1);
  params_.drift_update_base_span = std::max(params_.drift_update_base_span, 1);
  // The delay cannot exceed one frame's duration: at 50 fps it is capped at 0.02 s.
  if (1.0 / fps < params_.rolling_shutter_delay) params_.rolling_shutter_delay = 1.0 / fps;

  // With both empty, setImgMotion() refuses key frames until gyro motion is merged again.
  gmot_.clear();
  hymot_.clear();
  drift_ = fromArray(params_.def_drift_per_fr);
  return 0;
}

bool MotionMerger::setGyroSample(std::int32_t index, const Triple* sample, bool last) {
  if (index < 0) return true;  // no buffer position
  try {
    // The buffer is resized to end at index, so samples are to come in ascending order; skipped
    // positions hold default values.
    samples_.resize(static_cast<size_t>(index) + 1);
  } catch (...) {
    return false;  // an index beyond any memory: nothing taken
  }
  if (sample != nullptr) samples_[index] = *sample;
  if (last) {
    mergeMotions(samples_.data(), static_cast<std::int32_t>(samples_.size()));
    samples_.clear();
  }
  return true;
}

std::int32_t MotionMerger::mergeMotions(const Triple* samples, std::int32_t count) {
  try {
    return mergeGroups(samples, count);
  } catch (...) {
    // Memory ran out: no gyro motion, so no key frame can be merged.
    gmot_.clear();
    block_drift_.clear();
    return 0;
  }
}

// Averages each group of perFrame samples and divides by the frame rate, turning a rate per second
// into motion per frame: four samples of 3.0 with a gain of 1 at 30 fps give 0.1. Frame 0 is a
// zero entry in front, and an incomplete last group is dropped: 10 samples at 4 per frame give
// frames 1 and 2, and 2 is returned.
std::int32_t MotionMerger::mergeGroups(const Triple* samples, std::int32_t count) {
  if (samples == nullptr) count = 0;
  const std::int32_t perFrame = std::max(params_.timed_meta_per_frame, 1);
  gmot_.assign(1, Triple{});
  Triple sum;
  std::int32_t grouped = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    sum += samples[i] * params_.gyro_gain;
    if (++grouped == perFrame) {
      gmot_.push_back(sum / static_cast<double>(perFrame) / fps_);
      sum = {};
      grouped = 0;
    }
  }
  // An entry for frame 0 gives setImgMotion() a position to continue from, and a non-empty hymot_
  // tells it that gyro motion has been merged.
  hymot_.emplace_back();
  tgpos_.emplace_back();
  hypos_.emplace_back();
  imgpos_.emplace_back();

  const long long n = static_cast<long long>(gmot_.size());
  const long long edge = params_.edge_point;
  // With an edge of 5 the windows cover frames 0 to 10 and n - 11 to n - 1. Both means must be
  // ready before the block drifts, which mirror through them.
  first_edge_ = windowMean(gmot_, edge, edge, first_edge_, last_edge_);
  last_edge_ = windowMean(gmot_, n - edge - 1, edge, first_edge_, last_edge_);

  // Whole blocks only: 1000 frames with a base span of 300 give 3. A track shorter than one block
  // gives none, and windowMeanOfBlocks() then returns the default drift.
  const std::int32_t blocks = static_cast<std::int32_t>(n / std::max(params_.drift_update_base_span, 1));
  block_drift_.assign(static_cast<size_t>(blocks), Triple{});
  // The vector has its full size beforehand and each call writes just its own element, so the
  // blocks can run in parallel.
  paral::parallelFor(paral::makePolicy(threads_), 0, blocks,
                     [this](int b) { block_drift_[static_cast<size_t>(b)] = blockDrift(b); });
  return static_cast<std::int32_t>(n - 1);
}

// A robust mean of the gyro motion around the block's first frame: the
// values within drift_update_mean_motion_range of a short pre-mean.
Triple MotionMerger::blockDrift(std::int32_t block) const {
  const long long n = static_cast<long long>(gmot_.size());
  const long long c = static_cast<long long>(block) * params_.drift_update_base_span;
  // The short mean tells what is normal here, so that a quick pan does not pull the drift: with a
  // mean of 0.010 and a range of 0.002, the values 0.009 and 0.011 count and 0.050 does not.
  const Triple m = windowMean(gmot_, c, params_.drift_update_mean_short_span, first_edge_, last_edge_);
  const double range = params_.drift_update_mean_motion_range * kPi / 180.0;
  const long long span = params_.drift_update_mean_span;
  Triple drift;
  for (int a = 0; a < 3; ++a) {
    double sum = 0.0;
    long long taken = 0;
    // The window is cut at the last frame but runs below frame 0, where values are mirrored
    // through first_edge_.
    for (long long i = c - span; i <= std::min(n - 1, c + span); ++i) {
      const double v = i >= 0 ? gmot_[i][a] : 2.0 * first_edge_[a] - gmot_[std::min(-i, n - 1)][a];
      if (std::abs(v - m[a]) <= range) {
        sum += v;
        ++taken;
      }
    }
    // With no value in range, the short mean stands in and a division by zero is avoided.
    drift[a] = taken > 0 ? sum / static_cast<double>(taken) : m[a];
  }
  return drift;
}

// The centre is in blocks, not frames, and is rounded to the nearest block. It may lie past the
// last block, where the mean mirrors through that block's drift.
Triple MotionMerger::windowMeanOfBlocks(double centre) const {
  if (block_drift_.empty()) return fromArray(params_.def_drift_per_fr);
  return windowMean(block_drift_, roundHalfAway(centre), params_.drift_update_3rd_mean_span, block_drift_.front(),
                    block_drift_.back());
}

// Both ends are included, so frames 3 to 5 lose three times the current drift. The unsigned casts
// make negative indices fail the same range test; out is then left alone.
std::int32_t MotionMerger::getGyroMotion(std::int32_t from, std::int32_t to, Triple* out) const {
  const auto n = static_cast<std::uint32_t>(gmot_.size());
  if (static_cast<std::uint32_t>(from) >= n || static_cast<std::uint32_t>(to) >= n) return 1;
  Triple sum;
  for (std::int32_t i = from; i <= to; ++i) sum += gmot_[i];
  const double frames = std::max<double>(to - from + 1, 0.0);
  if (out != nullptr) *out = sum - drift_ * frames;
  return 0;
}

// Weight per axis for the hybrid position: 1 keeps it, 0 falls back to the gyro. The signs of the
// thresholds choose the curve, their sizes are degrees.
Triple MotionMerger::weightOf(const Triple& e) const {
  const double lo = params_.reduce_img_motion_th;
  const double hi = params_.ignore_img_motion_th;
  Triple w;
  for (int a = 0; a < 3; ++a) {
    const double magnitude = std::abs(e[a]);
    if (lo >= 0.0 && hi >= 0.0) {
      const double loR = lo * kPi / 180.0, hiR = hi * kPi / 180.0;
      if (magnitude >= hiR) {
        w[a] = 0.0;
      } else if (magnitude > loR) {
        // With thresholds of 1 and 3 degrees, 2 degrees gives t = 0.5 and a weight of 0.75. The
        // tests above let only magnitudes between the two get here, so the divisor is positive.
        const double t = (magnitude - loR) / (hiR - loR);
        w[a] = 1.0 - t * t;
      } else {
        w[a] = 1.0;
      }
      continue;
    }
    const double degrees = magnitude * 180.0 / kPi;
    const double l = std::abs(lo), h = std::abs(hi);
    if (lo >= 0.0) {  // raised cosine between l and h
      if (degrees >= h) {
        w[a] = 0.0;
      } else if (degrees <= l) {
        w[a] = 1.0;
      } else {
        w[a] = (std::cos((degrees - l) * kPi / (h - l)) + 1.0) * 0.5;
      }
    } else {  // a soft step around the middle of l and h
      // The argument runs from -pi at l to pi at h. The factor 0.502, slightly over a half, lets
      // the clamp reach exactly 0 and 1 at those points; midway the weight is 0.5.
      const double v = std::tanh((degrees - l) * 2.0 * kPi / (h - l) - kPi) * 0.502 + 0.5;
      w[a] = 1.0 - std::clamp(v, 0.0, 1.0);
    }
  }
  return w;
}

// Merges every frame after the last merged one up to this key frame and returns how many, or -1
// when refused. The candidates are total image motions over that stretch: with frame 0 alone
// merged, key frame 10 covers frames 1 to 10.
std::int32_t MotionMerger::setImgMotion(std::int32_t frame, const Triple* candidates, std::int32_t count) {
  if (candidates == nullptr || count < 1) return -1;
  const auto merged = static_cast<long long>(hymot_.size());
  if (frame < merged || merged == 0) return -1;  // merged already, or no gyro motion merged yet
  const auto n = static_cast<long long>(gmot_.size());
  if (frame >= n) return -1;

  const std::int32_t frames = static_cast<std::int32_t>(frame - merged + 1);
  const std::int32_t s = static_cast<std::int32_t>(merged);
  Triple gyro;
  getGyroMotion(s, frame, &gyro);
  // Uses the same drift as getGyroMotion() above, so these steps add up to gyro.
  auto g = [&](long long i) { return i < n ? gmot_[i] - drift_ : Triple{}; };
  const size_t size = static_cast<size_t>(frame) + 1;
  for (auto* track : {&tgpos_, &imgpos_, &hypos_, &hymot_, &weights_}) {
    if (track->size() < size) track->resize(size);
  }
  for (long long i = s; i <= frame; ++i) tgpos_[i] = tgpos_[i - 1] + g(i);

  const std::int32_t k = selectCandidate(gyro, candidates, count);
  const Triple image = candidates[k];
  const Triple imageStep = image / static_cast<double>(frames);
  for (long long i = s; i <= frame; ++i) imgpos_[i] = imgpos_[i - 1] + imageStep;

  // The gyro's excess over the image, spread evenly: 0.12 against 0.10 over 10 frames takes 0.002
  // off each step. At full weight the hybrid thus moves by the image motion over the stretch.
  const Triple d = (gyro - image) / static_cast<double>(frames);
  const long long back = roundHalfAway(fps_ * params_.shift_corr_span);
  for (long long i = s; i <= frame; ++i) {
    hypos_[i] = hypos_[i - 1] + g(i) - d;
    const long long j = std::max(0LL, i - back);
    // How far the image and gyro paths have parted over the last shift_corr_span seconds. Both
    // tracks must already be filled up to i.
    const Triple e = (imgpos_[i] - imgpos_[j]) - (tgpos_[i] - tgpos_[j]);
    const Triple w = weightOf(e);
    weights_[i] = w;
    const Triple beforeWeight = hypos_[i] - tgpos_[i];
    // Scales the whole distance from the gyro path, not just this frame's step, and the next frame
    // continues from the weighted position.
    hypos_[i] = tgpos_[i] + beforeWeight * w;
    hymot_[i] = hypos_[i] - hypos_[i - 1];
    if (params_.write_gyro_log != 0) {
      writeRow(static_cast<std::int32_t>(i), tgpos_[i] - tgpos_[i - 1], beforeWeight, e, imageStep, k, candidates,
               count, frames);
    }
  }
  // Looks img_motion_span frames past this key frame: with spans of 30 and 300, frame 570 uses
  // block 2. It comes last because the loop needs one constant drift.
  drift_ = windowMeanOfBlocks(static_cast<double>(params_.img_motion_span + static_cast<double>(frame)) /
                              params_.drift_update_base_span);
  return frames;
}

// The order of the values must match kMergerLogHeader, which names one image triple; further
// candidates add columns beyond it. The tracks must already hold this frame. A failed write is
// ignored and does not disturb the merge.
void MotionMerger::writeRow(std::int32_t frame, const Triple& gyroStep, const Triple& beforeWeight, const Triple& e,
                            const Triple& selected, std::int32_t k, const Triple* candidates, std::int32_t count,
                            std::int32_t n) {
  std::string row = fmt::format("{}", frame);
  for (const Triple& t : {gmot_[frame], gyroStep, hymot_[frame], tgpos_[frame], hypos_[frame], drift_, beforeWeight,
                          e, selected}) {
    row += '\t';
    appendTriple(row, t);
  }
  fmt::format_to(std::back_inserter(row), "\t{}", k);
  for (std::int32_t c = 0; c < count; ++c) {
    row += '\t';
    appendTriple(row, candidates[c] / static_cast<double>(n));
  }
  row += '\n';
  log_.write(row, params_.reduce_img_motion_th, params_.ignore_img_motion_th);
}

// Finds the frame whose pan and tilt motion is closest to the drift, where the camera is stillest;
// roll is not considered. The earliest wins a tie. When the range is refused, out still receives
// the frame passed in.
std::int32_t MotionMerger::findSyncFrame(std::int32_t frame, std::int32_t* out, std::int32_t span) {
  if (out == nullptr) return kMergerNullArgument;
  *out = frame;
  const auto n = static_cast<long long>(gmot_.size());
  if (frame < 0 || frame >= n) return kMergerOutOfRange;
  const Triple t = windowMeanOfBlocks(static_cast<double>(frame) / params_.drift_update_base_span);
  // A span of zero or less searches the whole track.
  const long long w = span > 0 ? roundHalfAway(span * fps_ * kPerNtscFrame) : n;
  const long long lo = std::max(0LL, frame - w);
  const long long hi = std::min(n - 1, frame + w);
  if (lo >= hi) return kMergerOutOfRange;
  long long best = lo;
  double bestDistance = INFINITY;
  for (long long i = lo; i <= hi; ++i) {
    const double dp = gmot_[i].pan - t.pan, dt = gmot_[i].tilt - t.tilt;
    const double distance = dp * dp + dt * dt;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  *out = static_cast<std::int32_t>(best);
  return 0;
}

std::vector<Triple> MotionMerger::loadBinaryGyro(const char* path) {
  const std::vector<tu::FrameMetadataRecord> records = readFrameMetadataFile(path);
  const int perFrame = mostFrequentSampleCount(records);
  if (perFrame == 0) return {};
  // mergeGroups() groups by this value, so it has to be set before the samples are merged.
  params_.timed_meta_per_frame = perFrame;
  return alignedGyroSamples(records, perFrame, fps_, params_);
}

// Returns the number of samples taken, not frames, and 0 for an unknown extension. The log is
// named here, before its first row opens it.
std::int32_t MotionMerger::loadGyroMotion(const char* path) {
  if (path == nullptr) return 0;
  std::vector<Triple> samples;
  try {
    log_.setName(logBaseName(path));
    const std::string extension = lowerExtension(path);
    if (extension == ".csv" || extension == ".txt" || extension == ".tsv") {
      load_csv_file(path, samples);
    } else if (extension == ".dat" || extension == ".bin") {
      samples = loadBinaryGyro(path);
    }
  } catch (...) {
    return 0;  // memory ran out: no gyro motion
  }
  if (samples.empty()) return 0;
  const auto count = static_cast<std::int32_t>(std::min<size_t>(samples.size(), INT32_MAX));
  mergeMotions(samples.data(), count);
  return gmot_.empty() ? 0 : count;  // empty only when memory ran out
}

}  // namespace gorvin

// A failed construction is reported as null, so no exception reaches the caller.
gorvin::IMotionMerger* create_motion_merger() {
  try {
    return new gorvin::MotionMerger();
  } catch (...) {
    return nullptr;
  }
}
