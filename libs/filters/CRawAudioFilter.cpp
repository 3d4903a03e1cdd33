/*
 * Turns big-endian 16-bit audio into little-endian by swapping each byte pair from the input
 * payload into a separate output buffer. The shared base calls for the conversion through Convert,
 * while this class adds its own interface, the output buffer size and the refusal of AAC input.
 */
#include "libs/filters/CRawAudioFilter.h"

#include <new>

#include "libs/filters/RawFramePayload.h"
#include "libs/filters/TVRFltsTrace.h"
#include "libs/filters/TVRFltsUids.h"

namespace tvrflts {

using namespace hlx::dshow;

CRawAudioFilter::CRawAudioFilter()
    : TVRAudioTransformFilter(u"CRawAudioFilter", CLSID_CRawAudioFilter, kRawFrameHeaderSize) {}

CUnknown* CRawAudioFilter::CreateInstance(IUnknown* /*outer*/, HRESULT* result) {
  // With the nothrow form a failed allocation of the object comes back as null and is reported as
  // E_OUTOFMEMORY instead of being thrown.
  auto* filter = new (std::nothrow) CRawAudioFilter;
  if (result) *result = filter ? S_OK : E_OUTOFMEMORY;
  return filter;
}

HRESULT CRawAudioFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_ICRawAudioDecodeFilter) return GetInterface(static_cast<ICRawAudioDecodeFilter*>(this), object);
  return TVRAudioTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT CRawAudioFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (!allocator || !request) return E_POINTER;
  request->cBuffers = 1;
  request->cbBuffer = kRawAudioOutputBytes;
  ALLOCATOR_PROPERTIES actual;
  const HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties can succeed and still grant less than was asked, so the granted values are
  // checked: anything under one buffer of 196608 bytes fails the connection.
  return actual.cBuffers < 1 || actual.cbBuffer < kRawAudioOutputBytes ? E_FAIL : S_OK;
}

HRESULT CRawAudioFilter::SetAudioConfiguration(const std::vector<std::vector<std::uint8_t>>* configs) {
  // Raw clips carry no decoder configuration: an AAC one is taken and
  // dropped.
  if (IsAacInput() && configs && !configs->empty()) {
    const std::vector<std::uint8_t> first = configs->front();
    (void)first;
  }
  return S_OK;
}

HRESULT CRawAudioFilter::SetCallback(AudioFilterCallback callback, void* user) {
  TVRAudioTransformFilter::SetCallback(callback, user);
  return S_OK;
}

bool CRawAudioFilter::Convert(IMediaSample*, const BYTE* payload, std::size_t size, BYTE* out, std::size_t capacity,
                              std::size_t* written) {
  // Big-endian 16-bit values become little-endian ones; AAC is not decoded.
  if (IsAacInput() || size % 2 != 0 || size > capacity) return false;
  // The size is even here, so i + 1 stays inside both buffers. A size of zero skips the loop and
  // succeeds with zero bytes written.
  for (std::size_t i = 0; i < size; i += 2) {
    // The bytes 12 34 become 34 12. The two buffers must not overlap, since this write would
    // destroy the byte that the next line reads.
    out[i] = payload[i + 1];
    out[i + 1] = payload[i];
  }
  *written = size;
  return true;
}

}  // namespace tvrflts
