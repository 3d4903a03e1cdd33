/*
 * Implements the decoder stream behind the C function table on top of libavcodec. Feed checks an
 * access unit, copies it into a packet and sends it to a decoder that is opened on first need;
 * ReceiveAll turns what comes back into events in a queue. Control moves the oldest event into
 * `current`, describes it, and through Fill converts its picture into the caller's planes. The
 * counts of units in and events out let the end of stream make up error events for units that gave
 * nothing. Nothing here locks the Stream, so calls on one stream must not overlap.
 */
#include "outside/mcdec/McDecStream.h"

#include "outside/mcdec/McDecBands.h"
#include "outside/mcdec/McDecFramePool.h"
#include "platform/sysinfo/WorkerCount.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace mcdec {
namespace {

constexpr std::uint32_t kFourccNV12 = MC_FOURCC('N', 'V', '1', '2');
constexpr std::uint32_t kFourccX210 = MC_FOURCC('X', '2', '1', '0');
constexpr std::uint32_t kFourccYUY2 = MC_FOURCC('Y', 'U', 'Y', '2');
constexpr std::uint32_t kFourccV210 = MC_FOURCC('v', '2', '1', '0');
constexpr std::uint32_t kFourccBGR3 = MC_FOURCC('B', 'G', 'R', '3');
constexpr int kMaxThreads = 16;
// libavcodec decodes one picture per frame thread and keeps each of them
// until its thread is done, so every thread holds a picture (12 MB at 4K
// 4:2:0, 33 MB at 4K 4:2:2 10-bit) besides the references. Past four
// threads a 4K stream decodes only about a tenth faster (a 150 Mbit/s 4K
// H.264 stream on eight busy cores: 58 to 62 pictures a second with four,
// 65 to 70 with eight), more than any 4K export takes, so threads asked for
// beyond four are not started: they would mostly hold pictures.
constexpr int kMaxFrameThreads = 4;

struct Event {
  AVFrame* frame = nullptr;  // null for an access unit that gave no picture
  bool error = false;
};

struct Stream {
  mc_stream base;  // first: the caller sees the table pointer
  Codec codec = Codec::kH264;
  const AVCodec* decoder = nullptr;
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* scratch = nullptr;
  SwsContext* sws = nullptr;
  int threads = 0;
  bool flushSent = false;
  // Access units handed to the decoder since it was opened, and the events
  // it gave back for them; at the end of a flush the difference becomes
  // error events, so no access unit goes without one.
  std::uint64_t unitsIn = 0;
  std::uint64_t eventsOut = 0;
  std::deque<Event> events;
  Event current;
  bool haveCurrent = false;
  // MC_REQ_PICTURE_INFO hands out the address of this member, so it has to live in the stream and
  // not in a local.
  mc_picture_info info{};
  std::uint32_t lastWidth = 0;
  std::uint32_t lastHeight = 0;
  bool sequenceKnown = false;
  bool interlacedSeen = false;
  std::vector<std::uint8_t> v210Scratch;
};

// The cast holds only while base is the first member, since CreateStream hands out the address of
// base.
Stream* Self(mc_stream* stream) { return reinterpret_cast<Stream*>(stream); }

void FreeEvent(Event& event) {
  if (event.frame) av_frame_free(&event.frame);
  event = Event{};
}

void DropEvents(Stream* s) {
  for (Event& event : s->events) FreeEvent(event);
  s->events.clear();
  if (s->haveCurrent) FreeEvent(s->current);
  s->haveCurrent = false;
}

// The two counters go to zero with the decoder they count for; stale ones would make the next
// flush invent error events or miss some.
void CloseDecoder(Stream* s) {
  if (s->context) avcodec_free_context(&s->context);
  s->flushSent = false;
  s->unitsIn = 0;
  s->eventsOut = 0;
}

bool OpenDecoder(Stream* s) {
  // The thread count is read only past this line, so a new one waits until MC_REQ_RESET or Finish
  // has closed the decoder.
  if (s->context) return true;
  s->context = avcodec_alloc_context3(s->decoder);
  if (!s->context) return false;
  int threads = s->threads;
  // With 12 processors and no request this gives 12, and the next line starts 4; a request for 2
  // starts 2.
  if (threads == 0) threads = std::min<int>(kMaxThreads, static_cast<int>(hlx::sysinfo::UsableProcessorCount()));
  s->context->thread_count = std::min(threads, kMaxFrameThreads);
  s->context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  s->context->get_buffer2 = GetPictureBuffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
  // The pools take their own locks: frame threads may call for buffers
  // themselves instead of waiting on the feeding thread for each one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  s->context->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
  if (avcodec_open2(s->context, s->decoder, nullptr) < 0) {
    // A context that failed to open is freed, so a non-null s->context means an open decoder, and
    // the next access unit tries again.
    avcodec_free_context(&s->context);
    return false;
  }
  return true;
}

void PushError(Stream* s) {
  Event event;
  event.error = true;
  s->events.push_back(event);
}

// Moves every picture the decoder has ready into the event queue.
void ReceiveAll(Stream* s) {
  for (;;) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return;
    const int got = avcodec_receive_frame(s->context, frame);
    // EAGAIN means more input is needed, EOF that a flush has ended; neither is an event, so the
    // spare frame is freed. Any other negative code becomes an error event below.
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
      av_frame_free(&frame);
      break;
    }
    ++s->eventsOut;
    Event event;
    if (got < 0) {
      av_frame_free(&frame);
      event.error = true;
    } else {
      event.frame = frame;
      event.error = frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0;
      s->lastWidth = static_cast<std::uint32_t>(frame->width);
      s->lastHeight = static_cast<std::uint32_t>(frame->height);
      s->sequenceKnown = true;
      if (frame->interlaced_frame) s->interlacedSeen = true;
    }
    s->events.push_back(event);
  }
}

