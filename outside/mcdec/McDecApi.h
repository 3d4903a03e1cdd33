#pragma once
/*
 * The H.264 / HEVC decoder libraries libmc_dec_avc.so and libmc_dec_hevc.so.
 *
 * Each library exports one C entry point that creates a decoder stream:
 *
 *   mc_stream* createDecoderAVC(void* callbacks, void* reserved, const void* settings);
 *   mc_stream* createDecoderHEVC(void* callbacks, void* callbacks2, const void* settings);
 *
 *   callbacks   a caller record of 224 bytes whose first 64-bit field is the
 *               caller's context; the library keeps the pointer for the life
 *               of the stream and calls nothing in it.
 *   reserved    H.264: must be null (0).
 *   callbacks2  HEVC: a second caller record of 224 bytes; kept, never called.
 *   settings    H.264: 72 bytes, all zero. HEVC: 56 bytes, a 64-bit field of
 *               -1 followed by 48 zero bytes. Other contents are refused
 *               (null is returned), as is a null record.
 *
 * The result is a stream, or null when none can be made. A stream is an
 * object whose first member points to a table of nine functions, every one
 * taking the stream first (mc_stream_ops below). Entries 1, 2, 3, 5 and 7
 * are reserved: they do nothing and return MC_ERR_UNSUPPORTED.
 *
 * Feeding. feed(stream, bytes, length) takes exactly one Annex B access
 * unit (start codes included) and always takes it whole: it returns length.
 * An access unit without a slice NAL unit cannot give a picture: it is
 * reported as an error event (below) in its place. feed(stream, null, 0)
 * asks for what the decoder still holds (end of stream) and returns 0; a
 * later access unit starts decoding afresh.
 *
 * Pictures leave in presentation order after the decoder's delay (more
 * with more threads). Each picture, and each access unit that could not be
 * decoded, becomes one event, in order; none is dropped, so a caller that
 * counts access units in and events out stays in step.
 *
 * Control. control(stream, value, request, pointer, size) returns a status:
 * 0 success, or one of the MC_ERR_ codes. Requests:
 *
 *   0x10000 MC_REQ_RESET          value 0. Discards every held picture and
 *                                 event and the decoder state; the next
 *                                 access unit opens the decoder again.
 *   0x10010 MC_REQ_NEXT_EVENT     value 0, no pointer. Makes the oldest
 *                                 event current (an undelivered current
 *                                 picture is discarded) and returns its
 *                                 status word: MC_STATUS_PICTURE
 *                                 (0x600000) for a picture, with
 *                                 MC_STATUS_ERROR (0x1000000) added when it
 *                                 could not be decoded (nothing to deliver);
 *                                 0 when there is no event.
 *   0x10004 MC_REQ_PICTURE_INFO   pointer to a 48-byte area (size >= 48):
 *                                 its first 64-bit field is set to the
 *                                 address of an mc_picture_info of the
 *                                 current event, valid until the next
 *                                 request. MC_ERR_NO_PICTURE without one.
 *   0x10007 MC_REQ_FILL_FRAME     pointer to an 88-byte mc_frame_desc (size
 *                                 88) naming a FourCC, the size and the
 *                                 planes: fills them from the current
 *                                 picture and releases it. MC_ERR_NO_PICTURE
 *                                 without a current picture (an error event
 *                                 has none: the planes stay untouched),
 *                                 MC_ERR_VALUE when the size differs from
 *                                 the picture's or a plane or stride is
 *                                 missing, MC_ERR_UNSUPPORTED for another
 *                                 FourCC. Layouts (w x h pixels):
 *                                   "NV12" Y, then interleaved CbCr, 8 bits;
 *                                   "X210" Y, Cb, Cr planes of 4:2:2, 16-bit
 *                                          little-endian samples whose value
 *                                          is in the low 10 bits;
 *                                   "YUY2" Y0 Cb Y1 Cr, 8 bits, one plane;
 *                                   "v210" 10-bit 4:2:2, six pixels in each
 *                                          16 bytes, one plane;
 *                                   "BGR3" B G R, 8 bits, one plane.
 *                                 Strides are the descriptor's; deeper or
 *                                 shallower sources are scaled to the
 *                                 target's bit depth.
 *   0x10091 MC_REQ_STREAM_RECORD  pointer to the stream record, size 5584
 *                                 (H.264) or 12384 (HEVC): filled and 0
 *                                 once the sequence parameters are known,
 *                                 MC_ERR_NO_PICTURE before, MC_ERR_VALUE
 *                                 for another size. See mc_stream_record.
 *   0x101B5 MC_REQ_THREADS        value 0 (the library's choice: one per
 *                                 processor, at most 16) or 1..16 decoding
 *                                 threads, used from the next opening of
 *                                 the decoder; MC_ERR_VALUE beyond.
 *   0x10001 0x10002 0x10081 0x10084 0x10085 0x10089 0x1008A 0x1008F
 *   0x101B7 0x10302 0x200001      settings kept by the stream (any value);
 *                                 they do not change this library's
 *                                 decoding.
 *   anything else                 MC_ERR_UNSUPPORTED.
 *
 * finish(stream, 0) ends decoding and discards what is held; release(stream)
 * frees the stream (after finish or not). A stream is used by one thread at
 * a time.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mc_stream mc_stream;

typedef struct mc_stream_ops {
  int32_t (*reserved1)(mc_stream* stream);
  int32_t (*reserved2)(mc_stream* stream);
  int32_t (*reserved3)(mc_stream* stream);
  uint32_t (*feed)(mc_stream* stream, const uint8_t* bytes, uint32_t length);
  int32_t (*reserved5)(mc_stream* stream);
  int32_t (*control)(mc_stream* stream, int64_t value, uint32_t request, void* pointer, uint32_t size);
  int32_t (*reserved7)(mc_stream* stream);
  int32_t (*finish)(mc_stream* stream, int32_t flags);
  void (*release)(mc_stream* stream);
} mc_stream_ops;

struct mc_stream {
  const mc_stream_ops* ops;
};

typedef mc_stream* (*mc_create_avc_fn)(void* callbacks, void* reserved, const void* settings);
typedef mc_stream* (*mc_create_hevc_fn)(void* callbacks, void* callbacks2, const void* settings);

enum {
  MC_REQ_RESET = 0x10000,
  MC_REQ_PICTURE_INFO = 0x10004,
  MC_REQ_FILL_FRAME = 0x10007,
  MC_REQ_NEXT_EVENT = 0x10010,
  MC_REQ_STREAM_RECORD = 0x10091,
  MC_REQ_THREADS = 0x101B5,
};

enum {
  MC_STATUS_PICTURE = 0x600000,
  MC_STATUS_ERROR = 0x1000000,
};

enum {
  MC_ERR_UNSUPPORTED = 1,
  MC_ERR_VALUE = 2,
  MC_ERR_NO_PICTURE = 3,
  MC_ERR_OUT_OF_MEMORY = 4,
};

/* What MC_REQ_PICTURE_INFO points to. */
typedef struct mc_picture_info {
  uint32_t width;          /* pixels; for an error event the last known size, or 0 */
  uint32_t height;
  uint32_t bitDepth;       /* of the decoded luma: 8 or 10 (0 for an error event) */
  uint32_t chromaFormat;   /* 1 4:2:0, 2 4:2:2, 3 4:4:4 (0 for an error event) */
} mc_picture_info;

