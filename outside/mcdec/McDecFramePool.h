#pragma once
// Picture buffers for libavcodec that outlive its decoder contexts. The
// default allocator zeroes every buffer of a new context and gives fresh
// pages to each, so a new stream paid for clearing and faulting in some
// twenty 4K pictures before its first one came out. These buffers come
// from pools shared by the process's streams and are never cleared (the
// decoder writes every sample it outputs). When the last stream is
// released the pools stay for the next one while they hold at most 1 GiB,
// and are returned to the system otherwise; at unload or exit they are
// returned with the last stream.
extern "C" {
#include <libavcodec/avcodec.h>
}

namespace mcdec {

// A get_buffer2 callback for video decoders with direct rendering; others
// get libavcodec's own buffers.
int GetPictureBuffer(AVCodecContext* context, AVFrame* frame, int flags);

// Counts the streams that use the pools; the last release frees them
// unless they are small enough to keep.
void RetainPicturePools();
void ReleasePicturePools();

}  // namespace mcdec
