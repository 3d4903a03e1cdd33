/*
 * Takes decoded frames from the mixer, picks the one due by the clock and draws it into the
 * window. UpdatePresentSampleQueue fills a sample from freePool_ and puts it into presentQueue_;
 * UpdateCurrentSample moves the due one to current_; Run, on the manager's own thread, draws it
 * through Render, and ReturnToPool makes replaced samples free again. All of this shares one
 * recursive lock, lock_, which Render gives up while the window presents. The thread makes samples
 * and device after wake_ is set, so SetMediaType and SetVideoWindow wait for it for a limited
 * time. UpdateCurrentSample stays blocked until SetRunning or the destructor opens startGate_.
 */
#include "app/playback/CUIEVRDirectManager.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "app/playback/CUIEVRRenderThread.h"

namespace hlx::playback {

namespace {

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Returns 0 when the system cannot tell, which SampleCountForMemory turns into the smaller count.
std::uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// These are the results after which Run throws away samples and device and builds both again;
// other failures of a present leave them as they are.
bool IsLostDevice(HRESULT hr) {
  return hr == D3DERR_OUTOFVIDEOMEMORY || hr == D3DERR_DRIVERINTERNALERROR || hr == D3DERR_DEVICELOST ||
         hr == D3DERR_DEVICEREMOVED || hr == D3DERR_DEVICEHUNG;
}

// The bounded waits of the window and media-type set-up: 300 steps of 10 ms.
constexpr int kSetupWaitSteps = 300;
constexpr int kSetupWaitStepMs = 10;

// How long the render thread sleeps at most while a due frame waits for the
// present of the frame before it; the end of the present wakes it sooner.
constexpr LONG kPresentWaitMs = 5;

// to_chars ignores the locale, so the decimal separator is a dot everywhere: 25.0 becomes 25.00.
void AppendFixed2(std::u16string& out, double value) {
  char text[64];
  auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  for (char* p = text; p != r.ptr; ++p) out.push_back(static_cast<char16_t>(*p));
}

// Widens byte by byte, which is right for ASCII text only.
void AppendAscii(std::u16string& out, const char* text) {
  for (; *text; ++text) out.push_back(static_cast<char16_t>(*text));
}

// "nFps = %.2f, (frames = %d; duration = %.2f secs)\n"
std::u16string RateLine(double rate, int frames, double duration) {
  std::u16string line;
  AppendAscii(line, "nFps = ");
  AppendFixed2(line, rate);
  AppendAscii(line, ", (frames = ");
  AppendAscii(line, std::to_string(frames).c_str());
  AppendAscii(line, "; duration = ");
  AppendFixed2(line, duration);
  AppendAscii(line, " secs)\n");
  return line;
}

// A type whose width or height is 0 counts as having no size, so callers need not guard against
// empty frames themselves.
bool ReadFrameSize(const mf::MediaType& type, std::uint32_t* width, std::uint32_t* height) {
  return type.GetPair(mf::MF_MT_FRAME_SIZE, width, height) && *width > 0 && *height > 0;
}

}  // namespace

// The limit is exclusive: exactly 8 GiB gives 3 samples, 16 GiB gives 4, and an unknown size of 0
// gives 3.
int SampleCountForMemory(std::uint64_t physicalBytes) {
  return static_cast<double>(physicalBytes) * std::pow(2.0, -30) > 8.0 ? 4 : 3;
}

CUIEVRDirectManager* CUIEVRDirectManager::Create() { return Create(SampleCountForMemory(PhysicalMemoryBytes())); }

// The thread is started only after the constructor has finished, so Run never sees a half-built
// object. The caller owns the reference added here, and a count below 1 is raised to 1 because no
// frame could be pulled without a sample.
CUIEVRDirectManager* CUIEVRDirectManager::Create(int sampleCount) {
  auto* manager = new CUIEVRDirectManager(sampleCount < 1 ? 1 : sampleCount);
  manager->AddRef();
  manager->Start(nullptr);
  return manager;
}

CUIEVRDirectManager::CUIEVRDirectManager(int sampleCount)
    : CUnknown(u"CUIEVRDirectManager"), sampleCount_(sampleCount) {
  rateStartNs_ = SteadyNs();
  lastPresentNs_ = rateStartNs_;
}

// The order matters: terminate_ is set first, then both events, so that Run and a caller held at
// startGate_ wake up and find it. The lock is given up before Wait because Run needs it to leave
// its loop. Samples, device and services go last, when the thread no longer uses them.
CUIEVRDirectManager::~CUIEVRDirectManager() {
  RenderReport::GetInstance().Clear();
  {
    std::lock_guard guard(lock_);
    terminate_ = true;
  }
  wake_.Set();
  startGate_.Set();
  Wait();
  std::lock_guard guard(lock_);
  ReleaseSamples();
  ReleaseDevice();
  ReleaseMediaTypesLocked();
  mixer_.Reset();
  clock_.Reset();
  sink_.Reset();
}

// IUnknown is answered through the same base as IMFVideoDisplayControl, since COM requires one
// fixed IUnknown pointer per object.
HRESULT CUIEVRDirectManager::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IMFVideoDisplayControl)
    return GetInterface(static_cast<IMFVideoDisplayControl*>(this), object);
  if (iid == IID_IMFAsyncCallback) return GetInterface(static_cast<IMFAsyncCallback*>(this), object);
  if (iid == IID_IQualProp) return GetInterface(static_cast<IQualProp*>(this), object);
  // IDirect3DDeviceManager9: there is no shared display device here.
  *object = nullptr;
  return E_NOINTERFACE;
}

