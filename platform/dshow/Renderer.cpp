#include "platform/dshow/Renderer.h"

#include <chrono>

namespace hlx::dshow {

// ---- input pin ----

CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* result, const char16_t* name)
    : CBaseInputPin(u"Renderer input pin", renderer, renderer->StateLock(), result, name), renderer_(renderer) {}

HRESULT CRendererInputPin::CheckMediaType(const MediaType& type) { return renderer_->CheckMediaType(type); }

HRESULT CRendererInputPin::SetMediaType(const MediaType& type) {
  const HRESULT hr = renderer_->SetMediaType(type);
  return FAILED(hr) ? hr : CBaseInputPin::SetMediaType(type);
}

HRESULT CRendererInputPin::BreakConnect() {
  renderer_->BreakConnect();
  return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::CompleteConnect(IPin* receiver) {
  const HRESULT hr = renderer_->CompleteConnect(receiver);
  return FAILED(hr) ? hr : CBaseInputPin::CompleteConnect(receiver);
}

HRESULT CRendererInputPin::Receive(IMediaSample* sample) {
  const HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  return renderer_->Receive(sample);
}

HRESULT CRendererInputPin::EndOfStream() {
  const HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return renderer_->EndOfStream();
}

HRESULT CRendererInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  return renderer_->BeginFlush();
}

HRESULT CRendererInputPin::EndFlush() {
  const HRESULT hr = renderer_->EndFlush();
  CBaseInputPin::EndFlush();
  return hr;
}

HRESULT CRendererInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBaseInputPin::NewSegment(start, stop, rate);
  return renderer_->NewSegment(start, stop, rate);
}

// ---- renderer ----

CBaseRenderer::CBaseRenderer(REFCLSID clsid, const char16_t* name, IUnknown*, HRESULT*)
    : CBaseFilter(name, clsid, &m_InterfaceLock) {}

CRendererInputPin* CBaseRenderer::InputPin() {
  std::lock_guard lock(m_InterfaceLock);
  if (!m_pInputPin) {
    HRESULT hr = S_OK;
    m_pInputPin = new CRendererInputPin(this, &hr, u"In");
  }
  return m_pInputPin;
}

CBaseRenderer::~CBaseRenderer() { delete m_pInputPin; }

HRESULT CBaseRenderer::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), object);
  return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* CBaseRenderer::GetPin(int index) { return index == 0 ? InputPin() : nullptr; }

bool CBaseRenderer::HaveCurrentSample() {
  std::lock_guard lock(m_RendererLock);
  return static_cast<bool>(m_pMediaSample);
}

bool CBaseRenderer::IsEndOfStream() {
  std::lock_guard lock(m_RendererLock);
  return eos_;
}

HRESULT CBaseRenderer::Stop() {
  std::lock_guard state(m_InterfaceLock);
  if (State() == State_Stopped) return S_OK;
  // Decommits the input allocator: an upstream producer waiting for a
  // buffer fails.
  const HRESULT hr = CBaseFilter::Stop();
  {
    std::lock_guard lock(m_RendererLock);
    ++generation_;
    m_pMediaSample.Reset();
    ready_ = false;
    eos_ = false;
    eosDelivered_ = false;
    changed_.notify_all();
  }
  OnStopStreaming();
  return hr;
}

