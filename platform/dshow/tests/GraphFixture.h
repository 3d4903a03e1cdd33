#pragma once
// What the graph tests share: a graph made as the program makes it, with
// its control, seeking and event interfaces; the built-in video renderer;
// an interface asked of an object; a filter's pin. Used by this folder's
// graph and renderer tests and by the player's renderer graph test.
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/dshow/VideoPresenter.h"

namespace hlx::dshow::testing {

// The interface `iid` of `object`; the answer is expected to be S_OK.
template <class T>
ComPtr<T> Ask(IUnknown* object, REFIID iid) {
  ComPtr<T> out;
  EXPECT_EQ(object->QueryInterface(iid, out.ReleaseAndGetVoidAddress()), S_OK);
  return out;
}

// The filter's pin `index` in the order it lists them; empty when it has
// no such pin.
inline ComPtr<IPin> PinOf(IBaseFilter* filter, int index = 0) {
  std::vector<ComPtr<IPin>> pins;
  filter->EnumPins(&pins);
  return index < static_cast<int>(pins.size()) ? pins[static_cast<std::size_t>(index)] : ComPtr<IPin>();
}

// A filter graph made through CoCreateInstance, as the program makes it.
inline HRESULT CreateGraph(ComPtr<IGraphBuilder>& builder) {
  return CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          builder.ReleaseAndGetVoidAddress());
}

// The built-in video renderer, made the same way.
inline HRESULT CreateVideoRenderer(ComPtr<IBaseFilter>& renderer) {
  return CoCreateInstance(CLSID_EnhancedVideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          renderer.ReleaseAndGetVoidAddress());
}

// A fixture over one graph. SetUp starts COM on the thread, registers the
// built-in classes, makes the graph and asks it for its interfaces;
// TearDown stops the graph, lets the interfaces and the graph go and ends
// COM. A fixture that puts filters in the graph between these steps calls
// the steps itself. `Base` is the test base (::testing::Test, or
// TestWithParam for a table of cases).
template <class Base = ::testing::Test>
class GraphFixture : public Base {
 protected:
  void SetUp() override {
    StartGraph();
    if (::testing::Test::HasFatalFailure()) return;
    AskGraphInterfaces();
  }
  void TearDown() override {
    StopAndReleaseInterfaces();
    EndGraph();
  }

  void StartGraph() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RegisterBuiltInClasses();
    ASSERT_EQ(CreateGraph(builder), S_OK);
  }
  void AskGraphInterfaces() {
    control = Ask<IMediaControl>(builder.Get(), IID_IMediaControl);
    seeking = Ask<IMediaSeeking>(builder.Get(), IID_IMediaSeeking);
    events = Ask<IMediaEventEx>(builder.Get(), IID_IMediaEventEx);
  }
  void StopAndReleaseInterfaces() {
    if (control) control->Stop();
    control.Reset();
    seeking.Reset();
    events.Reset();
  }
  void EndGraph() {
    builder.Reset();
    CoUninitialize();
  }

  ComPtr<IGraphBuilder> builder;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaSeeking> seeking;
  ComPtr<IMediaEventEx> events;
};

}  // namespace hlx::dshow::testing
