// The Optra filter over a fake transform, in graphs of the test's own: a
// source of hand-made RGB24 frames, the filter, a recording renderer. The
// slots of ITVROptraFilter as the calls they make on the transform, the
// output type and buffers, a decode level that needs a reconnection,
// failures, the transform replaced during playback, and the end of the
// apply thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/KRXStatic.h"
#include "libs/filters/MP4StreamManager.h"
#include "libs/filters/TVROptraFilter.h"
#include "libs/filters/tests/GraphFixture.h"
#include "libs/filters/tests/decoder/FilterFixtures.h"
#include "libs/filters/tests/optra/FakeOptra.h"
#include "libs/filters/tests/optra/TimecodeSource.h"
#include "tests/support/EndsWithin.h"

using namespace tvrflts;
using namespace tvrflts::graphtest;
using tvrflts::optratest::BytesSource;
using tvrflts::optratest::FakeOptra;
using tvrflts::testing::RequestRecorder;
using tvrflts::testing::TestClipRecord;

namespace {

// The codes the filter reports, in order.
struct CodeLog {
  std::mutex lock;
  std::vector<std::int32_t> codes;
  static void Record(std::int32_t code, std::int64_t context) {
    auto* log = reinterpret_cast<CodeLog*>(context);
    std::lock_guard hold(log->lock);
    log->codes.push_back(code);
  }
  std::vector<std::int32_t> Codes() {
    std::lock_guard hold(lock);
    return codes;
  }
  std::int64_t Context() { return reinterpret_cast<std::int64_t>(this); }
};

// The LUT filter's output type as the Optra filter's input sees it.
MediaType RgbInputType(std::int32_t width, std::int32_t height) {
  MediaType type(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2);
  type.AllocFormatBuffer(kVideoFormatSize);
  type.Write<std::int64_t>(40, 333667);  // AvgTimePerFrame
  type.Write<std::int32_t>(76, width);
  type.Write<std::int32_t>(80, height);
  type.Write<std::uint16_t>(86, 24);
  type.Write<std::uint32_t>(112, 1);                // codec kind
  type.Write<std::uint8_t>(168, 1);                 // log-curve flag
  type.Write<std::uint32_t>(512, 30000);            // frame rate
  ComPtr<IUnknown> side(static_cast<ITVRVideoClipRecord*>(new TestClipRecord(BasicVideoInfo())));
  type.SetSideRecord(side.Get());
  return type;
}

std::vector<std::uint8_t> Frame(std::uint32_t index, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bytes(kFrameDataHeaderSize + std::size_t{width} * height * 3, 0x40);
  FrameDataHeader header;
  header.frame = index;
  header.WriteTo(bytes.data());
  return bytes;
}

// True when every pixel of the sample is the fake's pattern of `id` and
// `frame` as B, G, R, 0.
bool HasPattern(const RecordedSample& s, std::uint32_t w, std::uint32_t h, std::uint8_t id, std::uint32_t frame) {
  if (s.bytes.size() != std::size_t{w} * h * 4) return false;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = s.bytes.data() + (std::size_t{y} * w + x) * 4;
      if (p[0] != static_cast<std::uint8_t>(x + y) || p[1] != static_cast<std::uint8_t>(frame) || p[2] != id ||
          p[3] != 0)
        return false;
    }
  return true;
}

// The object a sample's first pixel names (its red byte).
std::uint8_t PatternId(const RecordedSample& s) { return s.bytes.size() >= 4 ? s.bytes[2] : 0; }

VROptraSetting FlatSetting() {
  VROptraSetting s;
  s.outputKind = 1;
  s.stabilisationMode = 0;
  return s;
}

