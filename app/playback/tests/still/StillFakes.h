/*
 * Lets a test run still rendering against a scripted transform and look at what was asked of it
 * and what came back. A RecordingScope resets the process-wide Record and installs the factory;
 * transforms made from then on log their calls through Record::Add and take their answers from the
 * Script held in that Record. Results leave through RecordingAgent, which owns and unpacks what it
 * is handed, and through the poster a PosterScope installs. Calls and pictures may arrive on other
 * threads, so tests wait on them with a deadline. To hold a call, close the gate before the call
 * can happen, wait for it to be reached, then open it.
 */
#pragma once
// What the still tests share: the outside libraries bound once, stills of
// the information manager's clip writer, a transform that records its
// calls and answers as scripted (with a gate that can hold one call), an
// agent and a main-window poster that record what reaches them.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/moviekit/VRMainWindowPoster.h"
#include "app/playback/VRImageRender.h"
#include "app/playback/VRImageService.h"
#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"
#include "tests/support/optra/OptraCallRecorder.h"

namespace stilltest {

// Shared by the polling wait and the condition-variable waits here. It costs time only when a wait
// fails, since a met condition returns early.
inline constexpr auto kDeadline = std::chrono::seconds(60);

// Polls until `done` holds, within the deadline.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  // The condition is tested before the clock, so one that already holds returns without sleeping,
  // and one that comes true during the last sleep still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The metadata core, the calibration library and the colour library, as the
// program binds them at start-up; once per process.
inline void BindLibraries() {
  // A function-local static runs its initialiser once, and threads that arrive meanwhile wait for
  // it. The value says that the three calls were made, not what they returned.
  static const bool bound = [] {
    const auto lib = [](const char* name) {
      return hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, name));
    };
    // The colour profiles are plain files, so their names are joined to the folder as they stand,
    // without the library naming that LibraryPathIn applies.
    const auto file = [](const char* name) { return hlx::text::Utf8ToUtf16(std::string(HLX_BIN_DIR) + "/" + name); };
    // The converted paths are temporaries: the pointers passed here and below are good only until
    // their own statement ends.
    PNXMXKManagerDLL::InitializeMXK(lib("ipTovinMXK").c_str());
    HLXOptraDLL::InitializeOptraDLL(lib("HLXAutoCalib").c_str());
    PNXJPEGDLL::InitializeJPEGLib(lib("Klr32P").c_str(), file("sRGB Profile.icc").c_str(),
                                  file("AdobeRGB.icc").c_str());
    return true;
  }();
  (void)bound;
}

// A temporary folder for the process's stills, removed at exit.
inline const std::string& Folder() {
  static std::string folder;
  static std::once_flag once;
  std::call_once(once, [] {
    char pattern[] = "/tmp/still-render-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array. If it
    // fails, the name stays empty and no removal is registered.
    if (::mkdtemp(pattern) == nullptr) return;
    folder = pattern;
    // Registered after the name exists, so it runs before the name goes.
    std::atexit([] { std::filesystem::remove_all(folder); });
  });
  return folder;
}

// A maker still of the given size (written once per size and name).
inline std::u16string Still(std::uint16_t width, std::uint16_t height, const std::string& name = "S") {
  static std::mutex lock;
  static std::map<std::string, std::u16string> made;
  BindLibraries();
  // Name and size together form the key: Still(64, 32) gives S64x32.JPG, and another name gives a
  // second file of the same size.
  const std::string file = Folder() + "/" + name + std::to_string(width) + "x" + std::to_string(height) + ".JPG";
  // Held across the write, so two threads that want the same still cannot write its file at the
  // same time.
  std::lock_guard<std::mutex> hold(lock);
  auto& path = made[file];
  if (path.empty()) {
    mi_clips::ClipPlan plan;
    plan.kind = mi_clips::ClipKind::Jpeg;
    plan.width = width;
    plan.height = height;
    // A failed write leaves the entry empty: the caller gets an empty path, and the next call for
    // this still tries again.
    if (mi_clips::WriteClip(plan, file)) path = hlx::text::Utf8ToUtf16(file);
  }
  return path;
}

// A file that is not a JPEG.
inline std::u16string NotAStill() {
  // Written anew on each call, 13 bytes of text without a terminating zero.
  const std::string file = Folder() + "/NOTJPEG.JPG";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fputs("not a picture", f);
    std::fclose(f);
  }
  return hlx::text::Utf8ToUtf16(file);
}

inline std::string Narrow(const std::u16string& text) { return hlx::text::Utf16ToUtf8(text); }

// ---- The recording transform ----

