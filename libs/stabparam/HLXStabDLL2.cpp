// The library's exports over the linked stabiliser core and the bound
// frame reader library. No exception leaves an export.
#include "libs/stabparam/HLXStabDLL2.h"

#include <algorithm>
#include <cstdint>

#include "libs/stabcore/CorrMotion.h"
#include "libs/stabcore/StabMath.h"
#include "libs/stabparam/HLXLinearLumaDataReader.h"
#include "libs/stabparam/ReaderBinding.h"
#include "libs/stabparam/StabRun.h"

namespace hlx::stab {

namespace {

// The merger's interface does not hand out its copy of the block; its
// setup rescales the span given for 29.97 frames per second to the rate
// and keeps at least 1, with the core's own rounding.
std::int32_t LinkedImageMotionSpan(gorvin::IMotionMerger* /*merger*/, const gorvin::MotionMergerParams& given,
                                   double fps) {
  // With a given span of 30, a rate of 59.94 gives 60. A span of 1 at 10 frames per second gives
  // about 0.33, which rounds to 0 and is raised to 1 below.
  const long long span = gorvin::roundHalfAway(given.img_motion_span * (fps * gorvin::kPerNtscFrame));
  // The clamp works on the 64-bit value, so the narrowing cast cannot change it.
  return static_cast<std::int32_t>(std::clamp<long long>(span, 1, INT32_MAX));
}

// Runs the body and turns anything thrown into the code the export chose, since callers reach
// these functions through a C interface and cannot be expected to handle C++ exceptions.
template <typename F>
std::int32_t Guarded(F&& run, std::int32_t onException) {
  try {
    return run();
  } catch (...) {
    return onException;
  }
}

}  // namespace

const StabCoreEntryPoints& LinkedStabCore() {
  // Built on the first call, which the language makes thread-safe, and valid for the rest of the
  // program, so callers may keep the reference. The entries are matched by position: their order
  // must follow the fields of StabCoreEntryPoints.
  static const StabCoreEntryPoints core = {&create_stabilizer, &create_motion_merger, &read_opt_info,
                                           &calc_corr_motion, &LinkedImageMotionSpan};
  return core;
}

}  // namespace hlx::stab

std::int32_t HLXMakeStabParam(const char16_t* moviePath, const char* lensPath, const char* paramPath,
                              std::uint64_t /*flag*/, HLXStabProgressCallback progress, void* context, char* result,
                              std::uint64_t resultSize) {
  using namespace hlx::stab;
  // An exception yields the same code as a progress callback that stops the run.
  return Guarded(
      [&] {
        return MakeStabParam(LinkedStabCore(), &CreateBoundReader, moviePath, lensPath, paramPath, progress, context,
                             result, resultSize);
      },
      kStabStopped);
}

// Needs a successful binding of the reader library first: until then CreateBoundReader returns
// null and the result is kStabMovieNotOpened.
std::int32_t HLXWriteLinearLumaDataFile(const char16_t* moviePath, const char* outputPath, std::int64_t frameCount) {
  using namespace hlx::stab;
  return Guarded([&] { return WriteLinearLumaDataFile(&CreateBoundReader, moviePath, outputPath, frameCount); },
                 kStabOutputFailed);
}

// Works without InitializeHLXReader, because the frames come from the built-in luma file reader
// and not from the bound library.
std::int32_t HLXMakeStabParamFromLumaDataFile(const char16_t* lumaPath, std::int32_t width, std::int32_t height,
                                              double frameRate, const char* frameMetadataPath, const char* lensPath,
                                              const char* paramPath, std::uint64_t /*flag*/,
                                              HLXStabProgressCallback progress, void* context, char* result,
                                              std::uint64_t resultSize) {
  using namespace hlx::stab;
  return Guarded(
      [&] {
        return MakeStabParamFromLumaDataFile(LinkedStabCore(), lumaPath, width, height, frameRate, frameMetadataPath,
                                             lensPath, paramPath, progress, context, result, resultSize);
      },
      kStabStopped);
}

std::uint64_t InitializeHLXReader(const char16_t* mxkCorePath, const char16_t* modulePath, const char16_t* extraPath,
                                  const char16_t* lutDllPath, const char16_t* krxSdkPath) {
  using namespace hlx::stab;
  try {
    // The function's own address serves to find the module that contains it, so the search starts
    // from this library's folder and not the executable's. If no path results, the empty string
    // makes BindReaderLibrary return false and the export return 0.
    const std::string library = ReaderLibraryPathBeside(reinterpret_cast<const void*>(&InitializeHLXReader));
    return BindReaderLibrary(library, mxkCorePath, modulePath, extraPath, lutDllPath, krxSdkPath) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Both arrays hold 3 * count doubles. An exception part way returns false but leaves the triples
// already computed in corrected.
bool HLXCalcCorrMotion(const double* motions, double* corrected, std::uint64_t count, double frameRate,
                       std::int32_t period, double sigma, std::uint64_t flags) {
  using namespace hlx::stab;
  try {
    return CalcCorrMotion(LinkedStabCore(), motions, corrected, count, frameRate, period, sigma, flags);
  } catch (...) {
    return false;
  }
}
