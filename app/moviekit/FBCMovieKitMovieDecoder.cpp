/*
 * Drives H.264 and HEVC stream libraries, loaded at run time, through one shared decoding loop.
 * The two concrete decoders supply the create call and a table of settings; the base class opens
 * the stream, feeds it bytes, polls its events and has pictures written into the caller's buffer.
 * InitDecoder must succeed before decoding, and the entry points must be set before that. The
 * public calls share m_lock and nest, for instance DecodeAll into DecodeSample, so that lock has
 * to allow the same thread to enter again.
 */
#include "app/moviekit/FBCMovieKitMovieDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

std::atomic<mc_create_avc_fn> g_avcEntry{nullptr};
std::atomic<mc_create_hevc_fn> g_hevcEntry{nullptr};
// Serializes the writers of the two entry points; readers need just the atomic load.
std::mutex g_loadMutex;

// Stands in the callback entries of the second HEVC record.
void DoNothingCallback() {}

// A stream library may decode up to this many threads usefully.
constexpr std::uint32_t kMaxDecoderThreads = 16;

}  // namespace

// Loads only an entry point that is still null, so a second call after a partial failure retries
// the missing one, and entries given through MCDecoderSetEntryPoints are kept. True needs both
// codecs.
bool MCDecoderLoadLibraries() {
  std::lock_guard<std::mutex> hold(g_loadMutex);
  auto load = [](const char* name, const char* entry) -> void* {
    hlx::dynlib::Library library;
    if (!library.Open(VROutsideLibraryPath(name))) return nullptr;
    void* symbol = library.Symbol(entry);
    // Never unloaded: streams and entry points stay valid for the process.
    if (symbol) library.KeepLoaded();
    return symbol;
  };
  if (!g_hevcEntry.load()) g_hevcEntry.store(reinterpret_cast<mc_create_hevc_fn>(load("mc_dec_hevc", "createDecoderHEVC")));
  if (!g_avcEntry.load()) g_avcEntry.store(reinterpret_cast<mc_create_avc_fn>(load("mc_dec_avc", "createDecoderAVC")));
  return g_avcEntry.load() && g_hevcEntry.load();
}

// Replaces both entries, also with null, which lets a later MCDecoderLoadLibraries fill them.
// Streams already created are not affected.
void MCDecoderSetEntryPoints(mc_create_avc_fn avc, mc_create_hevc_fn hevc) {
  std::lock_guard<std::mutex> hold(g_loadMutex);
  g_avcEntry.store(avc);
  g_hevcEntry.store(hevc);
}

mc_create_avc_fn MCDecoderAvcEntry() { return g_avcEntry.load(); }
mc_create_hevc_fn MCDecoderHevcEntry() { return g_hevcEntry.load(); }

IFBCMovieDecoder::~IFBCMovieDecoder() = default;

CMCDecoderBase::~CMCDecoderBase() = default;

bool CMCDecoderBase::Initialize(const MovieDecoderInitParam& param) {
  return InitDecoder(param.fourcc, param.useLibraryThreadDefault);
}

bool CMCDecoderBase::InitDecoderForKind(std::uint32_t kind, bool useLibraryThreadDefault) {
  std::uint32_t fourcc = 0;
  switch (kind) {
    case 0: fourcc = kFourccBGR3; break;
    case 2: fourcc = kFourccYUY2; break;
    case 3: fourcc = kFourccV210; break;
    case 5: fourcc = kFourccNV12; break;
    case 6: fourcc = kFourccX210; break;
    // An unlisted kind, such as 1, becomes 0, and InitDecoder then keeps the output format set
    // earlier.
    default: fourcc = 0; break;
  }
  return InitDecoder(fourcc, useLibraryThreadDefault);
}

std::uint32_t CMCDecoderBase::GetOutputFourcc() {
  CUAutoLock hold(&m_lock);
  return m_fourcc;
}

std::uint32_t CMCDecoderBase::GetThreadCount() {
  CUAutoLock hold(&m_lock);
  return m_threadCount;
}

bool CMCDecoderBase::IsStreamOpen() {
  CUAutoLock hold(&m_lock);
  return m_stream != nullptr;
}

std::uint32_t CMCDecoderBase::ThreadCountFor(bool useLibraryThreadDefault, std::uint32_t processors) {
  if (useLibraryThreadDefault) return 0;
  // 0 processors give 1 thread, 8 give 8 and 32 give 16. The 0 returned above leaves the choice to
  // the library.
  return std::min(std::max(processors, 1u), kMaxDecoderThreads);
}

