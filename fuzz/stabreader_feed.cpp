// The frame reader's synchronous decoder on arbitrary samples: the input is
// cut into samples (a 16-bit big-endian length before each), every one is
// length-prefix converted and fed through the decoder's work buffer to a
// recording wrapper that consumes a varying share of each feed and now and
// then reports a picture. Seeds: corpus/stabreader_feed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "libs/stabreader/SyncDecoder.h"
#include "libs/stabreader/tests/SyntheticEntries.h"

namespace {

// Consumes part of what it is fed (from a byte of the feed) and reports a
// picture for every third feed; checks each feed lies inside what it was
// given.
class RecordingDecoder : public IMCDecoder {
 public:
  bool loadLibrary(const std::u16string&) override { return true; }
  void unloadLibrary() override {}
  bool open(bool, std::uint32_t threads) override {
    threadsUsed_ = threads;
    return true;
  }
  bool decode(const std::uint8_t* data, std::int32_t size, std::uint32_t& consumed, std::uint32_t fourCC,
              std::uint8_t* output, std::uint32_t capacity, std::uint32_t& pictureSize, std::uint8_t& statusBit,
              bool& failedPicture) override {
    consumed = 0;
    pictureSize = 0;
    statusBit = 0;
    failedPicture = false;
    if (data != nullptr && size > 0) {
      volatile std::uint8_t sum = 0;
      for (std::int32_t i = 0; i < size; ++i) sum = sum + data[i];  // every byte fed must be readable
      consumed = static_cast<std::uint32_t>(size) - (data[0] % 3 == 0 ? std::min<std::uint32_t>(size, 7) : 0);
    }
    if (++feeds % 3 == 0 && capacity >= frameSize(4, 2, fourCC)) {
      std::memset(output, 0x80, frameSize(4, 2, fourCC));
      pictureSize = frameSize(4, 2, fourCC);
    }
    return true;
  }
  bool queryStreamFlag() override { return false; }
  bool setDecodeMode(std::uint32_t) override { return true; }
  bool reset() override { return true; }

 private:
  std::uint32_t feeds = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::vector<std::vector<std::uint8_t>> samples;
  std::size_t at = 1;
  while (at + 2 <= size && samples.size() < 64) {
    const std::size_t length = std::min<std::size_t>((std::size_t(data[at]) << 8) | data[at + 1], size - at - 2);
    samples.emplace_back(data + at + 2, data + at + 2 + length);
    at += 2 + length;
  }
  if (samples.empty()) return 0;
  // The conversion alone, on a copy of each sample.
  for (std::vector<std::uint8_t> copy : samples) ConvertLengthPrefixed(copy.data(), copy.size());

  SyncDecoderSource src;
  src.sampleEntry = stabreader_test::OneOfEachHvc1Entry(4, 2);
  src.gopLength = 1 + data[0] % 8;
  src.sampleCount = static_cast<std::uint32_t>(samples.size());
  for (const auto& s : samples) src.maxSampleSize = std::max<std::uint32_t>(src.maxSampleSize, std::uint32_t(s.size()));
  src.maxSampleSize = std::max<std::uint32_t>(src.maxSampleSize, 1);
  src.width = 4;
  src.height = 2;
  src.readSample = [&samples](std::uint32_t index, std::uint8_t* bytes, std::uint32_t capacity, std::uint32_t& read) {
    if (index >= samples.size()) return false;
    read = std::min<std::uint32_t>(capacity, std::uint32_t(samples[index].size()));
    if (read > 0) std::memcpy(bytes, samples[index].data(), read);
    return true;
  };
  CSyncDecoder_MC decoder;
  decoder.UseDecoder(std::make_unique<RecordingDecoder>());
  if (!decoder.open(std::move(src), u"/nonexistent")) return 0;
  std::vector<std::uint8_t> picture(decoder.outputSize(kFourCC_NV12));
  // Frames in order, then one asked out of order.
  const std::uint32_t count = static_cast<std::uint32_t>(samples.size());
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t outFrame = 0;
    bool got = false;
    std::uint8_t bit = 0;
    if (!decoder.decode(k, false, kFourCC_NV12, picture.data(), std::int32_t(picture.size()), outFrame, got, bit))
      break;
    if (outFrame >= count) __builtin_trap();
  }
  std::uint32_t outFrame = 0;
  bool got = false;
  std::uint8_t bit = 0;
  decoder.decode(data[0] % count, false, kFourCC_NV12, picture.data(), std::int32_t(picture.size()), outFrame, got,
                 bit);
  return 0;
}