class OptraFilterGraph : public GraphFixture {
 protected:
  void SetUp() override {
    MakeGraph(COINIT_MULTITHREADED);
    source = new BytesSource;
    ASSERT_EQ(source->NonDelegatingQueryInterface(IID_IBaseFilter, sourceBase.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(builder->AddFilter(sourceBase.Get(), u"source"), S_OK);
    optraBase = AddFilter(u"optra", &filter);
    ASSERT_TRUE(optraBase);
    optra = Ask<ITVROptraFilter>(optraBase.Get(), IID_ITVROptraFilter);
    filter->SetTransformFactory([this](const std::u16string& path, bool cuda, std::int32_t device, std::uint32_t) {
      std::lock_guard hold(madeLock);
      made.push_back(std::string(cuda ? "CUDA(" : "CPU(") + std::to_string(device) + ")");
      paths.push_back(path);
      return static_cast<HLXOptraIF*>(new FakeOptra(static_cast<std::uint8_t>(made.size())));
    });
  }
  void TearDown() override {
    if (control) control->Stop();
    if (optra) optra->StopApplyThread();
    optra.Reset();
    optraBase.Reset();
    rendererBase.Reset();
    sourceBase.Reset();
    ReleaseGraph();
  }
  // source -> Optra (set up in the program's order) -> recorder.
  void Build(std::uint32_t width, std::uint32_t height, VROptraSetting setting = FlatSetting(),
             OptraProcessorChoice processor = OptraProcessorChoice()) {
    width_ = width;
    height_ = height;
    source->Pin()->Offer(RgbInputType(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)),
                         static_cast<LONG>(kFrameDataHeaderSize + std::size_t{width} * height * 3), 3);
    optra->SetRawSource(false);
    Connect(sourceBase.Get(), 0, optraBase.Get());
    optra->updateOptra(&setting, &processor, false, false);
    optra->SetNotifyCallback(&CodeLog::Record, log.Context());
    recorder = AddRecorder(u"recorder", rendererBase);
    recorder->SetSyncSource(nullptr);
    Connect(optraBase.Get(), 1, rendererBase.Get());
  }
  FakeOptra* Fake() { return static_cast<FakeOptra*>(filter->TransformObject()); }
  HRESULT Send(std::uint32_t frame) { return source->Pin()->Send(Frame(frame, width_, height_), frame * 1000); }
  std::uint32_t OutWidth() {
    std::uint32_t w = 0, h = 0;
    optra->GetOutputSize(&w, &h);
    return w;
  }
  std::uint32_t OutHeight() {
    std::uint32_t w = 0, h = 0;
    optra->GetOutputSize(&w, &h);
    return h;
  }
  // Waits until the apply thread has nothing left and the recorder has
  // `count` samples (or a while has passed).
  bool WaitForSamples(std::size_t count) { return recorder->WaitForSamples(count, 10s); }
  void Settle() {
    for (int i = 0; i < 200 && (filter->ApplyThread()->Queue().Count() > 0 || filter->ApplyThread()->Busy()); ++i)
      std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(30ms);
  }

  BytesSource* source = nullptr;
  ComPtr<IBaseFilter> sourceBase, optraBase, rendererBase;
  TVROptraFilter* filter = nullptr;
  ComPtr<ITVROptraFilter> optra;
  CRecordingRenderer* recorder = nullptr;
  CodeLog log;
  std::mutex madeLock;
  std::vector<std::string> made;
  std::vector<std::u16string> paths;
  std::uint32_t width_ = 0, height_ = 0;
};

TEST_F(OptraFilterGraph, FramesBecomeTheTransformsPictureAsBgrxWithTheOutputType) {
  Build(512, 64);
  EXPECT_EQ(made, std::vector<std::string>{"CPU(-1)"});
  EXPECT_EQ(paths.at(0), u"clip.MP4");  // from the input type's clip record
  ASSERT_EQ(OutWidth(), 1024u);
  ASSERT_EQ(OutHeight(), 512u);

  const MediaType type = recorder->ConnectedType();
  EXPECT_EQ(type.majortype, MEDIATYPE_Video);
  EXPECT_EQ(type.subtype, MEDIASUBTYPE_RGB32);
  EXPECT_EQ(type.formattype, FORMAT_VideoInfo2);
  ASSERT_EQ(type.cbFormat(), 520u);
  EXPECT_EQ(type.Read<std::int32_t>(8), 1024);  // rcSource
  EXPECT_EQ(type.Read<std::int32_t>(12), 512);
  EXPECT_EQ(type.Read<std::int32_t>(24), 1024);  // rcTarget
  EXPECT_EQ(type.Read<std::int32_t>(28), 512);
  EXPECT_EQ(type.Read<std::int64_t>(40), 333667);
  EXPECT_EQ(type.Read<std::uint32_t>(72), 40u);
  EXPECT_EQ(type.Read<std::int32_t>(76), 1024);
  EXPECT_EQ(type.Read<std::int32_t>(80), 512);
  EXPECT_EQ(type.Read<std::uint16_t>(84), 1);
  EXPECT_EQ(type.Read<std::uint16_t>(86), 32);
  EXPECT_EQ(type.Read<std::uint32_t>(88), 0x34524742u);  // "BGR4"
  EXPECT_EQ(type.Read<std::uint32_t>(112), 1u);
  EXPECT_EQ(type.Read<std::uint8_t>(168), 1);
  EXPECT_EQ(type.Read<std::uint32_t>(512), 30000u);
  EXPECT_NE(type.SideRecord(), nullptr);

  // The buffers the filter asks for: 4 bytes a pixel.
  RequestRecorder allocator;
  ALLOCATOR_PROPERTIES request;
  ASSERT_EQ(filter->DecideBufferSize(&allocator, &request), S_OK);
  EXPECT_EQ(allocator.asked.cbBuffer, 1024 * 512 * 4);
  EXPECT_GE(allocator.asked.cBuffers, 3);

  ASSERT_TRUE(SUCCEEDED(control->Run()));
  for (std::uint32_t k = 0; k < 3; ++k) ASSERT_EQ(Send(k), S_OK);
  ASSERT_TRUE(WaitForSamples(3));
  const std::vector<RecordedSample> samples = recorder->Samples();
  ASSERT_EQ(samples.size(), 3u);
  for (std::uint32_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(HasPattern(samples[k], 1024, 512, 1, k)) << k;
    EXPECT_EQ(samples[k].start, k * 1000);
  }
  // The output mode of the flat kind, and the frame numbers from the headers.
  const std::vector<std::string> calls = Fake()->Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Convert(2,1)"), 1);
  EXPECT_TRUE(log.Codes().empty());
}

TEST_F(OptraFilterGraph, BeforeUpdateOptraTheSlotsAnswerNeutrally) {
  source->Pin()->Offer(RgbInputType(512, 64), 64);
  double x = 7, y = 8;
  EXPECT_TRUE(optra->ConvertPointerCoordinates(1, 2, 3, &x, &y));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  std::uint32_t w = 99, h = 98;
  optra->GetOutputSize(&w, &h);
  EXPECT_EQ(w, 99u);
  EXPECT_EQ(h, 98u);
  const OptraCalibResult neutral = optra->GetOptraCalibrationResult();
  EXPECT_EQ(neutral.status, -1);
  EXPECT_EQ(neutral.values[3], -1.0);
  EXPECT_EQ(optra->GetOptraCalibrationPrams(), OptraAdjustParams{});
  OptraAdjustParams adjust{};
  OptraCalibResult result;
  EXPECT_FALSE(optra->setupCalibrationParameters(0, true, std::vector<std::uint8_t>(512 * 64 * 3), &adjust, &result));
  EXPECT_FALSE(optra->ApplyOptraStab(true, 1, 2));
  const std::int32_t angles[3] = {1, 2, 3};
  EXPECT_FALSE(optra->SetParamMHCr(angles));
  MediaType type;
  EXPECT_EQ(filter->GetMediaType(0, &type), E_UNEXPECTED);
  EXPECT_EQ(filter->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(filter->GetMediaType(-1, &type), E_INVALIDARG);
  RequestRecorder allocator;
  ALLOCATOR_PROPERTIES request;
  EXPECT_EQ(filter->DecideBufferSize(&allocator, &request), E_UNEXPECTED);
  EXPECT_EQ(filter->DecideBufferSize(nullptr, &request), E_POINTER);
  // Connected but not set up: still no size to offer.
  Connect(sourceBase.Get(), 0, optraBase.Get());
  EXPECT_EQ(filter->GetMediaType(0, &type), E_UNEXPECTED);
  EXPECT_EQ(filter->DecideBufferSize(&allocator, &request), E_UNEXPECTED);
  optra->StopApplyThread();
  EXPECT_TRUE(made.empty());
}

TEST_F(OptraFilterGraph, SlotsAsCallsOnTheTransform) {
  Build(512, 64);
  FakeOptra* fake = Fake();
  ASSERT_NE(fake, nullptr);
  const OptraAdjustParams adjust = {1, 2, 3, 4, 5, 6, 7, 8};
  OptraCalibResult quality;
  quality.status = 0;
  struct Row {
    const char* slot;
    std::function<void()> call;
    std::vector<std::string> calls;  // in order; an entry ending in "(" is a prefix
  };
  const std::vector<Row> rows = {
      {"SetCalibrationCorrectionFlag", [&] { optra->SetCalibrationCorrectionFlag(false); },
       {"SetCalibrationCorrectionFlag(0)", "ApplyParameters"}},
      {"SetAutoHorizontalCorrectionTiltFlag", [&] { optra->SetAutoHorizontalCorrectionTiltFlag(true); },
       {"Tilt(1)", "ApplyParameters"}},
      {"the same tilt again", [&] { optra->SetAutoHorizontalCorrectionTiltFlag(true); }, {}},
      {"SetAutoHorizontalCorrectionRollFlag", [&] { optra->SetAutoHorizontalCorrectionRollFlag(true); },
       {"Roll(1)", "ApplyParameters"}},
      {"SetInputImageSize", [&] { optra->SetInputImageSize(640, 320); }, {"SetInputImageSize(640,320,1920)"}},
      {"SetLensImageAdjustParam", [&] { optra->SetLensImageAdjustParam(&adjust, &quality); },
       {"SetLensImageAdjustParam(1,2,3,4,5,6,7,8)", "ApplyParameters"}},
      {"SetLensImageAdjustState", [&] { optra->SetLensImageAdjustState(true); },
       {"SetLensImageAdjustState(1)", "SetLensImageAdjustParam(1,2,3,4,5,6,7,8)", "ApplyParameters"}},
      {"SetLensMaskState", [&] { optra->SetLensMaskState(true); },
       {"SetLensMaskState(1)", "SetLensImageAdjustParam(", "ApplyParameters"}},
      {"ConvertPointerCoordinates", [&] {
         double x = 0, y = 0;
         EXPECT_TRUE(optra->ConvertPointerCoordinates(5, 10, 20, &x, &y));
         EXPECT_EQ(x, 10.5);
         EXPECT_EQ(y, 20.25);
       },
       {"ConvertPointerCoordinates(5,10,20)"}},
      {"StoreDecodeLevel", [&] { optra->StoreDecodeLevel(2); }, {}},
      {"SetDecodeLevel of the stored level", [&] { optra->SetDecodeLevel(2); }, {}},
      {"SetDecodeLevel back to full size", [&] { optra->SetDecodeLevel(1); },
       {"SetOutputImageInfo(1,1024,512,3072,1)", "ApplyParameters"}},
      {"Set3DSBSEStereoscopicImageType", [&] { optra->Set3DSBSEStereoscopicImageType(4); },
       {"SetOutputImageInfo(1,1024,512,3072,1)", "ApplyParameters"}},
      {"the same type again", [&] { optra->Set3DSBSEStereoscopicImageType(4); }, {}},
      {"SetEquirectangularConversion", [&] { optra->SetEquirectangularConversion(true); },
       {"SetLensImageAdjustState(0)", "SetOutputImageInfo(3,1024,512,3072,1)", "ApplyParameters", "SetLensMaskState(1)",
        "SetLensImageAdjustParam(", "ApplyParameters"}},
      {"SetParamMHCr", [&] {
         const std::int32_t angles[3] = {10, 20, 30};
         EXPECT_TRUE(optra->SetParamMHCr(angles));
       },
       {"SetParamMHCr(10,20,30)", "ApplyParameters"}},
      {"SetEquirectangularConversion2D", [&] { optra->SetEquirectangularConversion2D(true); },
       {"SetOutputImageInfo(2,1024,1024,3072,100)", "ApplyParameters"}},
      {"SetVRFormatOutputTransformType", [&] { optra->SetVRFormatOutputTransformType(false, false); },
       {"SetOutputImageInfo(1,1024,512,3072,1)", "ApplyParameters"}},
      {"ApplyOptraStab", [&] { EXPECT_TRUE(optra->ApplyOptraStab(true, 1, 0)); }, {"ApplyParameters"}},
      {"setupCalibrationParameters", [&] {
         OptraAdjustParams out{};
         OptraCalibResult result;
         EXPECT_TRUE(optra->setupCalibrationParameters(9, true, std::vector<std::uint8_t>(512 * 64 * 3), &out, &result));
         EXPECT_EQ(out[7], 8.0);
         EXPECT_EQ(result.status, 0);
       },
       {"CreateCalibParam(512,64,0,1)"}},
      {"setupCalibrationParameters on a short frame", [&] {
         OptraAdjustParams out{};
         OptraCalibResult result;
         result.status = 5;
         EXPECT_FALSE(optra->setupCalibrationParameters(9, false, std::vector<std::uint8_t>(512 * 64 * 3 - 1), &out,
                                                        &result));
         EXPECT_EQ(result.status, -1);
       },
       {}},
      {"setupCalibrationParametersRaw on an empty developed frame", [&] {
         OptraCalibResult result;
         EXPECT_FALSE(optra->setupCalibrationParametersRaw(0, false, std::vector<std::uint8_t>(112, 0), nullptr,
                                                           &result));
         EXPECT_EQ(result.status, -1);
       },
       {}},
  };
  for (const Row& row : rows) {
    fake->ClearCalls();
    row.call();
    const std::vector<std::string> calls = fake->Calls();
    ASSERT_EQ(calls.size() >= row.calls.size(), true) << row.slot << ": " << calls.size() << " calls";
    if (row.calls.empty()) {
      EXPECT_TRUE(calls.empty()) << row.slot << ": " << (calls.empty() ? "" : calls[0]);
    }
    // The expected calls appear in this order (others may come between).
    std::size_t at = 0;
    for (const std::string& expected : row.calls) {
      const bool prefix = expected.back() == '(';
      while (at < calls.size() && !(prefix ? calls[at].rfind(expected, 0) == 0 : calls[at] == expected)) ++at;
      EXPECT_LT(at, calls.size()) << row.slot << ": no " << expected;
      ++at;
    }
  }
  // What the calibration slots stored.
  EXPECT_EQ(optra->GetOptraCalibrationPrams(), adjust);
  EXPECT_EQ(optra->GetOptraCalibrationResult().status, 0);
}

TEST_F(OptraFilterGraph, FailuresReportCodeSixAndDeliverNothing) {
  Build(512, 64);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  Fake()->fail = true;
  ASSERT_EQ(Send(0), S_OK);
  ASSERT_EQ(Send(1), S_OK);
  // A frame shorter than the input size.
  ASSERT_EQ(source->Pin()->Send(std::vector<std::uint8_t>(kFrameDataHeaderSize + 100, 1), 2000), S_OK);
  Settle();
  Fake()->fail = false;
  ASSERT_EQ(source->Pin()->Send(std::vector<std::uint8_t>(kFrameDataHeaderSize + 100, 1), 3000), S_OK);
  ASSERT_EQ(Send(4), S_OK);
  ASSERT_TRUE(WaitForSamples(1));
  Settle();
  const std::vector<RecordedSample> samples = recorder->Samples();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_TRUE(HasPattern(samples[0], 1024, 512, 1, 4));
  EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{6, 6, 6, 6}));
}