// ---- to the presenter ------------------------------------------------------

void CUIEVRDirectManager::SetServices(IMFTransform* mixer, IMFClock* clock, IMediaEventSink* sink) {
  std::lock_guard guard(lock_);
  mixer_ = mixer;
  clock_ = clock;
  sink_ = sink;
}

// The caller holds lock_. The aperture goes too, because it describes a frame of the type being
// dropped.
void CUIEVRDirectManager::ReleaseMediaTypesLocked() {
  mediaType_.reset();
  workingType_.reset();
  aperture_ = ApertureRecord{};
}

// Keeps two copies of the type: mediaType_ stays as negotiated, while workingType_ has its
// aperture rewritten by UpdateOutputAperture. The wait happens outside the lock, which Run needs
// to make the samples. S_OK means the type was stored; it is also returned when the wait times out
// or no samples could be made.
HRESULT CUIEVRDirectManager::SetMediaType(const mf::MediaType* type) {
  if (!type) return E_POINTER;
  {
    std::lock_guard guard(lock_);
    ReleaseMediaTypesLocked();
    mediaType_ = std::make_shared<mf::MediaType>();
    type->CopyAllItemsTo(*mediaType_);
    workingType_ = std::make_shared<mf::MediaType>();
    type->CopyAllItemsTo(*workingType_);
    UpdateOutputAperture();
    // A signal left from an earlier attempt must not end this wait.
    samplesReady_.Reset();
    recreateSamples_ = true;
  }
  wake_.Set();
  // Set by the thread after every attempt; bounded like SetVideoWindow.
  samplesReady_.WaitWithTimeout(kSetupWaitSteps * kSetupWaitStepMs);
  return S_OK;
}

// With no media type left, CreateSamples releases the old samples and makes none. The pool then
// stays empty, so nothing is pulled from the mixer until SetMediaType supplies a new type.
void CUIEVRDirectManager::ResetMediaTypeForStreamChange() {
  {
    std::lock_guard guard(lock_);
    ReleaseMediaTypesLocked();
    samplesReady_.Reset();
    recreateSamples_ = true;
  }
  wake_.Set();
  samplesReady_.WaitWithTimeout(kSetupWaitSteps * kSetupWaitStepMs);
}

// The caller holds lock_. A null sample is ignored, so current_ can be passed without a check.
void CUIEVRDirectManager::ReturnToPool(SamplePtr sample) {
  if (!sample) return;
  if (presenting_ && sample == presentingSample_) {
    // The window still reads its pixels: the pool gets it when the present
    // ends, so the mixer cannot write into it meanwhile.
    presentingReturned_ = true;
    return;
  }
  freePool_.push_back(std::move(sample));
}

// The guard must be the only hold this thread has on lock_: the wait gives up one level of the
// recursive lock, and with another level kept the drawing thread could never get it back to end
// the present. For the same reason the drawing thread itself must not call this during a present.
void CUIEVRDirectManager::WaitForPresentEnd(std::unique_lock<std::recursive_mutex>& guard) {
  if (!presenting_) return;
  // Only the present that runs now: the drawing thread may begin the next
  // one before this thread has the lock again.
  const std::uint64_t running = presentSerial_;
  ++presentWaiters_;
  // Compares serials instead of testing presenting_, which may already be true again for the next
  // present. If serial 7 is running, the wait ends once it is 8 or more.
  presentEnded_.wait(guard, [&] { return presentSerial_ != running; });
  --presentWaiters_;
}

void CUIEVRDirectManager::Flush() {
  std::lock_guard guard(lock_);
  FlushLocked();
}

// The caller holds lock_. current_ is left alone, so the last picture stays on screen, and
// resetting samplesTaken_ makes the next frames go through the warm-up again.
void CUIEVRDirectManager::FlushLocked() {
  while (!presentQueue_.empty()) {
    ReturnToPool(std::move(presentQueue_.front()));
    presentQueue_.pop_front();
  }
  if (!freePool_.empty() && mixer_) {
    SamplePtr sample = freePool_.back();
    // Empties the mixer by letting it write its old frames over one free sample, which never
    // leaves the pool. The first failure means nothing more is to be had; the limit of 1024 keeps
    // a mixer that never fails from holding the lock forever.
    for (int guardCount = 0; guardCount < 1024; ++guardCount) {
      mf::MFT_OUTPUT_DATA_BUFFER buffer;
      buffer.pSample = sample;
      DWORD status = 0;
      if (FAILED(mixer_->ProcessOutput(0, 1, &buffer, &status))) break;
    }
  }
  pendingInputs_ = 0;
  endOfStream_ = false;
  samplesTaken_ = 0;
}

