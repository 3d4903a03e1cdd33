#pragma once
// The parameter records of the pixel-converter, optical-transform and
// upscale tasks and of the export multiplexers. The creator constructs one
// (the defaults below), writes what it knows and hands it to the task's
// factory; the task keeps it and only reads it.
#include <array>
#include <cstdint>
#include <string>

#include "app/moviekit/VRProcessorSetting.h"
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"
#include "app/moviekit/KrxSdkFunc.h"
#include "app/moviekit/VRExportFormatTraits.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"

class FBCMovieKitMovieImagePixelConverterTaskInitParam : public CUObject {
 public:
  FBCMovieKitMovieImagePixelConverterTaskInitParam() = default;
  ~FBCMovieKitMovieImagePixelConverterTaskInitParam() override;

  std::int32_t colorPrimariesKind = 0;
  std::int32_t transferKind = 0;
  std::int32_t colorRecordValue = 0;
  bool fullRange = true;
  std::int32_t converterKind = 0;  // 2 for the DPX formats, 3 for the MP4 formats
  std::int32_t blockSize = 0;      // the task's input pool
  std::int32_t blockCount = 0;
  BasicVideoInfo videoInfo;
};

class FBCMovieKitMovieOptraIFTaskInitParam : public CUObject {
 public:
  // Outside the accepted range of +-1,000,000, so default calibration
  // values are never applied.
  static constexpr double kUnsetCalibrationValue = 1000001.0;

  FBCMovieKitMovieOptraIFTaskInitParam() = default;
  ~FBCMovieKitMovieOptraIFTaskInitParam() override;

  void SetProcessorSetting(VRProcessorSetting setting) { processorSetting = std::move(setting); }

  CUSharedPtr<CUStringWin> sourcePath;
  std::int32_t outputWidth = 0;  // 0: derived from the input
  std::int32_t outputHeight = 0;
  bool inputVariant = false;
  bool calibrationValid = false;
  bool rawSource = false;
  std::array<double, 8> calibrationValues{kUnsetCalibrationValue, 0, 0, 0, 0, 0, 0, 0};
  std::int32_t pan = 6;  // tenths of a degree; applied when all three lie within -200 to 200
  std::int32_t tilt = 0;
  std::int32_t roll = 0;
  std::int32_t blockSize = 0;  // the task's input pool (SDK memory)
  std::int32_t blockCount = 0;
  VRProcessorSetting processorSetting;
  KrxSdkFunc sdk;
  bool lensMask = false;
  bool lensMask3DSBS = false;
  VRExportFormatTraits format;  // not `known` in playback
  std::int32_t colorSpaceCode = 0;
  std::int32_t gammaCode = 66;
  BasicVideoInfo videoInfo;
  bool lutApplied = false;
  bool stabilisation = false;
  std::int32_t stabilisationCorrection = 1;
  std::int32_t stabilisationDataMode = 0;
  std::int32_t projectionMode = 1;
  bool autoTilt = false;
  bool autoRoll = false;
};

class FBCMovieKitDLUpscaleTaskInitParam : public CUObject {
 public:
  FBCMovieKitDLUpscaleTaskInitParam() = default;
  ~FBCMovieKitDLUpscaleTaskInitParam() override;

  void SetProcessorSetting(VRProcessorSetting setting) { processorSetting = std::move(setting); }

  std::int32_t blockSize = 0;
  std::int32_t blockCount = 0;
  BasicCommonInfo commonInfo;  // all zero until the creator fills it
  BasicVideoInfo videoInfo;
  std::int64_t firstFrame = 0;
  std::int64_t lastFrame = 0;
  std::int32_t projectionMode = 1;
  VRProcessorSetting processorSetting;
};

class VRExportMultiplexerInitParam : public CUObject {
 public:
  VRExportMultiplexerInitParam() = default;
  ~VRExportMultiplexerInitParam() override;

  void SetProcessorSetting(VRProcessorSetting setting) { processorSetting = std::move(setting); }
  // Independent copies (the buffer copied).
  BasicAudioInfo GetAudioInfo() const { return audioInfo; }
  BasicTimecodeInfo GetTimecodeInfo() const { return timecodeInfo; }

  std::u16string outputName;  // without folder or extension
  std::u16string outputFolder;
  std::u16string sourcePath;
  VRExportFormatTraits format;
  std::int32_t outputWidth = 0;
  std::int32_t outputHeight = 0;
  std::int64_t firstFrame = 0;  // inclusive range
  std::int64_t lastFrame = 0;
  bool lutApplied = false;
  BasicCommonInfo commonInfo;
  BasicVideoInfo videoInfo;
  BasicAudioInfo audioInfo;        // no stream: no audio
  BasicTimecodeInfo timecodeInfo;  // no stream: no time code
  VRProcessorSetting processorSetting;
  std::int32_t gamutKind = 2;
  std::int32_t gammaKind = 5;
  bool rawSource = false;
  std::int32_t bufferSize = 0;  // the multiplexer's input pool
  std::int32_t bufferCount = 0;
  std::int32_t hevc = 0;  // 1 for the HEVC formats
  std::int32_t projectionMode = 1;
  std::int32_t stereoArrangement = 0;
  bool sideBySideName = false;
  bool twoDName = false;
};
