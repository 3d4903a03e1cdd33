/*
 * Stands in for the stabiliser core and the movie reader, so that a run can be tested without real
 * footage. The run gets its stabiliser and merger from the table of ScriptedCore(); both take
 * their answers from TheScript() and write down there what they were given. FakeReader answers
 * from its own copy of a ReaderShape and notes its calls in TheReaderLog(). Script and log are
 * shared by the whole process and outlive the objects, which delete themselves on release. A test
 * therefore assigns fresh ones, sets the answers, starts the run and then reads the records.
 */
#pragma once
// A scripted stabiliser core for the run's tests: a stabiliser and a merger
// whose answers come from one script and which record what they were asked,
// the table of entry points over them, and an in-process movie reader with
// set sizes, frames and per-frame metadata.
#include <cstring>
#include <string>
#include <vector>

#include "libs/kpmatch/XMat.h"
#include "libs/stabparam/StabRun.h"
#include "libs/stabreader/HLXReaderForStab.h"

namespace hlx::stab::test {

using Angles = tu::EulerAngles<double>;

// Answers to set before a run are mixed with records to read after it; assigning a new Script
// resets both.
struct Script {
  // Stabiliser.
  bool makeNoStabilizer = false;
  std::int32_t initializeCode = 0;
  std::vector<std::int32_t> processCodes;  // one per call; 0 after the last
  std::int32_t finishCode = 0;
  // When corrected is not empty, its length is also the processed count that the stabiliser
  // reports.
  std::vector<Angles> corrected, estimated;  // per processed frame
  int stabilizersMade = 0, stabilizersReleased = 0;
  int processCalls = 0, finishCalls = 0;
  bool finishFlush = false;
  bool initialized = false;
  gorvin::StabCtrlParams initParams;
  // Kept to compare addresses or test for null; the merger and the reader may be gone by the time
  // a test looks.
  gorvin::IMotionMerger* initMerger = nullptr;
  tu::IFrameReader* initReader = nullptr;
  std::string initName;
  // Merger.
  std::int32_t setupCode = 0;
  std::int32_t loadResult = 1;
  std::int32_t span = 3;  // the merger's span after setup
  int mergersMade = 0, mergersReleased = 0;
  bool setupCalled = false;
  gorvin::MotionMergerParams setupBlock;
  double setupFps = 0;
  std::int32_t setupThreads = 0;
  std::string loadPath;
  std::string optInfoPath;
};

// Being an inline function, it gives one and the same object to each source file that includes
// this header.
inline Script& TheScript() {
  static Script script;
  return script;
}

class ScriptedStabilizer final : public gorvin::IStabilizer {
 public:
  std::int32_t initialize(tu::IFrameReader* reader, tu::IFrameReader*, gorvin::IStabImageSink*,
                          gorvin::IMotionMerger* merger, const gorvin::STEREO_FISHEYE_T&,
                          const gorvin::StabCtrlParams* params, const char* name) override {
    Script& s = TheScript();
    s.initialized = true;
    s.initReader = reader;
    s.initMerger = merger;
    // Copied whole, since the caller's block need not outlive the call.
    s.initParams = *params;
    s.initName = name != nullptr ? name : "(null)";
    return s.initializeCode;
  }
  void release() override {
    ++TheScript().stabilizersReleased;
    delete this;
  }
  std::int32_t processNextFrame() override {
    Script& s = TheScript();
    const std::size_t call = static_cast<std::size_t>(s.processCalls++);
    // With codes {0, 4} the calls give 0, 4, 0, 0 and so on. Past its end the list reports success
    // for ever, so the run has to stop by its own frame range.
    const std::int32_t code = call < s.processCodes.size() ? s.processCodes[call] : 0;
    // Codes 0 and 4 count as a processed frame, others do not: after 0, 4, 7 the count is 2.
    if (code == 0 || code == 4) ++processed_;
    return code;
  }
  std::int32_t getProcessedCount() override {
    const Script& s = TheScript();
    // A scripted list overrides the real count, which lets a test report more or fewer frames than
    // were processed.
    return s.corrected.empty() ? processed_ : static_cast<std::int32_t>(s.corrected.size());
  }
  std::int32_t getMotion(std::int32_t i, Angles& out) override { return pick(TheScript().estimated, i, out); }
  std::int32_t getCorrMotion(std::int32_t i, Angles& out) override { return pick(TheScript().corrected, i, out); }
  const char* getVersion() override { return "scripted"; }
  std::int32_t finish(bool flush) override {
    Script& s = TheScript();
    ++s.finishCalls;
    s.finishFlush = flush;
    return s.finishCode;
  }

