#pragma once
// The stabilisation data of one clip as the transform reads it per frame:
// for each mode whose side-car section loads, the stored correction angles
// and the estimated camera motion of every frame, the angles recomputed for
// the other correction variant when asked, and the smoothed form of each
// list with its largest excursion.
//
// Angles are kept in stored units: degrees x 1000, the roll negated.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "libs/mediainfo/records/BasicMediaInfo.h"
#include "libs/optra/dll/HLXOptraStabServices.h"

namespace hlx::optra {

using AngleTriple = std::array<double, 3>;
using AngleList = std::vector<AngleTriple>;

// Time spent loading and smoothing (statistics only).
struct StabLoadTiming {
  std::uint64_t nanoseconds = 0;
  std::uint64_t count = 0;
};

struct StabModeEntry {
  std::uint32_t mode = 0;
  std::uint32_t storedVariant = 2;  // 1 for a mode-1 section of version 0x10001
  std::uint32_t version = 0;
  AngleList stored;
  AngleList storedSmoothed;
  double storedExcursion = 0;
  std::uint32_t computedVariant = 0;  // 0: none computed
  AngleList computed;
  AngleList computedSmoothed;
  double computedExcursion = 0;
  AngleList motions;  // degrees, as stored
};

// The smoothed list (each coordinate averaged over the 49 frames centred on
// the frame, frames outside the clip counting as 0, the roll back to its
// stored sign) and its largest excursion (pan and tilt only).
void SmoothAngles(const AngleList& angles, AngleList& smoothed, double& excursion);

class HLXStabImpl2 : public HLXOptraStabiliser {
 public:
  explicit HLXStabImpl2(const char16_t* clipPath);
  ~HLXStabImpl2() override;

  bool IsModeSupported(std::int32_t mode) override;
  bool HasModeParams(std::int32_t mode) override;
  bool GetModeEntry(std::int32_t mode, std::uint32_t& version);
  bool SetEnabled(std::uint8_t on) override;
  std::uint8_t IsEnabled() override { return enabled_; }
  bool SetMode(std::int32_t mode) override;
  std::int32_t GetMode() const { return mode_; }
  void PrepareVariant(std::int32_t variant) override;
  std::int32_t GetVariant() override { return variant_; }
  std::uint32_t GetModeParamVersion(std::int32_t mode);
  // The corrected angles (stored units) of a motion list (degrees) for a
  // variant, through the stabilisation library; false without it, for a
  // clip without a frame rate, or when it fails (`angles` unchanged).
  bool CalcCorrMotions(const AngleList& motions, std::int32_t variant, AngleList& angles);

  std::uint32_t GetModeEntryCount(std::int32_t mode) override;
  bool LoadStabParams(std::int32_t mode, bool report) override;
  bool GetStabAngles(std::int32_t mode, std::int64_t frame, double angles[3]) override;
  // The smoothed triple of the frame from the same list as GetStabAngles.
  bool GetCorrectedMotion(std::int32_t mode, std::int64_t frame, double motion[3]) override;
  // The largest excursion of that list; false without one.
  bool GetLargestExcursion(std::int32_t mode, double& excursion);
  bool WriteStabAngleFiles() override;

  const std::u16string& ClipPath() const { return path_; }
  const BasicVideoInfo& VideoInfo() const { return video_; }
  StabLoadTiming Timing();
  // A copy of the mode's entry; false without one.
  bool CopyModeEntry(std::int32_t mode, StabModeEntry& entry);

 private:
  StabModeEntry* FindModeEntry(std::uint32_t mode);
  bool ReadSection(std::int32_t mode, bool report, StabModeEntry& read);
  void ComputeVariant(StabModeEntry& entry, std::int32_t variant);
  // The list GetStabAngles reads for the selected variant; null for none.
  const StabModeEntry* ActiveEntry(std::int32_t mode, bool& computed);

  std::u16string path_;
  BasicVideoInfo video_;
  // Set on the UI thread, read by the transform's pointer thread.
  std::atomic<std::uint8_t> enabled_{0};
  std::atomic<std::int32_t> mode_{1};
  std::atomic<std::int32_t> variant_{1};
  std::vector<StabModeEntry> entries_;
  std::mutex entryLock_;
  StabLoadTiming timing_;
};

// Writes one entry as "<clip name>_.HLXL_<section id>.CSV" beside the clip:
// a line "pan,tilt,roll, motion pan,motion tilt,motion roll" in degrees per
// frame. Only for modes 1 to 3; a failed write leaves no file.
bool WriteStabAngleCsv(const HLXStabImpl2& object, const StabModeEntry& entry);

}  // namespace hlx::optra
