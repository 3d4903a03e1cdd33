#pragma once
// A filter graph for the tests of the filters in real graphs: the graph
// builder and its control in a COM apartment, filters made from their
// factories, pins joined by index, recording renderers, and the small
// helpers those tests share.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "tests/support/recording/RecordingRenderer.h"

namespace tvrflts::graphtest {

using namespace hlx::dshow;
using namespace std::chrono_literals;
using hlx::testing::CRecordingRenderer;
using hlx::testing::RecordedSample;

// 100-ns units of frame k at 30000/1001.
inline REFERENCE_TIME FrameTime(std::int64_t k) { return (k * 10'000'000 * 1001 * 2 + 30000) / 60000; }

template <class T>
ComPtr<T> Ask(IUnknown* object, REFIID iid) {
  ComPtr<T> out;
  EXPECT_EQ(object->QueryInterface(iid, out.ReleaseAndGetVoidAddress()), S_OK);
  return out;
}

inline ComPtr<IPin> PinOf(IBaseFilter* filter, std::size_t index) {
  std::vector<ComPtr<IPin>> pins;
  filter->EnumPins(&pins);
  return pins.at(index);
}

// The notification callback of a parser: how often it came and its last code.
struct CallbackLog {
  std::atomic<int> calls{0};
  std::atomic<std::uint32_t> lastCode{0};
  static void Record(std::uint32_t code, void* user) {
    auto* log = static_cast<CallbackLog*>(user);
    log->lastCode = code;
    ++log->calls;
  }
};

class GraphFixture : public ::testing::Test {
 protected:
  // Enters the apartment and makes the graph.
  void MakeGraph(DWORD apartment = COINIT_APARTMENTTHREADED) {
    CoInitializeEx(nullptr, apartment);
    inApartment_ = true;
    RegisterBuiltInClasses();
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               builder.ReleaseAndGetVoidAddress()),
              S_OK);
    control = Ask<IMediaControl>(builder.Get(), IID_IMediaControl);
  }

  // Stops and drops the graph and leaves the apartment; a fixture drops
  // its own pointers into the graph first.
  void ReleaseGraph() {
    if (control) control->Stop();
    control.Reset();
    builder.Reset();
    if (inApartment_) CoUninitialize();
    inApartment_ = false;
  }

  // A filter made by `create` and added to the graph as `name`; `made`
  // gets the object the factory made.
  ComPtr<IBaseFilter> AddFilter(CUnknown* (*create)(IUnknown*, HRESULT*), const char16_t* name,
                                CUnknown** made = nullptr) {
    HRESULT hr = E_FAIL;
    CUnknown* object = create(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    ComPtr<IBaseFilter> filter;
    if (object == nullptr) return filter;
    EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(builder->AddFilter(filter.Get(), name), S_OK);
    if (made != nullptr) *made = object;
    return filter;
  }

  // A filter of class F added to the graph as `name`; `object` gets the
  // filter object, null where none was made.
  template <class F>
  ComPtr<IBaseFilter> AddFilter(const char16_t* name, F** object) {
    CUnknown* made = nullptr;
    ComPtr<IBaseFilter> filter = AddFilter(&F::CreateInstance, name, &made);
    *object = filter ? FilterOf<F>(made) : nullptr;
    return filter;
  }

  // The filter class behind an object a factory made.
  template <class F>
  static F* FilterOf(CUnknown* made) {
    return static_cast<F*>(static_cast<CBaseFilter*>(made));
  }

  // Output pin `out` of `from` to input pin `in` of `to`.
  void Connect(IBaseFilter* from, std::size_t out, IBaseFilter* to, std::size_t in = 0) {
    ASSERT_EQ(builder->Connect(PinOf(from, out).Get(), PinOf(to, in).Get()), S_OK);
  }

  // A recording renderer added to the graph as `name`; `base` gets its
  // filter.
  CRecordingRenderer* AddRecorder(const char16_t* name, ComPtr<IBaseFilter>& base) {
    CRecordingRenderer* r = CRecordingRenderer::Create();
    EXPECT_EQ(r->NonDelegatingQueryInterface(IID_IBaseFilter, base.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(builder->AddFilter(base.Get(), name), S_OK);
    return r;
  }

  // Sends the lateness reports of the renderer's input to pin `pin` of
  // `filter` (an audio pin ignores them, so a loaded machine does not make
  // a video pin skip frames).
  static void SendQualityTo(IBaseFilter* renderer, IBaseFilter* filter, std::size_t pin) {
    ComPtr<IQualityControl> upstream, ignorer;
    ASSERT_EQ(PinOf(renderer, 0)->QueryInterface(IID_IQualityControl, upstream.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(PinOf(filter, pin)->QueryInterface(IID_IQualityControl, ignorer.ReleaseAndGetVoidAddress()), S_OK);
    upstream->SetSink(ignorer.Get());
  }

  // The seeking interface of pin `pin`, null where the pin has none.
  static ComPtr<IMediaSeeking> Seeking(IBaseFilter* filter, std::size_t pin) {
    ComPtr<IMediaSeeking> s;
    PinOf(filter, pin)->QueryInterface(IID_IMediaSeeking, s.ReleaseAndGetVoidAddress());
    return s;
  }

  ComPtr<IGraphBuilder> builder;
  ComPtr<IMediaControl> control;

 private:
  bool inApartment_ = false;
};

}  // namespace tvrflts::graphtest