struct Script {
  // A false here makes the matching call fail after it has been recorded. The calibration's return
  // value and its status are separate, so a call can return true and still carry a non-zero
  // status.
  bool formatResult = true;
  bool outputResult = true;
  bool applyResult = true;
  bool adjustResult = true;
  bool convertResult = true;
  bool calibrationResult = true;
  std::int32_t calibrationStatus = 0;
  double firstAdjust = 12.5;  // the first lens adjustment value found
  std::uint32_t inputWidth = 0, inputHeight = 0;  // 0: what SetInputImageSize said
};

// One lock and one condition variable serve both the gate and the waits on the call list, which is
// why wake-ups use notify_all and each wait tests its own condition.
struct Record {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> calls;
  std::vector<std::string> paths;  // of every transform made
  bool cuda = false;
  bool refuse = false;
  Script script;
  // The call that waits at the gate while it is closed.
  std::string gatedCall;
  bool gateOpen = true;
  bool gateReached = false;
  // The output as SetOutputImageInfo last set it.
  std::uint32_t kind = 0, width = 0, height = 0, stride = 0, layout = 0;

  // The call is listed before it can be held, so a test sees a waiting call in Calls(). The wait
  // gives up the lock, so calls that do not match still get through. A held call has no deadline;
  // only OpenGate lets it go on.
  void Add(const std::string& call) {
    std::unique_lock<std::mutex> hold(lock);
    calls.push_back(call);
    // Matches by prefix, so the bare name ConvertBufferWithLayout also catches
    // "ConvertBufferWithLayout(1,0)". An empty name would match every call, hence the first test.
    if (!gatedCall.empty() && call.rfind(gatedCall, 0) == 0) {
      gateReached = true;
      changed.notify_all();
      changed.wait(hold, [this] { return gateOpen; });
    }
    changed.notify_all();
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(lock);
    return calls;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> hold(lock);
    calls.clear();
  }
  void CloseGate(const std::string& call) {
    std::lock_guard<std::mutex> hold(lock);
    gatedCall = call;
    gateOpen = false;
    // Forgets an earlier arrival, so the next WaitForGate waits for a new one.
    gateReached = false;
  }
  void OpenGate() {
    {
      std::lock_guard<std::mutex> hold(lock);
      gateOpen = true;
      // With the name cleared, later calls pass without stopping. gateReached is left as it is, so
      // a WaitForGate that comes after the opening still learns that the call had arrived.
      gatedCall.clear();
    }
    changed.notify_all();
  }
  bool WaitForGate() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, kDeadline, [this] { return gateReached; });
  }
  // Waits until `done` holds over the calls.
  bool WaitForCalls(const std::function<bool(const std::vector<std::string>&)>& done) {
    // The condition runs with the lock held and sees the live list. It must not call Calls() or
    // anything else that locks the record, because the mutex is not recursive.
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, kDeadline, [&] { return done(calls); });
  }
};

// One record for the whole process. It outlives the transforms, so their calls can still be read
// once they are gone, and tests stay apart only through the reset in RecordingScope.
inline Record& TheRecord() {
  static Record record;
  return record;
}

// The calls go to the record (through its gate); the answers follow the
// record's script.
class RecordingOptra final : public hlx::testing::OptraCallRecorder {
 public:
  using Base = hlx::testing::OptraCallRecorder;
  Record& r = TheRecord();

  void Add(std::string call) override { r.Add(call); }

