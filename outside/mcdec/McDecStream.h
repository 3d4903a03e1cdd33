#pragma once
// The decoder stream behind both libraries: libavcodec decodes, the frame
// is written into the caller's planes in the FourCC it asks for.
#include "outside/mcdec/McDecApi.h"

namespace mcdec {

enum class Codec { kH264, kHevc };

// A new stream for the codec; null when the decoder cannot be found.
mc_stream* CreateStream(Codec codec);

}  // namespace mcdec
