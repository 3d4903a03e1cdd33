/*
 * Presents video frames for the Enhanced Video Renderer. The renderer supplies the mixer, clock
 * and event sink through InitServicePointers, then drives playback with clock calls and messages.
 * These agree an output format with the mixer, let the manager draw frames from it and wake the
 * render thread. The state, the format and the service pointers are shared under lock_. After
 * ReleaseServicePointers the clock calls and messages are refused until the services are supplied
 * again.
 */
#include "app/playback/CUICustomPresenter.h"

#include <algorithm>

namespace hlx::playback {

CUICustomPresenter* CUICustomPresenter::Create() { return Create(0); }

CUICustomPresenter* CUICustomPresenter::Create(int sampleCount) {
  auto* presenter = new CUICustomPresenter;
  // This reference passes to the caller; when no manager can be made, the Release below gives it
  // back.
  presenter->AddRef();
  CUIEVRDirectManager* manager =
      sampleCount > 0 ? CUIEVRDirectManager::Create(sampleCount) : CUIEVRDirectManager::Create();
  if (!manager) {
    presenter->Release();
    return nullptr;
  }
  // The manager's reference is taken over without adding one. The plain pointer used below stays
  // valid because manager_ now holds it.
  presenter->manager_.Attach(manager);
  presenter->renderThread_ = std::make_unique<CUIEVRRenderThread>(manager);
  presenter->renderThread_->Start(nullptr);
  // The callback keeps a plain pointer to the thread, so it must be removed before the thread is
  // destroyed, as the destructor does.
  manager->SetRenderWake([thread = presenter->renderThread_.get()] { thread->Wake(); });
  return presenter;
}

CUICustomPresenter::CUICustomPresenter() : CUnknown(u"CUICustomPresenter") {}

CUICustomPresenter::~CUICustomPresenter() {
  {
    std::lock_guard guard(lock_);
    ReleaseServices();
    mediaType_.reset();
  }
  // The order matters: first the callback that points to the thread, then the thread, which was
  // given a plain pointer to the manager, and the manager last. manager_ is null here when Create
  // failed.
  if (manager_) manager_->SetRenderWake(nullptr);
  renderThread_.reset();
  manager_.Reset();
}

HRESULT CUICustomPresenter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // COM identity requires IUnknown to give the same pointer each time, so it goes through one
  // fixed base.
  if (iid == IID_IUnknown || iid == IID_IMFVideoPresenter || iid == IID_IMFClockStateSink)
    return GetInterface(static_cast<IMFVideoPresenter*>(this), object);
  if (iid == IID_IMFGetService) return GetInterface(static_cast<IMFGetService*>(this), object);
  if (iid == IID_IMFTopologyServiceLookupClient)
    return GetInterface(static_cast<IMFTopologyServiceLookupClient*>(this), object);
  if (iid == IID_IMFVideoDeviceID) return GetInterface(static_cast<IMFVideoDeviceID*>(this), object);
  if (iid == IID_ICUICustomPresenter) return GetInterface(static_cast<ICUICustomPresenter*>(this), object);
  // The manager implements these two itself, so the caller gets the manager's object.
  if (iid == IID_IMFVideoDisplayControl || iid == IID_IQualProp) return manager_->QueryInterface(iid, object);
  return E_NOINTERFACE;
}

int CUICustomPresenter::State() {
  std::lock_guard guard(lock_);
  return state_;
}

HRESULT CUICustomPresenter::GetService(REFGUID service, REFIID iid, void** object) {
  if (service != MR_VIDEO_RENDER_SERVICE && service != MR_VIDEO_ACCELERATION_SERVICE)
    return MF_E_UNSUPPORTED_SERVICE;
  if (!object) return E_POINTER;
  if (iid == IID_IDirect3DDeviceManager9) return manager_->QueryInterface(iid, object);
  return QueryInterface(iid, object);
}