// Works in 64 bits because width times height times the bytes per pixel can exceed 32 bits. An
// unknown fourcc gives size and stride 0; stride may be null.
std::uint64_t CMCDecoderBase::CalcFrameSize(std::uint32_t fourcc, std::uint32_t width, std::uint32_t height,
                                            std::uint32_t* stride) {
  const std::uint64_t w = width;
  const std::uint64_t h = height;
  std::uint64_t pitch = 0;
  std::uint64_t size = 0;
  switch (fourcc) {
    // A 1920x1080 picture has 2073600 bytes of luma and half as many of chroma, 3110400 in all.
    case kFourccNV12: pitch = w; size = 3 * w * h / 2; break;
    case kFourccX210: pitch = 2 * w; size = 4 * w * h; break;
    case kFourccYUY2: pitch = 2 * w; size = 2 * w * h; break;
    // Six pixels take 16 bytes and each row is rounded up to a multiple of 128. Width 1280 gives
    // 3413, which becomes 3456; width 1920 gives exactly 5120.
    case kFourccV210: pitch = (w * 128 / 48 + 127) / 128 * 128; size = pitch * h; break;
    case kFourccBGR3: pitch = 3 * w; size = 3 * w * h; break;
    default: break;
  }
  if (stride) *stride = static_cast<std::uint32_t>(pitch);
  return size;
}

bool CMCDecoderBase::SetupFramePlanes(mc_frame_desc* desc, std::uint8_t* buffer, std::uint32_t fourcc,
                                      std::uint32_t width, std::uint32_t height) {
  std::uint32_t stride = 0;
  // A picture with a zero dimension also has size 0, so the known formats are named again and only
  // an unknown fourcc is refused.
  if (CalcFrameSize(fourcc, width, height, &stride) == 0 && fourcc != kFourccNV12 && fourcc != kFourccX210 &&
      fourcc != kFourccYUY2 && fourcc != kFourccV210 && fourcc != kFourccBGR3)
    return false;
  const std::size_t area = static_cast<std::size_t>(width) * height;
  std::memset(desc, 0, sizeof *desc);
  desc->width = width;
  desc->height = height;
  desc->fourcc = fourcc;
  desc->plane[0] = buffer;
  desc->stride[0] = stride;
  if (fourcc == kFourccNV12) {
    // Chroma follows the luma directly: at 1920x1080 it starts at byte 2073600.
    desc->plane[1] = buffer + area;
    desc->stride[1] = width;
  } else if (fourcc == kFourccX210) {
    // Luma takes two bytes per pixel, and the two chroma planes of one area each follow it, which
    // adds up to the four bytes per pixel in CalcFrameSize.
    desc->plane[1] = buffer + 2 * area;
    desc->plane[2] = buffer + 3 * area;
    desc->stride[1] = width;
    desc->stride[2] = width;
  }
  desc->flags = 0;
  return true;
}

bool CMCDecoderBase::InitDecoder(std::uint32_t fourcc, bool useLibraryThreadDefault) {
  CUAutoLock hold(&m_lock);
  // An open stream is closed first, so calling this again starts afresh instead of losing the old
  // handle.
  CloseStream();
  m_stream = CreateStream();
  if (!m_stream) return false;
  if (m_traits.hevcPreamble) m_stream->ops->control(m_stream, 2, 0x200001, nullptr, 0);
  std::int32_t status = m_stream->ops->control(m_stream, 0, MC_REQ_RESET, nullptr, 0);
  if (status == 0) {
    m_threadCount = ThreadCountFor(useLibraryThreadDefault, GetWorkerThreadCount());
    // The settings go out in table order after the reset, and the first one refused ends the loop
    // and makes the result false. In the thread-count entry the table's value is only a
    // placeholder for m_threadCount.
    for (const MCCodecTraits::Setting& setting : m_traits.settings) {
      const std::int64_t value = setting.isThreadCount ? static_cast<std::int64_t>(m_threadCount) : setting.value;
      status = m_stream->ops->control(m_stream, value, setting.request, nullptr, 0);
      if (status != 0) break;
    }
  }
  if (fourcc != 0) m_fourcc = fourcc;
  return status == 0;
}