// Starting begins new statistics; stopping keeps the old ones so they can still be read.
void CUIEVRDirectManager::SetRunning(bool running) {
  std::lock_guard guard(lock_);
  if (running) {
    rateStartNs_ = SteadyNs();
    framesPresented_ = 0;
  }
  running_ = running;
  wake_.Set();
  if (running) {
    framesDrawn_ = 0;
    framesDropped_ = 0;
    pendingRender_ = false;
  }
  // Opened for a stop or pause as well, so that the render thread can fetch the first picture of a
  // graph that is not running yet.
  startGate_.Set();
}

void CUIEVRDirectManager::AddPendingInput() {
  std::lock_guard guard(lock_);
  ++pendingInputs_;
}

// Only notes the end. UpdateCurrentSample reports EC_COMPLETE once no input is pending and the
// queue is empty.
void CUIEVRDirectManager::SetEndOfStream() {
  std::lock_guard guard(lock_);
  endOfStream_ = true;
}

// terminate_ is set before the wait, so Render does not begin another present after the current
// one. Once this returns, nothing draws on the window any more.
void CUIEVRDirectManager::SetTerminate() {
  std::unique_lock guard(lock_);
  terminate_ = true;
  WaitForPresentEnd(guard);
}

void CUIEVRDirectManager::SetMixerScaling(std::uint32_t flag) {
  std::lock_guard guard(lock_);
  mixerScaling_ = flag;
}

void CUIEVRDirectManager::SetReferenceSize(std::uint32_t width, std::uint32_t height) {
  std::lock_guard guard(lock_);
  referenceWidth_ = width;
  referenceHeight_ = height;
}

// The callback is called on the manager's thread with lock_ held, so it must not wait for another
// thread that needs this object.
void CUIEVRDirectManager::SetEventCallback(PresenterEventCallback callback, std::int64_t user) {
  std::lock_guard guard(lock_);
  callback_ = callback;
  callbackUser_ = user;
}

// Render calls this function with lock_ held, so it should do no more than signal the render
// thread.
void CUIEVRDirectManager::SetRenderWake(std::function<void()> wake) {
  std::lock_guard guard(lock_);
  renderWake_ = std::move(wake);
}

// Clearing unpresented_ matters: otherwise UpdateCurrentSample would hold back new frames during a
// present for the sake of a frame that is gone.
void CUIEVRDirectManager::ReturnCurrentSample() {
  std::lock_guard guard(lock_);
  ReturnToPool(std::move(current_));
  current_.reset();
  unpresented_ = false;
  wake_.Set();
}

// The callers hold lock_ while the sink runs. The sink may call back on the same thread, as the
// lock is recursive, but must not block on another thread that wants the lock.
void CUIEVRDirectManager::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
  if (sink_) sink_->Notify(code, param1, param2);
}

// The time is in units of 100 ns. False means that there is no clock or that it gave no time, and
// then *time must not be used.
bool CUIEVRDirectManager::ReadClock(LONGLONG* time) {
  if (!clock_) return false;
  LONGLONG system = 0;
  return SUCCEEDED(clock_->GetCorrelatedTime(0, time, &system));
}

// ---- aperture and zoom -------------------------------------------------------

bool CUIEVRDirectManager::UpdateOutputAperture() {
  if (!workingType_) return false;
  std::uint32_t frameW = 0, frameH = 0;
  if (!ReadFrameSize(*workingType_, &frameW, &frameH)) return false;
  mf::MFVideoArea area;
  std::uint32_t size = 0;
  if (FAILED(workingType_->GetBlob(mf::MF_MT_GEOMETRIC_APERTURE, reinterpret_cast<std::uint8_t*>(&area),
                                   sizeof area, &size)) ||
      size != sizeof area) {
    area = mf::MFVideoArea{};
    area.cx = static_cast<std::int32_t>(frameW);
    area.cy = static_cast<std::int32_t>(frameH);
  }
  // CalculateRects works from the frame size members, so they hold the size of this type during
  // the call. The saved size is put back afterwards, unless it was 0 because no samples exist yet.
  const std::uint32_t savedW = frameWidth_, savedH = frameHeight_;
  frameWidth_ = frameW;
  frameHeight_ = frameH;
  RECT source, destination;
  CalculateRects(&source, &destination);
  frameWidth_ = savedW ? savedW : frameW;
  frameHeight_ = savedH ? savedH : frameH;

  std::int32_t wantW = static_cast<std::int32_t>(frameW), wantH = static_cast<std::int32_t>(frameH);
  if (mixerScaling_ && destination.Width() > 0 && destination.Height() > 0 &&
      frameW >= static_cast<std::uint32_t>(destination.Width()) &&
      frameH >= static_cast<std::uint32_t>(destination.Height())) {
    wantW = destination.Width();
    wantH = destination.Height();
  }
  // An unchanged aperture leaves the type alone, which spares the mixer a new output type for
  // every frame.
  if (area.cx == wantW && area.cy == wantH) return false;
  area.cx = wantW;
  area.cy = wantH;
  workingType_->SetBlob(mf::MF_MT_GEOMETRIC_APERTURE, reinterpret_cast<const std::uint8_t*>(&area), sizeof area);
  if (static_cast<std::uint32_t>(wantW) == frameW && static_cast<std::uint32_t>(wantH) == frameH) {
    aperture_ = ApertureRecord{};
  } else {
    // native 0 marks a frame that fills only the top left width x height of its buffer; Render
    // then draws just that part.
    aperture_ = ApertureRecord{};
    aperture_.native = 0;
    aperture_.width = wantW;
    aperture_.height = wantH;
  }
  return true;
}