// Called with lock_ held. The manager received the same three pointers, so it has to be told to
// drop them too.
void CUICustomPresenter::ReleaseServices() {
  mixer_.Reset();
  clock_.Reset();
  sink_.Reset();
  if (manager_) manager_->SetServices(nullptr, nullptr, nullptr);
}

HRESULT CUICustomPresenter::InitServicePointers(IMFTopologyServiceLookup* lookup) {
  if (!lookup) return E_POINTER;
  std::lock_guard guard(lock_);
  ReleaseServices();
  // The count is both input and output of the lookup, so it is set back to 1 before each call.
  DWORD count = 1;
  IUnknown* found = nullptr;
  // A graph without a clock still plays: frames are shown as they come.
  if (SUCCEEDED(lookup->LookupService(MF_SERVICE_LOOKUP_GLOBAL, 0, MR_VIDEO_RENDER_SERVICE, IID_IMFClock,
                                      reinterpret_cast<void**>(&found), &count)) &&
      found)
    clock_.Attach(reinterpret_cast<IMFClock*>(found));
  found = nullptr;
  count = 1;
  HRESULT hr = lookup->LookupService(MF_SERVICE_LOOKUP_GLOBAL, 0, MR_VIDEO_RENDER_SERVICE, IID_IMediaEventSink,
                                     reinterpret_cast<void**>(&found), &count);
  if (SUCCEEDED(hr) && found) {
    // found already holds the interface that was asked for, despite its declared type. Attach
    // takes over the reference that the lookup added.
    sink_.Attach(reinterpret_cast<IMediaEventSink*>(found));
    found = nullptr;
    count = 1;
    hr = lookup->LookupService(MF_SERVICE_LOOKUP_GLOBAL, 0, MR_VIDEO_MIXER_SERVICE, IID_IMFTransform,
                               reinterpret_cast<void**>(&found), &count);
    if (SUCCEEDED(hr) && found) mixer_.Attach(reinterpret_cast<IMFTransform*>(found));
  }
  // Sink and mixer are both required, so a partial result is undone. A lookup that reports success
  // but yields no pointer ends as E_NOINTERFACE.
  if (!sink_ || !mixer_) {
    ReleaseServices();
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  manager_->SetServices(mixer_.Get(), clock_.Get(), sink_.Get());
  state_ = kStopped;
  return S_OK;
}

HRESULT CUICustomPresenter::ReleaseServicePointers() {
  std::lock_guard guard(lock_);
  // The state changes first and the queue is flushed while the manager still has its services;
  // only then are these released.
  state_ = kShutdown;
  manager_->Flush();
  mediaType_.reset();
  ReleaseServices();
  return S_OK;
}

HRESULT CUICustomPresenter::GetDeviceID(IID* deviceId) {
  if (!deviceId) return E_POINTER;
  *deviceId = IID_IDirect3DDevice9;
  return S_OK;
}

HRESULT CUICustomPresenter::GetCurrentMediaType(std::shared_ptr<mf::MediaType>& type) {
  std::lock_guard guard(lock_);
  type.reset();
  if (state_ == kShutdown) return MF_E_SHUTDOWN;
  if (!mediaType_) return MF_E_NOT_INITIALIZED;
  type = mediaType_;
  return S_OK;
}

// ---- clock state ---------------------------------------------------------------

HRESULT CUICustomPresenter::OnClockStart(LONGLONG, LONGLONG startOffset) {
  std::lock_guard guard(lock_);
  if (state_ == kShutdown) return MF_E_SHUTDOWN;
  state_ = kStarted;
  // PRESENTATION_CURRENT_POSITION means going on from where playback stands, so queued frames stay
  // usable. Any other offset is a seek and makes them stale.
  if (startOffset != PRESENTATION_CURRENT_POSITION) manager_->Flush();
  manager_->CloseStartGate();
  ProcessInputNotify();
  // The queue is filled before running is switched on. The thread is woken once more afterwards,
  // because the wake inside ProcessInputNotify came while running was not yet set here.
  manager_->SetRunning(true);
  renderThread_->Wake();
  return S_OK;
}

HRESULT CUICustomPresenter::OnClockRestart(LONGLONG) {
  std::lock_guard guard(lock_);
  if (state_ == kShutdown) return MF_E_SHUTDOWN;
  state_ = kStarted;
  // Resuming after a pause keeps the position, so unlike OnClockStart nothing is flushed.
  manager_->CloseStartGate();
  ProcessInputNotify();
  manager_->SetRunning(true);
  renderThread_->Wake();
  return S_OK;
}

HRESULT CUICustomPresenter::OnClockPause(LONGLONG) {
  std::lock_guard guard(lock_);
  if (state_ == kShutdown) return MF_E_SHUTDOWN;
  // A pause keeps the queued frames for the restart, whereas a stop throws them away.
  manager_->SetRunning(false);
  state_ = kPaused;
  return S_OK;
}

HRESULT CUICustomPresenter::OnClockStop(LONGLONG) {
  std::lock_guard guard(lock_);
  if (state_ == kShutdown) return MF_E_SHUTDOWN;
  manager_->SetRunning(false);
  manager_->ReturnCurrentSample();
  state_ = kStopped;
  manager_->Flush();
  return S_OK;
}

HRESULT CUICustomPresenter::OnClockSetRate(LONGLONG, float) {
  std::lock_guard guard(lock_);
  if (state_ == kShutdown) return MF_E_SHUTDOWN;
  return S_OK;
}

// ---- messages ------------------------------------------------------------------

HRESULT CUICustomPresenter::ProcessMessage(DWORD message, ULONG_PTR) {
  std::lock_guard guard(lock_);
  if (state_ == kShutdown) return MF_E_SHUTDOWN;
  // Numbers past the last known message are invalid arguments, while known ones without a case
  // below answer E_NOTIMPL.
  if (message > MFVP_MESSAGE_CANCELSTEP) return E_INVALIDARG;
  switch (message) {
    case MFVP_MESSAGE_FLUSH:
      manager_->Flush();
      return S_OK;
    case MFVP_MESSAGE_INVALIDATEMEDIATYPE:
      return RenegotiateMediaType();
    case MFVP_MESSAGE_PROCESSINPUTNOTIFY:
      manager_->AddPendingInput();
      ProcessInputNotify();
      return S_OK;
    case MFVP_MESSAGE_BEGINSTREAMING:
    case MFVP_MESSAGE_ENDSTREAMING:
      return S_OK;
    case MFVP_MESSAGE_ENDOFSTREAM: {
      {
        // The manager's lock spans both steps, so no other holder of it can come between the
        // end-of-stream mark and the queue update. It is taken after lock_, an order other code
        // must keep to avoid a deadlock.
        std::lock_guard managerGuard(manager_->Lock());
        manager_->SetEndOfStream();
        manager_->UpdatePresentSampleQueue();
      }
      renderThread_->Wake();
      return S_OK;
    }
    default:
      // Frame stepping is not supported.
      return E_NOTIMPL;
  }
}

HRESULT CUICustomPresenter::RenegotiateMediaType() {
  // ProcessMessage and the clock calls already hold lock_ when they get here, so it has to be a
  // recursive mutex.
  std::lock_guard guard(lock_);
  if (!mixer_) return MF_E_INVALIDREQUEST;
  // Walks the mixer's proposals in order and takes the first that fits. The loop ends without a
  // match when the mixer has no further type, and that error is returned.
  for (DWORD index = 0;; ++index) {
    std::shared_ptr<mf::MediaType> proposal;
    HRESULT hr = mixer_->GetOutputAvailableType(0, index, proposal);
    if (FAILED(hr)) return hr;
    if (!proposal) continue;
    const bool compressed = proposal->UInt32Or(mf::MF_MT_COMPRESSED, 0) != 0;
    // Only uncompressed progressive RGB32 is accepted. A missing interlace mode reads as 0, which
    // is not progressive, so such a proposal is skipped.
    if (compressed || proposal->UInt32Or(mf::MF_MT_INTERLACE_MODE, 0) != mf::MFVideoInterlace_Progressive ||
        proposal->Subtype() != mf::MFVideoFormat_RGB32)
      continue;
    auto type = std::make_shared<mf::MediaType>();
    proposal->CopyAllItemsTo(*type);
    type->SetUInt32(mf::MF_MT_PAN_SCAN_ENABLED, 0);
    // The ratio packs the numerator into the upper 32 bits and the denominator into the lower, so
    // this is 1:1, square pixels.
    type->SetUInt64(mf::MF_MT_PIXEL_ASPECT_RATIO, (std::uint64_t{1} << 32) | 1);
    // The type is tried without being set, so a refused one never reaches the manager. mediaType_
    // is stored only after the mixer has really taken the type.
    hr = mixer_->SetOutputType(0, type.get(), MFT_SET_TYPE_TEST_ONLY);
    if (FAILED(hr)) continue;
    manager_->SetMediaType(type.get());
    hr = mixer_->SetOutputType(0, type.get(), 0);
    if (FAILED(hr)) continue;
    mediaType_ = type;
    return S_OK;
  }
}

void CUICustomPresenter::ProcessInputNotify() {
  for (;;) {
    // Repeats as long as the update succeeds, so a failure code is the normal way out. Two of the
    // codes need work on the format first; the others just end the loop.
    const HRESULT hr = manager_->UpdatePresentSampleQueue();
    if (SUCCEEDED(hr)) continue;
    if (hr == MF_E_TRANSFORM_TYPE_NOT_SET) {
      RenegotiateMediaType();
    } else if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
      // With the type dropped, GetCurrentMediaType answers MF_E_NOT_INITIALIZED until a new one is
      // agreed.
      mediaType_.reset();
      manager_->ResetMediaTypeForStreamChange();
    }
    break;
  }
  renderThread_->Wake();
}