// Polls events until a picture is delivered, a picture is dropped or no event is left. The flag is
// written only in the first two cases, so the caller has to clear it beforehand; that is how
// DecodeSample tells a dropped picture from an empty queue.
bool CMCDecoderBase::FetchFrame(std::uint8_t* outBuffer, std::uint32_t outCapacity, std::uint32_t* outSize,
                                bool* errorFlag, MCPictureRecord* record) {
  *record = MCPictureRecord{};
  if (!m_stream) return false;
  for (;;) {
    const std::uint32_t status =
        static_cast<std::uint32_t>(m_stream->ops->control(m_stream, 0, MC_REQ_NEXT_EVENT, nullptr, 0));
    if (status == 0) return false;
    // Events without a picture are used up here and the next one is asked for.
    if ((status & MC_STATUS_PICTURE) == 0) continue;
    unsigned char area[48] = {};
    if (m_stream->ops->control(m_stream, 0, MC_REQ_PICTURE_INFO, area, sizeof area) != 0 || m_fourcc == 0) continue;
    const std::uint32_t* info = nullptr;
    // The reply begins with a pointer to the picture's data, whose first two values are width and
    // height. Copying it out avoids reading a pointer through a byte array.
    std::memcpy(&info, area, sizeof info);
    if (!info) continue;
    const std::uint32_t width = info[0];
    const std::uint32_t height = info[1];
    std::uint32_t stride = 0;
    const std::uint64_t frameSize = CalcFrameSize(m_fourcc, width, height, &stride);
    mc_frame_desc desc{};
    if (!SetupFramePlanes(&desc, outBuffer, m_fourcc, width, height)) continue;
    // The size is compared in 64 bits; once it passes, it is no larger than outCapacity and fits
    // the 32-bit outSize.
    if (!outBuffer || outCapacity < frameSize) {
      // The picture cannot be delivered: it is dropped and reported, so the
      // caller neither waits for it nor gives its properties to the next.
      *errorFlag = true;
      return false;
    }
    m_stream->ops->control(m_stream, 0, MC_REQ_FILL_FRAME, &desc, sizeof desc);
    *errorFlag = (status & MC_STATUS_ERROR) != 0;
    *outSize = static_cast<std::uint32_t>(frameSize);
    return true;
  }
}

void CMCDecoderBase::Decode(const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* outBuffer,
                            std::uint32_t outCapacity, std::uint32_t* outSize, bool* frameReady, bool* errorFlag,
                            std::uint32_t* consumed) {
  MCPictureRecord record;
  DecodeSample(&record, input, inputLength, outBuffer, outCapacity, outSize, frameReady, errorFlag, &record, consumed);
}

// Gives at most one picture per call and reports in consumed how many input bytes were taken, so
// the caller goes on from there. Null input drains the pictures the stream still holds.
void CMCDecoderBase::DecodeSample(const MCPictureRecord*, const std::uint8_t* input, std::uint32_t inputLength,
                                  std::uint8_t* outBuffer, std::uint32_t outCapacity, std::uint32_t* outSize,
                                  bool* frameReady, bool* errorFlag, MCPictureRecord* record, std::uint32_t* consumed) {
  CUAutoLock hold(&m_lock);
  *frameReady = false;
  *errorFlag = false;
  *outSize = 0;
  *consumed = 0;
  MCPictureRecord scratch;
  if (!record) record = &scratch;
  *record = MCPictureRecord{};
  if (!m_stream) return;
  std::uint32_t taken = 0;
  if (input) {
    // Non-null input of length 0 does nothing at all; only a null pointer starts a drain.
    if (inputLength == 0) return;
    const std::uint8_t* at = input;
    std::uint32_t remaining = inputLength;
    for (;;) {
      // Limiting the count to what was offered keeps remaining from wrapping below zero and the
      // pointer inside the input.
      const std::uint32_t fed = std::min(m_stream->ops->feed(m_stream, at, remaining), remaining);
      taken += fed;
      at += fed;
      remaining -= fed;
      if (FetchFrame(outBuffer, outCapacity, outSize, errorFlag, record)) {
        *frameReady = true;
        break;
      }
      if (*errorFlag) break;
      // Stops when the stream takes nothing more or the input is used up; otherwise the rest is
      // offered again, since a feed may take only part.
      if (fed == 0 || remaining == 0) break;
    }
  } else {
    // Empty feeds push out delayed pictures; a feed that returns 0 and brings no picture ends the
    // drain.
    for (;;) {
      const std::uint32_t fed = m_stream->ops->feed(m_stream, nullptr, 0);
      if (FetchFrame(outBuffer, outCapacity, outSize, errorFlag, record)) {
        *frameReady = true;
        break;
      }
      if (*errorFlag) break;
      if (fed == 0) break;
    }
  }
  *consumed = taken;
}

void CMCDecoderBase::DecodeAll(const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* outBuffer,
                               std::uint32_t outCapacity, MCDecodeAllCallback callback, void* userData) {
  CUAutoLock hold(&m_lock);
  MCPictureRecord record;
  std::uint32_t outSize = 0;
  bool ready = false;
  bool error = false;
  std::uint32_t consumed = 0;
  if (input) {
    std::uint64_t total = 0;
    const std::uint8_t* at = input;
    for (;;) {
      DecodeSample(nullptr, at, static_cast<std::uint32_t>(inputLength - total), outBuffer, outCapacity, &outSize,
                   &ready, &error, &record, &consumed);
      total += consumed;
      // Every picture is written to the same outBuffer, so the callback must use or copy it before
      // returning. It runs with m_lock held.
      if (ready && callback) callback(&record, outBuffer, outSize, error, userData);
      // Going on without a picture or a consumed byte would loop forever. With input the method
      // leaves only here, so the drain below runs just for null input.
      if ((!ready && consumed == 0) || total >= inputLength) return;
      at += consumed;
    }
  }
  for (;;) {
    DecodeSample(nullptr, nullptr, 0, outBuffer, outCapacity, &outSize, &ready, &error, &record, &consumed);
    if (!ready) return;
    if (callback) callback(&record, outBuffer, outSize, error, userData);
  }
}