// Lets the mixer crop to source_ when the flag is exactly 1; any other value asks for the whole
// picture. The attribute is written only when an edge differs by at least 1e-6, so rounding causes
// no needless writes.
void CUIEVRDirectManager::UpdateZoomRect() {
  std::shared_ptr<mf::Attributes> attributes;
  if (!mixer_ || FAILED(mixer_->GetAttributes(attributes)) || !attributes) return;
  mf::MFVideoNormalizedRect zoom;
  std::uint32_t size = 0;
  if (FAILED(attributes->GetBlob(mf::VIDEO_ZOOM_RECT, reinterpret_cast<std::uint8_t*>(&zoom), sizeof zoom, &size)) ||
      size != sizeof zoom)
    zoom = mf::MFVideoNormalizedRect{};
  const mf::MFVideoNormalizedRect full{};
  const mf::MFVideoNormalizedRect& want = mixerScaling_ == 1 ? source_ : full;
  const bool differs = std::fabs(zoom.left - want.left) >= 1e-6f || std::fabs(zoom.top - want.top) >= 1e-6f ||
                       std::fabs(zoom.right - want.right) >= 1e-6f || std::fabs(zoom.bottom - want.bottom) >= 1e-6f;
  if (differs)
    attributes->SetBlob(mf::VIDEO_ZOOM_RECT, reinterpret_cast<const std::uint8_t*>(&want), sizeof want);
}

// ---- pulling frames ----------------------------------------------------------

HRESULT CUIEVRDirectManager::UpdatePresentSampleQueue() {
  std::lock_guard guard(lock_);
  if (terminate_ || pendingInputs_ == 0 || recreateSamples_ || freePool_.empty()) return MF_E_TRANSFORM_NEED_MORE_INPUT;
  SamplePtr sample = freePool_.back();
  freePool_.pop_back();
  if (!mixer_) {
    ReturnToPool(std::move(sample));
    return MF_E_TRANSFORM_NEED_MORE_INPUT;
  }

  // With three samples, frames 0 to 2 are the warm-up. Frame 3 switches the mixer to workingType_,
  // and later frames set the type again only when the aperture changed.
  if (samplesTaken_ < sampleCount_) {
    // During the warm-up the mixer works at the negotiated type over the
    // whole picture.
    if (mediaType_) mixer_->SetOutputType(0, mediaType_.get(), 0);
    std::shared_ptr<mf::Attributes> attributes;
    if (SUCCEEDED(mixer_->GetAttributes(attributes)) && attributes) {
      const mf::MFVideoNormalizedRect full{};
      attributes->SetBlob(mf::VIDEO_ZOOM_RECT, reinterpret_cast<const std::uint8_t*>(&full), sizeof full);
    }
  } else {
    const bool changed = UpdateOutputAperture();
    if (workingType_ && (samplesTaken_ == sampleCount_ || changed)) mixer_->SetOutputType(0, workingType_.get(), 0);
    UpdateZoomRect();
  }
  // The record travels with the sample, since aperture_ may have changed by the time this frame is
  // drawn.
  const ApertureRecord record = samplesTaken_ < sampleCount_ ? ApertureRecord{} : aperture_;

  LONGLONG before = 0, after = 0;
  const bool haveBefore = ReadClock(&before);
  mf::MFT_OUTPUT_DATA_BUFFER buffer;
  buffer.pSample = sample;
  DWORD status = 0;
  const HRESULT hr = mixer_->ProcessOutput(0, 1, &buffer, &status);
  if (FAILED(hr)) {
    ReturnToPool(std::move(sample));
    return hr;
  }
  // One notification of input is used up per frame produced; a failed pull above leaves the count,
  // so it is tried again later.
  if (pendingInputs_ > 0) --pendingInputs_;
  // Reports how long the mixer took, in 100 ns units, and only if the clock could be read both
  // before and after.
  if (haveBefore && ReadClock(&after)) Notify(EC_PROCESSING_LATENCY, static_cast<LONG_PTR>(after - before), 0);
  std::int64_t time = -1;
  // A frame stamped 0 begins a new segment: what is queued and what the
  // mixer still holds belong to the old one.
  if (SUCCEEDED(sample->GetSampleTime(&time)) && time == 0 && !presentQueue_.empty()) FlushLocked();
  sample->SetBlob(mf::MFSampleExtension_PresenterAperture, reinterpret_cast<const std::uint8_t*>(&record),
                  sizeof record);
  presentQueue_.push_back(std::move(sample));
  ++samplesTaken_;
  return S_OK;
}

// ---- scheduling --------------------------------------------------------------

