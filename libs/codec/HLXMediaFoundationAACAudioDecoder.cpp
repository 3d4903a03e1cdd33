/*
 * Runs AAC access units through a media transform and hands the decoded PCM to a callback.
 * InitializeDecoder stores the parameters first, because type set-up and the timing helpers read
 * them from params_, then negotiates both types and starts streaming. After that, DecodeBytes
 * turns one block of bytes into a timed sample, feeds it, and pulls the output that is ready
 * through the base class's output loop.
 */
#include "libs/codec/HLXMediaFoundationAACAudioDecoder.h"

#include <cstring>

#include "platform/mf/AacConfig.h"

using namespace hlx::mf;

bool HLXIsDecodableAudio(const HLXDecoderAudioParams& p) {
  return p.bitsPerSample == 16 && (p.sampleRate == 44100 || p.sampleRate == 48000) &&
         (p.channels == 1 || p.channels == 2 || p.channels == 6) && p.payloadType <= 1;
}

// The input type goes in before the output type, since a decoder derives the outputs it can offer
// from its input. The first failure skips the remaining steps and is returned.
HRESULT HLXMediaFoundationAACAudioDecoder::InitializeDecoder(const HLXDecoderAudioParams& params) {
  params_ = params;
  HRESULT hr = InitializeStreams();
  if (Succeeded(hr)) hr = ConfigureCodec();
  if (Succeeded(hr)) hr = SetInputType();
  if (Succeeded(hr)) hr = SetOutputType();
  if (Succeeded(hr)) hr = BeginStreaming();
  return hr;
}

HRESULT HLXMediaFoundationAACAudioDecoder::SetInputType() {
  std::shared_ptr<MediaType> type;
  HRESULT hr = CreateMediaType(type);
  if (Failed(hr)) return hr;
  type->SetFormat(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetFormat(MF_MT_SUBTYPE, MFAudioFormat_AAC);
  type->SetUInt32(MF_MT_AUDIO_SAMPLES_PER_SECOND, params_.sampleRate);
  // Six channels get no type here: the output type then finds no input
  // and the set-up fails.
  if (!HLXIsDecodableAudio(params_) || (params_.channels != 1 && params_.channels != 2)) return S_OK;

  // The 12-byte wave-format tail, then the AudioSpecificConfig (little-endian words).
  std::uint8_t user[kAacUserDataHeaderBytes + 2] = {};
  // Low byte first: payload type 1 is stored as 01 00, and 0x00FE below as FE 00.
  user[0] = static_cast<std::uint8_t>(params_.payloadType);
  user[1] = static_cast<std::uint8_t>(params_.payloadType >> 8);
  user[2] = 0xFE;  // audio profile level indication 0x00FE: not specified
  user[3] = 0x00;
  if (!MakeAacConfig(params_.sampleRate, params_.channels, user + kAacUserDataHeaderBytes)) return E_INVALIDARG;
  type->SetBlob(MF_MT_USER_DATA, user, sizeof user);
  return ApplyInputType(*type);
}

HRESULT HLXMediaFoundationAACAudioDecoder::SetOutputType() {
  std::shared_ptr<MediaType> type;
  HRESULT hr = CreateMediaType(type);
  if (Failed(hr)) return hr;
  // 16-bit PCM at the stream's own rate and channel count, so that the
  // frame counts of the output follow the entry.
  type->SetFormat(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetFormat(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  type->SetUInt32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  type->SetUInt32(MF_MT_AUDIO_SAMPLES_PER_SECOND, params_.sampleRate);
  type->SetUInt32(MF_MT_AUDIO_NUM_CHANNELS, params_.channels);
  return ApplyOutputType(*type);
}

// This overload differs from the inherited one only in its first parameter: 32-bit frames here, a
// 64-bit duration there. The int64_t local selects the inherited one; a 32-bit argument would call
// this method again. At 48000 Hz, 1024 frames become 213333 units of 100 ns.
HRESULT HLXMediaFoundationAACAudioDecoder::CreateInputBuffer(std::uint32_t frameCount, std::uint32_t byteCount,
                                                             std::shared_ptr<MediaBuffer>& buffer) {
  std::int64_t duration = 0;
  if (!HLXScaledTime(frameCount, 1, params_.sampleRate, &duration)) return E_INVALIDARG;
  return CreateInputBuffer(duration, byteCount, buffer);
}

HRESULT HLXMediaFoundationAACAudioDecoder::CreateInputSample(const std::shared_ptr<MediaBuffer>& buffer,
                                                             std::uint32_t frameCount, std::int64_t frameNumber,
                                                             std::shared_ptr<Sample>& sample) {
  sample.reset();
  std::int64_t duration = 0;
  if (!HLXScaledTime(frameCount, 1, params_.sampleRate, &duration)) return E_INVALIDARG;
  // Callers may pass any tag as the frame number; the time is only carried.
  std::int64_t time = 0;
  // Negating in unsigned arithmetic also handles INT64_MIN, whose magnitude has no signed form.
  std::uint64_t magnitude = frameNumber < 0 ? 0 - static_cast<std::uint64_t>(frameNumber)
                                            : static_cast<std::uint64_t>(frameNumber);
  // The product is scaled in one go, so rounding does not build up: number 3 with 1024 frames at
  // 48000 Hz gives 640000, not 3 x 213333. A time too large is clamped, which also keeps the
  // negation below in range.
  if (!HLXScaledTime(magnitude, frameCount, params_.sampleRate, &time)) time = INT64_MAX;
  if (frameNumber < 0) time = -time;
  std::shared_ptr<Sample> made;
  HRESULT hr = CreateSample(made);
  if (Succeeded(hr)) hr = made->AddBuffer(buffer);
  if (Succeeded(hr)) hr = made->SetSampleTime(time);
  if (Succeeded(hr)) hr = made->SetSampleDuration(duration);
  if (Succeeded(hr)) sample = std::move(made);
  return hr;
}

HRESULT HLXMediaFoundationAACAudioDecoder::DecodeBytes(std::int64_t frameNumber, const std::uint8_t* bytes,
                                                       std::uint32_t byteCount, HLXTransformOutputCallback callback,
                                                       void* user) {
  // A null pointer ends the stream and drains the transform. Non-null bytes with a count of 0
  // still go in as an empty sample.
  if (bytes == nullptr) return Process(nullptr, callback, user);
  std::shared_ptr<MediaBuffer> buffer;
  HRESULT hr = CreateInputBuffer(kAacFrameLength, byteCount, buffer);
  if (Failed(hr)) return hr;
  std::uint8_t* data = nullptr;
  std::uint32_t maxLength = 0;
  if (hr = buffer->Lock(&data, &maxLength, nullptr); Failed(hr)) return hr;
  if (byteCount > maxLength) {
    buffer->Unlock();
    return E_UNEXPECTED;
  }
  if (byteCount != 0) std::memcpy(data, bytes, byteCount);
  // The result is checked only after Unlock, so the buffer is released on failure too.
  hr = buffer->SetCurrentLength(byteCount);
  buffer->Unlock();
  if (Failed(hr)) return hr;
  std::shared_ptr<Sample> sample;
  if (hr = CreateInputSample(buffer, kAacFrameLength, frameNumber, sample); Failed(hr)) return hr;
  if (hr = ProcessInput(sample.get()); Failed(hr)) return hr;
  // The callback receives a null frame here, because only EncodeFrame fills pendingFrames_.
  return ProcessOutputs(callback, user);
}
