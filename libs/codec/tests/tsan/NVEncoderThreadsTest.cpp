// The GPU encoder's locks: loading the host from several threads at once,
// and a host that delivers outputs on its own thread while pictures are
// being queued.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "libs/codec/HLXNVEncoder.h"
#include "libs/codec/tests/fakehost/FakeGpuEncBridge.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"

namespace {

const std::string& FakePath() {
  static const std::string path = hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "hlx_codec_fake_gpuencbridge");
  return path;
}

TEST(NVEncoderThreads, ConcurrentLoadsAllSeeTheOneModule) {
  const std::u16string path = hlx::text::Utf8ToUtf16(FakePath());
  std::atomic<int> loaded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (HLXNVEncoder::LoadEncoderModule(path.c_str())) ++loaded;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(loaded, 8);
}

struct Delivered {
  std::vector<std::int64_t> numbers;
};

std::intptr_t Collect(const std::uint8_t*, std::uint32_t, const HLXEncodedFrameInfo* info, void* user) {
  static_cast<Delivered*>(user)->numbers.push_back(info->frameNumber);
  return 0;
}

TEST(NVEncoderThreads, OutputsFromTheHostsThreadTakeQueuedNumbersSafely) {
  ASSERT_TRUE(HLXNVEncoder::LoadEncoderModule(hlx::text::Utf8ToUtf16(FakePath()).c_str()));
  hlx::dynlib::Library module;
  ASSERT_TRUE(module.Open(FakePath()));
  module.Function<FakeGpuEncBridgeResetFn>("FakeGpuEncBridgeReset")();
  fakehost::State& host = *module.Function<FakeGpuEncBridgeStateFn>("FakeGpuEncBridgeState")();

  HLXH264EncodeParam param;
  param.codec = 2;
  std::unique_ptr<HLXNVEncoder> encoder(HLXNVEncoder::CreateEncoder());
  Delivered out;
  ASSERT_TRUE(encoder->InitializeOnDevice(0, param, &Collect, &out));

  constexpr int kPictures = 2000;
  std::atomic<int> queued{0};
  std::thread feeder([&] {
    int picture = 0;
    for (int n = 0; n < kPictures; ++n) {
      encoder->EncodeFrame(n, &picture, 0);
      ++queued;
    }
  });
  std::thread deliverer([&] {
    for (int n = 0; n < kPictures; ++n) {
      while (queued.load() <= n) std::this_thread::yield();
      gpuenc::OutputRecord record{};
      record.frameValue = n;
      static const std::uint8_t bytes[] = {0, 0, 1};
      record.data = bytes;
      record.size = sizeof bytes;
      host.callback(&record, host.context);
    }
  });
  feeder.join();
  deliverer.join();
  ASSERT_EQ(out.numbers.size(), static_cast<std::size_t>(kPictures));
  for (int n = 0; n < kPictures; ++n) EXPECT_EQ(out.numbers[n], n);
}

}  // namespace