void CUIEVRDirectManager::UpdateCurrentSample(LONG* nextWaitMs) {
  // Must come before the lock is taken, because SetRunning needs the lock before it can open the
  // gate.
  startGate_.Wait();
  std::lock_guard guard(lock_);
  LONG wait = -1;
  bool haveSample = false;
  LONGLONG t = 0, c = 0;
  bool haveClockTime = false;
  bool waitForPresent = false;

  while (!presentQueue_.empty()) {
    SamplePtr& front = presentQueue_.front();
    LONGLONG d = 0;
    if (FAILED(front->GetSampleTime(&t)) || FAILED(front->GetSampleDuration(&d))) {
      // A frame that cannot be timed is discarded.
      ReturnToPool(std::move(front));
      presentQueue_.pop_front();
      continue;
    }
    haveSample = true;
    bool show = false;
    bool drop = false;
    haveClockTime = ReadClock(&c);
    if (haveClockTime) {
      if (running_) {
        // With frames of 40 ms, one up to 400 ms late is shown, one between 400 ms and 1.2 s late
        // is dropped, and one later still is shown again, so a very large lag does not empty the
        // screen. A frame that is early matches neither case and stays queued.
        if (c > t + 30 * d || (t <= c && c <= t + 10 * d)) show = true;
        else if (t + 10 * d < c) drop = true;
      } else {
        // While the clock is not running, only the first frame of a segment, stamped 0, may
        // appear.
        show = t == 0;
      }
    } else {
      show = running_;
    }
    if (drop) {
      ++framesDropped_;
      ReturnToPool(std::move(front));
      presentQueue_.pop_front();
      wake_.Set();
      // The sample is free again: input that waited for one is pulled now
      // rather than at the next notification.
      while (SUCCEEDED(UpdatePresentSampleQueue())) {
      }
      // t still belongs to the dropped frame, whose time has passed, so the wait below becomes 0
      // and the next frame is judged at once.
      haveSample = !presentQueue_.empty();
      break;
    }
    if (show && presenting_ && unpresented_) {
      // The frame shown last waits for the drawing thread, which is still
      // presenting the one before it: this one is shown once that present
      // ends rather than dropping the one waiting.
      show = false;
      waitForPresent = true;
      wakeRenderAfterPresent_ = true;
    }
    if (show) {
      // pendingRender_ still set means the drawing thread never took the frame being replaced, so
      // it counts as dropped.
      if (current_ && pendingRender_) ++framesDropped_;
      pendingRender_ = true;
      ReturnToPool(std::move(current_));
      current_ = std::move(front);
      // Makes Render go round once more if this frame arrives while it is presenting the one
      // before.
      unpresented_ = true;
      presentQueue_.pop_front();
      wake_.Set();
      while (SUCCEEDED(UpdatePresentSampleQueue())) {
      }
      haveSample = !presentQueue_.empty();
      // From here t is the time of the next queued frame, which the wait is worked out from.
      if (haveSample && haveClockTime) presentQueue_.front()->GetSampleTime(&t);
    }
    break;
  }

  if (endOfStream_ && pendingInputs_ == 0 && presentQueue_.empty()) {
    Notify(EC_COMPLETE, S_OK, 0);
    // Cleared so that completion is reported once per end of stream.
    endOfStream_ = false;
  }

  if (running_ && haveSample) {
    wait = 0;
    // Turns 100 ns units into milliseconds: a frame 250000 units ahead gives 25.
    if (haveClockTime && c < t) wait = static_cast<LONG>((t - c) / 10000);
    if (waitForPresent) wait = kPresentWaitMs;
  }
  if (pendingInputs_ > 0 && wait < 0 && !running_ && !current_) {
    // A paused graph gets its first picture.
    wait = 0;
    UpdatePresentSampleQueue();
  }
  if (nextWaitMs) *nextWaitMs = wait;
}

// ---- thread, device and drawing ----------------------------------------------

std::uint32_t CUIEVRDirectManager::Run() {
  std::unique_lock guard(lock_);
  while (!terminate_) {
    guard.unlock();
    wake_.Wait();
    guard.lock();
    if (terminate_) break;
    if (window_ && !device_) CreateDevice();
    if (recreateSamples_) {
      // Samples are plain memory: they need a media type, not a surface.
      CreateSamples();
      // Signalled even if no samples could be made, so that SetMediaType does not sit out its full
      // wait.
      samplesReady_.Set();
      recreateSamples_ = false;
    }
    const HRESULT hr = Render(guard);
    if (IsLostDevice(hr)) {
      if (callback_) callback_(4, callbackUser_);
      ReleaseSamples();
      ReleaseDevice();
      recreateSamples_ = true;
      // Wakes itself, so that the next pass makes the device and samples anew without outside
      // help.
      wake_.Set();
    }
  }
  ReleaseDevice();
  return 0;
}

// The device is only a flag here, and the back buffer only a remembered size. An unreadable window
// size is stored as 0x0, and UpdateBackBufferSize corrects it later.
HRESULT CUIEVRDirectManager::CreateDevice() {
  ReleaseDevice();
  if (!window_) return MF_E_NOT_INITIALIZED;
  SIZE client;
  if (!window_->GetClientSize(&client)) client = SIZE{};
  backBuffer_ = client;
  device_ = true;
  Notify(EC_DISPLAY_CHANGED, 0, 0);
  return S_OK;
}

