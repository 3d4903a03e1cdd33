#pragma once
// What the preview-movie and open-queue tests share: a poster that records
// what the queue posts (from any thread), an export manager that records
// what it hears, a transform factory whose objects wait at a gate before
// they exist (so a calibration can be held back), the clips, and the
// outside libraries the real tasks load.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/moviekit/FBCMovieKitMovieDecoder.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/moviekit/tests/transform/FakeOptra.h"
#include "app/playback/VRMovieOpenQueue.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/movies/MakerClips.h"

namespace previewtest {

inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 60000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// One posted 40812: the record's copy, or none.
struct Posted {
  std::uint32_t message = 0;
  bool hasRecord = false;
  VRMovieOpenResultRecord record;
};

class RecordingPoster final : public VRMainWindowPoster {
 public:
  void Post(std::uint32_t message, std::unique_ptr<VRMainWindowRecord> record) override {
    Posted posted;
    posted.message = message;
    if (auto* result = dynamic_cast<VRMovieOpenResultRecord*>(record.get())) {
      posted.hasRecord = true;
      posted.record = *result;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    if (message == kVRMsgMovieOpenResult) m_results.push_back(posted);
  }
  std::vector<Posted> Results() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_results;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_results.size();
  }

 private:
  std::mutex m_lock;
  std::vector<Posted> m_results;
};

class RecordingManager final : public VRMovieLoadEventSink {
 public:
  void HandleMovieLoadEvent(std::int32_t code, const std::u16string& path) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_events.push_back(std::to_string(code) + ":" + std::string(path.begin(), path.end()));
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_events;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_events;
};

// The kit's fake transform, made only once the gate is open.
class Gate {
 public:
  static Gate& Instance() {
    static Gate gate;
    return gate;
  }
  void Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_open = false;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_open = true;
    }
    m_changed.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return m_open; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_open = true;
};

inline HLXOptraIF* GatedCPU(const char16_t* path, std::uint32_t threads, std::uint32_t inFlight) {
  Gate::Instance().Pass();
  return optratest::MakeCPU(path, threads, inFlight);
}
inline HLXOptraIF* GatedCUDA(const char16_t* path, std::uint32_t threads, std::uint32_t inFlight, std::int32_t device) {
  Gate::Instance().Pass();
  return optratest::MakeCUDA(path, threads, inFlight, device);
}
inline constexpr FBCMovieKitOptraFactory kGatedFactory = {GatedCPU, GatedCUDA};

// The fake transform with a calibration script, behind the gate (open).
class TransformScope {
 public:
  explicit TransformScope(optratest::Script script) : m_fake(std::move(script)) {
    Gate::Instance().Open();
    FBCMovieKitMovieOptraIFTask::SetTransformFactory(&kGatedFactory);
  }
  ~TransformScope() { Gate::Instance().Open(); }

 private:
  optratest::FakeFactoryScope m_fake;
};

// The calibration answers of the kit's fake: a failure, and a success whose
// first adjust value is `first`.
inline optratest::Script::Calibration Fails() { return {false, -999, 5.0, 0.0}; }
inline optratest::Script::Calibration Succeeds(double first = 42.0) { return {true, 0, 1.0, first}; }

inline std::vector<std::string> CalibrationCalls() {
  std::vector<std::string> calls;
  for (const std::string& call : optratest::TheRecord().Calls())
    if (call.rfind("CreateCalibParam", 0) == 0) calls.push_back(call);
  return calls;
}

inline std::int64_t LastConvertedFrame() {
  optratest::Record& r = optratest::TheRecord();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.lastFrameIndex;
}

// The metadata core and the decoder libraries of the build, once.
inline bool LoadOutsideLibraries() {
  static const bool loaded = [] {
    VRSetOutsideLibraryFolder(HLX_BIN_DIR);
    return PNXMXKManagerDLL::InitializeMXK(std::filesystem::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()) &&
           MCDecoderLoadLibraries();
  }();
  return loaded;
}

// A maker's MP4 clip of `frames` frames, 128 x 64; empty with the reason.
inline std::u16string MakeMovie(int frames, std::string* error) {
  hlx::testmovies::ClipShape shape;
  shape.frames = frames;
  const std::string path = hlx::testmovies::MakeClip(shape, error);
  return std::u16string(path.begin(), path.end());
}

inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// One result as the main window handles it: the clip then current, the
// record, and the frames its movie reported its attempts on.
struct Handled {
  std::string path;
  bool hasRecord = false;
  VRMovieOpenResultRecord record;
  std::vector<std::int64_t> calibratedFrames;
};

// Plays the main window: after each 40812 notes the current clip and asks
// the queue for the next one, `expected` times (fewer when a result does
// not come within the deadline).
inline std::vector<Handled> RunQueue(VRMovieOpenQueue& queue, RecordingPoster& poster, std::size_t expected) {
  std::vector<Handled> handled;
  while (handled.size() < expected) {
    if (!WaitUntil([&] { return poster.Count() > handled.size(); })) break;
    const Posted posted = poster.Results()[handled.size()];
    Handled h;
    h.path = Narrow(queue.GetCurrentPath());
    h.hasRecord = posted.hasRecord;
    h.record = posted.record;
    if (CUSharedPtr<FBCMovie> movie = queue.GetCurrentMovie()) h.calibratedFrames = movie->GetCalibratedFrames();
    handled.push_back(h);
    queue.OpenNext();
  }
  return handled;
}

}  // namespace previewtest