HRESULT CBaseRenderer::Pause() {
  std::lock_guard state(m_InterfaceLock);
  const FILTER_STATE old = State();
  if (old == State_Stopped) {
    const HRESULT hr = OnStartStreaming();
    if (FAILED(hr)) return hr;
  }
  const HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  std::lock_guard lock(m_RendererLock);
  changed_.notify_all();
  if (!InputPin()->IsConnected()) {
    ready_ = true;
    return S_OK;
  }
  // Ready once a sample waits (or the stream has ended): a running
  // renderer that pauses between samples waits for the next one.
  ready_ = m_pMediaSample || eos_;
  return ready_ ? S_OK : S_FALSE;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start) {
  std::lock_guard state(m_InterfaceLock);
  if (State() == State_Stopped) {
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  const HRESULT hr = CBaseFilter::Run(start);
  if (FAILED(hr)) return hr;
  std::lock_guard lock(m_RendererLock);
  changed_.notify_all();
  if (eos_ && !m_pMediaSample) SendEndOfStreamLocked();
  return S_OK;
}

HRESULT CBaseRenderer::GetState(DWORD timeoutMs, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  std::unique_lock lock(m_RendererLock);
  *state = State();
  if (*state != State_Paused) return S_OK;
  const auto isReady = [&] { return ready_ || State() != State_Paused; };
  if (timeoutMs == INFINITE) changed_.wait(lock, isReady);
  else changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isReady);
  *state = State();
  return isReady() ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT CBaseRenderer::PrepareReceive(IMediaSample* sample) {
  std::lock_guard lock(m_RendererLock);
  if (m_pInputPin->IsFlushing()) return S_FALSE;
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (m_pMediaSample || eos_) return E_UNEXPECTED;
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT timed = sample->GetTime(&start, &stop);
  haveTime_ = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
  sampleStart_ = haveTime_ ? start : 0;
  m_pMediaSample = sample;
  return S_OK;
}

bool CBaseRenderer::WaitForRenderTime(std::unique_lock<std::mutex>& lock, std::uint64_t generation) {
  for (;;) {
    if (generation_ != generation || !m_pMediaSample) return false;
    const FILTER_STATE state = State();
    if (state == State_Stopped) return false;
    if (state == State_Paused) {
      changed_.wait(lock);
      continue;
    }
    ComPtr<IReferenceClock> clock;
    {
      std::lock_guard link(linkMutex_);
      clock = clock_;
    }
    if (!haveTime_ || !clock) return true;
    REFERENCE_TIME now = 0;
    if (FAILED(clock->GetTime(&now))) return true;
    const REFERENCE_TIME due = RunStart() + sampleStart_;
    if (now >= due) return true;
    // The clock runs with real time: wait out the difference (100-ns units).
    changed_.wait_for(lock, std::chrono::microseconds((due - now + 9) / 10));
  }
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample) {
  HRESULT hr = PrepareReceive(sample);
  if (hr == VFW_E_SAMPLE_REJECTED) return S_OK;
  if (hr != S_OK) return hr;

  std::unique_lock lock(m_RendererLock);
  const std::uint64_t generation = generation_;
  if (State() == State_Paused && !ready_) {
    // The first sample is shown before the pause counts as complete.
    lock.unlock();
    OnReceiveFirstSample(sample);
    lock.lock();
    if (generation_ == generation && State() == State_Paused) {
      ready_ = true;
      changed_.notify_all();
    }
  }
  if (!WaitForRenderTime(lock, generation)) {
    if (generation_ == generation) m_pMediaSample.Reset();
    return S_FALSE;
  }
  const bool timed = haveTime_;
  const REFERENCE_TIME start = sampleStart_;
  lock.unlock();

  hr = DoRenderSample(sample);
  if (timed) SendQuality(start);

  lock.lock();
  if (generation_ == generation) {
    m_pMediaSample.Reset();
    if (eos_ && State() == State_Running) SendEndOfStreamLocked();
  }
  return SUCCEEDED(hr) ? S_OK : hr;
}

void CBaseRenderer::SendQuality(REFERENCE_TIME start) {
  REFERENCE_TIME streamTime = 0;
  if (StreamTime(streamTime) != S_OK) return;  // only while running
  Quality q;
  q.Type = Famine;
  q.Proportion = 1000;
  q.Late = streamTime - start;
  q.TimeStamp = start;
  m_pInputPin->SendUpstream(q);
}

void CBaseRenderer::SendEndOfStreamLocked() {
  if (eosDelivered_) return;
  eosDelivered_ = true;
  NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT CBaseRenderer::EndOfStream() {
  std::lock_guard lock(m_RendererLock);
  if (IsStopped() || m_pInputPin->IsFlushing()) return S_OK;
  eos_ = true;
  if (!ready_) {
    ready_ = true;
    changed_.notify_all();
  }
  if (!m_pMediaSample && State() == State_Running) SendEndOfStreamLocked();
  return S_OK;
}

HRESULT CBaseRenderer::BeginFlush() {
  std::lock_guard lock(m_RendererLock);
  ++generation_;
  m_pMediaSample.Reset();
  eos_ = false;
  eosDelivered_ = false;
  ready_ = false;  // a paused renderer waits for the next first sample
  changed_.notify_all();
  return S_OK;
}

HRESULT CBaseRenderer::EndFlush() { return S_OK; }

}  // namespace hlx::dshow