bool CMCDecoderBase::QueryStreamFlag() {
  CUAutoLock hold(&m_lock);
  if (!m_stream) return false;
  // The record's size and the indicator's place and width differ by codec and come from m_traits:
  // one byte for HEVC, four bytes for H.264.
  std::vector<std::uint8_t> record(m_traits.streamRecordSize, 0);
  if (m_stream->ops->control(m_stream, 0, MC_REQ_STREAM_RECORD, record.data(), m_traits.streamRecordSize) != 0)
    return false;
  if (m_traits.indicatorIsByte) return record[m_traits.indicatorOffset] == 1;
  std::uint32_t indicator = 0;
  std::memcpy(&indicator, record.data() + m_traits.indicatorOffset, sizeof indicator);
  return indicator == 1;
}

bool CMCDecoderBase::Close() {
  CloseStream();
  return true;
}

// Does nothing without a stream, so Close followed by the destructor is fine. The handle is
// cleared last because the other methods test it to see whether a stream is open.
void CMCDecoderBase::CloseStream() {
  CUAutoLock hold(&m_lock);
  if (!m_stream) return;
  m_stream->ops->control(m_stream, 0, MC_REQ_NEXT_EVENT, nullptr, 0);
  m_stream->ops->control(m_stream, 0, MC_REQ_RESET, nullptr, 0);
  m_stream->ops->finish(m_stream, 0);
  m_stream->ops->release(m_stream);
  m_stream = nullptr;
}

// H.264.

CMCH264Decoder::CMCH264Decoder()
    : CMCDecoderBase({{{16, 0x10002, false},
                       {0, 0x10001, false},
                       {1, 0x101B7, false},
                       {1, 0x10085, false},
                       {0, 0x101B5, true},
                       {0, 0x1008A, false}},
                      false,
                      MC_STREAM_RECORD_SIZE_AVC,
                      MC_STREAM_INDICATOR_OFFSET_AVC,
                      false}) {
  // The record starts with this object's own address, so it fits only this instance and must not
  // be copied to another.
  CMCH264Decoder* self = this;
  std::memcpy(m_callbacks, &self, sizeof self);
}

// The base destructor does not close the stream, so it is done here, while the object whose
// address the stream was given still exists.
CMCH264Decoder::~CMCH264Decoder() { CloseStream(); }

mc_stream* CMCH264Decoder::CreateStream() {
  const mc_create_avc_fn create = MCDecoderAvcEntry();
  if (!create) return nullptr;
  unsigned char settings[72] = {};
  return create(m_callbacks, nullptr, settings);
}

// HEVC.

CMCH265Decoder::CMCH265Decoder()
    : CMCDecoderBase({{{16, 0x10002, false},
                       {0, 0x10001, false},
                       {0, 0x10084, false},
                       {-1, 0x101B7, false},
                       {0, 0x10081, false},
                       {1, 0x10085, false},
                       {0, 0x101B5, true},
                       {0, 0x1008A, false},
                       {-1, 0x10302, false},
                       {0, 0x1008F, false},
                       {10, 0x10089, false}},
                      true,
                      MC_STREAM_RECORD_SIZE_HEVC,
                      MC_STREAM_INDICATOR_OFFSET_HEVC,
                      true}) {
  CMCH265Decoder* self = this;
  std::memcpy(m_callbacks, &self, sizeof self);
  // The function's address is copied bytewise because the record is a raw byte buffer; offsets 40
  // and 64 are the two entries filled with it.
  void (*nothing)() = DoNothingCallback;
  std::memcpy(m_callbacks2 + 40, &nothing, sizeof nothing);
  std::memcpy(m_callbacks2 + 64, &nothing, sizeof nothing);
}

CMCH265Decoder::~CMCH265Decoder() { CloseStream(); }

mc_stream* CMCH265Decoder::CreateStream() {
  const mc_create_hevc_fn create = MCDecoderHevcEntry();
  if (!create) return nullptr;
  unsigned char settings[56] = {};
  std::memset(settings, 0xFF, 8);  // the first 64-bit field is -1
  return create(m_callbacks, m_callbacks2, settings);
}
