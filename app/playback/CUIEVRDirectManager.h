#pragma once
// The work behind the custom presenter: the surface it draws into, a small
// pool of samples, the queue of mixed frames waiting to be shown and the
// frame on screen. It pulls frames out of the mixer, decides by the clock
// when each is shown or dropped, draws the shown frame letterboxed and
// rebuilds a lost surface. Its own thread (re)creates the surface and the
// samples and draws; the presenter's render thread calls the scheduling
// step.
//
// Composing the window-sized picture and presenting it take milliseconds on
// a large window, so the drawing thread holds the lock only to take the
// frame and to give it back: the mixer's and the scheduling threads go on
// meanwhile. Until the present ends its sample is not handed to the mixer,
// the window is not taken back, and the frame statistics wait.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CUThread.h"
#include "platform/dshow/VideoPresenter.h"

namespace hlx::playback {

using namespace hlx::dshow;

// Called with code 4 when the surface was lost.
using PresenterEventCallback = void (*)(std::int64_t code, std::int64_t user);

// The private record on every queued sample: whether it holds the whole
// frame at its own size, else the size the mixer scaled it to.
struct ApertureRecord {
  std::uint8_t native = 1;
  std::uint8_t padding[3] = {};
  std::int32_t width = 0;
  std::int32_t height = 0;
};
static_assert(sizeof(ApertureRecord) == 12);

// 4 samples when the computer has more than 8 GiB of memory, else 3.
int SampleCountForMemory(std::uint64_t physicalBytes);

class CUIEVRDirectManager final : public CUThread,
                                  public CUnknown,
                                  public IMFAsyncCallback,
                                  public IMFVideoDisplayControl,
                                  public IQualProp {
 public:
  // Null when an event cannot be made. The new object holds one reference
  // and its thread runs.
  static CUIEVRDirectManager* Create();
  static CUIEVRDirectManager* Create(int sampleCount);
  ~CUIEVRDirectManager() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  // To the presenter.
  void SetServices(IMFTransform* mixer, IMFClock* clock, IMediaEventSink* sink);
  HRESULT SetMediaType(const mf::MediaType* type);
  void Flush();
  void SetRunning(bool running);
  HRESULT UpdatePresentSampleQueue();
  // Releases the negotiated type and its copy, resets the aperture record,
  // flags sample re-creation, wakes the thread and waits (bounded) until
  // the thread has handled it.
  void ResetMediaTypeForStreamChange();
  void AddPendingInput();
  void SetEndOfStream();
  // Returns once a present in progress has ended: the window is then no
  // longer drawn on.
  void SetTerminate();
  void SetMixerScaling(std::uint32_t flag);
  void SetReferenceSize(std::uint32_t width, std::uint32_t height);
  void SetEventCallback(PresenterEventCallback callback, std::int64_t user);
  // Wakes the render thread. The drawing thread calls it (under the lock)
  // when a present ends and frames wait to be scheduled: one shown during
  // the present, or input pulled into the sample the present gave back.
  void SetRenderWake(std::function<void()> wake);
  void ReturnCurrentSample();  // puts the current sample back and wakes the thread
  void CloseStartGate() { startGate_.Reset(); }
  void Wake() { wake_.Set(); }
  std::recursive_mutex& Lock() { return lock_; }

  // To the render thread: shows, drops or keeps the front frame and gives
  // the time to sleep in milliseconds (-1 for no limit).
  void UpdateCurrentSample(LONG* nextWaitMs);

  // Looking in (tests and statistics).
  std::size_t QueuedCount();
  std::size_t FreeCount();
  bool CurrentSampleTime(LONGLONG* time);
  bool HasDevice();
  bool IsRunning();
  int BackBufferResets();
  int SampleCount() const { return sampleCount_; }
  ApertureRecord Aperture();
  // Threads waiting for the present in progress to end (taking the window
  // back, terminating, reading the frame statistics).
  int PresentWaiters();

  // IMFAsyncCallback
  HRESULT GetParameters(DWORD* flags, DWORD* queue) override;
  HRESULT Invoke(IUnknown* result) override;

  // IMFVideoDisplayControl
  HRESULT GetNativeVideoSize(SIZE* video, SIZE* aspectRatio) override;
  HRESULT GetIdealVideoSize(SIZE* minimum, SIZE* maximum) override;
  HRESULT SetVideoPosition(const mf::MFVideoNormalizedRect* source, const RECT* destination) override;
  HRESULT GetVideoPosition(mf::MFVideoNormalizedRect* source, RECT* destination) override;
  HRESULT SetAspectRatioMode(DWORD mode) override;
  HRESULT GetAspectRatioMode(DWORD* mode) override;
  HRESULT SetVideoWindow(IVideoSurface* window) override;
  HRESULT GetVideoWindow(IVideoSurface** window) override;
  HRESULT RepaintVideo() override;
  HRESULT GetCurrentImage() override;
  HRESULT SetBorderColor(DWORD color) override;
  HRESULT GetBorderColor(DWORD* color) override;
  HRESULT SetRenderingPrefs(DWORD flags) override;
  HRESULT GetRenderingPrefs(DWORD* flags) override;
  HRESULT SetFullscreen(bool fullscreen) override;
  HRESULT GetFullscreen(bool* fullscreen) override;

  // IQualProp
  HRESULT get_FramesDroppedInRenderer(int* frames) override;
  HRESULT get_FramesDrawn(int* frames) override;
  HRESULT get_AvgFrameRate(int* rate) override;
  HRESULT get_Jitter(int* jitter) override;
  HRESULT get_AvgSyncOffset(int* offset) override;
  HRESULT get_DevSyncOffset(int* offset) override;

  // Source and destination rectangles of the current frame on the surface.
  void CalculateRects(RECT* source, RECT* destination);

 protected:
  std::uint32_t Run() override;

 private:
  explicit CUIEVRDirectManager(int sampleCount);

  using SamplePtr = std::shared_ptr<mf::Sample>;

  HRESULT CreateDevice();
  void ReleaseDevice();
  void CreateSamples();
  void ReleaseSamples();
  // Called with the lock held through `guard`; composes and presents with
  // it released. A frame shown meanwhile is presented next, before the lock
  // is left.
  HRESULT Render(std::unique_lock<std::recursive_mutex>& guard);
  // Until a present in progress has ended; the lock held through `guard`.
  void WaitForPresentEnd(std::unique_lock<std::recursive_mutex>& guard);
  void FlushLocked();
  void UpdateBackBufferSize();
  bool UpdateOutputAperture();
  void UpdateZoomRect();
  bool ReadClock(LONGLONG* time);
  void ReturnToPool(SamplePtr sample);
  void ReleaseMediaTypesLocked();
  void Notify(LONG code, LONG_PTR param1, LONG_PTR param2);

  std::recursive_mutex lock_;
  CUAutoResetEvent wake_;
  CUAutoResetEvent samplesReady_;
  CUManualResetEvent startGate_{true};

  bool terminate_ = false;
  bool recreateSamples_ = false;
  bool running_ = false;
  bool endOfStream_ = false;
  std::uint32_t pendingInputs_ = 0;

  std::deque<SamplePtr> presentQueue_;
  std::vector<SamplePtr> freePool_;
  SamplePtr current_;
  // The current sample has not been handed to the window yet.
  bool unpresented_ = false;
  // A present runs with the lock released. Its sample is kept out of the
  // pool meanwhile (`presentingReturned_`: it was given back and goes to
  // the pool when the present ends).
  bool presenting_ = false;
  SamplePtr presentingSample_;
  bool presentingReturned_ = false;
  // The render thread is woken when the present ends.
  bool wakeRenderAfterPresent_ = false;
  std::uint64_t presentSerial_ = 0;  // presents ended
  std::condition_variable_any presentEnded_;
  int presentWaiters_ = 0;
  std::function<void()> renderWake_;

  IVideoSurface* window_ = nullptr;
  RECT destination_;
  mf::MFVideoNormalizedRect source_;
  std::uint32_t border_ = 0xFF000000u;

  bool device_ = false;
  SIZE backBuffer_;
  int backBufferResets_ = 0;

  ComPtr<IMFTransform> mixer_;
  ComPtr<IMFClock> clock_;
  ComPtr<IMediaEventSink> sink_;

  std::shared_ptr<mf::MediaType> mediaType_;
  std::shared_ptr<mf::MediaType> workingType_;
  ApertureRecord aperture_;

  std::uint32_t frameWidth_ = 0;
  std::uint32_t frameHeight_ = 0;
  const int sampleCount_;

  int samplesTaken_ = 0;
  int framesDrawn_ = 0;
  int framesDropped_ = 0;
  bool pendingRender_ = false;
  int framesPresented_ = 0;
  std::int64_t rateStartNs_ = 0;
  std::int64_t lastPresentNs_ = 0;
  LONGLONG lastRunningClock_ = -1;

  std::uint32_t mixerScaling_ = 1;
  std::uint32_t referenceWidth_ = 0;
  std::uint32_t referenceHeight_ = 0;

  PresenterEventCallback callback_ = nullptr;
  std::int64_t callbackUser_ = 0;
};

}  // namespace hlx::playback
