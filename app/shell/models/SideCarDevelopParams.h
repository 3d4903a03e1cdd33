#pragma once
// The raw development values of a clip's side-car, as the readers hand them
// to the playback and the export: the codes of the raw development.
#include <cstdint>

struct SideCarDevelopParams {
  std::int32_t whiteBalanceState = 1;   // ConvertWBStateTextToEnum
  std::int32_t colorTemperature = 5200; // Kelvin
  double whiteBalanceShift = 0.0;
  std::int32_t clickX = 0;
  std::int32_t clickY = 0;
  double exposure = 0.0;
  std::int32_t colorSpace = 2;          // ConvertGamutTextToColorSpaceCode
  std::int32_t gamma = 5;               // ConvertGammaTextToGammaCode
  bool customISO = false;
  std::int32_t isoSpeed = 800;
  bool sharpness2 = false;
  std::int32_t strength = 0;
  std::int32_t fineness = 5;
  std::int32_t threshold = 2;
  std::int32_t noise = 0;
  bool chromaticAberration = false;
  bool peripheralIllumination = false;
};