TEST_F(OptraFilterGraph, WithoutATransformFramesAreNotDeliveredAndUpdateProcessorDoesNothing) {
  OptraProcessorChoice none;
  none.kind = 3;
  Build(512, 64, FlatSetting(), none);
  EXPECT_TRUE(made.empty());
  ASSERT_EQ(OutWidth(), 1024u);
  OptraProcessorChoice cpu;
  optra->UpdateProcessor(&cpu);
  EXPECT_TRUE(made.empty());
  double x = 1, y = 1;
  EXPECT_FALSE(optra->ConvertPointerCoordinates(0, 0, 0, &x, &y));
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_EQ(Send(0), S_OK);
  Settle();
  EXPECT_TRUE(recorder->Samples().empty());
  EXPECT_EQ(log.Codes(), std::vector<std::int32_t>{6});

  // A later updateOptra sets up again and the running thread gets the
  // transform behind its gate.
  VROptraSetting setting = FlatSetting();
  optra->updateOptra(&setting, &cpu, false, false);
  ASSERT_EQ(made.size(), 1u);
  ASSERT_NE(Fake(), nullptr);
  EXPECT_EQ(filter->ApplyThread()->Transform(), Fake());
  ASSERT_EQ(Send(1), S_OK);
  ASSERT_TRUE(WaitForSamples(1));
  EXPECT_TRUE(HasPattern(recorder->Samples().at(0), 1024, 512, 1, 1));
}