// True when an Annex B access unit holds at least one slice NAL unit.
bool HasSliceUnit(Codec codec, const std::uint8_t* bytes, std::uint32_t length) {
  // Looks for the three-byte start code 00 00 01; the four-byte form matches at its second zero.
  // The bound keeps the header byte in range, so a start code at the very end is ignored.
  for (std::uint32_t i = 0; i + 3 < length; ++i) {
    if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
    const std::uint8_t header = bytes[i + 3];
    if (codec == Codec::kH264) {
      // Types 1 to 5 carry coded slices: 0x65 gives 5 and counts, 0x67 gives 7, a parameter set,
      // and does not. The top bit is zero in a valid header.
      const int type = header & 0x1F;
      if ((header & 0x80) == 0 && type >= 1 && type <= 5) return true;
    } else {
      // HEVC keeps the type in bits 1 to 6, with slices below 32: 0x26 gives 19 and counts, 0x40
      // gives 32, a parameter set, and does not.
      const int type = (header >> 1) & 0x3F;
      if ((header & 0x80) == 0 && type <= 31) return true;
    }
    i += 2;
  }
  return false;
}

std::uint32_t Feed(mc_stream* stream, const std::uint8_t* bytes, std::uint32_t length) {
  Stream* s = Self(stream);
  if (!bytes || length == 0) {
    if (!s->context) return 0;
    if (!s->flushSent) {
      // A null packet starts the draining. It is sent once; flushSent also tells the next access
      // unit that the decoder must be reset before it takes data.
      avcodec_send_packet(s->context, nullptr);
      s->flushSent = true;
    }
    ReceiveAll(s);
    // The decoder has given all it will: every access unit still without
    // an event could not be decoded.
    while (s->eventsOut < s->unitsIn) {
      // Ten units in and nine events out leave one error event to add here. Counting it keeps a
      // repeated flush from adding it again.
      ++s->eventsOut;
      PushError(s);
    }
    return 0;
  }
  if (!HasSliceUnit(s->codec, bytes, length)) {
    PushError(s);
    return length;
  }
  if (s->flushSent) {
    // A new stream after the end: the same decoder, back at its start
    // state, so its threads and tables are not made again for every export.
    avcodec_flush_buffers(s->context);
    s->flushSent = false;
    s->unitsIn = 0;
    s->eventsOut = 0;
  }
  if (!OpenDecoder(s)) {
    PushError(s);
    return length;
  }
  // The packet gets its own copy, with the padding libavcodec needs after the data, so the caller
  // may reuse its bytes once Feed returns.
  if (av_new_packet(s->packet, static_cast<int>(length)) < 0) {
    PushError(s);
    return length;
  }
  std::memcpy(s->packet->data, bytes, length);
  for (;;) {
    const int sent = avcodec_send_packet(s->context, s->packet);
    if (sent == AVERROR(EAGAIN)) {
      // The decoder wants its pictures taken first.
      const std::size_t before = s->events.size();
      ReceiveAll(s);
      // No event was gained, so another try would meet the same answer and the loop would not end;
      // the unit is given up as an error.
      if (s->events.size() == before) {
        PushError(s);
        break;
      }
      continue;
    }
    if (sent < 0) {
      PushError(s);
    } else {
      // Only accepted units are counted: a refused one already has its error event and would get a
      // second one at the flush.
      ++s->unitsIn;
    }
    break;
  }
  av_packet_unref(s->packet);
  ReceiveAll(s);
  return length;
}