void CUIEVRDirectManager::ReleaseDevice() { device_ = false; }

void CUIEVRDirectManager::CreateSamples() {
  ReleaseSamples();
  if (!mediaType_) return;
  std::uint32_t width = 0, height = 0;
  if (!ReadFrameSize(*mediaType_, &width, &height)) return;
  // Four bytes per pixel: 1920x1080 needs 8294400 bytes. The product is formed in 64 bits so that
  // a size too large for the 32-bit buffer length is refused instead of wrapping round.
  const std::uint64_t bytes = std::uint64_t{width} * height * 4;
  if (bytes > 0xFFFFFFFFull) return;
  std::vector<SamplePtr> made;
  for (int i = 0; i < sampleCount_; ++i) {
    SamplePtr sample;
    std::shared_ptr<mf::MediaBuffer> buffer;
    if (FAILED(mf::CreateSample(sample)) || FAILED(mf::CreateAlignedMemoryBuffer(static_cast<std::uint32_t>(bytes), 16, buffer)) ||
        FAILED(sample->AddBuffer(buffer)))
      return;  // none of them is kept
    made.push_back(std::move(sample));
  }
  // The pool and the frame size are set together, so a non-zero size goes with samples that really
  // have it.
  freePool_ = std::move(made);
  frameWidth_ = width;
  frameHeight_ = height;
}

// Called from the drawing thread between presents, or after that thread has ended, so no window is
// reading these samples.
void CUIEVRDirectManager::ReleaseSamples() {
  presentQueue_.clear();
  current_.reset();
  unpresented_ = false;
  freePool_.clear();
  frameWidth_ = 0;
  frameHeight_ = 0;
}

// Runs before every draw, so destination_ follows the window's client area and replaces a
// rectangle given to SetVideoPosition.
void CUIEVRDirectManager::UpdateBackBufferSize() {
  SIZE client;
  if (!window_ || !window_->GetClientSize(&client)) return;
  destination_ = RECT{0, 0, client.cx, client.cy};
  if (client.cx != backBuffer_.cx || client.cy != backBuffer_.cy) {
    backBuffer_ = client;
    ++backBufferResets_;
  }
}

// Fits the picture into destination_ with its proportions kept and centres it. A 1920x1080 frame
// in 1280x800 gets the smaller scale of 2/3, so it becomes 1280x720 with 40 lines of border above
// and below. Both rectangles stay empty when there is no frame size.
void CUIEVRDirectManager::CalculateRects(RECT* source, RECT* destination) {
  *source = RECT{};
  *destination = RECT{};
  const double fw = frameWidth_, fh = frameHeight_;
  const LONG srcW = static_cast<LONG>((source_.right - source_.left) * fw + 0.5);
  const LONG srcH = static_cast<LONG>((source_.bottom - source_.top) * fh + 0.5);
  if (srcW <= 0 || srcH <= 0) return;
  const double dstW = destination_.Width(), dstH = destination_.Height();
  const double scale = std::min(dstW / srcW, dstH / srcH);
  const LONG w = static_cast<LONG>(srcW * scale + 0.5);
  const LONG h = static_cast<LONG>(srcH * scale + 0.5);
  destination->left = destination_.left + (destination_.Width() - w) / 2;
  destination->top = destination_.top + (destination_.Height() - h) / 2;
  destination->right = destination->left + w;
  destination->bottom = destination->top + h;
  double sx = 1, sy = 1;
  if (referenceWidth_ > 0 && referenceHeight_ > 0) {
    sx = fw / referenceWidth_;
    sy = fh / referenceHeight_;
  }
  source->left = static_cast<LONG>(source_.left * fw * sx);
  source->top = static_cast<LONG>(source_.top * fh * sy);
  source->right = static_cast<LONG>(source_.right * fw * sx);
  source->bottom = static_cast<LONG>(source_.bottom * fh * sy);
}

