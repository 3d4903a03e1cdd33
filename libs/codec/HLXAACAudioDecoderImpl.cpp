/*
 * Adapts the transform wrapper to the public decoder interface. Initialize reads the stream's
 * format from the sample entry and has to succeed before Decode accepts data. Decode gives the
 * wrapper a static callback with this object as the user value; Deliver then passes the PCM on to
 * the client's callback or, without one, into the buffer that DecodeAndFetch lends for the call.
 * Exceptions thrown by the wrapper while it initializes or decodes become a false result.
 */
#include "libs/codec/HLXAACAudioDecoderImpl.h"

#include <cstring>

#include "platform/bytes/ByteReader.h"

using namespace hlx::mf;

namespace {

using hlx::bytes::LoadBE16;

// Byte offsets in the ISO base media file format's audio sample entry.
constexpr std::uint32_t kChannelCountOffset = 24;
constexpr std::uint32_t kSampleSizeOffset = 26;
constexpr std::uint32_t kSampleRateOffset = 32;  // 16.16 fixed point; the integer part first
// Entries up to this size are too short to carry the fields above.
constexpr std::uint32_t kShortestReadEntry = 36;

}  // namespace

HLXAACAudioDecoder::HLXAACAudioDecoder() = default;
HLXAACAudioDecoder::HLXAACAudioDecoder(const HLXAACAudioDecoder&) = default;
HLXAACAudioDecoder& HLXAACAudioDecoder::operator=(const HLXAACAudioDecoder&) = default;
HLXAACAudioDecoder::~HLXAACAudioDecoder() = default;

HLXAACAudioDecoderImpl::HLXAACAudioDecoderImpl(std::unique_ptr<HLXMediaFoundationAACAudioDecoder> wrapper)
    : wrapper_(std::move(wrapper)) {}

HLXAACAudioDecoderImpl::~HLXAACAudioDecoderImpl() {
  // Released explicitly so that it goes before the queue; by member order alone it would be
  // destroyed last.
  wrapper_.reset();
  queue_.clear();
}

bool HLXAACAudioDecoderImpl::Initialize(const std::uint8_t* sampleEntry, std::uint32_t entrySize,
                                        OutputCallback callback, void* user) {
  callback_ = callback;
  user_ = user;
  HLXDecoderAudioParams params;
  // A null or short entry is not refused here: params keep their default values and the wrapper
  // gets those.
  if (sampleEntry != nullptr && entrySize >= kShortestReadEntry) {
    params.channels = LoadBE16(sampleEntry + kChannelCountOffset);
    params.bitsPerSample = LoadBE16(sampleEntry + kSampleSizeOffset);
    // Reads only the integer half of the 16.16 value: 48000 Hz is stored as BB 80 00 00 and the
    // first two bytes give 48000.
    params.sampleRate = LoadBE16(sampleEntry + kSampleRateOffset);
    if (!HLXIsDecodableAudio(params)) return false;
  }
  if (!wrapper_) return false;
  try {
    initialized_ = Succeeded(wrapper_->InitializeDecoder(params));
  } catch (...) {
    initialized_ = false;
  }
  return initialized_;
}

bool HLXAACAudioDecoderImpl::Decode(std::int64_t frameNumber, const std::uint8_t* bytes, std::uint32_t byteCount) {
  if (!wrapper_ || !initialized_) return false;
  try {
    // Queued before decoding because Deliver takes one entry off for each output, and outputs
    // arrive during the call below. A drain adds no entry.
    if (bytes != nullptr) queue_.push_back(frameNumber);
    return Succeeded(wrapper_->DecodeBytes(frameNumber, bytes, byteCount, &OnOutput, this));
  } catch (...) {
    return false;
  }
}

bool HLXAACAudioDecoderImpl::DecodeAndFetch(std::int64_t frameNumber, const std::uint8_t* bytes,
                                            std::uint32_t byteCount, std::uint8_t* output, std::uint32_t capacity,
                                            std::uint32_t* written) {
  if (written != nullptr) *written = 0;
  fetchBuffer_ = output;
  fetchCapacity_ = output != nullptr ? capacity : 0;
  fetchedLength_ = 0;
  bool ok = Decode(frameNumber, bytes, byteCount);
  if (ok && written != nullptr) *written = fetchedLength_;
  // The loan ends with the call, so that a later plain Decode can't write into the caller's
  // buffer.
  fetchBuffer_ = nullptr;
  fetchCapacity_ = 0;
  fetchedLength_ = 0;
  return ok;
}

void HLXAACAudioDecoderImpl::Flush() {
  if (wrapper_) wrapper_->Flush();
  queue_.clear();
}

void HLXAACAudioDecoderImpl::OnOutput(Sample* sample, const HLXPendingFrame*, void* user) {
  static_cast<HLXAACAudioDecoderImpl*>(user)->Deliver(sample);
}

void HLXAACAudioDecoderImpl::Deliver(Sample* sample) {
  if (sample == nullptr) return;
  std::shared_ptr<MediaBuffer> buffer;
  if (Failed(sample->ConvertToContiguousBuffer(buffer))) return;
  std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  if (Failed(buffer->Lock(&data, nullptr, &length))) return;
  const HLXAudioParams& params = wrapper_->Params();
  // Taken before the count is raised, as the client is told how many frames came earlier. With 2
  // channels of 16 bits a block is 4 bytes, so 4096 bytes raise the count by 1024.
  std::uint64_t first = deliveredFrames_;
  std::uint32_t block = params.channels * (params.bitsPerSample / 8);
  if (block != 0) deliveredFrames_ += length / block;
  if (!queue_.empty()) queue_.pop_front();
  if (callback_ != nullptr) {
    callback_(data, length, first, user_);
  } else if (fetchBuffer_ != nullptr && length <= fetchCapacity_) {
    std::memcpy(fetchBuffer_, data, length);
    fetchedLength_ = length;
  }
  // The client's pointer leads into the locked buffer, so the unlock has to follow the callback or
  // the copy.
  buffer->Unlock();
}