TEST_F(OptraFilterGraph, ANewDecodeLevelReachesTheTypeAfterAReconnect) {
  VROptraSetting half = FlatSetting();
  half.decodeLevel = 2;
  Build(2048, 16, half);
  ASSERT_EQ(OutWidth(), 1024u);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_EQ(Send(0), S_OK);
  ASSERT_TRUE(WaitForSamples(1));
  ASSERT_TRUE(SUCCEEDED(control->Stop()));

  optra->SetDecodeLevel(1);
  ASSERT_EQ(OutWidth(), 2048u);
  EXPECT_EQ(filter->ApplyThread()->OutputWidth(), 2048u);
  // The renderer's samples are of the old size: nothing goes out.
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_EQ(Send(1), S_OK);
  Settle();
  EXPECT_EQ(recorder->Samples().size(), 1u);
  EXPECT_TRUE(log.Codes().empty());
  ASSERT_TRUE(SUCCEEDED(control->Stop()));

  ASSERT_EQ(builder->Reconnect(PinOf(optraBase.Get(), 1).Get()), S_OK);
  EXPECT_EQ(recorder->ConnectedType().Read<std::int32_t>(76), 2048);
  EXPECT_EQ(recorder->ConnectedType().Read<std::int32_t>(80), 1024);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_EQ(Send(2), S_OK);
  ASSERT_TRUE(WaitForSamples(2));
  EXPECT_TRUE(HasPattern(recorder->Samples().at(1), 2048, 1024, 1, 2));
}

