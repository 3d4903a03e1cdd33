/*
 * Lets a test play the part of a parser: the source filter owns a single output pin, and the test
 * pushes samples through it by hand. Offer comes first, because connecting the pin uses the stored
 * type and buffer sizes. Once the pin is connected and the graph has left the stopped state, Send
 * copies bytes into a buffer of the agreed allocator and delivers them on the caller's thread.
 */
#pragma once
// A source of hand-made samples for the renderers' tests: one output pin
// offering a chosen type, delivering the bytes it is given with a start
// time and, when asked, the preroll flag.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/dshow/BaseFilter.h"

namespace tvrflts::optratest {

using namespace hlx::dshow;

class BytesPin final : public CBaseOutputPin {
 public:
  BytesPin(CBaseFilter* filter, std::recursive_mutex* lock, HRESULT* hr)
      : CBaseOutputPin(u"BytesPin", filter, lock, hr, u"Out") {}
  HRESULT CheckMediaType(const MediaType& type) override { return type == type_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }
  HRESULT GetMediaType(int position, MediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    // Position 0 is the single type on offer; this success code ends the enumeration.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = type_;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = buffers_;
    request->cbBuffer = bufferBytes_;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
  void Offer(const MediaType& type, LONG bufferBytes, LONG buffers = 4) {
    type_ = type;
    bufferBytes_ = bufferBytes;
    buffers_ = buffers;
  }
  // The bytes must fit the buffer size given to Offer. Returns the failure of getting a buffer, or
  // else the receiver's result.
  HRESULT Send(const std::vector<std::uint8_t>& bytes, REFERENCE_TIME start, bool preroll = false) {
    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* out = nullptr;
    sample->GetPointer(&out);
    std::memcpy(out, bytes.data(), bytes.size());
    sample->SetActualDataLength(static_cast<LONG>(bytes.size()));
    REFERENCE_TIME stop = start + 1;
    sample->SetTime(&start, &stop);
    // Set on every call, since buffers are reused and could still carry the flag of an earlier
    // sample.
    sample->SetPreroll(preroll);
    hr = Deliver(sample);
    // Releases this function's reference even when delivery failed; otherwise the few buffers
    // would run out and a later Send would wait for one.
    sample->Release();
    return hr;
  }

 private:
  MediaType type_;
  LONG bufferBytes_ = 64;
  LONG buffers_ = 4;
};

class BytesSource final : public CBaseFilter {
 public:
  BytesSource() : CBaseFilter(u"Bytes source", hlx::com::MakeGuid("{7E3A0051-0000-4000-8000-0000000055C1}")) {
    HRESULT hr = S_OK;
    pin_ = new BytesPin(this, StateLock(), &hr);
  }
  ~BytesSource() override { delete pin_; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override { return index == 0 ? pin_ : nullptr; }
  BytesPin* Pin() { return pin_; }

 private:
  BytesPin* pin_;
};

}  // namespace tvrflts::optratest
