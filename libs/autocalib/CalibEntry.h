#pragma once
// The calibration's main road: from one side-by-side frame and the lens
// parameter file to the ten corrections, their quality figures and a
// corrected lens parameter file.
#include <cstdint>

#include "libs/autocalib/CalibLens.h"
#include "libs/autocalib/ImageConvert.h"

namespace hlx::autocalib {

// Result codes.
inline constexpr int32_t kCalibOk = 0;
inline constexpr int32_t kCalibQualityFailed = -997;
inline constexpr int32_t kCalibTooFew = -999;
inline constexpr int32_t kCalibLensUnreadable = -996;
inline constexpr int32_t kCalibFailed = -1;

// Reads section "OPTRA" of the lens parameter file into a fresh record.
// False for a file that cannot be read, has no such section, or describes
// a model the calibration cannot use (version other than 1 or 2, precision
// bits outside 1 to 20, a table maximum outside (0, 16]).
bool LoadCalibLens(const char* lensPath, CalibLensRecord& record);

// Reads the lens file again, adds the ten corrections and writes it to
// outLensPath (section "OPTRA", the writer of the left eye's version).
bool WriteCalibLens(const char* lensPath, const double corrections[kCalibValues], const char* outLensPath);

// calib: see the result codes above; out (14 doubles) may be null, an empty
// outLensPath writes no file.
int32_t RunCalibration(const CalibImage* image, const char* lensPath, const char* paramText, const char* outLensPath,
                       int32_t force, double* out);

}  // namespace hlx::autocalib