// Plane helpers. Widths and heights are the picture's.
void CopyRows(std::uint8_t* dst, std::uint32_t dstStride, const std::uint8_t* src, int srcStride, std::size_t rowBytes,
              int rows) {
  // Source strides are signed because an AVFrame may store its rows bottom up. Only rowBytes are
  // written per row, so the caller's padding stays as it was.
  for (int y = 0; y < rows; ++y) std::memcpy(dst + static_cast<std::size_t>(y) * dstStride, src + static_cast<std::ptrdiff_t>(y) * srcStride, rowBytes);
}

// Cb and Cr rows into one CbCr row: 16 pairs a step with SSE2 (which every
// x86-64 processor has), the rest one by one.
void InterleaveRows(std::uint8_t* dst, std::uint32_t dstStride, const std::uint8_t* u, int uStride, const std::uint8_t* v,
                    int vStride, int chromaWidth, int rows) {
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* out = dst + static_cast<std::size_t>(y) * dstStride;
    const std::uint8_t* cu = u + static_cast<std::ptrdiff_t>(y) * uStride;
    const std::uint8_t* cv = v + static_cast<std::ptrdiff_t>(y) * vStride;
    int x = 0;
#if defined(__SSE2__)
    // A chroma width of 40 takes two steps here and leaves 8 pairs to the loop below. Unaligned
    // loads and stores let the caller's planes start at any address.
    for (; x + 16 <= chromaWidth; x += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cu + x));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cv + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi8(b, r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi8(b, r));
    }
#endif
    for (; x < chromaWidth; ++x) {
      out[2 * x] = cu[x];
      out[2 * x + 1] = cv[x];
    }
  }
}

// Converts the frame with swscale into `format` planes.
bool Scale(Stream* s, const AVFrame* frame, AVPixelFormat format, std::uint8_t* const planes[3], const int strides[3]) {
  // Keeps the context while size and formats stay the same and replaces it otherwise. The call may
  // free the old one, so the result must be stored back. There is one context per stream, so the
  // scaling runs on the calling thread and not in bands.
  s->sws = sws_getCachedContext(s->sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                frame->width, frame->height, format, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!s->sws) return false;
  std::uint8_t* dst[4] = {planes[0], planes[1], planes[2], nullptr};
  int dstStride[4] = {strides[0], strides[1], strides[2], 0};
  return sws_scale(s->sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) == frame->height;
}

