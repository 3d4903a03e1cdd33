/*
 * Moves samples from an input pin through a filter's Transform into buffers of its output pin, and
 * routes connection and stream calls on both pins to virtual hooks of the filter. A sample enters
 * at the input pin's Receive, gets an output buffer with copied times and flags, is transformed
 * and then delivered. The input has to connect first, because the output's types are checked
 * against the input's current type. Two locks are shared: m_csFilter guards state changes and pin
 * creation, m_csReceive the work on a sample; Stop, which needs both, takes m_csFilter first.
 */
#include "platform/dshow/Transform.h"

#include <cstring>

namespace hlx::dshow {

// ---- input pin ----

CTransformInputPin::CTransformInputPin(const char16_t* objectName, CTransformFilter* filter, HRESULT* result,
                                       const char16_t* name)
    : CBaseInputPin(objectName, filter, filter->StateLock(), result, name), transform_(filter) {}

HRESULT CTransformInputPin::CheckMediaType(const MediaType& type) {
  HRESULT hr = transform_->CheckInputType(type);
  if (hr != S_OK) return hr;
  CTransformOutputPin* output = transform_->OutputPin();
  // With the output already connected, a new input type must also convert to the type in use
  // there, or the output would be left with a type the filter cannot make.
  if (output && output->IsConnected()) return transform_->CheckTransform(type, output->CurrentMediaType());
  return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const MediaType& type) {
  const HRESULT hr = CBaseInputPin::SetMediaType(type);
  return FAILED(hr) ? hr : transform_->SetMediaType(PINDIR_INPUT, type);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin) {
  const HRESULT hr = transform_->CheckConnect(PINDIR_INPUT, pin);
  return FAILED(hr) ? hr : CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect() {
  transform_->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receiver) {
  const HRESULT hr = transform_->CompleteConnect(PINDIR_INPUT, receiver);
  return FAILED(hr) ? hr : CBaseInputPin::CompleteConnect(receiver);
}

HRESULT CTransformInputPin::Receive(IMediaSample* sample) {
  const HRESULT hr = CBaseInputPin::Receive(sample);
  // Any result but S_OK stops the sample here; S_FALSE is a success code, so a FAILED test would
  // let it through.
  if (hr != S_OK) return hr;
  return transform_->Receive(sample);
}

HRESULT CTransformInputPin::EndOfStream() {
  const HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return transform_->EndOfStream();
}

HRESULT CTransformInputPin::BeginFlush() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  // The pin's own flush starts before the filter's and, in EndFlush, ends after it, so it encloses
  // the flush downstream.
  CBaseInputPin::BeginFlush();
  return transform_->BeginFlush();
}

HRESULT CTransformInputPin::EndFlush() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  const HRESULT hr = transform_->EndFlush();
  CBaseInputPin::EndFlush();
  return hr;
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBaseInputPin::NewSegment(start, stop, rate);
  return transform_->NewSegment(start, stop, rate);
}

// ---- output pin ----

CTransformOutputPin::CTransformOutputPin(const char16_t* objectName, CTransformFilter* filter, HRESULT* result,
                                         const char16_t* name)
    : CBaseOutputPin(objectName, filter, filter->StateLock(), result, name), transform_(filter) {}

HRESULT CTransformOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), object);
  return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

CBasePin* CTransformOutputPin::SeekingInputPin() { return transform_->InputPin(); }

