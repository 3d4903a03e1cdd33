// The AAC decoder's inputs come from movie files: a sample entry and access
// units of any content. Layout of a fuzz input: one byte of entry length
// (up to 64), the entry, then units as a 16-bit big-endian length and bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/codec/HLXAACAudioDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t entrySize = data[0] % 65;
  if (1 + entrySize > size) return 0;
  std::unique_ptr<HLXAACAudioDecoder> decoder(HLXAACAudioDecoder::CreateDecoder());
  if (!decoder || !decoder->Initialize(data + 1, static_cast<std::uint32_t>(entrySize), nullptr, nullptr)) return 0;
  std::vector<std::uint8_t> out(16384);
  std::size_t at = 1 + entrySize;
  std::int64_t frame = 0;
  while (at + 2 <= size) {
    std::size_t n = (std::size_t{data[at]} << 8) | data[at + 1];
    at += 2;
    if (n > size - at) n = size - at;
    std::uint32_t written = 0;
    decoder->DecodeAndFetch(frame++, data + at, static_cast<std::uint32_t>(n), out.data(),
                            static_cast<std::uint32_t>(out.size()), &written);
    if (written > out.size()) __builtin_trap();
    at += n;
    if (frame % 7 == 0) decoder->Flush();
  }
  std::uint32_t written = 0;
  decoder->DecodeAndFetch(frame, nullptr, 0, out.data(), static_cast<std::uint32_t>(out.size()), &written);
  return 0;
}
