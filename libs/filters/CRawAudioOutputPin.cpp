#include "libs/filters/CRawAudioOutputPin.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "libs/filters/CRawParseFilter.h"
#include "libs/filters/CRawStreamManager.h"
#include "libs/filters/TVRFltsTrace.h"

namespace tvrflts {
namespace {

using namespace hlx::dshow;

constexpr std::uint32_t FourCC(const char (&c)[5]) {
  return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
         std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}

constexpr GUID MEDIASUBTYPE_DVD_LPCM_AUDIO = MakeGuid("{E06D8032-DB46-11CF-B4D1-00805F6CBBEA}");
constexpr std::uint32_t kNoManagerChannels = 4;
constexpr std::uint32_t kNoManagerRate = 48000;

std::int64_t Saturate(__int128 v) {
  if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

}  // namespace

CRawAudioOutputPin::CRawAudioOutputPin(HRESULT* result, CRawParseFilter* filter)
    : CRawParserOutputPin(u"CRawAudioOutputPin", result, filter, u"Audio_", kRawPinAudio) {}

std::int64_t CRawAudioOutputPin::BufferBytes() const {
  // Two interleaved units of the largest size must fit.
  const std::int64_t largest =
      manager_ ? 2 * static_cast<std::int64_t>(manager_->Audio().largestSample) + std::int64_t{kRawFrameHeaderSize} : 0;
  return std::max(kRawAudioBufferBytes, largest);
}

HRESULT CRawAudioOutputPin::CheckMediaType(const MediaType& type) {
  return type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM ? S_OK : E_FAIL;
}

HRESULT CRawAudioOutputPin::GetMediaType(int position, MediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!type) return E_UNEXPECTED;
  std::uint32_t channels = kNoManagerChannels, rate = kNoManagerRate, bits = 24;
  if (manager_) {
    channels = manager_->GetAudioChannelCount();
    rate = manager_->GetAudioSampleRate();
    bits = 16;
  }
  const std::uint32_t blockAlign = bits * channels / 8;
  *type = MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
  type->bFixedSizeSamples = true;
  type->lSampleSize = 1;
  type->AllocFormatBuffer(40);
  type->Write<std::uint16_t>(0, 0xFFFE);  // WAVE_FORMAT_EXTENSIBLE
  type->Write<std::uint16_t>(2, static_cast<std::uint16_t>(channels));
  type->Write<std::uint32_t>(4, rate);
  type->Write<std::uint32_t>(8, rate * blockAlign);
  type->Write<std::uint16_t>(12, static_cast<std::uint16_t>(blockAlign));
  type->Write<std::uint16_t>(14, static_cast<std::uint16_t>(bits));
  type->Write<std::uint16_t>(16, 22);  // cbSize
  type->Write<std::uint16_t>(18, 16);  // valid bits
  type->Write<std::uint32_t>(20, channels == 4 ? 51u : 3u);
  type->Write<GUID>(24, MEDIASUBTYPE_DVD_LPCM_AUDIO);
  return S_OK;
}

HRESULT CRawAudioOutputPin::OnThreadStartPlay() {
  {
    std::lock_guard lock(parser_->FrameLock());
    if (manager_ && manager_->Audio().sampleEntry == FourCC("mp4a")) prerollCounter_ = -1;
  }
  return CRawParserOutputPin::OnThreadStartPlay();
}

std::vector<std::uint8_t> CRawAudioOutputPin::Interleave(const std::vector<std::uint8_t>& first,
                                                         const std::vector<std::uint8_t>& second, bool in24,
                                                         bool littleEndian) {
  if (first.size() < kRawFrameHeaderSize) return {};
  const std::size_t step = in24 ? 3 : 2;
  const bool two = second.size() > kRawFrameHeaderSize;
  const std::size_t tracks = two ? 2 : 1;
  const std::size_t payload = first.size() - kRawFrameHeaderSize;
  const std::size_t values = payload / step;
  // Two bytes out for every input sample of each track.
  const auto size = static_cast<std::size_t>(static_cast<float>(payload) / (static_cast<float>(step) * 0.5f) *
                                                 static_cast<float>(tracks) +
                                             static_cast<float>(kRawFrameHeaderSize));
  std::vector<std::uint8_t> out(std::max(size, kRawFrameHeaderSize), 0xFF);
  std::memcpy(out.data(), first.data(), kRawFrameHeaderSize);
  const std::uint8_t* sources[2] = {first.data() + kRawFrameHeaderSize,
                                    two ? second.data() + kRawFrameHeaderSize : nullptr};
  const std::size_t lengths[2] = {payload, two ? second.size() - kRawFrameHeaderSize : 0};
  std::size_t at = kRawFrameHeaderSize;
  for (std::size_t v = 0; v < values; ++v) {
    for (std::size_t t = 0; t < tracks; ++t) {
      const std::size_t from = v * step;
      // A shorter second track leaves its places filled.
      if (from + 2 <= lengths[t] && at + 2 <= out.size()) {
        out[at] = sources[t][from + (littleEndian ? 1 : 0)];
        out[at + 1] = sources[t][from + (littleEndian ? 0 : 1)];
      }
      at += 2;
    }
  }
  return out;
}

HRESULT CRawAudioOutputPin::FillBuffer(IMediaSample* sample) {
  std::lock_guard lock(parser_->FrameLock());
  if (!manager_) return S_FALSE;
  const auto frames = static_cast<std::int64_t>(manager_->FrameCount());
  const auto units = static_cast<std::int64_t>(manager_->GetAudioUnitCount());
  std::int64_t unit = streamStart_ + prerollCounter_ + delivered_;
  if (unit < 0) {
    unit = 0;
    indexOffset_ = 0;
  }
  if (delivered_ == 0) {
    const std::int64_t mapped = frames > 0 ? Saturate(static_cast<__int128>(units) * unit / frames) : 0;
    indexOffset_ = mapped - unit;
    unit = mapped;
  } else {
    unit += indexOffset_;
  }
  const bool preroll = prerollCounter_ < 0;
  const auto advance = [this] {
    if (prerollCounter_ < 0) ++prerollCounter_;
    else ++delivered_;
  };
  if (units <= unit) {
    if (endReached_) return S_FALSE;
    unit = units - 1;
  }
  if (unit < 0) return S_FALSE;
  const bool last = unit == units - 1;
  if (last) endReached_ = true;

  RawFrameHeader header;
  second_.clear();
  bool read = manager_->GetFrameData(kRawKindAudio1, static_cast<std::uint64_t>(unit), header, frameBuffer_);
  if (read && manager_->GetAudioTrackCount() > 1) {
    RawFrameHeader secondHeader;
    read = manager_->GetFrameData(kRawKindAudio2, static_cast<std::uint64_t>(unit), secondHeader, second_);
  }
  if (!read) {
    advance();
    return S_FALSE;
  }
  // The stream is big-endian as announced, whatever the tracks' order.
  const std::uint32_t entry = manager_->Audio().sampleEntry;
  const std::vector<std::uint8_t> prepared =
      Interleave(frameBuffer_, second_, entry == FourCC("in24"), entry == FourCC("sowt"));

  BYTE* out = nullptr;
  HRESULT hr = sample->GetPointer(&out);
  if (FAILED(hr)) return hr;
  if (prepared.empty() || sample->GetSize() < 0 || static_cast<std::size_t>(sample->GetSize()) < prepared.size()) {
    advance();
    return S_FALSE;
  }
  std::memcpy(out, prepared.data(), prepared.size());
  hr = sample->SetActualDataLength(static_cast<LONG>(prepared.size()));
  if (FAILED(hr)) return hr;

  if (preroll) {
    hr = sample->SetTime(nullptr, nullptr);
    sample->SetPreroll(true);
  } else {
    const std::uint64_t payload = prepared.size() - kRawFrameHeaderSize;
    const std::uint64_t before = last ? lastFullPayload_ : payload;
    if (!last) lastFullPayload_ = payload;
    const std::uint64_t channels = manager_->GetAudioChannelCount();
    const std::uint64_t rate = manager_->GetAudioSampleRate();
    if (channels != 0 && rate != 0) {
      const __int128 per = static_cast<__int128>(channels) * 16 * rate;
      const REFERENCE_TIME start = Saturate(static_cast<__int128>(delivered_) * before * 80'000'000 / per);
      const REFERENCE_TIME stop = start + Saturate(static_cast<__int128>(payload) * 80'000'000 / per);
      hr = sample->SetTime(&start, &stop);
    }
    sample->SetPreroll(false);
    sample->SetSyncPoint(true);
  }
  if (SUCCEEDED(hr) && discontinuity_) {
    sample->SetDiscontinuity(true);
    discontinuity_ = false;
  }
  advance();
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace tvrflts
