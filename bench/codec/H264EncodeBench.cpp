// H.264 encode of 300 NV12 pictures of 4096 x 2048 through the codec
// library, as the multiplexer drives it; the "fps" counter is pictures per
// second of wall time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "libs/codec/HLXH264VideoEncoder.h"

namespace {

// Encodes the same synthetic sequence with two settings: intra pictures alone, and groups of 15
// with two B-frames. The source pictures are made once, before the timed loop. Each iteration then
// creates an encoder, feeds it the samples, flushes it and checks the number of pictures the
// callback counted, so set-up and flush are part of the measured time.
constexpr int kFrames = 300;
constexpr std::uint32_t kWidth = 4096, kHeight = 2048;
// One picture takes 12,582,912 bytes, so eight need about 100 MB where 300 separate ones would
// need almost 3.8 GB.
constexpr int kSources = 8;

// A few moving pictures, reused in turn, so the encoder sees motion.
const std::vector<std::vector<std::uint8_t>>& SourcePictures() {
  static const std::vector<std::vector<std::uint8_t>> pictures = [] {
    std::vector<std::vector<std::uint8_t>> p(kSources);
    const std::size_t luma = std::size_t{kWidth} * kHeight;
    for (int n = 0; n < kSources; ++n) {
      p[n].resize(luma + luma / 2);
      // The seed depends on the picture number alone, so every run encodes the same bytes.
      std::uint32_t seed = 12345u + n;
      for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
          // Unsigned overflow wraps, which this generator relies on. Two of its high bits become
          // noise from 0 to 3.
          seed = seed * 1664525u + 1013904223u;
          // A gradient drifting by four pixels a picture, with a little noise.
          p[n][y * kWidth + x] = static_cast<std::uint8_t>(((x + 4 * n) ^ (y / 8)) & 0xFF) ^ ((seed >> 28) & 3);
        }
      }
      // The chroma bytes stay between 128 and 143, and their pattern moves by one byte with each
      // picture.
      for (std::size_t i = luma; i < p[n].size(); ++i) p[n][i] = static_cast<std::uint8_t>(128 + ((i + n) & 15));
    }
    return p;
  }();
  return pictures;
}

void CountOutput(hlx::mf::Sample*, const HLXEncodedFrameInfo*, void* user) { ++*static_cast<int*>(user); }

void EncodeSequence(benchmark::State& state, std::uint32_t gopSize, std::uint32_t bFrames) {
  const auto& sources = SourcePictures();
  HLXH264EncodeParam param;  // 4096 x 2048, 30000/1001, High, ratio 80
  param.gopSize = gopSize;
  param.bFrames = bFrames;
  for (auto _ : state) {
    // Declared before the encoder and so destroyed after it, which keeps the callback's pointer
    // valid for the encoder's whole life.
    int outputs = 0;
    std::unique_ptr<HLXH264VideoEncoder> encoder(HLXH264VideoEncoder::CreateEncoder());
    if (!encoder || !encoder->Initialize(param, &CountOutput, &outputs)) {
      state.SkipWithError("encoder set-up failed");
      return;
    }
    for (int n = 0; n < kFrames; ++n) {
      std::shared_ptr<hlx::mf::MediaBuffer> buffer;
      std::shared_ptr<hlx::mf::Sample> sample;
      encoder->CreateInputBuffer(buffer);
      // Picture 8 is source 0 again, so the gradient jumps back by 28 pixels at every eighth
      // picture.
      const auto& picture = sources[n % kSources];
      std::memcpy(buffer->Data(), picture.data(), picture.size());
      // Copying into the buffer does not tell it how much of it is filled, so the length is set
      // separately.
      buffer->SetCurrentLength(static_cast<std::uint32_t>(picture.size()));
      encoder->CreateInputSample(buffer, n, sample);
      if (!encoder->Encode(n, sample.get())) {
        state.SkipWithError("encode failed");
        return;
      }
    }
    // A null sample ends the stream. Pictures the encoder still holds back, as it may with
    // B-frames, must come out here before they are counted.
    encoder->Encode(-1, nullptr);
    if (outputs != kFrames) state.SkipWithError("pictures missing");
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                             benchmark::Counter::kIsRate);
}

void BM_H264Encode4096x2048AllIntra(benchmark::State& state) { EncodeSequence(state, 1, 0); }
void BM_H264Encode4096x2048Gop15B2(benchmark::State& state) { EncodeSequence(state, 15, 2); }

}  // namespace

BENCHMARK(BM_H264Encode4096x2048AllIntra)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_H264Encode4096x2048Gop15B2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