 private:
  static std::int32_t pick(const std::vector<Angles>& list, std::int32_t i, Angles& out) {
    // An index outside the list leaves out as the caller had it and still reports success, so
    // unscripted frames keep the caller's values.
    if (i >= 0 && static_cast<std::size_t>(i) < list.size()) out = list[static_cast<std::size_t>(i)];
    return 0;
  }
  std::int32_t processed_ = 0;
};

class ScriptedMerger final : public gorvin::IMotionMerger {
 public:
  std::int32_t setup(const gorvin::MergerParams& params, double fps, std::int32_t threads) override {
    Script& s = TheScript();
    s.setupCalled = true;
    s.setupBlock = params;
    s.setupFps = fps;
    s.setupThreads = threads;
    return s.setupCode;
  }
  bool isValid() override { return true; }
  bool setGyroSample(std::int32_t, const gorvin::Triple*, bool) override { return true; }
  std::int32_t mergeMotions(const gorvin::Triple*, std::int32_t) override { return 0; }
  std::int32_t loadGyroMotion(const char* path) override {
    TheScript().loadPath = path;
    return TheScript().loadResult;
  }
  void release() override {
    ++TheScript().mergersReleased;
    delete this;
  }
  std::int32_t findSyncFrame(std::int32_t frame, std::int32_t* out, std::int32_t) override {
    *out = frame;
    return 0;
  }

