// The export of libHLXAutoCalib.so.
#include "libs/autocalib/CalibEntry.h"
#include "platform/hlx_export.h"

// Passes its arguments on unchanged and returns RunCalibration's code; C linkage leaves the name
// unmangled, so dlsym finds it as calib.
extern "C" HLX_EXPORT int32_t calib(const hlx::autocalib::CalibImage* image, const char* lensPath,
                                    const char* paramText, const char* outLensPath, int32_t force, double* out) {
  return hlx::autocalib::RunCalibration(image, lensPath, paramText, outLensPath, force, out);
}