void PutV210Row(std::uint8_t* out, const std::uint16_t* y, const std::uint16_t* cb, const std::uint16_t* cr, int width) {
  // Codes 0-3 and 1020-1023 are reserved for timing in v210 words.
  auto at = [](const std::uint16_t* p, int i, int n) {
    // Indexes past the row repeat its last sample, which fills the last group when the width is no
    // multiple of six. Clamping turns 0 into 4 and 1023 into 1019.
    return static_cast<std::uint32_t>(std::clamp<int>(p[std::min(i, n - 1)] & 0x3FF, 4, 1019));
  };
  const int chroma = (width + 1) / 2;
  // Six pixels take six luma, three Cb and three Cr samples, packed three to a 32-bit word at bits
  // 0, 10 and 20. A width of 8 writes two groups, 32 bytes, so the row needs room for whole
  // groups.
  for (int x = 0; x < width; x += 6) {
    const int c = x / 2;
    const std::uint32_t w0 = at(cb, c, chroma) | at(y, x, width) << 10 | at(cr, c, chroma) << 20;
    const std::uint32_t w1 = at(y, x + 1, width) | at(cb, c + 1, chroma) << 10 | at(y, x + 2, width) << 20;
    const std::uint32_t w2 = at(cr, c + 1, chroma) | at(y, x + 3, width) << 10 | at(cb, c + 2, chroma) << 20;
    const std::uint32_t w3 = at(y, x + 4, width) | at(cr, c + 2, chroma) << 10 | at(y, x + 5, width) << 20;
    const std::uint32_t words[4] = {w0, w1, w2, w3};
    for (int k = 0; k < 4; ++k) {
      out[k * 4 + 0] = static_cast<std::uint8_t>(words[k]);
      out[k * 4 + 1] = static_cast<std::uint8_t>(words[k] >> 8);
      out[k * 4 + 2] = static_cast<std::uint8_t>(words[k] >> 16);
      out[k * 4 + 3] = static_cast<std::uint8_t>(words[k] >> 24);
    }
    out += 16;
  }
}

