// libmc_dec_avc.so: the H.264 entry point.
#include <cstring>

#include "outside/mcdec/McDecStream.h"
#include "platform/hlx_export.h"

// The compare reads 72 bytes of settings, so a shorter record must not be passed; one nonzero byte
// gives null.
extern "C" HLX_EXPORT mc_stream* createDecoderAVC(void* callbacks, void* reserved, const void* settings) {
  static const unsigned char kZero[72] = {};
  if (!callbacks || reserved || !settings || std::memcmp(settings, kZero, sizeof kZero) != 0) return nullptr;
  return mcdec::CreateStream(mcdec::Codec::kH264);
}