TEST_F(OptraFilterGraph, UpdateProcessorDuringPlaybackSwapsBetweenFrames) {
  Build(256, 16);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  std::atomic<bool> sending{true};
  std::atomic<std::uint32_t> sent{0};
  std::thread feeder([&] {
    for (std::uint32_t k = 0; sending.load() && k < 200; ++k) {
      if (Send(k) != S_OK) break;
      sent = k + 1;
    }
  });
  OptraProcessorChoice cpu;
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(15ms);
    optra->UpdateProcessor(&cpu);
  }
  sending = false;
  feeder.join();
  ASSERT_TRUE(WaitForSamples(sent.load()));
  EXPECT_EQ(made.size(), 5u);
  const std::vector<RecordedSample> samples = recorder->Samples();
  ASSERT_EQ(samples.size(), sent.load());
  std::uint8_t last = 0;
  for (std::uint32_t k = 0; k < samples.size(); ++k) {
    // Every frame is one transform's whole picture, and the transforms
    // follow each other in the order they were made.
    const std::uint8_t id = PatternId(samples[k]);
    EXPECT_TRUE(HasPattern(samples[k], 1024, 512, id, k)) << k;
    EXPECT_GE(id, last);
    last = id;
  }
  // The new transform had the settings replayed before its first frame.
  const std::vector<std::string> calls = Fake()->Calls();
  const auto replay = std::find(calls.begin(), calls.end(), "SetInputPixelFormat(0)");
  const auto first = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Convert(", 0) == 0; });
  EXPECT_LT(replay - calls.begin(), first - calls.begin());
}

