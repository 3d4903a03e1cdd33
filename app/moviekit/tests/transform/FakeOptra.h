/*
 * Lets a test run the optical-transform task without the real library and then ask what the task
 * did. A scope object clears one process-wide record, stores the test's script in it and installs
 * the factory. The task then creates its object through that factory, which notes the arguments;
 * the object answers from the script and writes its calls and the last conversion back to the
 * record. All objects share this one record, so one scope serves one test at a time and has to
 * exist before the task makes its transform.
 */
#pragma once
// A transform object that records the configuration calls the task makes,
// answers them as the test says, and "transforms" a frame by writing a
// known pattern of the destination's size. With the factory below the task
// makes these instead of the library's objects.
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "tests/support/optra/OptraCallRecorder.h"

namespace optratest {

// With these defaults each scripted call succeeds, so a test changes only the answer it is about.
// The input size is what the object claims to read until SetInputImageSize replaces it.
struct Script {
  bool applyResult = true;
  bool formatResult = true;
  bool outputInfoResult = true;
  bool adjustResult = true;
  bool convertResult = true;
  std::uint32_t inputWidth = 128, inputHeight = 64;
  // Run at the start of every ConvertImage, on the task's thread.
  std::function<void()> duringConversion;
  // What CreateCalibParam answers, one entry per call (the last repeats).
  struct Calibration {
    bool result;
    std::int32_t status;
    double quality;  // the fourth quality value
    double first;    // the first adjust value (the rest are small)
  };
  std::vector<Calibration> calibrations{{true, 0, 1.0, 10.0}};
};

struct Record {
  // The mutex is not recursive, so Add must not be called by code that already holds it.
  std::mutex lock;
  std::vector<std::string> calls;
  std::string path;
  std::uint32_t threads = 0, inFlight = 0;
  // The value -2 marks that no CUDA device was passed; MakeCPU writes it again.
  std::int32_t device = -2;
  bool cuda = false;
  int made = 0;
  int converted = 0;
  const void* lastDestination = nullptr;
  std::uint64_t lastDestinationWidth = 0, lastDestinationHeight = 0, lastDestinationStride = 0;
  std::uint32_t lastDestinationFormat = 0;
  std::int64_t lastFrameIndex = -1;
  std::uint32_t lastSourceFormat = 0;
  std::uint64_t lastSourceStride = 0;
  std::size_t calibrationCalls = 0;
  Script script;

  void Add(std::string call) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(lock);
    return calls;
  }
};

// The static sits in an inline function, so all files that include this header see the same
// record, and it outlives the objects that the task destroys.
inline Record& TheRecord() {
  static Record record;
  return record;
}

class FakeOptra final : public hlx::testing::OptraCallRecorder {
 public:
  using Base = hlx::testing::OptraCallRecorder;
  FakeOptra() = default;
  Record& r = TheRecord();

  void Add(std::string call) override { r.Add(std::move(call)); }

