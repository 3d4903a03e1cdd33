#pragma once
// Picture buffers for libavcodec that outlive its decoder contexts. The
// default allocator zeroes every buffer of a new context and gives fresh
// pages to each, so a stream that re-opens its decoder at every export (or
// a new stream) paid for clearing some twenty 4K pictures before its first
// one came out. These buffers come from pools shared by the process's
// streams, are never cleared (the decoder writes every sample it outputs),
// and are returned to the system when the last stream is released.
extern "C" {
#include <libavcodec/avcodec.h>
}

namespace mcdec {

// A get_buffer2 callback for video decoders with direct rendering; others
// get libavcodec's own buffers.
int GetPictureBuffer(AVCodecContext* context, AVFrame* frame, int flags);

// Counts the streams that use the pools; the last release frees them.
void RetainPicturePools();
void ReleasePicturePools();

}  // namespace mcdec