  // The comma sets the device to 0 first and then returns whether the last transform made was the
  // CUDA one.
  bool GetCUDADeviceIndex(std::int32_t& device) override { return device = 0, r.cuda; }
  bool CreateCalibParam(const std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                        std::uint8_t option, double adjust[8], HLXOptraCalibResult* result) override {
    // Recorded before the lock is taken, here and in the setters below: Add locks the same mutex
    // and may wait at the gate. The script is therefore read after the gate, so a change made
    // while the call is held still takes effect.
    Base::CreateCalibParam(image, width, height, stride, option, adjust, result);
    std::lock_guard<std::mutex> hold(r.lock);
    // The outputs are filled even when the scripted result is false. By default the adjust values
    // are 12.5, 1, 2 and so on up to 7.
    adjust[0] = r.script.firstAdjust;
    for (int k = 1; k < 8; ++k) adjust[k] = k;
    result->status = r.script.calibrationStatus;
    for (double& v : result->values) v = 0.5;
    return r.script.calibrationResult;
  }
  bool SetLensImageAdjustParam(double a, double b, double c, double d, double e, double f, double g,
                               double h) override {
    Base::SetLensImageAdjustParam(a, b, c, d, e, f, g, h);
    std::lock_guard<std::mutex> hold(r.lock);
    return r.script.adjustResult;
  }
  bool SetInputPixelFormat(std::uint32_t format, std::uint8_t sub, std::uint8_t order) override {
    Base::SetInputPixelFormat(format, sub, order);
    std::lock_guard<std::mutex> hold(r.lock);
    return r.script.formatResult;
  }
  bool GetInputImageInfo(std::uint32_t& w, std::uint32_t& h, std::uint32_t& stride) override {
    std::lock_guard<std::mutex> hold(r.lock);
    w = r.script.inputWidth;
    h = r.script.inputHeight;
    // Three bytes a pixel without row padding: a width of 640 gives a stride of 1920.
    stride = w * 3;
    return true;
  }
  bool SetOutputImageInfo(std::uint32_t kind, std::uint32_t w, std::uint32_t h, std::uint32_t stride,
                          EStereoscopicImageType layout) override {
    Base::SetOutputImageInfo(kind, w, h, stride, layout);
    std::lock_guard<std::mutex> hold(r.lock);
    // A refused output leaves the previously accepted one in place, and GetOutputImageInfo and the
    // conversion go on using that.
    if (!r.script.outputResult) return false;
    r.kind = kind, r.width = w, r.height = h, r.stride = stride, r.layout = layout;
    return true;
  }
  bool GetOutputImageInfo(std::uint32_t& kind, std::uint32_t& w, std::uint32_t& h, std::uint32_t& stride,
                          EStereoscopicImageType& layout) override {
    std::lock_guard<std::mutex> hold(r.lock);
    kind = r.kind, w = r.width, h = r.height, stride = r.stride;
    layout = static_cast<EStereoscopicImageType>(r.layout);
    // A width of 0 means that no output has been accepted since the record was reset.
    return r.width != 0;
  }
  bool ApplyParameters() override {
    Base::ApplyParameters();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.script.applyResult;
  }
  // "Transforms" by writing each byte's offset, so the picture's byte order
  // can be told.
  bool ConvertBufferWithLayout(const void*, void* destination, EStereoscopicImageType layout,
                               std::int64_t frame) override {
    r.Add("ConvertBufferWithLayout(" + std::to_string(layout) + "," + std::to_string(frame) + ")");
    std::lock_guard<std::mutex> hold(r.lock);
    if (!r.script.convertResult) return false;
    auto* out = static_cast<std::uint8_t*>(destination);
    // Fills stride times height bytes of the last accepted output, so the destination must be that
    // large. The product is taken in 64 bits so that it cannot wrap. Offsets 0 to 250 give their
    // own value, and 251 starts again at 0. With a stride of 384 the second row starts at 133 (384
    // - 251), so rows as well as bytes can be told apart.
    for (std::uint64_t i = 0; i < std::uint64_t{r.stride} * r.height; ++i) out[i] = static_cast<std::uint8_t>(i % 251);
    return true;
  }
  std::uint8_t IsCUDAImplementation() override { return r.cuda ? 1 : 0; }
};

inline HLXOptraIF* Make(const char16_t* path, bool cuda) {
  Record& r = TheRecord();
  // Creation passes the gate as well, so closing it on "CreateCPU" holds a render before its
  // transform exists.
  r.Add(cuda ? "CreateCUDA" : "CreateCPU");
  std::lock_guard<std::mutex> hold(r.lock);
  r.paths.push_back(Narrow(path));
  r.cuda = cuda;
  // A refused creation has already left its call and its path in the record. Otherwise the new
  // object goes to the caller.
  if (r.refuse) return nullptr;
  return new RecordingOptra();
}
inline HLXOptraIF* MakeCPU(const char16_t* path, std::uint32_t, std::uint32_t) { return Make(path, false); }
inline HLXOptraIF* MakeCUDA(const char16_t* path, std::uint32_t, std::uint32_t, std::int32_t) {
  return Make(path, true);
}
// Has static storage, so the pointer given to SetTransformFactory stays good after a scope ends.
inline constexpr FBCMovieKitOptraFactory kRecordingFactory = {MakeCPU, MakeCUDA};

// Puts the recording transform in place for one test, with a fresh record.
class RecordingScope {
 public:
  explicit RecordingScope(Script script = {}) {
    Record& r = TheRecord();
    {
      std::lock_guard<std::mutex> hold(r.lock);
      r.calls.clear();
      r.paths.clear();
      r.refuse = false;
      r.cuda = false;
      r.script = script;
      r.kind = r.width = r.height = r.stride = r.layout = 0;
    }
    // Outside the block above because OpenGate takes the same lock. The factory goes in last, once
    // the record is clean and the gate is open.
    r.OpenGate();
    ImageRender::SetTransformFactory(&kRecordingFactory);
  }
  ~RecordingScope() {
    // Frees a call still held at the gate, for instance when a test ended early; its thread would
    // otherwise wait forever.
    TheRecord().OpenGate();
    ImageRender::SetTransformFactory(nullptr);
  }
};