// Early returns leave the picture current, so the caller can correct the descriptor and ask again;
// reaching the end releases it, whatever the status. Sources that already have the wanted samples
// are copied or packed in bands; others go through swscale first.
std::int32_t Fill(Stream* s, mc_frame_desc* desc) {
  if (!s->haveCurrent || !s->current.frame) return MC_ERR_NO_PICTURE;
  const AVFrame* frame = s->current.frame;
  const int w = frame->width;
  const int h = frame->height;
  if (desc->width != static_cast<std::uint32_t>(w) || desc->height != static_cast<std::uint32_t>(h)) return MC_ERR_VALUE;
  const AVPixelFormat source = static_cast<AVPixelFormat>(frame->format);
  std::int32_t status = 0;
  if (desc->fourcc == kFourccNV12) {
    if (!desc->plane[0] || !desc->plane[1] || desc->stride[0] < static_cast<std::uint32_t>(w) ||
        desc->stride[1] < static_cast<std::uint32_t>(w))
      return MC_ERR_VALUE;
    if (source == AV_PIX_FMT_YUV420P || source == AV_PIX_FMT_YUVJ420P || source == AV_PIX_FMT_NV12) {
      // Bands of chroma rows, each with the two luma rows it covers.
      const bool planar = source != AV_PIX_FMT_NV12;
      ForEachBand((h + 1) / 2, [&](int first, int end) {
        // A height of 5 has 3 chroma rows, and the last covers a single luma row: min(6, 5) = 5.
        const int lumaEnd = std::min(2 * end, h);
        CopyRows(desc->plane[0] + static_cast<std::size_t>(2 * first) * desc->stride[0], desc->stride[0],
                 frame->data[0] + static_cast<std::ptrdiff_t>(2 * first) * frame->linesize[0], frame->linesize[0], w,
                 lumaEnd - 2 * first);
        std::uint8_t* chroma = desc->plane[1] + static_cast<std::size_t>(first) * desc->stride[1];
        if (planar) {
          InterleaveRows(chroma, desc->stride[1], frame->data[1] + static_cast<std::ptrdiff_t>(first) * frame->linesize[1],
                         frame->linesize[1], frame->data[2] + static_cast<std::ptrdiff_t>(first) * frame->linesize[2],
                         frame->linesize[2], (w + 1) / 2, end - first);
        } else {
          CopyRows(chroma, desc->stride[1], frame->data[1] + static_cast<std::ptrdiff_t>(first) * frame->linesize[1],
                   frame->linesize[1], w, end - first);
        }
      });
    } else {
      std::uint8_t* planes[3] = {desc->plane[0], desc->plane[1], nullptr};
      const int strides[3] = {static_cast<int>(desc->stride[0]), static_cast<int>(desc->stride[1]), 0};
      if (!Scale(s, frame, AV_PIX_FMT_NV12, planes, strides)) status = MC_ERR_VALUE;
    }
  } else if (desc->fourcc == kFourccX210) {
    if (!desc->plane[0] || !desc->plane[1] || !desc->plane[2]) return MC_ERR_VALUE;
    if (source == AV_PIX_FMT_YUV422P10LE) {
      ForEachBand(h, [&](int first, int end) {
        for (int p = 0; p < 3; ++p) {
          // Two bytes a sample, chroma rounded up: 1920 pixels give 3840 bytes of luma and 1920 of
          // each chroma plane.
          const std::size_t rowBytes = p == 0 ? 2u * w : 2u * ((w + 1) / 2);
          CopyRows(desc->plane[p] + static_cast<std::size_t>(first) * desc->stride[p], desc->stride[p],
                   frame->data[p] + static_cast<std::ptrdiff_t>(first) * frame->linesize[p], frame->linesize[p],
                   rowBytes, end - first);
        }
      });
    } else {
      std::uint8_t* planes[3] = {desc->plane[0], desc->plane[1], desc->plane[2]};
      const int strides[3] = {static_cast<int>(desc->stride[0]), static_cast<int>(desc->stride[1]),
                              static_cast<int>(desc->stride[2])};
      if (!Scale(s, frame, AV_PIX_FMT_YUV422P10LE, planes, strides)) status = MC_ERR_VALUE;
    }
  } else if (desc->fourcc == kFourccYUY2 || desc->fourcc == kFourccBGR3) {
    if (!desc->plane[0] || desc->stride[0] == 0) return MC_ERR_VALUE;
    std::uint8_t* planes[3] = {desc->plane[0], nullptr, nullptr};
    const int strides[3] = {static_cast<int>(desc->stride[0]), 0, 0};
    const AVPixelFormat target = desc->fourcc == kFourccYUY2 ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_BGR24;
    if (!Scale(s, frame, target, planes, strides)) status = MC_ERR_VALUE;
  } else if (desc->fourcc == kFourccV210) {
    // PutV210Row writes whole groups: 1920 pixels need 320 of them, 5120 bytes, and 1921 need 321.
    if (!desc->plane[0] || desc->stride[0] < static_cast<std::uint32_t>((w + 5) / 6 * 16)) return MC_ERR_VALUE;
    const AVFrame* planar = frame;
    AVFrame* converted = nullptr;
    // PutV210Row reads planar 10-bit 4:2:2, so any other source is converted into a temporary
    // frame first. It must outlive the bands, which all read it.
    if (source != AV_PIX_FMT_YUV422P10LE) {
      converted = av_frame_alloc();
      if (!converted) return MC_ERR_OUT_OF_MEMORY;
      converted->format = AV_PIX_FMT_YUV422P10LE;
      converted->width = w;
      converted->height = h;
      if (av_frame_get_buffer(converted, 0) < 0 ||
          !Scale(s, frame, AV_PIX_FMT_YUV422P10LE, converted->data, converted->linesize)) {
        av_frame_free(&converted);
        return MC_ERR_VALUE;
      }
      planar = converted;
    }
    ForEachBand(h, [&](int first, int end) {
      for (int y = first; y < end; ++y) {
        PutV210Row(desc->plane[0] + static_cast<std::size_t>(y) * desc->stride[0],
                   reinterpret_cast<const std::uint16_t*>(planar->data[0] + static_cast<std::ptrdiff_t>(y) * planar->linesize[0]),
                   reinterpret_cast<const std::uint16_t*>(planar->data[1] + static_cast<std::ptrdiff_t>(y) * planar->linesize[1]),
                   reinterpret_cast<const std::uint16_t*>(planar->data[2] + static_cast<std::ptrdiff_t>(y) * planar->linesize[2]),
                   w);
      }
    });
    if (converted) av_frame_free(&converted);
  } else {
    return MC_ERR_UNSUPPORTED;
  }
  FreeEvent(s->current);
  s->haveCurrent = false;
  return status;
}