 private:
  // Private, so a merger cannot live on the stack or be deleted directly as this type; release()
  // does it and keeps the count right.
  ~ScriptedMerger() = default;
};

inline const StabCoreEntryPoints& ScriptedCore() {
  // The entries follow the member order of StabCoreEntryPoints, so a new member there needs its
  // entry at the same place here. The calcCorrMotion entry is null: code under test must not call
  // it through this table.
  static const StabCoreEntryPoints core = {
      [](gorvin::IStabilizer::GUID guid) -> gorvin::IStabilizer* {
        Script& s = TheScript();
        // Another GUID than the stabiliser's own gets null, just as makeNoStabilizer does, so a
        // run that passes a wrong one fails at once.
        if (s.makeNoStabilizer || std::memcmp(&guid, &gorvin::IStabilizer::kGuid, sizeof guid) != 0) return nullptr;
        ++s.stabilizersMade;
        return new ScriptedStabilizer();
      },
      []() -> gorvin::IMotionMerger* {
        ++TheScript().mergersMade;
        return new ScriptedMerger();
      },
      [](const char* path, gorvin::StabCtrlParams&) {
        TheScript().optInfoPath = path;
        return 0;
      },
      nullptr,
      [](gorvin::IMotionMerger*, const gorvin::MotionMergerParams&, double) { return TheScript().span; }};
  return core;
}

// What a fake reader was asked, kept after it is deleted.
struct ReaderLog {
  int made = 0, deleted = 0;
  std::uint64_t step = 0;
  bool presetSeen = true;  // every record arrived preset
  std::vector<std::int32_t> metadataIndices;
};

inline ReaderLog& TheReaderLog() {
  static ReaderLog log;
  return log;
}

struct ReaderShape {
  std::uint32_t width = 64, height = 32;
  double fps = 30000.0 / 1001;
  std::uint64_t frames = 10;
  bool opened = true;
  bool metadata = false;
  // No frame has index -1, so by default the metadata of no frame fails.
  std::int32_t metadataFailsAt = -1;
  HLXTimingRecord decode, convert, image;
  bool timings = true;
};

// Frame k holds the values k * 1000 + pixel number.
class FakeReader final : public HLXReader {
 public:
  // The shape is copied, so changing the test's own one later does not affect a reader already
  // made.
  explicit FakeReader(const ReaderShape& shape) : shape_(shape) { ++TheReaderLog().made; }
  ~FakeReader() override { ++TheReaderLog().deleted; }
  void release() override { delete this; }
  std::uint32_t getWidth() override { return shape_.width; }
  std::uint32_t getHeight() override { return shape_.height; }
  double getFrameRate() override { return shape_.fps; }
  bool isOpened() override { return shape_.opened; }
  std::int32_t getChannelFormat(std::int32_t index) override { return index == 0 ? 5 : -1; }
  std::int32_t readFrame(std::int32_t index, tu::IImg* image) override {
    // The index is checked before the image, so a missing frame is reported even with a null
    // image. The sign is tested first, because the cast would turn a negative index into a huge
    // one.
    if (index < 0 || static_cast<std::uint64_t>(index) >= shape_.frames) return kReaderNoSuchFrame;
    if (image == nullptr) return kReaderWrongType;
    image->create(static_cast<int>(shape_.height), static_cast<int>(shape_.width), 5, -1);
    for (std::uint32_t y = 0; y < shape_.height; ++y) {
      // Rows are found by the image's step in bytes, as it may be wider than the pixels of a row.
      auto* row = reinterpret_cast<float*>(static_cast<std::uint8_t*>(image->data()) +
                                           static_cast<std::size_t>(y) * static_cast<std::size_t>(image->step(true)));
      // With the default width of 64, frame 2 holds 2000 + 1 * 64 + 3 = 2067 at row 1, column 3.
      for (std::uint32_t x = 0; x < shape_.width; ++x)
        row[x] = static_cast<float>(index * 1000 + static_cast<int>(y * shape_.width + x));
    }
    return kReaderSucceeded;
  }
  std::uint64_t getFrameCount() override { return shape_.frames; }
  bool hasFrameMetadata() override { return shape_.metadata; }
  bool getFrameMetadata(tu::FrameMetadataRecord* record, std::int32_t index) override {
    ReaderLog& log = TheReaderLog();
    log.metadataIndices.push_back(index);
    const tu::FrameMetadataRecord preset;
    // The record must arrive with its default values, not with those of the frame before. One that
    // differs clears the flag for the rest of the log.
    if (std::memcmp(record, &preset, sizeof preset) != 0) log.presetSeen = false;
    // The failing index is already logged, and the record is left unfilled.
    if (index == shape_.metadataFailsAt) return false;
    record->exposureTimeNumerator = 1;
    // The values depend on the index, so a test can tell which frame they came from: frame 5 gives
    // 1/65 and 0x3C05.
    record->exposureTimeDenominator = 60 + index;
    record->gyroSamples[0] = static_cast<std::uint16_t>(0x3C00 + index);
    record->itemE20B = 7;
    return true;
  }
  bool setStartFrame(std::uint64_t step) override {
    TheReaderLog().step = step;
    return true;
  }
  bool getFilePath(char16_t*, std::uint64_t) override { return false; }
  // The pointer leads into this reader, so the timings have to be copied before it is released.
  const HLXTimingRecord* getDecodeTiming() override { return shape_.timings ? &shape_.decode : nullptr; }
  const HLXTimingRecord* getConvertTiming() override { return shape_.timings ? &shape_.convert : nullptr; }
  const HLXTimingRecord* getImageTiming() override { return shape_.timings ? &shape_.image : nullptr; }

 private:
  ReaderShape shape_;
};

}  // namespace hlx::stab::test