// Expects guard to hold lock_ exactly once, as it is released around Present. Returns a failure
// only for a lost device.
HRESULT CUIEVRDirectManager::Render(std::unique_lock<std::recursive_mutex>& guard) {
  HRESULT result = S_OK;
  while (device_ && !terminate_ && window_) {
    UpdateBackBufferSize();
    RECT source, destination;
    CalculateRects(&source, &destination);
    SurfaceFrame frame;
    bool drawn = false;
    std::shared_ptr<mf::MediaBuffer> buffer;
    if (current_ && SUCCEEDED(current_->GetBufferByIndex(0, buffer)) && buffer) {
      // A repaint of the same frame finds the flag cleared and is not counted again.
      if (pendingRender_) {
        ++framesDrawn_;
        pendingRender_ = false;
      }
      ApertureRecord record;
      std::uint32_t size = 0;
      if (SUCCEEDED(current_->GetBlob(mf::MFSampleExtension_PresenterAperture,
                                      reinterpret_cast<std::uint8_t*>(&record), sizeof record, &size)) &&
          size == sizeof record && record.native == 0)
        source = RECT{0, 0, record.width, record.height};
      frame.pixels = buffer->Data();
      frame.width = static_cast<LONG>(frameWidth_);
      frame.height = static_cast<LONG>(frameHeight_);
      frame.stride = static_cast<LONG>(frameWidth_ * 4);
      // A buffer too small for the frame size is not handed to the window, which then gets no
      // picture and cannot read past its end.
      if (std::uint64_t{frameWidth_} * frameHeight_ * 4 > buffer->MaxLength()) frame.pixels = nullptr;
      drawn = frame.pixels != nullptr;
    }
    // Cleared before the lock is released, so that if it is set after the present, a new frame has
    // arrived meanwhile.
    unpresented_ = false;
    if (drawn && running_) {
      ++framesPresented_;
      lastPresentNs_ = SteadyNs();
      if (framesPresented_ >= 2) {
        // Cut to whole milliseconds: 50 frames in 2000 ms give 25.00. A duration of 0 gives an
        // infinite rate, which the check below leaves out.
        const double duration = static_cast<double>((lastPresentNs_ - rateStartNs_) / 1'000'000) / 1000.0;
        const double rate = framesPresented_ / duration;
        if (std::isfinite(rate)) RenderReport::GetInstance().Add(RateLine(rate, framesPresented_, duration));
      }
    }

    // Copied because other threads may change the members once the lock is released.
    IVideoSurface* const window = window_;
    const std::uint32_t border = border_;
    // Keeps the pixels alive during the present and lets ReturnToPool recognise the sample it has
    // to hold back.
    presentingSample_ = drawn ? current_ : nullptr;
    presentingReturned_ = false;
    presenting_ = true;
    guard.unlock();
    const HRESULT hr = window->Present(drawn ? &frame : nullptr, source, destination, border);
    guard.lock();
    presenting_ = false;
    // Raised under the lock before the waiters are notified, since it is the condition they test.
    ++presentSerial_;
    if (presentingReturned_) {
      ReturnToPool(std::move(presentingSample_));
      // Input that found no free sample during the present is pulled now,
      // rather than at a next notification that may not come while the
      // mixer holds it.
      while (SUCCEEDED(UpdatePresentSampleQueue())) wakeRenderAfterPresent_ = true;
    }
    presentingSample_.reset();
    presentingReturned_ = false;
    presentEnded_.notify_all();
    if (wakeRenderAfterPresent_) {
      wakeRenderAfterPresent_ = false;
      if (renderWake_) renderWake_();
    }
    if (IsLostDevice(hr)) {
      result = hr;
      break;
    }
    // A frame shown during the present is presented now, before the lock
    // is left, so the render thread never finds it waiting between two
    // presents and replaces it.
    if (!unpresented_) break;
  }
  return result;
}

// ---- looking in --------------------------------------------------------------

std::size_t CUIEVRDirectManager::QueuedCount() {
  std::lock_guard guard(lock_);
  return presentQueue_.size();
}
// A sample held back by a present is not counted until that present ends.
std::size_t CUIEVRDirectManager::FreeCount() {
  std::lock_guard guard(lock_);
  return freePool_.size();
}
bool CUIEVRDirectManager::CurrentSampleTime(LONGLONG* time) {
  std::lock_guard guard(lock_);
  return current_ && SUCCEEDED(current_->GetSampleTime(time));
}
bool CUIEVRDirectManager::HasDevice() {
  std::lock_guard guard(lock_);
  return device_;
}
bool CUIEVRDirectManager::IsRunning() {
  std::lock_guard guard(lock_);
  return running_;
}
int CUIEVRDirectManager::BackBufferResets() {
  std::lock_guard guard(lock_);
  return backBufferResets_;
}
ApertureRecord CUIEVRDirectManager::Aperture() {
  std::lock_guard guard(lock_);
  return aperture_;
}
int CUIEVRDirectManager::PresentWaiters() {
  std::lock_guard guard(lock_);
  return presentWaiters_;
}

// ---- IMFAsyncCallback ----------------------------------------------------------

HRESULT CUIEVRDirectManager::GetParameters(DWORD*, DWORD*) { return E_NOTIMPL; }
HRESULT CUIEVRDirectManager::Invoke(IUnknown*) { return S_OK; }

// ---- IMFVideoDisplayControl ------------------------------------------------------

HRESULT CUIEVRDirectManager::GetNativeVideoSize(SIZE* video, SIZE* aspectRatio) {
  std::lock_guard guard(lock_);
  if (!mediaType_) return MF_E_SHUTDOWN;
  std::uint32_t w = 0, h = 0;
  mediaType_->GetPair(mf::MF_MT_FRAME_SIZE, &w, &h);
  if (video) *video = SIZE{static_cast<LONG>(w), static_cast<LONG>(h)};
  if (aspectRatio) return E_NOTIMPL;
  return S_OK;
}
HRESULT CUIEVRDirectManager::GetIdealVideoSize(SIZE*, SIZE*) { return E_NOTIMPL; }
// Either argument may be null, and the part it stands for then keeps its value.
HRESULT CUIEVRDirectManager::SetVideoPosition(const mf::MFVideoNormalizedRect* source, const RECT* destination) {
  if (!source && !destination) return E_POINTER;
  std::lock_guard guard(lock_);
  if (source) source_ = *source;
  if (destination) destination_ = *destination;
  wake_.Set();
  return S_OK;
}
HRESULT CUIEVRDirectManager::GetVideoPosition(mf::MFVideoNormalizedRect*, RECT*) { return E_NOTIMPL; }
HRESULT CUIEVRDirectManager::SetAspectRatioMode(DWORD) { return E_NOTIMPL; }
HRESULT CUIEVRDirectManager::GetAspectRatioMode(DWORD*) { return E_NOTIMPL; }

