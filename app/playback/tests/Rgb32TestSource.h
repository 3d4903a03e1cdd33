#pragma once
// A source filter for the playback tests: one output pin offering a single
// RGB32 type of the given size and frame duration, delivering `frames`
// frames whose bytes the caller's fill function writes, then the end of the
// stream.
#include <cstddef>
#include <functional>
#include <utility>

#include "platform/dshow/Source.h"
#include "platform/dshow/VideoRenderer.h"

namespace hlx::playback::test {

struct Rgb32Frames {
  int width = 0;
  int height = 0;
  int frames = 0;
  REFERENCE_TIME frameDuration = 0;
  bool syncPoints = false;  // every sample marked as a sync point
  // Writes frame `index` into `width * height * 4` bytes.
  std::function<void(int index, BYTE* data)> fill;

  std::size_t FrameBytes() const { return std::size_t(width) * height * 4; }
};

class Rgb32TestPin final : public dshow::CSourceStream {
 public:
  Rgb32TestPin(dshow::CSource* source, HRESULT* hr, Rgb32Frames frames)
      : CSourceStream(u"RGB32 pin", hr, source, u"Out"), frames_(std::move(frames)) {}

  HRESULT CheckMediaType(const dshow::MediaType& type) override {
    return type == Type() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, dshow::MediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = Type();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 2;
    request->cbBuffer = static_cast<long>(frames_.FrameBytes());
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override {
    if (next_ >= frames_.frames) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    frames_.fill(next_, data);
    REFERENCE_TIME start = next_ * frames_.frameDuration, stop = start + frames_.frameDuration;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(static_cast<long>(frames_.FrameBytes()));
    if (frames_.syncPoints) sample->SetSyncPoint(true);
    ++next_;
    return S_OK;
  }

 private:
  dshow::MediaType Type() const {
    return dshow::Rgb32VideoType(frames_.width, frames_.height, frames_.frameDuration);
  }

  Rgb32Frames frames_;
  int next_ = 0;
};

class Rgb32TestSource final : public dshow::CSource {
 public:
  // The filter owns its pin; the caller takes the filter's first reference.
  static Rgb32TestSource* Create(const CLSID& clsid, Rgb32Frames frames) {
    auto* source = new Rgb32TestSource(clsid);
    HRESULT hr = S_OK;
    new Rgb32TestPin(source, &hr, std::move(frames));
    return source;
  }

 private:
  explicit Rgb32TestSource(const CLSID& clsid) : CSource(u"RGB32 source", clsid) {}
};

}  // namespace hlx::playback::test
