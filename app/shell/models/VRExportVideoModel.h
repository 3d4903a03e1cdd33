#pragma once
// The movie export dialog's choices, and whether hardware (NVENC) encoding
// can be used, probed once when the model is made. GUI thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell/models/BaseModel.h"

// Whether the encoder host (libGpuEncBridge.so in the outside-library
// folder) can be loaded and a GPU encodes the type: 2 HEVC 4:2:0 (probed at
// 8 bits), 1 HEVC 4:4:4 (probed at 10 bits); false for any other type.
bool CanUseNVEncoder(std::int32_t encodeType);

class VRExportVideoModel : public BaseModel {
 public:
  explicit VRExportVideoModel(AppModel* owner);

  // Store and notify when the text differs (exact comparison).
  void setVideoSelecFolder(std::u16string_view text);
  void setVideoFileNameClip(std::u16string_view text);

  // Declared members, under their keys. The integers are written directly
  // by their writers, which notify when the value changed.
  std::u16string VideoSelecFolder;  // the default export folder at first
  std::u16string VideoFileNameClip;
  std::int32_t ExportVideoTypeFormat = 0;
  std::int32_t ExportVideoResolutionType = 0;
  std::int32_t ExportVideoResolutionSBS = 5;
  std::int32_t ExportVideoImageType = 0;
  std::int32_t ExportVideoMode3DTheater = 0;
  std::int32_t ExportVideoTypeTheater = 0;
  std::int32_t ExportVideoTypeFormat2D = 0;
  std::int32_t ExportVideoImageType2D = 0;
  std::int32_t ExportVideoResolution2D = 0;

  // The probe's results, fixed for the run.
  bool CanUseNVEncHEVC420 = false;  // encode type 2
  bool CanUseNVEncHEVC444 = false;  // encode type 1
  // Set by the movie export dialog, read by the movie export controller.
  bool ExportVideoDLUpscale = false;
};