std::int32_t FillStreamRecord(Stream* s, void* pointer, std::uint32_t size) {
  const std::uint32_t expected = s->codec == Codec::kH264 ? MC_STREAM_RECORD_SIZE_AVC : MC_STREAM_RECORD_SIZE_HEVC;
  if (!pointer || size != expected) return MC_ERR_VALUE;
  // The fields below are read from the decoder context, which is gone after MC_REQ_RESET or
  // Finish.
  if (!s->sequenceKnown || !s->context) return MC_ERR_NO_PICTURE;
  auto* bytes = static_cast<std::uint8_t*>(pointer);
  std::memset(bytes, 0, size);
  mc_stream_record_head head{};
  head.width = static_cast<std::uint32_t>(s->context->width);
  head.height = static_cast<std::uint32_t>(s->context->height);
  // libavcodec marks an unknown profile or level with a negative number, which the cast would turn
  // into a huge one.
  head.profile = static_cast<std::uint32_t>(std::max(0, s->context->profile));
  head.level = static_cast<std::uint32_t>(std::max(0, s->context->level));
  const AVPixFmtDescriptor* pix = av_pix_fmt_desc_get(s->context->pix_fmt);
  if (pix) {
    head.bitDepth = static_cast<std::uint32_t>(pix->comp[0].depth);
    // 4:2:0 halves both directions (1, 1) and gives 1, 4:2:2 halves only the width (1, 0) and
    // gives 2, chroma of full width gives 3.
    head.chromaFormat = pix->log2_chroma_w == 0 ? 3u : (pix->log2_chroma_h == 0 ? 2u : 1u);
  }
  std::memcpy(bytes, &head, sizeof head);
  const std::uint8_t progressive = s->interlacedSeen ? 0 : 1;
  if (s->codec == Codec::kH264) {
    const std::uint32_t indicator = progressive;
    std::memcpy(bytes + MC_STREAM_INDICATOR_OFFSET_AVC, &indicator, 4);
  } else {
    bytes[MC_STREAM_INDICATOR_OFFSET_HEVC] = progressive;
  }
  return 0;
}

