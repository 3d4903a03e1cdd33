// The LUT filter connected again with another frame size while frames are
// converted on another thread (the calibration's frame grab converts on the
// caller's thread with the apply thread's converter): the converter is
// replaced between two conversions, never under one. Run under
// ThreadSanitizer, which reports a conversion with a deleted converter.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/TVRLUTFilter.h"
#include "libs/filters/tests/decoder/FilterFixtures.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"

using namespace tvrflts;
using namespace tvrflts::testing;
using namespace hlx::dshow;

namespace {

TEST(LutReconnect, ANewFrameSizeWhileFramesAreConvertedUsesNoDeletedConverter) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterBuiltInClasses();
  {
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.ReleaseAndGetVoidAddress()),
              S_OK);
    auto* source = new TypeSource;
    ASSERT_EQ(graph->AddFilter(source, u"source"), S_OK);
    HRESULT hr = E_FAIL;
    auto* lut = static_cast<TVRLUTFilter*>(static_cast<CBaseFilter*>(TVRLUTFilter::CreateInstance(nullptr, &hr)));
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(graph->AddFilter(lut, u"lut"), S_OK);
    const BasicVideoInfo record = MakeRecord(1, 1, 1);
    // Two sizes; every frame and every picture is of the larger one, so a
    // conversion at either size stays inside them.
    constexpr std::int32_t kWidth = 64, kTall = 32, kShort = 16;
    const std::size_t pixels = std::size_t{kWidth} * kTall;
    const auto connect = [&](std::int32_t height) {
      source->Pin()->Offer(ParserVideoType(kWidth, height, false, &record), 64);
      return graph->ConnectDirect(source->Pin(), lut->GetPin(0), nullptr);
    };
    ASSERT_EQ(connect(kTall), S_OK);
    ASSERT_NE(lut->Converter(), nullptr);

    std::atomic<bool> converting{true};
    std::atomic<int> conversions{0};
    std::thread grab([&] {
      std::vector<std::uint8_t> frame(pixels, 235);
      frame.resize(pixels * 3 / 2, 128);
      std::vector<std::uint8_t> rgb(pixels * 3);
      while (converting.load()) {
        lut->ConvertToRGBBufer(frame.data(), frame.size(), &rgb);
        ++conversions;
      }
    });
    const int made = lut->ConvertersMade();
    for (int k = 0; k < 200; ++k) {
      ASSERT_EQ(graph->Disconnect(source->Pin()), S_OK);
      ASSERT_EQ(graph->Disconnect(lut->GetPin(0)), S_OK);
      ASSERT_EQ(connect(k % 2 == 0 ? kShort : kTall), S_OK);
    }
    converting = false;
    grab.join();
    EXPECT_EQ(lut->ConvertersMade() - made, 200);  // each new size a new converter
    EXPECT_GT(conversions.load(), 0);
  }
  CoUninitialize();
}

}  // namespace
