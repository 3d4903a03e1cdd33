/*
 * Keeps one setting record, derives the output picture size from it and pushes both into the
 * transform object. Setters store their value first and then send it if a transform is attached,
 * so values set earlier reach a new transform through ApplyAllSetting. OutputKindStep is the
 * shared tail of the full replay and the output replay. The private steps and UpdateOutputSize
 * take no lock themselves and rely on the caller for it.
 */
#include "libs/filters/OptraConfig.h"

namespace tvrflts {
namespace {

// What LoadStabParamMode answers when the mode's data is loaded and usable.
constexpr std::uint32_t kStabUsable = 0x80000001u;

StabParamMode AsMode(std::int32_t mode) { return static_cast<StabParamMode>(mode); }

}  // namespace

OptraConfig::OptraConfig(const VROptraSetting& setting, std::uint32_t inputWidth, std::uint32_t inputHeight, bool)
    : setting_(setting), inputWidth_(inputWidth), inputHeight_(inputHeight) {
  // No other thread can know the object yet, so the size is computed without the lock, before the
  // lock is created.
  UpdateOutputSize();
  lock_.Create();
}

OptraConfig::~OptraConfig() = default;

void OptraConfig::SetTransform(HLXOptraIF* transform) {
  CmtAutoLock hold(&lock_);
  transform_ = transform;
}

void OptraConfig::ReplaceSetting(const VROptraSetting& setting) {
  CmtAutoLock hold(&lock_);
  setting_ = setting;
  UpdateOutputSize();
}

VROptraSetting OptraConfig::Setting() {
  CmtAutoLock hold(&lock_);
  return setting_;
}

void OptraConfig::SetRawSource(bool raw) {
  CmtAutoLock hold(&lock_);
  rawSource_ = raw;
}

void OptraConfig::SetScaledInputSize(std::uint32_t width, std::uint32_t height) {
  CmtAutoLock hold(&lock_);
  // This lasts until the next UpdateOutputSize, which sets the scaled size back to the input size
  // divided by the decode level.
  scaledWidth_ = width;
  scaledHeight_ = height;
}

void OptraConfig::UpdateOutputSize() {
  // Level 0 counts as 1, which also keeps the divisions below from dividing by zero.
  const std::uint32_t level = setting_.decodeLevel == 0 ? 1 : setting_.decodeLevel;
  scaledWidth_ = inputWidth_ / level;
  scaledHeight_ = inputHeight_ / level;

  const std::int32_t kind = setting_.outputKind;
  const std::int32_t type = setting_.stereoscopicImageType;
  const bool square = kind == 1 && setting_.squareOutput != 0;
  // Quotients of exact integer products: the real quotient rounded toward zero.
  std::uint64_t base = inputWidth_;
  // These portrait types take their width from the input height. For type 103 a height of 4096
  // gives 2304, and the 16 / 9 step below leads back to 4096 at level 1.
  if (kind == 4 && type == 103) {
    base = std::uint64_t{inputHeight_} * 9 / 16;
  } else if (kind == 4 && type == 105) {
    base = std::uint64_t{inputHeight_} * 3 / 4;
  } else if (kind == 2 || square) {
    base = inputHeight_;
  }
  // The width is cut to a multiple of 256 before the level divides it. A plain output from input
  // width 5792 becomes 5632, and at level 2 it is 2816 x 1408, or 11894784 bytes.
  std::uint64_t width = base / 256 * 256 / level;
  if (width < 1024) width = 1024;
  // Since 1024 is itself a multiple of 128, this rounding cannot take the width below the minimum.
  // Width 5632 at level 3 is 1877 and becomes 1792.
  if (setting_.widthInStepsOf128) width = width / 128 * 128;

  std::uint64_t height = width / 2;
  if (kind == 5) {
    // Type 6 gets half the height of the other types of this kind: width 1024 gives 288 instead of
    // 576.
    height = type == 6 ? width * 9 / 32 : width * 9 / 16;
  } else if (kind == 4) {
    switch (type) {
      case 102: height = width * 9 / 16; break;
      case 104: height = width * 3 / 4; break;
      case 103: height = width * 16 / 9; break;
      default: height = width * 4 / 3; break;
    }
  } else if (kind == 2 || square) {
    height = width;
  }
  outputWidth_ = static_cast<std::uint32_t>(width);
  outputHeight_ = static_cast<std::uint32_t>(height);
  outputBytes_ = width * height * 3;
}

std::uint32_t OptraConfig::OutputMode() const {
  const std::int32_t kind = setting_.outputKind;
  // For these two kinds the stereoscopic type itself is the mode, so kind 4 with type 103 yields
  // 103.
  if (kind == 4 || kind == 5) return static_cast<std::uint32_t>(setting_.stereoscopicImageType);
  if (kind == 2 || (kind == 1 && setting_.squareOutput != 0)) return kOptraModeSquare;
  return kOptraModePlain;
}

void OptraConfig::SetOutputKind(std::int32_t kind) {
  CmtAutoLock hold(&lock_);
  // An unchanged kind returns before any replay. Otherwise the size is recomputed first, because
  // the replay sends it.
  if (kind == setting_.outputKind) return;
  setting_.outputKind = kind;
  UpdateOutputSize();
  ApplyOptraOutputInfor();
}

void OptraConfig::SendAdjustParams() {
  const OptraAdjustParams& a = setting_.adjustParams;
  transform_->SetLensImageAdjustParam(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}

void OptraConfig::StabilisationStep() {
  const std::int32_t mode = setting_.stabilisationMode;
  // Unless the mode's data is usable, nothing is sent and the transform keeps the stabilisation
  // state it had.
  if (mode == 0 || transform_->LoadStabParamMode(AsMode(mode)) != kStabUsable) return;
  transform_->SetStabParamMode(AsMode(mode));
  transform_->SetStabCorrectionParam(setting_.stabilisationCorrection);
  transform_->SetStabEnabled(setting_.stabilisationEnabled);
}

// Steps 5 to 8 of the full replay: the output kind's flags, the output
// size, the scaled input of a raw source, the rebuild.
void OptraConfig::OutputKindStep(bool withStabilisation) {
  HLXOptraIF& t = *transform_;
  switch (setting_.outputKind) {
    case 5:
      t.SetLensMaskState(false);
      t.SetLensImageAdjustState(setting_.stereoscopicImageType == 4 && setting_.lensImageAdjustState);
      // The flag matters for kind 5 alone; kind 3 runs the stabilisation step in both replays.
      if (withStabilisation) StabilisationStep();
      break;
    case 4:
      t.SetLensMaskState(false);
      t.SetLensImageAdjustState(false);
      break;
    case 2:
      t.SetLensImageAdjustState(false);
      t.SetLensMaskState(false);
      break;
    case 3:
      t.SetLensImageAdjustState(false);
      t.SetLensMaskState(setting_.lensMask);
      StabilisationStep();
      break;
    default:
      t.SetLensImageAdjustState(false);
      t.SetLensMaskState(false);
      t.SetStabEnabled(false);
      break;
  }
  // Rows are packed at three bytes per pixel, so the stride is the width times 3.
  t.SetOutputImageInfo(static_cast<std::uint32_t>(setting_.outputKind), outputWidth_, outputHeight_,
                       outputWidth_ * 3, static_cast<EStereoscopicImageType>(OutputMode()));
  if (rawSource_) t.SetInputImageSize(scaledWidth_, scaledHeight_, scaledWidth_ * 3);
  t.ApplyParameters();
}

void OptraConfig::ApplyAllSetting() {
  CmtAutoLock hold(&lock_);
  if (!transform_) return;
  HLXOptraIF& t = *transform_;
  t.SetInputPixelFormat(static_cast<std::uint32_t>(setting_.inputPixelFormat), 0, 0);
  // This type also skips the adjust parameters, so the transform receives none from this replay.
  if (setting_.stereoscopicImageType == kStereoTypeNoCalibration) {
    t.SetCalibrationCorrectionFlag(false);
  } else {
    t.SetCalibrationCorrectionFlag(setting_.calibrationCorrection);
    SendAdjustParams();
  }
  const auto& m = setting_.manualCorrection;
  t.SetParamMHCr(m[0], m[1], m[2]);
  t.SetAutoHorizontalCorrectionTiltFlag(setting_.autoTiltCorrection);
  t.SetAutoHorizontalCorrectionRollFlag(setting_.autoRollCorrection);
  OutputKindStep(true);
}

bool OptraConfig::ApplyOptraOutputInfor() {
  // With no transform there is nothing to send, and that still counts as success; the stored
  // settings wait for a later ApplyAllSetting.
  if (!transform_) return true;
  OutputKindStep(false);
  return true;
}

bool OptraConfig::SetParamMHCr(const std::array<std::int32_t, 3>& values) {
  CmtAutoLock hold(&lock_);
  // False means that no parameters were applied by this call, whether the values are unchanged,
  // there is no transform or the kind takes none. In the last two cases the new values are still
  // stored for the next full replay.
  if (values == setting_.manualCorrection) return false;
  setting_.manualCorrection = values;
  if (!transform_) return false;
  const std::int32_t kind = setting_.outputKind;
  if (kind < 2 || kind > 5) return false;
  transform_->SetParamMHCr(values[0], values[1], values[2]);
  return transform_->ApplyParameters();
}

bool OptraConfig::ApplyOptraStab(bool enable, std::int32_t correction, std::int32_t mode) {
  CmtAutoLock hold(&lock_);
  setting_.stabilisationEnabled = enable;
  setting_.stabilisationCorrection = correction;
  setting_.stabilisationMode = mode;
  if (!transform_) return false;
  HLXOptraIF& t = *transform_;
  const std::int32_t kind = setting_.outputKind;
  const std::int32_t type = setting_.stereoscopicImageType;
  // Any non-zero answer enters here, but stabilisation is configured below only for kStabUsable.
  // Another non-zero answer still updates the lens flags and ends with stabilisation off. With
  // mode 0 or an answer of 0 the flags stay untouched and just ApplyParameters runs.
  if (mode != 0 && t.LoadStabParamMode(AsMode(mode)) != 0) {
    if (kind == 5 && type == 4) {
      t.SetLensMaskState(false);
      t.SetLensImageAdjustState(setting_.lensImageAdjustState);
    } else if (kind == 5 && (type == 5 || type == 6)) {
      t.SetLensMaskState(false);
      t.SetLensImageAdjustState(false);
    } else if (kind == 3) {
      t.SetLensImageAdjustState(false);
      t.SetLensMaskState(setting_.lensMask);
    } else if (kind == 1) {
      t.SetLensMaskState(false);
    }
    if (kind == 1) {
      t.SetStabEnabled(false);
    } else if (t.LoadStabParamMode(AsMode(mode)) == kStabUsable) {
      t.SetStabParamMode(AsMode(mode));
      t.SetStabCorrectionParam(correction);
      t.SetStabEnabled(enable);
    } else {
      t.SetStabEnabled(false);
    }
  }
  t.ApplyParameters();
  return true;
}

void OptraConfig::SetLensMaskState(bool flag, bool store) {
  CmtAutoLock hold(&lock_);
  if (store) setting_.lensMask = flag;
  if (!transform_) return;
  // Without store the flag can hide the mask but not force it on: true with a stored false sends
  // false. The stored choice survives, so a later call with true brings the mask back if it was
  // on.
  transform_->SetLensMaskState(store ? flag : (flag && setting_.lensMask));
  const OptraAdjustParams& a = setting_.adjustParams;
  if (transform_->SetLensImageAdjustParam(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]))
    transform_->ApplyParameters();
}

bool OptraConfig::setupCalibrationParameters(OptraAdjustParams& adjust, OptraCalibResult& result,
                                             const std::uint8_t* frame, bool lastAttempt) {
  CmtAutoLock hold(&lock_);
  if (!transform_) return false;
  // The call works on local copies. The caller's result is overwritten even on failure, while
  // adjust changes only on success and so keeps its earlier values otherwise. Neither is written
  // to setting_ here.
  OptraCalibResult calibration;  // neutral: status -1, values -1.0
  OptraAdjustParams values{};
  const bool ok = transform_->CreateCalibParam(frame, inputWidth_, inputHeight_, 0, lastAttempt ? 1 : 0,
                                               values.data(), &calibration);
  result = calibration;
  if (ok) adjust = values;
  return ok;
}

}  // namespace tvrflts
