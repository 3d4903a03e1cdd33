/*
 * Takes a movie from opening to a result CSV. MakeStabParam packs the caller's pointers into a
 * request, RunMovie opens the reader and names the files, RunStabilization prepares options, lens,
 * merger and stabiliser, and FrameLoop processes frames until the range ends, the input ends, the
 * callback stops it or an error comes. A nonzero code from a step ends the run and goes back to
 * the caller. RunMovie owns the reader, which therefore outlives the stabiliser and merger made
 * inside RunStabilization.
 */
#include "libs/stabparam/StabRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "libs/stabcore/LensModel.h"
#include "libs/stabparam/StabFiles.h"
#include "libs/stabparam/StabOptions.h"
#include "libs/stabreader/HLXReaderForStab.h"
#include "platform/debug/Debug.h"

namespace hlx::stab {

namespace {

// The lens parameters of a ".pin" file live in this section.
constexpr char kLensSection[] = "OPTRA";
constexpr std::uint64_t kMaxResultBufferSize = 0x7FFFFFFF;

// The reader came from the reader library; its deleting destructor frees it there.
struct ReaderDeleter {
  void operator()(HLXReader* reader) const { delete reader; }
};
using ReaderPtr = std::unique_ptr<HLXReader, ReaderDeleter>;

// The object is given back with release(), not delete. unique_ptr does not call its deleter for a
// null pointer, so no test is needed.
struct StabilizerReleaser {
  void operator()(gorvin::IStabilizer* stabilizer) const { stabilizer->release(); }
};
struct MergerReleaser {
  void operator()(gorvin::IMotionMerger* merger) const { merger->release(); }
};

// The code of a failed merger setup: its magnitude with the setup bit.
std::int32_t MergerSetupCode(std::int32_t c) {
  // Subtracting from 0u also works for the most negative value, whose negation would overflow a
  // signed integer. A code of -3 gives 3, which is then joined with the bit.
  const std::uint32_t magnitude = c < 0 ? 0u - static_cast<std::uint32_t>(c) : static_cast<std::uint32_t>(c);
  return static_cast<std::int32_t>(magnitude | static_cast<std::uint32_t>(kStabMergerSetupFailed));
}

// The long-period offset span rounded up to whole image-motion spans, 0
// when it is not longer than one. A span below 1 counts as 1.
std::int32_t AlignedDriftOffsetSpan(std::int32_t s, std::int32_t m) {
  const std::int64_t span = m < 1 ? 1 : m;
  if (s <= span) return 0;
  // Adding span - 1 before the division rounds up: s = 25 and m = 10 give 34 / 10 * 10 = 30, and s
  // = 30 stays 30, while s = 10 has already returned 0. The sum is made in 64 bits so that it
  // cannot overflow.
  return static_cast<std::int32_t>((static_cast<std::int64_t>(s) - 1 + span) / span * span);
}

bool ContinuesRun(std::int32_t r) { return r == 0 || r == 4; }
constexpr std::int32_t kInputEnded = 1;

// A nonzero code from initialize ends the run at once. After that, the last frame, an empty range
// and the end of the input all go through finish(true), whose code becomes the result; a stop by
// the callback or another code from processNextFrame returns without it.
std::int32_t FrameLoop(gorvin::IStabilizer& stabilizer, HLXReader& reader, gorvin::IMotionMerger* merger,
                       const gorvin::STEREO_FISHEYE_T& lens, const gorvin::StabCtrlParams& params,
                       const std::string& paramPath, const StabRunRequest& request, StabPerfCounter& calcStab) {
  std::int32_t r = stabilizer.initialize(&reader, nullptr, nullptr, merger, lens, &params, paramPath.c_str());
  if (r != 0) return r;
  const std::int64_t start = params.start_frame, end = params.end_frame;
  if (start > end) return stabilizer.finish(true);
  // Both ends count: 0 to 99 is 100 frames, so the first reports 1 percent and the last 100.
  const std::int64_t count = end - start + 1;
  bool stopped = false;
  for (std::int64_t i = start;; ++i) {
    calcStab.open();
    r = stabilizer.processNextFrame();
    if (!ContinuesRun(r)) break;
    if (request.progress != nullptr) {
      const auto percent = static_cast<std::int32_t>((i - start + 1) * 100 / count);
      if (!request.progress(request.moviePath.c_str(), percent, request.context)) {
        stopped = true;
        break;
      }
    }
    // Closed after the callback, so the time spent in it is part of the measurement.
    calcStab.close();
    if (i + 1 > end) return stabilizer.finish(true);
  }
  // Both breaks leave the counter running, so the last call is counted here.
  calcStab.close();
  if (stopped) return kStabStopped;
  if (r == kInputEnded) return stabilizer.finish(true);
  return r;
}

}  // namespace

std::uint64_t StabPerfCounter::Now() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Opening again before close restarts the interval and drops the time so far.
void StabPerfCounter::open() {
  startTick = Now();
  running = 1;
}

void StabPerfCounter::close() {
  // Without an open interval nothing is added or counted, so a second close has no effect.
  if (running == 0) return;
  ticks += Now() - startTick;
  ++count;
  running = 0;
}

void StabPerfCounter::copyFrom(const HLXTimingRecord* record) {
  *this = StabPerfCounter();
  // Tested after the reset: a null record leaves count 0, and TimingLines then drops the row.
  if (record == nullptr) return;
  ticks = static_cast<std::uint64_t>(record->totalTicks);
  count = record->count;
  running = record->running ? 1 : 0;
  startTick = static_cast<std::uint64_t>(record->startTicks);
}

// The parser skips element 0, hence "dummy". Frames count from 0, so 100 frames give "-end_frame
// 99". What stands in this list beats the parameter file, so the file cannot move the end frame.
std::vector<std::string> BuildArgumentList(const std::string& paramPath, std::uint64_t frameCount,
                                           bool hasFrameMetadata) {
  std::vector<std::string> list = {"dummy", "-param", paramPath, "-end_frame", fmt::format("{}", frameCount - 1)};
  // With the movie's timed metadata the parameter text chooses the mode;
  // without it no text can switch hybrid mode on.
  if (hasFrameMetadata) {
    list.push_back("-gyro_motion");
  } else {
    list.push_back("-hybrid_mode");
    list.push_back("0");
  }
  return list;
}

std::int32_t RunStabilization(const StabCoreEntryPoints& core, HLXReader& reader, const StabRunRequest& request,
                              StabPerfCounter& calcStab) {
  if (!request.resultPath.empty() && !MakeFolderOfPath(request.resultPath)) return kStabResultFolderFailed;

  StabOptionParser parser(BuildArgumentList(request.paramPath, reader.getFrameCount(), reader.hasFrameMetadata()));
  gorvin::StabCtrlParams params;
  const std::uint32_t width = reader.getWidth(), height = reader.getHeight();
  std::string paramPath;
  if (const std::int32_t r = readStabCtrlParams(parser, params, paramPath, core.readOptInfo); r != 0) return r;

  gorvin::STEREO_FISHEYE_T lens;
  if (!lens.loadIni(request.lensPath.c_str(), kLensSection)) return kStabLensFailed;
  const bool widthDiffers = static_cast<std::int64_t>(width) != lens.input_width;
  const bool heightEqual = static_cast<std::int64_t>(height) == lens.input_height;
  // Only a different width at equal height is refused: a lens for 1920x1080 refuses a movie of
  // 2048x1080 but takes one of 3840x2160.
  if (widthDiffers && heightEqual) return kStabSizeMismatch;

  // Declared before the stabiliser and so released after it, since the stabiliser is handed this
  // pointer in hybrid mode.
  std::unique_ptr<gorvin::IMotionMerger, MergerReleaser> merger(core.createMotionMerger());
  const bool hybrid = params.hybrid_mode != 0;
  if (hybrid) {
    const std::string& gyroPath = request.frameMetadataPath;
    if (merger == nullptr || gyroPath.empty() || gyroPath[0] == '-') return kStabNoGyroMotion;
    gorvin::MotionMergerParams block;
    std::string mergerParamPath;
    readMergerParams(parser, block, mergerParamPath);
    const double fps = reader.getFrameRate();
    const std::int32_t c = merger->setup(block, fps, params.max_thread);
    if (c != 0) return MergerSetupCode(c);
    // Has to happen before FrameLoop, where initialize receives params.
    params.drift_offset_span = AlignedDriftOffsetSpan(params.drift_offset_span, block.img_motion_span);
    if (merger->loadGyroMotion(gyroPath.c_str()) <= 0) return kStabNoGyroMotion;
    const std::int32_t step = core.imageMotionSpan(merger.get(), block, fps);
    // The start frame is at least 1, also when the span comes back as 0 or less.
    reader.setStartFrame(step < 1 ? 1 : static_cast<std::uint64_t>(step));
  } else {
    reader.setStartFrame(1);
  }

  std::unique_ptr<gorvin::IStabilizer, StabilizerReleaser> stabilizer(
      core.createStabilizer(gorvin::IStabilizer::kGuid));
  if (stabilizer == nullptr) return kStabNoStabilizer;
  const std::int32_t r = FrameLoop(*stabilizer, reader, hybrid ? merger.get() : nullptr, lens, params, paramPath,
                                   request, calcStab);
  if (r != 0) return r;
  // The CSV is written while the stabiliser still exists, because the motions are read from it. An
  // empty resultPath fails here, after the whole run.
  return WriteResultCsv(*stabilizer, request.resultPath) ? kStabSucceeded : kStabStopped;
}

std::int32_t RunMovie(const StabCoreEntryPoints& core, const ReaderMaker& makeReader, const StabRunRequest& request,
                      std::string& resultPath, StabRunTimings& timings) {
  ReaderPtr reader(makeReader ? makeReader(request.moviePath.c_str()) : nullptr);
  if (reader == nullptr || !reader->isOpened()) return kStabMovieNotOpened;
  // The request is const, so a copy takes the new paths; a metadata or result path set by the
  // caller is replaced.
  StabRunRequest run = request;
  run.frameMetadataPath.clear();
  if (reader->hasFrameMetadata() && !WriteFrameMetadataFile(*reader, run.frameMetadataPath)) return kStabStopped;
  if (!MakeTemporaryName(".csv", run.resultPath)) return kStabStopped;
  timings.calcStab = StabPerfCounter();
  const std::int32_t r = RunStabilization(core, *reader, run, timings.calcStab);
  // The reader's timings have to be copied while it still exists. With any other code resultPath
  // and these three records stay as they were.
  if (r == 0) {
    timings.decode.copyFrom(reader->getDecodeTiming());
    timings.convert.copyFrom(reader->getConvertTiming());
    timings.getImage.copyFrom(reader->getImageTiming());
    resultPath = run.resultPath;
  }
  return r;
}

// size includes the closing zero, so a path of 10 characters needs 11. A path that does not fit
// leaves the buffer untouched, whereas a size above the limit makes it an empty string.
bool CopyResultPath(const std::string& path, char* buffer, std::uint64_t size) {
  if (buffer == nullptr || size == 0) return false;
  if (size > kMaxResultBufferSize) {
    buffer[0] = '\0';
    return false;
  }
  if (path.size() >= size) return false;
  path.copy(buffer, path.size());
  buffer[path.size()] = '\0';
  return true;
}

std::string TimingLines(const StabRunTimings& timings) {
  const std::pair<const char*, const StabPerfCounter*> rows[] = {{"CalcStab", &timings.calcStab},
                                                                 {"GetImage", &timings.getImage},
                                                                 {"Decode/Develop", &timings.decode},
                                                                 {"Convert", &timings.convert}};
  std::string text;
  for (const auto& [name, counter] : rows) {
    // Also keeps the average below from dividing by zero.
    if (counter->count == 0) continue;
    const double seconds = static_cast<double>(counter->ticks) / StabPerfCounter::kTicksPerSecond;
    // For 125 seconds in 50 runs, 125 / 60 is cut to 2 minutes, 125 - 120 leaves 5 seconds, and
    // the average is 2.5.
    const auto minutes = static_cast<std::uint32_t>(seconds / 60);
    text += fmt::format("{} : totalDuration={}min{:f}sec, count={}, duration={:f}sec\n", name, minutes,
                        seconds - 60.0 * minutes, counter->count, seconds / static_cast<double>(counter->count));
  }
  return text;
}

std::int32_t MakeStabParam(const StabCoreEntryPoints& core, const ReaderMaker& makeReader, const char16_t* moviePath,
                           const char* lensPath, const char* paramPath, HLXStabProgressCallback progress,
                           void* context, char* result, std::uint64_t resultSize) {
  StabRunRequest request;
  // Tested before the assignment below, which must not get a null pointer.
  if (moviePath == nullptr) return kStabMovieNotOpened;
  request.moviePath = moviePath;
  request.lensPath = lensPath != nullptr ? lensPath : "";
  request.paramPath = paramPath != nullptr ? paramPath : "";
  request.progress = progress;
  request.context = context;
  std::string resultPath;
  StabRunTimings timings;
  const std::int32_t r = RunMovie(core, makeReader, request, resultPath, timings);
  if (r != 0) return r;
  // The CSV is already on disk at this point and stays there when its path does not fit.
  if (!CopyResultPath(resultPath, result, resultSize)) return kStabResultPathTooLong;
  hlx::debug::Output(TimingLines(timings));
  return kStabSucceeded;
}

}  // namespace hlx::stab
