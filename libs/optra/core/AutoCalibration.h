#pragma once
// The optical transform's side of the automatic lens calibration: loading
// the calibration library once per process, and one calibration run that
// hands the current lens parameters, a parameter text and one RGB frame to
// the library's entry "calib" and reads the corrected parameters back.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libs/mediainfo/tables/HLXCameraLensInfo.h"
#include "libs/optra/params/OptraDerived.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace hlx::optra {

// The image descriptor handed to "calib" (a binary layout shared with the
// library): 8-bit RGB, 3 bytes a pixel.
struct CalibImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;  // bytes from one row to the next
  std::uint32_t reserved = 0;
  const std::uint8_t* pixels = nullptr;
  std::uint64_t reserved2 = 0;
};
static_assert(sizeof(CalibImage) == 32);

// (image, input parameter file, parameter text file, output parameter file,
// flag, 14 result values) -> result code.
using CalibEntry = std::int32_t (*)(const CalibImage* image, const char* inputPath, const char* yamlPath,
                                    const char* outputPath, std::int32_t flag, double* results);

// Result codes of a run.
inline constexpr std::int32_t kCalibSuccess = 0;
inline constexpr std::int32_t kCalibQualityCheckFailed = -997;  // accepted like success
inline constexpr std::int32_t kCalibInputUnreadable = -996;
inline constexpr std::int32_t kCalibNothingFound = -999;
inline constexpr std::int32_t kCalibImageUnusable = -1;
inline constexpr std::int32_t kCalibOutputUnreadable = -1995;
inline constexpr std::int32_t kCalibNoOutputName = -1996;
inline constexpr std::int32_t kCalibInputNotWritten = -1997;
inline constexpr std::int32_t kCalibNotPrepared = -1998;  // no library entry to call
inline constexpr std::int32_t kCalibImplausible = -1999;
inline constexpr std::int32_t kCalibCancelled = -1994;

// What a run reports: the code and the library's result values 10 to 13.
struct CalibResult {
  std::int32_t code = -1;
  double values[4] = {-1.0, -1.0, -1.0, -1.0};
};

class AutoCalibLoader {
 public:
  // Loads the library at an absolute path and resolves "calib".
  explicit AutoCalibLoader(std::u16string libraryPath);
  AutoCalibLoader(const AutoCalibLoader&) = delete;
  AutoCalibLoader& operator=(const AutoCalibLoader&) = delete;

  bool IsLoaded() const { return loaded; }
  // The entry's address, or null.
  void* Entry(const std::string& name) const;
  // Major, minor, build, revision; empty when the file carries none.
  const std::vector<std::uint16_t>& Version() const { return version; }
  // Version 1.2 and later take camera_psi and camera_roll as 0.
  bool WantsLevelCamera() const;

 private:
  std::u16string path;
  dynlib::Library library;
  std::map<std::string, void*> entries;
  bool loaded = false;
  std::vector<std::uint16_t> version;
};

// Loads the calibration library once per process and clears the work
// folder's "HLX*" files left from before. True when done (also when done
// before); a failure is tried again, with a new loader, at the next call.
bool PrepareAutoCalibration(const std::u16string& libraryPath);

// The process's loader, or null before a successful preparation.
const AutoCalibLoader* GetAutoCalibLoader();

// The camera model that uses text C with lens kind 3.
inline constexpr std::uint32_t kCalibTextCModel = kModelB;

// One calibration: true when corrected parameters were read into `output`
// (zeroed on every failure); `result` carries the code either way. A stride
// of 0 means 3 x width.
bool RunAutoCalibration(const OPTRA_T& input, std::uint32_t model, std::uint32_t lensKind, std::uint32_t width,
                        std::uint32_t height, std::uint32_t stride, const std::uint8_t* pixels, std::uint8_t flag,
                        OPTRA_T& output, CalibResult& result);

}  // namespace hlx::optra