// ---- ICUICustomPresenter ---------------------------------------------------------

HRESULT CUICustomPresenter::Terminate() {
  // Needs no lock_ for manager_, which is set once in Create and stays until destruction.
  manager_->SetTerminate();
  return S_OK;
}

HRESULT CUICustomPresenter::SetMixerScaling(std::uint32_t flag) {
  manager_->SetMixerScaling(flag);
  return S_OK;
}

HRESULT CUICustomPresenter::SetReferenceSize(std::uint32_t width, std::uint32_t height) {
  manager_->SetReferenceSize(width, height);
  return S_OK;
}

// Takes a snapshot of the report lines, which GetRenderReport then copies out. Call this first, as
// its result tells how many buffers are needed.
int CUICustomPresenter::GetRenderReportCount() {
  std::lock_guard guard(lock_);
  reportLines_.clear();
  RenderReport::GetInstance().GetReport(reportLines_);
  return static_cast<int>(reportLines_.size());
}

HRESULT CUICustomPresenter::GetRenderReport(char16_t** buffers) {
  if (!buffers) return E_POINTER;
  std::lock_guard guard(lock_);
  // No array length is passed, so buffers must have an entry for each line last counted, and each
  // non-null entry needs room for kRenderReportBufferChars characters. A null entry is skipped.
  for (std::size_t i = 0; i < reportLines_.size(); ++i) {
    if (!buffers[i]) continue;
    // Longer lines are cut so that the terminating zero still fits.
    const std::size_t n = std::min<std::size_t>(reportLines_[i].size(), kRenderReportBufferChars - 1);
    std::copy_n(reportLines_[i].data(), n, buffers[i]);
    buffers[i][n] = u'\0';
  }
  // Reading empties both the report and the snapshot, so a second call without a new count copies
  // nothing.
  RenderReport::GetInstance().Clear();
  reportLines_.clear();
  return S_OK;
}

HRESULT CUICustomPresenter::SetEventCallback(PresenterEventCallback callback, std::int64_t user) {
  manager_->SetEventCallback(callback, user);
  return S_OK;
}

}  // namespace hlx::playback
