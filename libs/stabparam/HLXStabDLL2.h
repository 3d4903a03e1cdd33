#pragma once
// The stabilisation parameter library (libHLXStabDLL2.so): runs the
// stabiliser core over one movie and leaves the estimated and corrected
// motion of every frame in a CSV file in the work folder; writes and reads
// linear luma data files; binds the frame reader library that ships beside
// it; computes corrected motion from a stored motion track. Plain C entry
// points, loaded by path.
#include <cstdint>

#include "platform/hlx_export.h"

// Result codes of a stabilisation run. The stabiliser core's own codes
// (from initialize, processNextFrame and finish) pass through unchanged.
enum HLXStabResult : std::int32_t {
  kStabSucceeded = 0,
  kStabStopped = -1,            // a temporary file failed, or the progress callback said stop
  kStabBadParamFile = 8,        // the parameter path names no file, or not a ".yaml"/".yml" file
  kStabLensFailed = 14,         // the lens parameter file does not load
  kStabSizeMismatch = 19,       // the movie's width is not the lens's while the heights agree
  kStabNoGyroMotion = 20,       // hybrid mode without usable frame metadata
  kStabHybridWithoutGyro = 21,  // hybrid mode asked for without "-gyro_motion"
  kStabMovieNotOpened = 0x40011,
  kStabMergerSetupFailed = 0x2000000,   // OR the absolute value of the merger's code
  kStabResultFolderFailed = 0x3000001,  // the result file's folder cannot be made
  kStabNoStabilizer = 0x3000002,        // the core made no stabiliser
  kStabResultPathTooLong = 0x3000003,   // the result path does not fit the caller's buffer
  kStabOutputFailed = 0x3000004,        // the luma data file cannot be made or written
};

// Progress after each frame: the movie path as given, the percent done and
// the caller's context; false stops the run.
typedef bool (*HLXStabProgressCallback)(const char16_t* moviePath, std::int32_t percent, void* context);

// Runs the stabilisation of a movie. lensPath is a ".pin" file (section
// "OPTRA"), paramPath a ".yaml"/".yml" parameter text or empty for the
// built-in defaults; flag is not used. On success the result CSV's path is
// copied into result (resultSize bytes, with its terminator).
HLX_EXTERN_C std::int32_t HLXMakeStabParam(const char16_t* moviePath, const char* lensPath, const char* paramPath,
                                           std::uint64_t flag, HLXStabProgressCallback progress, void* context,
                                           char* result, std::uint64_t resultSize);

// Writes frames 0 .. frameCount - 1 (all frames when frameCount < 1) of a
// movie as 32-bit float linear luma, row after row, frame after frame.
HLX_EXTERN_C std::int32_t HLXWriteLinearLumaDataFile(const char16_t* moviePath, const char* outputPath,
                                                     std::int64_t frameCount);

// The stabilisation run over a linear luma data file of width x height
// frames at frameRate.
HLX_EXTERN_C std::int32_t HLXMakeStabParamFromLumaDataFile(const char16_t* lumaPath, std::int32_t width,
                                                           std::int32_t height, double frameRate,
                                                           const char* frameMetadataPath, const char* lensPath,
                                                           const char* paramPath, std::uint64_t flag,
                                                           HLXStabProgressCallback progress, void* context,
                                                           char* result, std::uint64_t resultSize);

// Loads the frame reader library from this library's folder, binds its
// three entry points and initialises it with the five paths; 1 or 0.
HLX_EXTERN_C std::uint64_t InitializeHLXReader(const char16_t* mxkCorePath, const char16_t* modulePath,
                                               const char16_t* extraPath, const char16_t* lutDllPath,
                                               const char16_t* krxSdkPath);

// The corrected motion (degrees) of each of count frames from their
// estimated motion (degrees, pan tilt roll triples).
HLX_EXTERN_C bool HLXCalcCorrMotion(const double* motions, double* corrected, std::uint64_t count, double frameRate,
                                    std::int32_t period, double sigma, std::uint64_t flags);

typedef std::int32_t (*HLXMakeStabParam_fn)(const char16_t*, const char*, const char*, std::uint64_t,
                                            HLXStabProgressCallback, void*, char*, std::uint64_t);
typedef std::int32_t (*HLXWriteLinearLumaDataFile_fn)(const char16_t*, const char*, std::int64_t);
typedef std::int32_t (*HLXMakeStabParamFromLumaDataFile_fn)(const char16_t*, std::int32_t, std::int32_t, double,
                                                            const char*, const char*, const char*, std::uint64_t,
                                                            HLXStabProgressCallback, void*, char*, std::uint64_t);
typedef std::uint64_t (*InitializeHLXReader_fn)(const char16_t*, const char16_t*, const char16_t*,
                                                const char16_t*, const char16_t*);
typedef bool (*HLXCalcCorrMotion_fn)(const double*, double*, std::uint64_t, double, std::int32_t, double,
                                     std::uint64_t);
