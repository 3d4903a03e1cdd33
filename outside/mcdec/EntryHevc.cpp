// libmc_dec_hevc.so: the HEVC entry point.
#include <cstdint>
#include <cstring>

#include "outside/mcdec/McDecStream.h"
#include "platform/hlx_export.h"

extern "C" HLX_EXPORT mc_stream* createDecoderHEVC(void* callbacks, void* callbacks2, const void* settings) {
  if (!callbacks || !callbacks2 || !settings) return nullptr;
  unsigned char expected[56] = {};
  // Eight 0xFF bytes are a 64-bit -1 in either byte order; the initializer leaves the other 48
  // zero, which completes the pattern settings must match.
  std::memset(expected, 0xFF, 8);
  if (std::memcmp(settings, expected, sizeof expected) != 0) return nullptr;
  return mcdec::CreateStream(mcdec::Codec::kHevc);
}
