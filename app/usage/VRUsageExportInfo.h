#pragma once
// What the export code hands the usage statistics about one export before
// it runs: the values of its export parameters and settings that the
// counters read. Movie exports fill it from their export parameters
// (FromExportParam) and add the settings the parameters do not carry;
// still exports fill it from their still settings.
#include <cstdint>
#include <memory>
#include <string>

#include "app/clips/MediaFileInfo.h"
#include "app/moviekit/VRRAWMovieParameter.h"

class VRExportParam;

struct VRUsageExportInfo {
  std::u16string sourcePath;
  std::u16string cameraName;
  std::u16string lensName;
  std::int32_t formatCode = 0;   // 0, 1 DPX 10/16 bit; 2, 3 H.264; 4 HEVC for editing; 10, 11 HEVC
  std::int32_t outputType = 0;   // 1 VR180; 2, 3 VR360; 4 to 6 3D (none, 8:9, 16:9); 100, 101 2D; 102 to 105 2D trimmings
  std::int32_t outputWidth = 0;
  std::int32_t outputHeight = 0;
  std::uint32_t stillResolutionIndex = 0;  // stills: the resolution setting
  bool twoD = false;
  std::int32_t mode3D = 0;
  bool sharpening = false;
  bool antiVR = false;
  std::int32_t antiVRKind = 0;
  std::int32_t antiVRSubMode = 0;
  bool dlUpscale = false;
  std::int32_t projection = 0;  // 1 to 3
  bool projectionCentral = false;
  bool parallax = true;   // parallax correction on
  std::int32_t pan = 0;
  std::int32_t tilt = 0;
  std::int32_t roll = 0;
  bool lensMask = true;
  std::u16string gammaSetting;  // the gamma setting's text, a number
  bool rawOnGpu = false;        // a raw movie's development runs on the GPU
  // A raw movie's development settings; empty for other exports.
  std::shared_ptr<VRRAWMovieParameter> raw;
  // The clip's own development values, as recorded for it: colour
  // temperature, white-balance shift doubled, ISO speed.
  std::uint32_t clipColorTemperature = 0;
  std::int32_t clipWBShiftDoubled = 0;
  std::uint32_t clipISOSpeed = 0;

  // The values an export parameter record carries: source, format, size,
  // output type, pan, tilt, roll, lens mask, upscaling, parallax correction,
  // the stabilisation as anti-VR switch, kind and sub-mode, the second
  // sharpness as sharpening, the raw settings and whether they develop on
  // the GPU.
  static VRUsageExportInfo FromExportParam(const VRExportParam& param);
  // A movie export's entry: its parameters, and of the clip's record the
  // camera and lens names; an export of a 2D output or of a clip through
  // the 2D lens is a 2D export.
  // The clip's gamma gives the gamma setting, its lens kind the projection
  // kind, and the projection conversion switch the central flag.
  static VRUsageExportInfo FromExportItem(const VRExportParam& param, const MediaFileInfo& clip,
                                          bool equirectangular = true);
  // The projection kind of a clip category: 1 to 3, else 0.
  static std::int32_t ProjectionKind(std::int32_t clipCategory);
  // A central projection: lens kinds 1 and 3 with the conversion off.
  static bool ProjectionIsCentral(std::int32_t clipCategory, bool equirectangular);
};
