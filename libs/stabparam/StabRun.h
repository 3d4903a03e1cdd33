#pragma once
// The stabilisation run of one movie: options, lens model, motion merger
// and stabiliser over a frame reader, the result CSV at the end. The run
// reaches the stabiliser core through a table of its entry points; the
// library fills it with the core's exports, tests with scripted ones.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libs/stabcore/EulerAngles.h"
#include "libs/stabcore/IMotionMerger.h"
#include "libs/stabcore/IStabilizer.h"
#include "libs/stabcore/StabCtrlParams.h"
#include "libs/stabparam/HLXStabDLL2.h"

class HLXReader;
struct HLXTimingRecord;

namespace hlx::stab {

struct StabCoreEntryPoints {
  gorvin::IStabilizer* (*createStabilizer)(gorvin::IStabilizer::GUID guid) = nullptr;
  gorvin::IMotionMerger* (*createMotionMerger)() = nullptr;
  int (*readOptInfo)(const char* path, gorvin::StabCtrlParams& params) = nullptr;
  int (*calcCorrMotion)(std::int32_t frame, tu::EulerAngles<double>& out, const tu::EulerAngles<double>* motions,
                        std::uint64_t count, double fps, std::int32_t period, double sigma,
                        std::uint64_t flags) = nullptr;
  // The image-motion span the merger holds after its setup with the given
  // block at fps (it rescales the span to the frame rate); the reader's
  // frame step in hybrid mode.
  std::int32_t (*imageMotionSpan)(gorvin::IMotionMerger* merger, const gorvin::MotionMergerParams& given,
                                  double fps) = nullptr;
};

// The table of the linked stabiliser core (only inside the library).
const StabCoreEntryPoints& LinkedStabCore();

// Timing of one kind of work: performance-counter ticks (nanoseconds of
// the steady clock), the number of timed sections, and the open section.
// The layout is the frame reader's timing record's.
struct StabPerfCounter {
  std::uint64_t ticks = 0;
  std::uint64_t count = 0;
  std::uint8_t running = 0;
  std::uint64_t startTick = 0;

  static constexpr double kTicksPerSecond = 1e9;
  static std::uint64_t Now();
  void open();
  void close();
  void copyFrom(const HLXTimingRecord* record);
};

struct StabRunTimings {
  StabPerfCounter calcStab, getImage, decode, convert;
};

// The texts of "-end_frame" and of the mode a run is started with.
std::vector<std::string> BuildArgumentList(const std::string& paramPath, std::uint64_t frameCount,
                                           bool hasFrameMetadata);

struct StabRunRequest {
  std::u16string moviePath;  // handed to the progress callback as given
  std::string lensPath;
  std::string paramPath;
  std::string frameMetadataPath;
  std::string resultPath;
  HLXStabProgressCallback progress = nullptr;
  void* context = nullptr;
};

// The run from the creation of the result folder on, over an open reader.
std::int32_t RunStabilization(const StabCoreEntryPoints& core, HLXReader& reader, const StabRunRequest& request,
                              StabPerfCounter& calcStab);

// Makes the reader of a movie (null when it cannot).
using ReaderMaker = std::function<HLXReader*(const char16_t* path)>;

// The whole of a movie's run: reader, frame-metadata file, result name, the
// run, the reader's timing records. The result path is handed back on 0.
std::int32_t RunMovie(const StabCoreEntryPoints& core, const ReaderMaker& makeReader, const StabRunRequest& request,
                      std::string& resultPath, StabRunTimings& timings);

// Copies a result path into the caller's buffer: true when it fits with
// its terminator (a size above 0x7FFFFFFF gets an empty text and false).
bool CopyResultPath(const std::string& path, char* buffer, std::uint64_t size);

// The timing lines of a successful run, those with a count.
std::string TimingLines(const StabRunTimings& timings);

// HLXMakeStabParam over the given core and reader maker.
std::int32_t MakeStabParam(const StabCoreEntryPoints& core, const ReaderMaker& makeReader, const char16_t* moviePath,
                           const char* lensPath, const char* paramPath, HLXStabProgressCallback progress,
                           void* context, char* result, std::uint64_t resultSize);

}  // namespace hlx::stab