HRESULT CTransformOutputPin::CheckMediaType(const MediaType& type) {
  CTransformInputPin* input = transform_->InputPin();
  if (!input || !input->IsConnected()) return E_UNEXPECTED;
  return transform_->CheckTransform(input->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, MediaType* type) {
  CTransformInputPin* input = transform_->InputPin();
  // Without a connected input the list is empty: position 0 answers VFW_S_NO_MORE_ITEMS, which
  // ends an enumeration normally, while -1 is an error.
  if (!input || !input->IsConnected()) return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
  return transform_->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::SetMediaType(const MediaType& type) {
  const HRESULT hr = CBaseOutputPin::SetMediaType(type);
  return FAILED(hr) ? hr : transform_->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
  CTransformInputPin* input = transform_->InputPin();
  if (!input || !input->IsConnected()) return E_UNEXPECTED;
  const HRESULT hr = transform_->CheckConnect(PINDIR_OUTPUT, pin);
  return FAILED(hr) ? hr : CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  transform_->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receiver) {
  const HRESULT hr = transform_->CompleteConnect(PINDIR_OUTPUT, receiver);
  return FAILED(hr) ? hr : CBaseOutputPin::CompleteConnect(receiver);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  return transform_->DecideBufferSize(allocator, request);
}

HRESULT CTransformOutputPin::Notify(IBaseFilter*, Quality quality) {
  const HRESULT hr = transform_->AlterQuality(quality);
  // Only S_FALSE sends the message on; any other answer, a failure included, goes straight back to
  // the sender.
  if (hr != S_FALSE) return hr;
  CTransformInputPin* input = transform_->InputPin();
  return input ? input->PassNotifyUpstream(quality) : VFW_E_NOT_FOUND;
}

// ---- filter ----

CTransformFilter::CTransformFilter(const char16_t* name, REFCLSID clsid) : CBaseFilter(name, clsid, &m_csFilter) {}

CTransformFilter::~CTransformFilter() {
  delete m_pInput;
  delete m_pOutput;
}

HRESULT CTransformFilter::CreatePins() {
  HRESULT hr = S_OK;
  if (!m_pInput) m_pInput = new CTransformInputPin(u"Transform input pin", this, &hr, u"XForm In");
  if (!m_pOutput) m_pOutput = new CTransformOutputPin(u"Transform output pin", this, &hr, u"XForm Out");
  return hr;
}

// Constant even before the pins exist; GetPin makes them on first use.
int CTransformFilter::GetPinCount() { return 2; }

CBasePin* CTransformFilter::GetPin(int index) {
  std::lock_guard lock(m_csFilter);
  CreatePins();
  if (index == 0) return m_pInput;
  if (index == 1) return m_pOutput;
  return nullptr;
}

HRESULT CTransformFilter::Pause() {
  std::lock_guard lock(m_csFilter);
  // Only the step out of the stopped state starts streaming; going from running to paused does not
  // call StartStreaming again. If it fails, the base Pause is not reached.
  if (State() == State_Stopped) {
    const HRESULT hr = StartStreaming();
    if (FAILED(hr)) return hr;
  }
  return CBaseFilter::Pause();
}

HRESULT CTransformFilter::Stop() {
  std::lock_guard lock(m_csFilter);
  if (State() == State_Stopped) return S_OK;
  // Decommitting first frees a Receive that waits for an output buffer.
  const HRESULT hr = CBaseFilter::Stop();
  // Waits for a Receive in progress, so StopStreaming does not overlap the Transform it calls. A
  // Transform that took m_csFilter could deadlock here, as this thread holds that lock while
  // waiting.
  std::lock_guard receive(m_csReceive);
  StopStreaming();
  return hr;
}

// Not pure, so a filter that replaces Receive need not supply it; reached through the default
// Receive, it fails the sample.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* input, IMediaSample** output) {
  HRESULT hr = m_pOutput->GetDeliveryBuffer(output, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  IMediaSample* out = *output;
  REFERENCE_TIME start = 0, stop = 0;
  // Three cases: with start 400000 and stop 800000 both are copied; with VFW_S_NO_STOP_TIME only
  // the start is; any other result clears both, as a reused buffer could still carry the times of
  // an earlier sample.
  const HRESULT timed = input->GetTime(&start, &stop);
  if (timed == S_OK) out->SetTime(&start, &stop);
  else if (timed == VFW_S_NO_STOP_TIME) out->SetTime(&start, nullptr);
  else out->SetTime(nullptr, nullptr);
  out->SetSyncPoint(input->IsSyncPoint() == S_OK);
  out->SetPreroll(input->IsPreroll() == S_OK);
  out->SetDiscontinuity(input->IsDiscontinuity() == S_OK);
  void* two = nullptr;
  if (SUCCEEDED(input->QueryInterface(IID_IMediaSample2, &two)) && two) {
    auto* in2 = static_cast<IMediaSample2*>(two);
    AM_SAMPLE2_PROPERTIES from, to;
    in2->GetProperties(sizeof from, reinterpret_cast<BYTE*>(&from));
    void* outTwo = nullptr;
    if (SUCCEEDED(out->QueryInterface(IID_IMediaSample2, &outTwo)) && outTwo) {
      auto* out2 = static_cast<IMediaSample2*>(outTwo);
      out2->GetProperties(sizeof to, reinterpret_cast<BYTE*>(&to));
      // Only this field is taken from the input; the rest was read from the output sample itself,
      // so its own buffer pointer and sizes are not replaced by the input's.
      to.dwTypeSpecificFlags = from.dwTypeSpecificFlags;
      out2->SetProperties(sizeof to, reinterpret_cast<const BYTE*>(&to));
      out2->Release();
    }
    in2->Release();
  }
  return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
  std::lock_guard receive(m_csReceive);
  ComPtr<IMediaSample> output;
  HRESULT hr = InitializeOutputSample(sample, output.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = Transform(sample, output.Get());
  // Returning S_OK keeps upstream going: CSourceStream's processing loop stops streaming on any
  // other answer from Deliver. The unused output buffer is released when the ComPtr leaves scope.
  if (hr == S_FALSE) return S_OK;  // dropped on purpose
  if (FAILED(hr)) return hr;
  return m_pOutput->Deliver(output.Get());
}

HRESULT CTransformFilter::EndOfStream() { return m_pOutput ? m_pOutput->DeliverEndOfStream() : S_OK; }
// Takes no m_csReceive: a Receive may be blocked in Deliver while holding it, and the flush has to
// get past to free it.
HRESULT CTransformFilter::BeginFlush() { return m_pOutput ? m_pOutput->DeliverBeginFlush() : S_OK; }
HRESULT CTransformFilter::EndFlush() { return m_pOutput ? m_pOutput->DeliverEndFlush() : S_OK; }
HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return m_pOutput ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
}

}  // namespace hlx::dshow