  // The comma first stores the device and then returns whether the object was made for CUDA.
  bool GetCUDADeviceIndex(std::int32_t& device) override { return device = r.device, r.cuda; }
  std::uint32_t GetThreadCount() override { return r.threads; }
  bool CreateCalibParam(const std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                        std::uint8_t option, double adjust[8], HLXOptraCalibResult* result) override {
    std::size_t i;
    {
      std::lock_guard<std::mutex> hold(r.lock);
      // The index stops at the last entry: with three entries, calls give 0, 1, 2, 2 and so on.
      // The list must not be empty, or the size minus one would wrap around. The lock ends with
      // this block because the base call below records through Add.
      i = std::min(r.calibrationCalls++, r.script.calibrations.size() - 1);
    }
    const Script::Calibration c = r.script.calibrations[i];
    Base::CreateCalibParam(image, width, height, stride, option, adjust, result);
    // The scripted values are written after the base call, so they are what the task sees. A first
    // value of 42 gives 42, 1, 2, 3, 4, 5, 6, 7.
    adjust[0] = c.first;
    for (int k = 1; k < 8; ++k) adjust[k] = k;
    result->status = c.status;
    for (double& v : result->values) v = c.quality;
    return c.result;
  }
  bool SetLensImageAdjustParam(double a, double b, double c, double d, double e, double f, double g,
                               double h) override {
    Base::SetLensImageAdjustParam(a, b, c, d, e, f, g, h);
    return r.script.adjustResult;
  }
  void SetCalibrationCorrectionFlag(std::uint8_t) override {}
  bool SetInputPixelFormatYCbCr(std::uint32_t kind, std::uint32_t format, std::uint16_t matrix,
                                std::uint8_t full) override {
    r.Add("SetInputPixelFormatYCbCr(" + std::to_string(kind) + "," + std::to_string(format) + "," +
          std::to_string(matrix) + "," + std::to_string(full) + ")");
    return r.script.formatResult;
  }
  bool SetInputPixelFormat(std::uint32_t format, std::uint8_t a, std::uint8_t b) override {
    r.Add("SetInputPixelFormat(" + std::to_string(static_cast<std::int32_t>(format)) + "," + std::to_string(a) + "," +
          std::to_string(b) + ")");
    return r.script.formatResult;
  }
  bool SetRawInputScale(std::uint32_t scale, std::uint32_t stride) override {
    r.Add("SetRawInputScale(" + std::to_string(scale) + "," + std::to_string(stride) + ")");
    return true;
  }
  bool SetInputImageSize(std::uint32_t w, std::uint32_t h, std::uint32_t stride) override {
    r.Add("SetInputImageSize(" + std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(stride) + ")");
    // The size is remembered, so a later GetInputImageInfo answers with what the task has set.
    r.script.inputWidth = w;
    r.script.inputHeight = h;
    return true;
  }
  bool GetInputImageInfo(std::uint32_t& w, std::uint32_t& h, std::uint32_t& stride) override {
    w = r.script.inputWidth;
    h = r.script.inputHeight;
    // Six bytes a pixel are assumed, so a width of 128 gives 768.
    stride = w * 6;
    return true;
  }
  bool SetOutputImageInfo(std::uint32_t kind, std::uint32_t w, std::uint32_t h, std::uint32_t stride,
                          EStereoscopicImageType layout) override {
    Base::SetOutputImageInfo(kind, w, h, stride, layout);
    // The call is recorded before the scripted refusal is returned, so a failing call still ends
    // up in the list.
    return r.script.outputInfoResult;
  }
  bool ApplyParameters() override {
    Base::ApplyParameters();
    return r.script.applyResult;
  }
  bool ConvertImage(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex) override {
    // The hook runs before the lock is taken. It may block for long while other threads still read
    // or add to the record.
    if (r.script.duringConversion) r.script.duringConversion();
    std::lock_guard<std::mutex> hold(r.lock);
    ++r.converted;
    r.lastDestination = destination->GetBuffer();
    r.lastDestinationWidth = destination->width;
    r.lastDestinationHeight = destination->height;
    r.lastDestinationStride = destination->stride;
    r.lastDestinationFormat = destination->pixelFormat;
    r.lastSourceFormat = source->pixelFormat;
    r.lastSourceStride = source->stride;
    r.lastFrameIndex = frameIndex;
    // A refused conversion is counted and its images are noted, but the destination is left
    // unwritten.
    if (!r.script.convertResult) return false;
    auto* out = static_cast<std::uint8_t*>(destination->GetBuffer());
    // Byte i of frame n is (i + n) modulo 256, so byte 5 of frame 2 is 7. Only stride x height
    // bytes are written, which for an NV12 picture is the luma plane.
    for (std::uint64_t i = 0; i < destination->stride * destination->height; ++i)
      out[i] = static_cast<std::uint8_t>(i + static_cast<std::uint64_t>(frameIndex));
    return true;
  }
  std::uint32_t LoadStabParamMode(StabParamMode mode) override {
    r.Add("LoadStabParamMode(" + std::to_string(mode) + ")");
    return 0;
  }
  bool SetStabParamMode(StabParamMode mode) override {
    r.Add("SetStabParamMode(" + std::to_string(mode) + ")");
    // This refusal does not end the configuration; the expected lists go on with the correction
    // and enable calls.
    return false;
  }
  void SetStabEnabled(std::uint8_t on) override { r.Add("SetStabEnabled(" + std::to_string(on) + ")"); }
  void SetStabCorrectionParam(std::int32_t v) override { r.Add("SetStabCorrectionParam(" + std::to_string(v) + ")"); }
  std::uint32_t GetOptraParamSize() override { return 512; }
  std::uint8_t IsCUDAImplementation() override { return r.cuda ? 1 : 0; }
};

// Factory entries: a fake object, or none when `refuse` says so.
inline bool& RefuseCreation() {
  static bool refuse = false;
  return refuse;
}

// Run inside every creation, on the creating thread (empty: nothing).
inline std::function<void()>& DuringCreation() {
  static std::function<void()> run;
  return run;
}

inline std::string Narrow(const char16_t* path) {
  std::string out;
  for (; path != nullptr && *path != 0; ++path) out += static_cast<char>(*path);
  return out;
}

inline HLXOptraIF* MakeCPU(const char16_t* path, std::uint32_t threads, std::uint32_t inFlight) {
  Record& r = TheRecord();
  r.path = Narrow(path);
  r.threads = threads;
  r.inFlight = inFlight;
  r.cuda = false;
  r.device = -2;
  // Creations are counted before the refusal, so a test can see that an object was asked for even
  // when none was given.
  ++r.made;
  if (DuringCreation()) DuringCreation()();
  if (RefuseCreation()) return nullptr;
  return new FakeOptra();
}

inline HLXOptraIF* MakeCUDA(const char16_t* path, std::uint32_t threads, std::uint32_t inFlight, std::int32_t device) {
  Record& r = TheRecord();
  r.path = Narrow(path);
  r.threads = threads;
  r.inFlight = inFlight;
  r.cuda = true;
  r.device = device;
  ++r.made;
  if (RefuseCreation()) return nullptr;
  return new FakeOptra();
}

inline constexpr FBCMovieKitOptraFactory kFakeFactory = {MakeCPU, MakeCUDA};

// Resets the record and puts the fake factory in place for one test.
class FakeFactoryScope {
 public:
  // Hooks and refusal are reset here, so a test has to set them after it makes the scope. The
  // script is moved into the record, and later changes must go through TheRecord().
  explicit FakeFactoryScope(Script script = {}) {
    Record& r = TheRecord();
    std::lock_guard<std::mutex> hold(r.lock);
    r.calls.clear();
    r.path.clear();
    r.threads = r.inFlight = 0;
    r.device = -2;
    r.cuda = false;
    r.made = r.converted = 0;
    r.lastDestination = nullptr;
    r.lastFrameIndex = -1;
    r.calibrationCalls = 0;
    r.script = std::move(script);
    RefuseCreation() = false;
    DuringCreation() = nullptr;
    FBCMovieKitMovieOptraIFTask::SetTransformFactory(&kFakeFactory);
  }
  ~FakeFactoryScope() {
    FBCMovieKitMovieOptraIFTask::SetTransformFactory(nullptr);
    RefuseCreation() = false;
    // Dropping the hook also drops its references to the test's local objects, which is why those
    // are declared before the scope.
    DuringCreation() = nullptr;
  }
};

}  // namespace optratest