/* The 88-byte frame descriptor of MC_REQ_FILL_FRAME, little-endian. */
typedef struct mc_frame_desc {
  uint32_t width;          /* offset 0 */
  uint32_t height;         /* 4 */
  uint32_t fourcc;         /* 8: first character in the low byte */
  uint32_t reserved0;      /* 12 */
  uint8_t* plane[3];       /* 16, 24, 32 */
  uint64_t reserved1;      /* 40 */
  uint32_t stride[3];      /* 48, 52, 56 */
  uint8_t reserved2[20];   /* 60 */
  uint32_t flags;          /* 80: 0 */
  uint32_t reserved3;      /* 84 */
} mc_frame_desc;

/* The stream record of MC_REQ_STREAM_RECORD: these fields at the start,
 * the rest zero. The sequence indicator is a 32-bit field at byte 2260 of
 * the H.264 record and a byte at 10082 of the HEVC record: 1 when the
 * stream's pictures are whole frames (progressive), else 0. */
typedef struct mc_stream_record_head {
  uint32_t width;
  uint32_t height;
  uint32_t profile;
  uint32_t level;
  uint32_t bitDepth;
  uint32_t chromaFormat;
} mc_stream_record_head;

#define MC_STREAM_RECORD_SIZE_AVC 5584u
#define MC_STREAM_RECORD_SIZE_HEVC 12384u
#define MC_STREAM_INDICATOR_OFFSET_AVC 2260u
#define MC_STREAM_INDICATOR_OFFSET_HEVC 10082u

#define MC_FOURCC(a, b, c, d) \
  ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))

#ifdef __cplusplus
}
#endif