// Paused, the renderer keeps its first sample and the output samples run
// out: the worker then waits for one that may never come. Replacing the
// transform must not wait for that.
TEST_F(OptraFilterGraph, UpdateProcessorOnAPausedGraphWithNoFreeOutputSampleReturns) {
  Build(256, 16);
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  // One sample held by the renderer, the rest of the output samples queued
  // for delivery, one frame taken by the worker and two more behind it.
  const std::uint32_t outputs = KRXStatic::GetInstance().VideoBufferCount();
  const std::uint32_t frames = outputs + 3;
  std::thread feeder([&] {
    for (std::uint32_t k = 0; k < frames; ++k)
      if (Send(k) != S_OK) break;
  });
  feeder.join();
  ASSERT_TRUE(recorder->WaitForFirstSamples(1, 10s));
  // The worker has taken the last frame it can take and waits for an output
  // sample: two frames stay in its queue.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (filter->ApplyThread()->Queue().Count() != 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(filter->ApplyThread()->Queue().Count(), 2u);

  OptraProcessorChoice cpu;
  auto update = std::async(std::launch::async, [&] { optra->UpdateProcessor(&cpu); });
  const bool returned = update.wait_for(10s) == std::future_status::ready;
  if (!returned) control->Stop();  // lets the worker go, so the test ends
  update.wait();
  EXPECT_TRUE(returned);
  EXPECT_EQ(made.size(), 2u);

  // Playing again, the held frames are converted by the new transform.
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(WaitForSamples(frames));
  EXPECT_EQ(PatternId(recorder->Samples().back()), 2);
}

