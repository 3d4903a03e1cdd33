#pragma once
// The description of one clip's export job. The export controller fills
// one per selected clip, the export manager queues them, and the exporter
// reads it while it builds its chain and copies what the tasks and the
// multiplexer need into their init parameters.
#include <array>
#include <cstdint>
#include <memory>

#include "app/moviekit/VRProcessorSetting.h"
#include "app/moviekit/VRRAWMovieParameter.h"
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"
#include "app/moviekit/KrxSdkFunc.h"
#include "app/moviekit/VRExportFormatTraits.h"

class VRExportParam : public CUObject {
 public:
  // A new record with the defaults below; empty when memory runs out.
  static CUSharedPtr<VRExportParam> Create();

  ~VRExportParam() override;

  std::shared_ptr<VRRAWMovieParameter> GetRAWMovieParameter() const { return rawParameter; }
  VRProcessorSetting GetProcessorSetting() const { return processorSetting; }

  CUSharedPtr<CUStringWin> sourcePath;
  CUSharedPtr<CUStringWin> outputFolder;
  CUSharedPtr<CUStringWin> outputName;  // without folder or extension
  std::int32_t formatCode = 0;
  std::int32_t lutRequested = 0;  // read by no exporter: they decide the LUT themselves
  std::int64_t startFrame = 0;
  std::int64_t endFrame = 0;      // inclusive
  std::int32_t outputWidth = 0;   // 0: derived from the clip
  std::int32_t outputHeight = 0;
  std::uint8_t calibrationValid = 0;
  std::array<double, 8> calibrationParams{};  // four (x, y) pairs
  std::int32_t pan = 0;   // tenths of a degree
  std::int32_t tilt = 0;
  std::int32_t roll = 0;
  std::uint8_t autoTilt = 0;
  std::uint8_t autoRoll = 0;
  std::shared_ptr<VRRAWMovieParameter> rawParameter;
  VRProcessorSetting processorSetting;
  std::uint8_t lensMask = 0;
  KrxSdkFunc sdk;
  std::uint8_t stabilisation = 0;
  std::int32_t stabilisationMode = 1;   // the transform's stabilisation correction value
  std::int32_t stabilisationMode2 = 0;  // the transform's stabilisation data mode
  std::int32_t projectionMode = 1;      // 1 3D 180 degrees, 100 2D 180 degrees, ...
  std::uint8_t lensMask3DSBS = 0;
  std::int32_t stereoArrangement = 0;   // 0 or 1, for the side-by-side projections 4 to 6
  std::uint8_t sideCarExport = 0;
  std::uint8_t upscale = 0;
  std::uint8_t sideCarExport2D = 0;

 private:
  VRExportParam() = default;
};
