// The frame reader's synchronous decoder on arbitrary samples: the input is
// cut into samples (a 16-bit big-endian length before each), every one is
// length-prefix converted and fed through the decoder's work buffer to a
// recording wrapper that consumes a varying share of each feed and now and
// then reports a picture. The first byte gives the sync interval (bits 0-2)
// and, with bit 3 set, makes the first cut the sample entry whose parameter
// sets the decoder reads (avc1 or hvc1), in place of a fixed hvc1 entry.
// Seeds: corpus/stabreader_feed. Built with HLX_STABREADER_FEED_WRITE_SEEDS
// it writes seeds instead: sample entries of the fixture builders, each
// before a few samples (the corpus keeps those that add coverage).
#ifdef HLX_STABREADER_FEED_WRITE_SEEDS

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libs/stabreader/tests/SyntheticEntries.h"
#include "tests/support/boxes/BoxWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Cut(Bytes& out, const Bytes& piece) {
  out.push_back(static_cast<std::uint8_t>(piece.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(piece.size()));
  out.insert(out.end(), piece.begin(), piece.end());
}

// An avcC box: length size 4, the SPS and PPS units given.
Bytes AvcC(const std::vector<Bytes>& sps, const std::vector<Bytes>& pps) {
  Bytes c = {1, 0x64, 0x00, 0x1F, 0xFF, static_cast<std::uint8_t>(0xE0 | sps.size())};
  for (const Bytes& u : sps) {
    stabreader_test::PutBE(c, u.size(), 2);
    c.insert(c.end(), u.begin(), u.end());
  }
  c.push_back(static_cast<std::uint8_t>(pps.size()));
  for (const Bytes& u : pps) {
    stabreader_test::PutBE(c, u.size(), 2);
    c.insert(c.end(), u.begin(), u.end());
  }
  Bytes box;
  stabreader_test::PutBE(box, c.size() + 8, 4);
  box.insert(box.end(), {'a', 'v', 'c', 'C'});
  box.insert(box.end(), c.begin(), c.end());
  return box;
}

// A sample of length-prefixed units.
Bytes Sample(const std::vector<Bytes>& units) {
  Bytes s;
  for (const Bytes& u : units) {
    stabreader_test::PutBE(s, u.size(), 4);
    s.insert(s.end(), u.begin(), u.end());
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  namespace st = stabreader_test;
  namespace ts = hlx::testsupport;
  fs::create_directories(argv[1]);
  const fs::path folder(argv[1]);
  const Bytes sps = {0x67, 0x64, 0x00, 0x1F, 0xAC}, pps = {0x68, 0xEE, 0x3C, 0x80};
  const Bytes vps = {0x40, 0x01, 0x0C}, hsps = {0x42, 0x01, 0x01}, hpps = {0x44, 0x01, 0xC1};
  struct Seed {
    const char* name;
    Bytes entry;
  };
  const Seed seeds[] = {
      {"hvc1", st::OneOfEachHvc1Entry(4, 2)},
      {"hvc1_two_sps", st::Hvc1Entry({{32, vps}, {33, hsps}, {33, hsps}, {34, hpps}}, 4, 2)},
      {"hvc1_without_pps", st::Hvc1Entry({{32, vps}, {33, hsps}}, 4, 2)},
      {"hvc1_empty_vps", st::Hvc1Entry({{32, {}}, {33, hsps}, {34, hpps}}, 4, 2)},
      {"avc1", ts::VisualSampleEntry("avc1", 4, 2, "", 24, AvcC({sps}, {pps}))},
      {"avc1_two_pps", ts::VisualSampleEntry("avc1", 4, 2, "", 24, AvcC({sps}, {pps, pps}))},
      {"avc1_without_configuration", ts::VisualSampleEntry("avc1", 4, 2)},
  };
  for (const Seed& s : seeds) {
    Bytes input = {0x08 | 2};  // the entry from the input; a sync interval of 3
    Cut(input, s.entry);
    Cut(input, Sample({{0x65, 0x88, 0x84, 0x00}, {0x06, 0x05, 0x01}}));
    Cut(input, Sample({{0x41, 0x9A, 0x02}}));
    Cut(input, Sample({{0x01, 0x02}, {}}));
    std::ofstream(folder / s.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  }
  return 0;
}

#else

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
  std::vector<std::uint8_t> entry;
  if ((data[0] & 0x08) != 0) {
    entry = std::move(samples.front());
    samples.erase(samples.begin());
    if (samples.empty()) samples.emplace_back();
  } else {
    entry = stabreader_test::OneOfEachHvc1Entry(4, 2);
  }
  // The conversion alone, on a copy of each sample.
  for (std::vector<std::uint8_t> copy : samples) ConvertLengthPrefixed(copy.data(), copy.size());

  SyncDecoderSource src;
  src.sampleEntry = std::move(entry);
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

#endif
