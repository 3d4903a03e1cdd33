#pragma once
// A colour-bar frame played through a real graph (source, the built-in video
// renderer, our presenter) onto a video surface widget, and the checks of
// what the widget then shows: a 256 x 128 frame in a 400 x 300 surface is
// letterboxed to 400 x 200 with the border colour above and below.
#include <QApplication>
#include <QImage>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/playback/CUICustomPresenter.h"
#include "app/playback/tests/Rgb32TestSource.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/dshow/Source.h"
#include "platform/dshow/VideoRenderer.h"
#include "platform/ui/VideoSurface.h"

namespace hlx::playback::scene {

using namespace hlx::dshow;

inline constexpr int kFrameWidth = 256;
inline constexpr int kFrameHeight = 128;
inline constexpr int kSurfaceWidth = 400;
inline constexpr int kSurfaceHeight = 300;
inline constexpr std::uint32_t kBorder = 0x242424;
// White, yellow, cyan, green, magenta, red, blue, black.
inline constexpr std::uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                           0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
inline constexpr REFERENCE_TIME kFrameDuration = 400'000;
inline constexpr int kFrames = 3;
inline constexpr CLSID CLSID_ColourBarSource = MakeGuid("{7E3A0013-0000-4000-8000-00000000A048}");

inline test::Rgb32Frames ColourBarFrames() {
  test::Rgb32Frames frames{kFrameWidth, kFrameHeight, kFrames, kFrameDuration, false, {}};
  frames.fill = [](int, BYTE* data) {
    auto* pixels = reinterpret_cast<std::uint32_t*>(data);
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) pixels[y * kFrameWidth + x] = 0xFF000000u | kBars[x * 8 / kFrameWidth];
  };
  return frames;
}

inline ComPtr<IPin> FirstPin(IBaseFilter* filter) {
  std::vector<ComPtr<IPin>> pins;
  filter->EnumPins(&pins);
  return pins.empty() ? ComPtr<IPin>() : pins[0];
}

// Plays the frames onto `surface` (shown, 400 x 300) and waits, pumping the
// GUI thread's events, until the graph completes. False with a reason.
inline bool PlayColourBars(ui::VideoSurfaceWidget& surface, std::string* why) {
  auto fail = [&](const char* reason) {
    *why = reason;
    return false;
  };
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  RegisterBuiltInClasses();
  bool complete = false;
  {
    ComPtr<IGraphBuilder> builder;
    ComPtr<IBaseFilter> renderer, source;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                builder.ReleaseAndGetVoidAddress())) ||
        FAILED(CoCreateInstance(CLSID_EnhancedVideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                renderer.ReleaseAndGetVoidAddress())))
      return fail("graph or renderer not made");
    test::Rgb32TestSource::Create(CLSID_ColourBarSource, ColourBarFrames())->NonDelegatingQueryInterface(IID_IBaseFilter, source.ReleaseAndGetVoidAddress());
    builder->AddFilter(source.Get(), u"Colour bars");
    builder->AddFilter(renderer.Get(), u"Video renderer");

    ComPtr<CUICustomPresenter> presenter;
    presenter.Attach(CUICustomPresenter::Create());
    if (!presenter) return fail("no presenter");
    ComPtr<IMFVideoRenderer> setup;
    renderer->QueryInterface(IID_IMFVideoRenderer, setup.ReleaseAndGetVoidAddress());
    if (!setup || FAILED(setup->InitializeRenderer(nullptr, presenter.Get()))) return fail("presenter not installed");
    presenter->OnClockStart(0, 0);
    ComPtr<IMFGetService> services;
    renderer->QueryInterface(IID_IMFGetService, services.ReleaseAndGetVoidAddress());
    ComPtr<IMFVideoDisplayControl> display;
    if (!services || FAILED(services->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl,
                                                 display.ReleaseAndGetVoidAddress())))
      return fail("no display control");
    display->SetBorderColor(0x00242424);  // a colour reference: 0x00BBGGRR
    display->SetVideoWindow(&surface);
    if (FAILED(builder->Connect(FirstPin(source.Get()).Get(), FirstPin(renderer.Get()).Get())))
      return fail("not connected");

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    builder->QueryInterface(IID_IMediaControl, control.ReleaseAndGetVoidAddress());
    builder->QueryInterface(IID_IMediaEventEx, events.ReleaseAndGetVoidAddress());
    if (FAILED(control->Run())) return fail("graph does not run");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!complete && std::chrono::steady_clock::now() < deadline) {
      QApplication::processEvents();
      LONG code;
      LONG_PTR p1, p2;
      if (events->GetEvent(&code, &p1, &p2, 10) == S_OK && code == EC_COMPLETE) complete = true;
    }
    // Let the last repaint reach the widget.
    for (int i = 0; i < 20; ++i) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    control->Pause();  // the last frame stays on the surface
    display->SetVideoWindow(nullptr);
    control->Stop();
  }
  CoUninitialize();
  if (!complete) return fail("no EC_COMPLETE");
  return true;
}

// The letterbox: border rows 0..49 and 250..299, bars on rows 50..249, each
// bar 50 pixels wide. Empty when the image matches, else what is wrong.
inline std::string CheckLetterbox(const QImage& image) {
  if (image.width() != kSurfaceWidth || image.height() != kSurfaceHeight) return "wrong image size";
  auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; };
  const int borderRows[] = {0, 25, 49, 250, 275, 299};
  for (int y : borderRows)
    for (int x : {0, 200, 399})
      if (at(x, y) != kBorder) return "border missing at " + std::to_string(x) + "," + std::to_string(y);
  for (int bar = 0; bar < 8; ++bar)
    for (int y : {50, 150, 249})
      for (int x : {bar * 50 + 2, bar * 50 + 25, bar * 50 + 47})
        if (at(x, y) != kBars[bar])
          return "bar " + std::to_string(bar) + " wrong at " + std::to_string(x) + "," + std::to_string(y);
  return {};
}

}  // namespace hlx::playback::scene
