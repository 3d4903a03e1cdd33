// libFuzzer target of the MP4 stream manager's byte helpers: the start-code
// conversion for every length-field size, the PCM interleave and top-byte
// copy for any sample width, and the configuration lookups of sample
// entries. The first byte picks the length size and sample width; the rest
// is the sample (and, split in two, the two PCM tracks).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/filters/Mp4SampleBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned lengthSize = data[0] & 7u;             // 0 and 5 to 7 are refused
  const std::uint32_t bytesPerSample = (data[0] >> 3) & 7u;  // 0 and 1 are refused
  const std::uint8_t* body = data + 1;
  const std::size_t n = size - 1;

  std::vector<std::uint8_t> inPlace(body, body + n);
  const bool converted =
      tvrflts::ConvertToStartCodes(inPlace.empty() ? nullptr : inPlace.data(), static_cast<std::uint32_t>(n));
  std::vector<std::uint8_t> appended;
  const bool appendedOk = tvrflts::AppendAsStartCodes(body, n, lengthSize, appended);
  // With four-byte lengths both forms give the same bytes, and the
  // appending form never loses a byte.
  if (lengthSize == 4 && n != 0 && (converted != appendedOk || appended != inPlace)) __builtin_trap();
  if (lengthSize >= 1 && lengthSize <= 4 && n != 0 && appended.size() < n) __builtin_trap();

  const std::size_t half = n / 2;
  std::vector<std::uint8_t> pcm;
  if (tvrflts::AppendInterleavedPcm(body, half, body + half, n - half, bytesPerSample, pcm) &&
      pcm.size() != 4 * ((n - half < half ? n - half : half) / bytesPerSample))
    __builtin_trap();
  pcm.clear();
  tvrflts::AppendTopTwoBytes(body, n, bytesPerSample, pcm);

  tvrflts::AudioDecoderConfig(body, n);
  tvrflts::NalLengthSize(body, n);
  return 0;
}
