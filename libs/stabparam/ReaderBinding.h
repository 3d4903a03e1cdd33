#pragma once
// The frame reader library beside this one, bound at run time, and the
// corrected motion of a whole motion track.
#include <cstdint>
#include <string>

#include "libs/stabparam/StabRun.h"
#include "libs/stabreader/HLXReaderForStab.h"

namespace hlx::stab {

// The reader library's path in the folder of the module that holds
// `address`; empty when that module's path is unknown or too long.
std::string ReaderLibraryPathBeside(const void* address);

// Loads the library (never unloaded), binds "InitializeHLXReaderDLL",
// "CreateHLXReaderW" and "CreateHLXReaderA" in this order, each as soon as
// it is found, and initialises it with the five paths. False when it does
// not load, an entry point is missing (the ones before it stay bound) or
// the initialisation says false.
bool BindReaderLibrary(const std::string& libraryPath, const char16_t* mxkCorePath, const char16_t* modulePath,
                       const char16_t* extraPath, const char16_t* lutDllPath, const char16_t* krxSdkPath);

// A reader from the bound library; null when none is bound or it makes none.
HLXReader* CreateBoundReader(const char16_t* path);

// Corrected motion of count frames (degrees in and out) through the core's
// calc_corr_motion. True for count 0 (nothing written); false, nothing
// written, for a count whose work array cannot be sized or allocated, or
// null arrays.
bool CalcCorrMotion(const StabCoreEntryPoints& core, const double* motions, double* corrected, std::uint64_t count,
                    double frameRate, std::int32_t period, double sigma, std::uint64_t flags);

}  // namespace hlx::stab
