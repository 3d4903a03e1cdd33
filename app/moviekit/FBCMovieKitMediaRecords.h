#pragma once
// Records the kit carries beside the information manager's media records:
// a time-code value, the base of the processing-log records, and the two
// setting records a clip load hands to the playback graph.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"
#include "app/moviekit/KrxSdkFunc.h"

// One time-code value as the playback graph reports it.
class TimecodeInfoEX : public CUObject {
 public:
  TimecodeInfoEX() = default;
  ~TimecodeInfoEX() override;

  // "hours:minutes:seconds:frames", each without leading zeros, then " DF"
  // in drop-frame counting: 1 h 2 min 3 s frame 4 reads "1:2:3:4 DF".
  CUSharedPtr<CUStringWin> Description() const override;
  // Earlier by hours, then minutes, seconds and frames; the drop-frame flag
  // takes no part.
  virtual bool IsLess(const TimecodeInfoEX& other) const;
  // The names the timecode renderers' receivers use for the two above.
  CUSharedPtr<CUStringWin> ToString() const { return Description(); }
  bool IsLessThan(const TimecodeInfoEX& other) const { return IsLess(other); }

  std::uint8_t frames = 0;
  bool dropFrame = false;
  std::uint8_t seconds = 0;
  std::uint8_t minutes = 0;
  std::uint8_t hours = 0;
  std::array<std::uint8_t, 8> furtherData{};  // carried for the receiver
};

// The base of the processing-log records: each kind forms the columns of
// its line from the times, the path and the writer text.
class LogDataBase {
 public:
  virtual ~LogDataBase();
  virtual std::vector<std::string> MakeRow(const std::string& startText, const std::string& endText,
                                           const std::string& elapsedText, const std::string& path,
                                           const std::string& writerText) const = 0;
};

// A clip's optical-transform settings.
struct VROptraSetting {
  std::int32_t inputPixelFormat = 0;  // 0 RGB24, 1 RGB48, ...
  std::uint32_t decodeLevel = 1;      // input size divisor: 1, 2 or 4
  std::int32_t outputKind = 3;
  std::array<std::int32_t, 3> manualCorrection{};  // pan, tilt, roll in tenths of a degree
  std::array<double, 8> adjustParams{};            // lens calibration: four (x, y) pairs
  std::int32_t calibrationStatus = -1;
  std::array<double, 4> calibrationQuality{-1.0, -1.0, -1.0, -1.0};
  bool calibrationCorrection = true;
  bool lensMask = true;
  bool stabilisationEnabled = false;
  std::int32_t stabilisationCorrection = 1;
  std::int32_t stabilisationMode = 2;  // 0 none
  std::int32_t stereoscopicImageType = 0;
  bool lensImageAdjustState = true;
  bool autoTiltCorrection = false;
  bool autoRollCorrection = false;
  bool widthInStepsOf128 = false;
  std::int32_t squareOutput = 0;
};

// A raw clip's development settings: the development frame, the SDK's
// development and decode records, and the lens calibration the playback
// graph copies in from the optical-transform setting.
struct VRRAWDevelopSetting {
  VRRAWDevelopSetting();

  std::int64_t developFrame = -1;  // -1: none
  KrxDevelopRecord develop;
  KrxDecodeRecord decode;
  std::array<double, 8> calibration{};
};
