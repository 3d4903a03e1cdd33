#include "outside/mcdec/McDecFramePool.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace mcdec {
namespace {

// Plane starts and strides on 64 bytes: the widest vector loads libavcodec
// makes (AVX-512).
constexpr std::size_t kAlign = 64;

// What the pools may keep while no stream lives, so that the next chain's
// first export finds its pictures made (some twenty 4K pictures fit; a
// pool of 8K 4:2:2 pictures does not and is freed).
constexpr std::size_t kIdleBytes = std::size_t{1} << 30;

std::mutex g_poolLock;
int g_streams = 0;
bool g_unloading = false;  // the library is being unloaded or the process ends
// Of every buffer the pools made (they free none before their end). Counted
// without g_poolLock: the pools' allocator runs under a pool's own lock,
// which ending the pools takes under g_poolLock.
std::atomic<std::size_t> g_pooledBytes{0};

// The pools by buffer size, made with the first one. Only a pointer, which
// stays valid while the library is loaded: a stream may be released after
// this library's static objects are gone (its owner's end comes later at
// exit), and its release must still find the pools to end them.
std::map<std::size_t, AVBufferPool*>* g_pools = nullptr;

// Under g_poolLock, with no stream living: ends every pool. A pool goes
// once its last buffer is back; none is out when no stream lives.
void EndPools() {
  if (g_pools != nullptr) {
    for (auto& entry : *g_pools) av_buffer_pool_uninit(&entry.second);
    delete g_pools;
    g_pools = nullptr;
  }
  g_pooledBytes.store(0);
}

// The pools kept for the next stream are ended when the library is unloaded
// or the process ends. While a stream still lives its decoder may take
// buffers, so they are left to the release of the last stream, which then
// ends them whatever their size.
struct PoolsAtUnload {
  ~PoolsAtUnload() {
    std::lock_guard<std::mutex> hold(g_poolLock);
    g_unloading = true;
    if (g_streams == 0) EndPools();
  }
} g_poolsAtUnload;

std::size_t AlignUp(std::size_t v) { return (v + kAlign - 1) / kAlign * kAlign; }

// The pools' allocator: uncleared memory, counted. Called with the pool's
// own lock held, so it takes no lock of ours.
AVBufferRef* CountedAlloc(void*, std::size_t size) {
  AVBufferRef* buffer = av_buffer_alloc(size);
  if (buffer != nullptr) g_pooledBytes.fetch_add(size);
  return buffer;
}

AVBufferRef* TakeBuffer(std::size_t size) {
  AVBufferPool* pool = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_poolLock);
    if (g_pools == nullptr) g_pools = new (std::nothrow) std::map<std::size_t, AVBufferPool*>();
    if (g_pools == nullptr) return nullptr;
    AVBufferPool*& entry = (*g_pools)[size];
    if (entry == nullptr) entry = av_buffer_pool_init2(size, nullptr, CountedAlloc, nullptr);
    pool = entry;
  }
  // A pool is ended only when no stream lives, so none is ended under a
  // stream's decoder that is taking a buffer.
  return pool != nullptr ? av_buffer_pool_get(pool) : nullptr;
}

}  // namespace

int GetPictureBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
  if ((context->codec->capabilities & AV_CODEC_CAP_DR1) == 0 || frame->format < 0 || frame->width <= 0 ||
      frame->height <= 0)
    return avcodec_default_get_buffer2(context, frame, flags);
  const auto format = static_cast<AVPixelFormat>(frame->format);
  int width = frame->width;
  int height = frame->height;
  int strideAlign[AV_NUM_DATA_POINTERS];
  avcodec_align_dimensions2(context, &width, &height, strideAlign);
  // A width on 128 pixels gives every plane of the decoders' formats a
  // stride on 64 bytes (chroma planes are at least half as wide).
  width = (width + 127) / 128 * 128;
  int linesize[4] = {};
  if (av_image_fill_linesizes(linesize, format, width) < 0) return avcodec_default_get_buffer2(context, frame, flags);
  const std::ptrdiff_t strides[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
  std::size_t planeSize[4] = {};
  if (av_image_fill_plane_sizes(planeSize, format, height, strides) < 0)
    return avcodec_default_get_buffer2(context, frame, flags);
  // Each plane starts aligned, with room for the decoders' reads past a
  // plane's end; the buffer itself may start anywhere av_malloc puts it.
  std::size_t total = kAlign;
  for (std::size_t size : planeSize) total += size != 0 ? AlignUp(size) + kAlign : 0;
  AVBufferRef* buffer = TakeBuffer(total);
  if (buffer == nullptr) return AVERROR(ENOMEM);
  const auto base = reinterpret_cast<std::uintptr_t>(buffer->data);
  std::uint8_t* at = buffer->data + (AlignUp(base) - base);
  for (int i = 0; i < 4; ++i) {
    if (planeSize[i] == 0) break;
    frame->data[i] = at;
    frame->linesize[i] = linesize[i];
    at += AlignUp(planeSize[i]) + kAlign;
  }
  frame->buf[0] = buffer;
  frame->extended_data = frame->data;
  return 0;
}

void RetainPicturePools() {
  std::lock_guard<std::mutex> hold(g_poolLock);
  ++g_streams;
}

void ReleasePicturePools() {
  std::lock_guard<std::mutex> hold(g_poolLock);
  if (--g_streams > 0 || (g_pooledBytes.load() <= kIdleBytes && !g_unloading)) return;
  EndPools();
}

}  // namespace mcdec