// ---- What reaches the listener and the main window ----

struct Picture {
  // False when the callback came without an image. Then only the code is meaningful, and the other
  // fields keep their defaults.
  bool present = false;
  std::int32_t code = 0;
  std::string path;
  std::uint32_t width = 0, height = 0;
  bool fromSettingUpdate = false;
  std::vector<std::uint8_t> pixels;
};

struct Step {
  std::int32_t kind;
  std::int32_t code;
  std::string path;
  std::vector<std::uint8_t> payload;
};

// Takes ownership of what each callback receives and keeps its own copies, so tests can read them
// after the renderer has moved on. Pictures and steps are never dropped, so counts run over the
// agent's whole life.
class RecordingAgent final : public ImageAgent {
 public:
  void ImageDataCallBack(VRRenderedImage* image, std::int32_t code) override {
    // Owned from the first line, so the image is freed on return; its pixels can be moved out
    // instead of copied.
    const std::unique_ptr<VRRenderedImage> owned(image);
    Picture p;
    p.code = code;
    if (owned) {
      p.present = true;
      p.path = Narrow(owned->path);
      p.width = owned->width;
      p.height = owned->height;
      p.fromSettingUpdate = owned->fromSettingUpdate;
      p.pixels = std::move(owned->pixels);
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_pictures.push_back(std::move(p));
    m_changed.notify_all();
  }
  void ImageProcStepCb(VRImageProcStep* step) override {
    const std::unique_ptr<VRImageProcStep> owned(step);
    // The data is an array of its own and needs delete[], so it gets a separate owner. A step
    // without data leaves the payload empty.
    const std::unique_ptr<std::uint8_t[]> data(owned->data);
    Step s{owned->step, owned->code, Narrow(owned->text), {}};
    if (data) s.payload.assign(data.get(), data.get() + owned->size);
    std::lock_guard<std::mutex> hold(m_lock);
    // Nobody is woken here: the agent's only wait counts pictures.
    m_steps.push_back(std::move(s));
  }
  // The path is the callback's to free; progress is not recorded.
  void ImgExportProgressCallback(std::u16string* path, void*) override { delete path; }

  bool WaitForPictures(std::size_t count) {
    std::unique_lock<std::mutex> hold(m_lock);
    // Counts from the agent's creation: to wait for one more picture after two have come, ask for
    // 3.
    return m_changed.wait_for(hold, kDeadline, [&] { return m_pictures.size() >= count; });
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pictures.size();
  }
  Picture Last() {
    std::lock_guard<std::mutex> hold(m_lock);
    // Before the first picture this returns a default one, with present false.
    return m_pictures.empty() ? Picture{} : m_pictures.back();
  }
  // Whether a full render's picture of the still has come.
  bool HasFullPicture(const std::string& path) {
    // Pictures from a setting update are passed over, so a quick refresh of the same still does
    // not count as its full render.
    std::lock_guard<std::mutex> hold(m_lock);
    for (const Picture& p : m_pictures)
      if (p.path == path && !p.fromSettingUpdate) return true;
    return false;
  }
  std::vector<Picture> Pictures() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pictures;
  }
  std::vector<Step> Steps() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_steps;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Picture> m_pictures;
  std::vector<Step> m_steps;
};

class RecordingPoster final : public VRMainWindowPoster {
 public:
  // Only the message number is kept; the record is freed when the call returns.
  void Post(std::uint32_t message, std::unique_ptr<VRMainWindowRecord>) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_messages.push_back(message);
  }
  std::vector<std::uint32_t> Messages() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_messages;
  }

 private:
  std::mutex m_lock;
  std::vector<std::uint32_t> m_messages;
};

// Installs a poster for the length of a test and takes it out again. The scope holds its own
// reference, so the messages can be read through the arrow for as long as it lives.
class PosterScope {
 public:
  PosterScope() : m_poster(std::make_shared<RecordingPoster>()) { VRSetMainWindowPoster(m_poster); }
  ~PosterScope() { VRSetMainWindowPoster(nullptr); }
  RecordingPoster* operator->() const { return m_poster.get(); }

 private:
  std::shared_ptr<RecordingPoster> m_poster;
};

// Stands for a window whose width never changes, so a result that depends on the width can be
// repeated.
class FixedWindow final : public VRImageWindow {
 public:
  explicit FixedWindow(std::int32_t width) : m_width(width) {}
  std::int32_t GetWidth() override { return m_width; }

 private:
  std::int32_t m_width;
};

}  // namespace stilltest