TEST_F(OptraFilterGraph, FlushAndNewSegmentGoThroughInOrder) {
  Build(256, 16);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_EQ(Send(0), S_OK);
  ASSERT_TRUE(WaitForSamples(1));
  ASSERT_EQ(PinOf(optraBase.Get(), 0)->BeginFlush(), S_OK);
  ASSERT_EQ(PinOf(optraBase.Get(), 0)->EndFlush(), S_OK);
  ASSERT_EQ(PinOf(optraBase.Get(), 0)->NewSegment(5000, 9000, 1.0), S_OK);
  ASSERT_EQ(Send(1), S_OK);
  ASSERT_TRUE(WaitForSamples(2));
  EXPECT_EQ(recorder->FlushCount(), 1);
  EXPECT_GE(recorder->NewSegmentCount(), 1);
  EXPECT_EQ(recorder->LastSegmentStart(), 5000);
  ASSERT_EQ(PinOf(optraBase.Get(), 0)->EndOfStream(), S_OK);
  EXPECT_TRUE(recorder->WaitForEndOfStream(1, 10s));
}

// Flush after flush, each followed at once by a new segment and a frame:
// the worker that found its queue empty as a flush ended must not take the
// segment and the frame queued just after it for the flush's to drop.
TEST_F(OptraFilterGraph, ASegmentAndFrameRightAfterAFlushAreKept) {
  Build(256, 16);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_EQ(Send(0), S_OK);
  ASSERT_TRUE(WaitForSamples(1));
  for (std::uint32_t round = 1; round <= 40; ++round) {
    ASSERT_EQ(PinOf(optraBase.Get(), 0)->BeginFlush(), S_OK);
    ASSERT_EQ(PinOf(optraBase.Get(), 0)->EndFlush(), S_OK);
    const hlx::dshow::REFERENCE_TIME start = 5000 + round;
    ASSERT_EQ(PinOf(optraBase.Get(), 0)->NewSegment(start, start + 4000, 1.0), S_OK);
    ASSERT_EQ(Send(round), S_OK);
    ASSERT_TRUE(WaitForSamples(round + 1)) << "round " << round;
    ASSERT_EQ(recorder->LastSegmentStart(), start) << "round " << round;
  }
}

