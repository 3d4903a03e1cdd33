// The order of a connection and the allocator it settles on.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dshow/Renderer.h"
#include "platform/dshow/Source.h"

using namespace hlx::dshow;

namespace {

constexpr CLSID kLoggingSource = MakeGuid("{7E3A0031-0000-4000-8000-00000000A048}");
constexpr CLSID kLoggingRenderer = MakeGuid("{7E3A0032-0000-4000-8000-00000000A048}");

using Log = std::vector<std::string>;

const MediaType& Offered() {
  static const MediaType type(MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo);
  return type;
}

class LoggingPin final : public CSourceStream {
 public:
  LoggingPin(CSource* filter, Log& log, HRESULT* hr) : CSourceStream(u"pin", hr, filter, u"Out"), log_(log) {}
  HRESULT CheckMediaType(const MediaType& type) override {
    log_.push_back("output checks the type");
    return type == Offered() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The list has one entry: position 0 gives the type, 1 and up end the list, and a negative
  // position is an error.
  HRESULT GetMediaType(int position, MediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = Offered();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    log_.push_back("output sizes the buffers");
    // Kept without a reference, as the test only compares the address.
    offeredAllocator = allocator;
    request->cBuffers = 3;
    request->cbBuffer = 1000;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
  HRESULT CompleteConnect(IPin* receiver) override {
    // The base call comes first, so that anything logged during it, such as the sizing of the
    // buffers, stands ahead of this pin's own entry.
    const HRESULT hr = CSourceStream::CompleteConnect(receiver);
    log_.push_back("output completes");
    return hr;
  }
  HRESULT FillBuffer(IMediaSample*) override { return S_FALSE; }
  IMemAllocator* offeredAllocator = nullptr;

 private:
  Log& log_;
};

class LoggingSource final : public CSource {
 public:
  explicit LoggingSource(Log& log) : CSource(u"logging source", kLoggingSource) {
    HRESULT hr = S_OK;
    pin = new LoggingPin(this, log, &hr);
  }
  LoggingPin* pin;
};

class LoggingRenderer final : public CBaseRenderer {
 public:
  LoggingRenderer(Log& log, HRESULT* hr, bool refuse)
      : CBaseRenderer(kLoggingRenderer, u"logging renderer", nullptr, hr), log_(log), refuse_(refuse) {}
  HRESULT CheckMediaType(const MediaType&) override {
    // Logged before the verdict, so that a refused type leaves an entry as well.
    log_.push_back("input receives the type");
    return refuse_ ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
  }
  HRESULT CompleteConnect(IPin*) override {
    log_.push_back("input completes");
    return S_OK;
  }
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }

 private:
  Log& log_;
  bool refuse_;
};

// Asks the object itself for an interface and puts the answer in a ComPtr, so that a raw pointer
// fresh from new becomes a held reference.
template <class T>
ComPtr<T> AskNonDelegating(CUnknown* object, REFIID iid) {
  ComPtr<T> out;
  object->NonDelegatingQueryInterface(iid, out.ReleaseAndGetVoidAddress());
  return out;
}

TEST(Connection, RunsInOrderAndTakesTheInputPinsAllocator) {
  Log log;
  auto* source = new LoggingSource(log);
  HRESULT hr = S_OK;
  auto* renderer = new LoggingRenderer(log, &hr, false);
  // These two hold the filters to the end of the test; the raw filter and pin pointers are good
  // for that long.
  auto keepSource = AskNonDelegating<IBaseFilter>(source, IID_IBaseFilter);
  auto keepRenderer = AskNonDelegating<IBaseFilter>(renderer, IID_IBaseFilter);
  IPin* output = source->pin;
  IPin* input = renderer->GetPin(0);

  // With no type given, the output goes through the types of its own GetMediaType.
  ASSERT_EQ(output->Connect(input, nullptr), S_OK);
  // The input has completed before the output sizes the buffers, so the input's allocator can be
  // asked for by then.
  EXPECT_EQ(log, (Log{"output checks the type", "input receives the type", "input completes",
                      "output sizes the buffers", "output completes"}));
  ComPtr<IMemInputPin> memInput;
  ASSERT_EQ(input->QueryInterface(IID_IMemInputPin, memInput.ReleaseAndGetVoidAddress()), S_OK);
  ComPtr<IMemAllocator> inputs;
  ASSERT_EQ(memInput->GetAllocator(inputs.ReleaseAndGetAddressOf()), S_OK);
  // The allocator that was sized, the one the output pin keeps and the one the input hands out
  // must be the same object.
  EXPECT_EQ(source->pin->offeredAllocator, inputs.Get());
  EXPECT_EQ(source->pin->Allocator(), inputs.Get());
  ALLOCATOR_PROPERTIES properties;
  inputs->GetProperties(&properties);
  // The figures DecideBufferSize asked for, read back from the input's side.
  EXPECT_EQ(properties.cBuffers, 3);
  EXPECT_EQ(properties.cbBuffer, 1000);

  MediaType both;
  EXPECT_EQ(input->ConnectionMediaType(&both), S_OK);
  EXPECT_TRUE(both == Offered());
  ComPtr<IPin> peer;
  EXPECT_EQ(input->ConnectedTo(peer.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(peer.Get(), output);

  // Each end is disconnected by itself: the output's second call finds nothing to do and says
  // S_FALSE, while the input still answers S_OK to its first.
  EXPECT_EQ(output->Disconnect(), S_OK);
  EXPECT_EQ(output->Disconnect(), S_FALSE);
  EXPECT_EQ(input->Disconnect(), S_OK);
  EXPECT_EQ(input->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
}

TEST(Connection, ARefusingInputLeavesBothPinsFree) {
  Log log;
  auto* source = new LoggingSource(log);
  HRESULT hr = S_OK;
  auto* renderer = new LoggingRenderer(log, &hr, true);
  auto keepSource = AskNonDelegating<IBaseFilter>(source, IID_IBaseFilter);
  auto keepRenderer = AskNonDelegating<IBaseFilter>(renderer, IID_IBaseFilter);
  IPin* output = source->pin;
  IPin* input = renderer->GetPin(0);

  // A type given by the caller is the only one tried, so the input's own refusal comes back as the
  // result.
  EXPECT_EQ(output->Connect(input, &Offered()), VFW_E_TYPE_NOT_ACCEPTED);
  // No completion and no sizing: the attempt ends at the refusal, and the checks below find no
  // peer and no allocator left behind.
  EXPECT_EQ(log, (Log{"output checks the type", "input receives the type"}));
  ComPtr<IPin> peer;
  EXPECT_EQ(output->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(input->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(source->pin->Allocator(), nullptr);
  // A pin of the same direction is refused as such.
  log.clear();
  EXPECT_EQ(output->Connect(output, nullptr), VFW_E_INVALID_DIRECTION);
  EXPECT_EQ(output->QueryAccept(Offered()), S_OK);
  // QueryAccept answers yes or no: the pin's VFW_E_TYPE_NOT_ACCEPTED comes out as S_FALSE, which
  // is not a failure code.
  EXPECT_EQ(output->QueryAccept(MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM)), S_FALSE);
}

}  // namespace
