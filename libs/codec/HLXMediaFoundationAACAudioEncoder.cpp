#include "libs/codec/HLXMediaFoundationAACAudioEncoder.h"

#include <cstdlib>
#include <cstring>

#include "platform/mf/AacConfig.h"

using namespace hlx::mf;

namespace {

constexpr std::uint32_t kBitRate = 192000;
constexpr std::uint32_t kBytesPerSecond = kBitRate / 8;
// AAC Profile, level 2 in the ISO/IEC 14496-3 profile and level indications.
constexpr std::uint32_t kAacProfileLevel = 0x29;
// Decoder input buffer of ISO/IEC 14496-3: 6144 bits for each channel.
constexpr std::uint32_t kDecoderBufferBytesPerChannel = 6144 / 8;

struct EntryWriter {
  std::uint8_t* at;
  void U8(std::uint32_t v) { *at++ = static_cast<std::uint8_t>(v); }
  void U16(std::uint32_t v) { U8(v >> 8); U8(v); }
  void U24(std::uint32_t v) { U8(v >> 16); U16(v); }
  void U32(std::uint32_t v) { U16(v >> 16); U16(v); }
  void Tag(const char* fourcc) { std::memcpy(at, fourcc, 4); at += 4; }
  void Zeros(std::size_t n) { std::memset(at, 0, n); at += n; }
  // A descriptor tag with its length in the four-byte form.
  void Descriptor(std::uint32_t tag, std::uint32_t length) { U8(tag); U8(0x80); U8(0x80); U8(0x80); U8(length); }
};

}  // namespace

HRESULT HLXMediaFoundationAACAudioEncoder::InitializeEncoder(const HLXAudioParams& params) {
  params_ = params;
  // Only 16-bit input is encoded; a sample entry claiming another size
  // would describe data that is not there.
  if (params_.bitsPerSample != 16) return MF_E_INVALIDMEDIATYPE;
  HRESULT hr = InitializeStreams();
  if (Succeeded(hr)) hr = ConfigureCodec();
  if (Succeeded(hr)) hr = SetOutputType();
  if (Succeeded(hr)) hr = SetInputType();
  if (Failed(hr)) return hr;

  std::shared_ptr<MediaType> type;
  hr = transform_->GetOutputCurrentType(outputStreamId_, type);
  if (Failed(hr)) return hr;
  std::uint32_t size = 0;
  if (hr = type->GetBlobSize(MF_MT_USER_DATA, &size); Failed(hr)) return hr;
  std::vector<std::uint8_t> blob(size);
  if (hr = type->GetBlob(MF_MT_USER_DATA, blob.data(), size, &size); Failed(hr)) return hr;
  if (size > kAacUserDataHeaderBytes) audioSpecificConfig_.assign(blob.begin() + kAacUserDataHeaderBytes, blob.end());
  return BeginStreaming();
}

HRESULT HLXMediaFoundationAACAudioEncoder::SetOutputType() {
  std::shared_ptr<MediaType> type;
  HRESULT hr = CreateMediaType(type);
  if (Failed(hr)) return hr;
  type->SetFormat(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetFormat(MF_MT_SUBTYPE, MFAudioFormat_AAC);
  type->SetUInt32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  type->SetUInt32(MF_MT_AUDIO_SAMPLES_PER_SECOND, params_.sampleRate);
  type->SetUInt32(MF_MT_AUDIO_NUM_CHANNELS, params_.channels);
  type->SetUInt32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, kBytesPerSecond);
  type->SetUInt32(MF_MT_AAC_PAYLOAD_TYPE, 0);
  type->SetUInt32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, kAacProfileLevel);
  return ApplyOutputType(*type);
}

HRESULT HLXMediaFoundationAACAudioEncoder::SetInputType() {
  std::shared_ptr<MediaType> type;
  HRESULT hr = CreateMediaType(type);
  if (Failed(hr)) return hr;
  type->SetFormat(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetFormat(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  type->SetUInt32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  type->SetUInt32(MF_MT_AUDIO_SAMPLES_PER_SECOND, params_.sampleRate);
  type->SetUInt32(MF_MT_AUDIO_NUM_CHANNELS, params_.channels);
  return ApplyInputType(*type);
}

HRESULT HLXMediaFoundationAACAudioEncoder::CreatePcmInputBuffer(std::uint32_t byteCount,
                                                                std::shared_ptr<MediaBuffer>& buffer) {
  std::uint32_t block = params_.bitsPerSample / 8 * params_.channels;
  std::int64_t duration = 0;
  if (block == 0 || !HLXScaledTime(byteCount / block, 1, params_.sampleRate, &duration)) return E_INVALIDARG;
  return CreateInputBuffer(duration, byteCount, buffer);
}

bool HLXMediaFoundationAACAudioEncoder::BuildSampleEntry(HLXSampleEntryBlob* blob) const {
  if (blob == nullptr || audioSpecificConfig_.size() != 2) return false;
  if (blob->data != nullptr) std::free(blob->data);
  blob->data = nullptr;
  blob->size = 0;
  auto* bytes = static_cast<std::uint8_t*>(std::malloc(kHLXAacSampleEntrySize));
  if (bytes == nullptr) return false;

  EntryWriter w{bytes};
  w.U32(kHLXAacSampleEntrySize);
  w.Tag("mp4a");
  w.Zeros(6);                       // reserved
  w.U16(1);                         // data reference index
  w.Zeros(8);                       // reserved
  w.U16(params_.channels);          // channel count
  w.U16(params_.bitsPerSample);     // sample size
  w.U16(0);                         // pre-defined
  w.U16(0);                         // reserved
  w.U32(params_.sampleRate << 16);  // sample rate, 16.16 fixed point

  w.U32(51);                        // esds box size
  w.Tag("esds");
  w.U32(0);                         // version & flags
  w.Descriptor(0x03, 34);           // ES descriptor
  w.U16(0);                         // ES identifier
  w.U8(0);                          // flags
  w.Descriptor(0x04, 20);           // decoder configuration descriptor
  w.U8(0x40);                       // object type: MPEG-4 audio
  w.U8(0x15);                       // stream type 5 (audio), not upstream, reserved 1
  w.U24(kDecoderBufferBytesPerChannel * params_.channels);  // decoding buffer size
  w.U32(kBitRate);                  // maximum bit rate
  w.U32(kBitRate);                  // average bit rate
  w.Descriptor(0x05, 2);            // decoder specific information
  w.U8(audioSpecificConfig_[0]);
  w.U8(audioSpecificConfig_[1]);
  w.Descriptor(0x06, 1);            // SL configuration descriptor
  w.U8(2);                          // pre-defined: reserved for MP4 files

  blob->data = bytes;
  blob->size = kHLXAacSampleEntrySize;
  return true;
}