HRESULT CUIEVRDirectManager::SetVideoWindow(IVideoSurface* window) {
  std::unique_lock guard(lock_);
  window_ = window;
  // The window this one replaces may be destroyed once this returns: a
  // present that began before still draws on it.
  WaitForPresentEnd(guard);
  SIZE client;
  if (window && window->GetClientSize(&client)) destination_ = RECT{0, 0, client.cx, client.cy};
  wake_.Set();
  // The lock is dropped for each sleep because Run needs it to create the device. The loop gives
  // up after 3 seconds, and does not wait at all for a null window or when a device already
  // exists.
  for (int step = 0; window && step < kSetupWaitSteps && !device_; ++step) {
    guard.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(kSetupWaitStepMs));
    guard.lock();
  }
  return S_OK;
}
HRESULT CUIEVRDirectManager::GetVideoWindow(IVideoSurface** window) {
  if (!window) return E_POINTER;
  std::lock_guard guard(lock_);
  *window = window_;
  return S_OK;
}
HRESULT CUIEVRDirectManager::RepaintVideo() {
  wake_.Set();
  return S_OK;
}
HRESULT CUIEVRDirectManager::GetCurrentImage() { return E_NOTIMPL; }
HRESULT CUIEVRDirectManager::SetBorderColor(DWORD color) {
  std::lock_guard guard(lock_);
  // COLORREF keeps red in the lowest byte, whereas the surface colour has it above green and blue:
  // 0x000080FF becomes 0xFFFF8000, with alpha always full.
  const std::uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  border_ = 0xFF000000u | (r << 16) | (g << 8) | b;
  if (device_) wake_.Set();
  return S_OK;
}
HRESULT CUIEVRDirectManager::GetBorderColor(DWORD*) { return E_NOTIMPL; }
HRESULT CUIEVRDirectManager::SetRenderingPrefs(DWORD) { return E_NOTIMPL; }
HRESULT CUIEVRDirectManager::GetRenderingPrefs(DWORD*) { return E_NOTIMPL; }
HRESULT CUIEVRDirectManager::SetFullscreen(bool) { return E_NOTIMPL; }
HRESULT CUIEVRDirectManager::GetFullscreen(bool*) { return E_NOTIMPL; }

// ---- IQualProp -------------------------------------------------------------------
// A frame counts as drawn when the drawing thread takes it; the answers wait
// for a present in progress, so that they never run ahead of the window.

HRESULT CUIEVRDirectManager::get_FramesDroppedInRenderer(int* frames) {
  if (!frames) return E_POINTER;
  std::unique_lock guard(lock_);
  WaitForPresentEnd(guard);
  *frames = framesDropped_;
  return S_OK;
}
HRESULT CUIEVRDirectManager::get_FramesDrawn(int* frames) {
  if (!frames) return E_POINTER;
  std::unique_lock guard(lock_);
  WaitForPresentEnd(guard);
  *frames = framesDrawn_;
  return S_OK;
}
// Stays 0 without a usable clock. With 250 frames drawn at a clock time of 10 seconds, which is
// 1e8 units, the answer is 2500, meaning 25.00 frames per second.
HRESULT CUIEVRDirectManager::get_AvgFrameRate(int* rate) {
  if (!rate) return E_POINTER;
  std::unique_lock guard(lock_);
  WaitForPresentEnd(guard);
  *rate = 0;
  LONGLONG now = 0;
  if (!ReadClock(&now)) return S_OK;
  // The time of the last query made while running is kept, so that a clock moving on during a
  // pause does not pull the average down.
  if (running_) lastRunningClock_ = now;
  const LONGLONG time = running_ ? now : (lastRunningClock_ >= 0 ? lastRunningClock_ : now);
  if (time <= 0) return S_OK;
  // Frames per second in hundredths: frames × 1e7 / time × 100.
  *rate = static_cast<int>(static_cast<double>(framesDrawn_) * 1e9 / static_cast<double>(time));
  return S_OK;
}
HRESULT CUIEVRDirectManager::get_Jitter(int* jitter) { return jitter ? E_NOTIMPL : E_POINTER; }
HRESULT CUIEVRDirectManager::get_AvgSyncOffset(int* offset) { return offset ? E_NOTIMPL : E_POINTER; }
HRESULT CUIEVRDirectManager::get_DevSyncOffset(int* offset) { return offset ? E_NOTIMPL : E_POINTER; }

}  // namespace hlx::playback