TEST_F(OptraFilterGraph, StopApplyThreadTwice) {
  Build(256, 16);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_EQ(Send(0), S_OK);
  ASSERT_TRUE(WaitForSamples(1));
  ASSERT_TRUE(SUCCEEDED(control->Stop()));
  optra->StopApplyThread();
  optra->StopApplyThread();
  // A sample after the end is dropped with the queue.
  EXPECT_EQ(filter->Receive(nullptr), S_OK);
  EXPECT_EQ(recorder->Samples().size(), 1u);
  // No worker is left to take a flush marker: a flush still ends.
  ComPtr<IPin> input = PinOf(optraBase.Get(), 0);
  EXPECT_TRUE(hlx::testing::EndsWithin(10s, [input] {
    input->BeginFlush();
    input->EndFlush();
  }));
}

// The apply thread's queue held behind its closed run gate.
TEST(OptraApplyThread, LateSamplesGoUpToAMarkerAndTheNewestStays) {
  VROptraSetting setting = FlatSetting();
  OptraConfig settings(setting, 256, 16, false);
  TVROptraApplyThread thread(nullptr, &settings);
  thread.CloseGate();
  // Past its first look at the empty queue, the worker waits for entries.
  std::this_thread::sleep_for(30ms);
  std::atomic<int> ended{0};
  const auto push = [&](std::uint8_t id, REFERENCE_TIME start) { thread.Queue().Push(tvrflts::testing::Unit(id, start, false, &ended)); };

  // One entry: nothing goes.
  push(0, 0);
  thread.RemoveLateSample(1'000'000);
  EXPECT_EQ(thread.Queue().Count(), 1u);
  thread.ClearQueue();
  EXPECT_EQ(ended.load(), 1);

  // Three late samples and one on time: the three go.
  for (std::uint8_t k = 0; k < 3; ++k) push(k, k * 1000);
  push(3, 50'000);
  thread.RemoveLateSample(10'000);
  EXPECT_EQ(thread.Queue().Count(), 1u);
  EXPECT_EQ(ended.load(), 4);
  thread.ClearQueue();
  EXPECT_EQ(ended.load(), 5);

  // A marker ends the walk; a flush marker survives clearing.
  push(4, 0);
  thread.Queue().PushFlush();
  push(5, 0);
  push(6, 0);
  thread.RemoveLateSample(10'000);
  EXPECT_EQ(thread.Queue().Count(), 3u);
  thread.ClearQueue();
  EXPECT_EQ(thread.Queue().Count(), 1u);  // the flush marker
  thread.OpenGate();
  // The worker reaches the marker and reports the flush done.
  thread.FlushDone().Wait();
  thread.StopApplyThread();
  // Every sample pushed was let go exactly once: eight in all.
  EXPECT_EQ(ended.load(), 8);
}

}  // namespace