std::int32_t Control(mc_stream* stream, std::int64_t value, std::uint32_t request, void* pointer, std::uint32_t size) {
  Stream* s = Self(stream);
  switch (request) {
    case MC_REQ_RESET:
      DropEvents(s);
      CloseDecoder(s);
      return 0;
    case MC_REQ_NEXT_EVENT: {
      if (s->haveCurrent) FreeEvent(s->current);
      s->haveCurrent = false;
      if (s->events.empty()) return 0;
      // The frame now belongs to `current`. Event has no destructor, so pop_front drops only the
      // struct and the picture is not freed twice.
      s->current = s->events.front();
      s->events.pop_front();
      s->haveCurrent = true;
      // A failed unit gives 0x600000 | 0x1000000 = 0x1600000, which leaves 0 to mean an empty
      // queue.
      return static_cast<std::int32_t>(MC_STATUS_PICTURE | (s->current.error ? static_cast<std::uint32_t>(MC_STATUS_ERROR) : 0u));
    }
    case MC_REQ_PICTURE_INFO: {
      if (!pointer || size < 48) return MC_ERR_VALUE;
      if (!s->haveCurrent) return MC_ERR_NO_PICTURE;
      s->info = mc_picture_info{};
      if (s->current.frame) {
        const AVFrame* frame = s->current.frame;
        s->info.width = static_cast<std::uint32_t>(frame->width);
        s->info.height = static_cast<std::uint32_t>(frame->height);
        const AVPixFmtDescriptor* pix = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
        if (pix) {
          s->info.bitDepth = static_cast<std::uint32_t>(pix->comp[0].depth);
          s->info.chromaFormat = pix->log2_chroma_w == 0 ? 3u : (pix->log2_chroma_h == 0 ? 2u : 1u);
        }
      } else {
        s->info.width = s->lastWidth;
        s->info.height = s->lastHeight;
      }
      std::memset(pointer, 0, 48);
      const mc_picture_info* address = &s->info;
      std::memcpy(pointer, &address, sizeof address);
      return 0;
    }
    case MC_REQ_FILL_FRAME:
      if (!pointer || size != sizeof(mc_frame_desc)) return MC_ERR_VALUE;
      return Fill(s, static_cast<mc_frame_desc*>(pointer));
    case MC_REQ_STREAM_RECORD:
      return FillStreamRecord(s, pointer, size);
    case MC_REQ_THREADS:
      if (value < 0 || value > kMaxThreads) return MC_ERR_VALUE;
      s->threads = static_cast<int>(value);
      return 0;
    case 0x10001: case 0x10002: case 0x10081: case 0x10084: case 0x10085: case 0x10089: case 0x1008A:
    case 0x1008F: case 0x101B7: case 0x10302: case 0x200001:
      return 0;
    default:
      return MC_ERR_UNSUPPORTED;
  }
}

std::int32_t Reserved(mc_stream*) { return MC_ERR_UNSUPPORTED; }

// The stream stays usable afterwards: the next access unit makes Feed open a new decoder.
std::int32_t Finish(mc_stream* stream, std::int32_t) {
  Stream* s = Self(stream);
  DropEvents(s);
  CloseDecoder(s);
  return 0;
}

void Release(mc_stream* stream) {
  Stream* s = Self(stream);
  DropEvents(s);
  CloseDecoder(s);
  av_packet_free(&s->packet);
  av_frame_free(&s->scratch);
  sws_freeContext(s->sws);
  delete s;
  // Comes after the frames and the decoder are freed, because it may end the pools their buffers
  // came from.
  ReleasePicturePools();
}

// The order must match mc_stream_ops, since callers reach these functions by their place in the
// table.
const mc_stream_ops kOps = {Reserved, Reserved, Reserved, Feed, Reserved, Control, Reserved, Finish, Release};

}  // namespace

mc_stream* CreateStream(Codec codec) {
  const AVCodec* decoder = avcodec_find_decoder(codec == Codec::kH264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
  if (!decoder) return nullptr;
  Stream* s = new (std::nothrow) Stream();
  if (!s) return nullptr;
  s->base.ops = &kOps;
  s->codec = codec;
  s->decoder = decoder;
  s->packet = av_packet_alloc();
  if (!s->packet) {
    delete s;
    return nullptr;
  }
  // Taken last, when nothing can fail any more, so the error returns above owe no
  // ReleasePicturePools; Release gives it back. The decoder itself is not opened until Feed needs
  // it.
  RetainPicturePools();
  return &s->base;
}

}  // namespace mcdec
