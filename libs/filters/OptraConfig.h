#pragma once
// The optical-transform settings of the clip the Optra filter plays: the
// output size they give, and their replay into the transform object in a
// fixed order (everything after the transform is made or replaced, the
// output settings after a change of output kind, stereoscopic type or
// decode level, single settings through the setters). Every replay ends
// with ApplyParameters.
//
// The lock guards the settings and every call into the transform; the
// apply thread holds it for a whole frame, so a change never lands in the
// middle of one.
#include <array>
#include <cstdint>

#include "app/moviekit/FBCMovieKitMediaRecords.h"
#include "libs/filters/CmtLock.h"
#include "libs/optra/dll/HLXOptraIF.h"

namespace tvrflts {

// The calibration's lens image adjust parameters and its result (neutral:
// status -1, four values -1.0), as the kit's setting record holds them.
using OptraAdjustParams = std::array<double, 8>;
using OptraCalibResult = HLXOptraCalibResult;

// Output mode codes besides the stereoscopic types.
inline constexpr std::uint32_t kOptraModePlain = 1;
inline constexpr std::uint32_t kOptraModeSquare = 100;
// The stereoscopic type that turns the calibration correction off.
inline constexpr std::int32_t kStereoTypeNoCalibration = 100;

class OptraConfig {
 public:
  // `reserved` has no effect.
  OptraConfig(const VROptraSetting& setting, std::uint32_t inputWidth, std::uint32_t inputHeight, bool reserved);
  OptraConfig(const OptraConfig&) = delete;
  OptraConfig& operator=(const OptraConfig&) = delete;
  virtual ~OptraConfig();

  // The transform (owned by the filter) or null; no replay of its own.
  void SetTransform(HLXOptraIF* transform);
  HLXOptraIF* Transform() const { return transform_; }
  // Replaces the whole setting record and the output size (no replay).
  void ReplaceSetting(const VROptraSetting& setting);
  VROptraSetting Setting();
  // The setting record in place, for single fields that change no size and
  // need no replay of their own; callers hold the lock.
  VROptraSetting& EditSetting() { return setting_; }
  bool RawSource() const { return rawSource_; }
  void SetRawSource(bool raw);
  void SetScaledInputSize(std::uint32_t width, std::uint32_t height);

  void SetOutputKind(std::int32_t kind);
  void UpdateOutputSize();
  void ApplyAllSetting();
  // The output replay; callers hold the lock. True.
  bool ApplyOptraOutputInfor();
  bool SetParamMHCr(const std::array<std::int32_t, 3>& values);
  bool ApplyOptraStab(bool enable, std::int32_t correction, std::int32_t mode);
  void SetLensMaskState(bool flag, bool store);
  bool setupCalibrationParameters(OptraAdjustParams& adjust, OptraCalibResult& result, const std::uint8_t* frame,
                                  bool lastAttempt);

  std::uint32_t OutputWidth() const { return outputWidth_; }
  std::uint32_t OutputHeight() const { return outputHeight_; }
  std::uint64_t OutputByteSize() const { return outputBytes_; }
  std::uint32_t ScaledInputWidth() const { return scaledWidth_; }
  std::uint32_t ScaledInputHeight() const { return scaledHeight_; }
  // The mode the output replay passes with the output size.
  std::uint32_t OutputMode() const;

  CmtLock& Lock() { return lock_; }

 private:
  void OutputKindStep(bool withStabilisation);
  void StabilisationStep();
  void SendAdjustParams();

  VROptraSetting setting_;
  HLXOptraIF* transform_ = nullptr;
  std::uint32_t inputWidth_;
  std::uint32_t inputHeight_;
  std::uint32_t scaledWidth_ = 0;
  std::uint32_t scaledHeight_ = 0;
  std::uint32_t outputWidth_ = 0;
  std::uint32_t outputHeight_ = 0;
  std::uint64_t outputBytes_ = 0;
  CmtLock lock_;
  bool rawSource_ = false;
};

}  // namespace tvrflts
