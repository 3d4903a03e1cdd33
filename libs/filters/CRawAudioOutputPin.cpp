/*
 * Builds each audio sample of a raw clip from one unit of up to two tracks. FillBuffer takes the
 * next unit, reads it from every track used, has Interleave merge them into 16-bit values behind
 * the first track's header, then copies the result into the sample and stamps it. The parser's
 * data lock guards the clip manager and the playback state during this, and the pin's own buffers
 * are reused from call to call.
 */
#include "libs/filters/CRawAudioOutputPin.h"

#include <algorithm>
#include <cstring>

#include "libs/filters/CRawParseFilter.h"
#include "libs/filters/CRawStreamManager.h"
#include "libs/filters/TVRFltsTrace.h"

namespace tvrflts {
namespace {

using namespace hlx::dshow;

constexpr auto FourCC = ParserFourCC;

constexpr std::uint32_t kNoManagerChannels = 4;
constexpr std::uint32_t kNoManagerRate = 48000;

}  // namespace

CRawAudioOutputPin::CRawAudioOutputPin(HRESULT* result, CRawParseFilter* filter)
    : CRawParserOutputPin(u"CRawAudioOutputPin", result, filter, u"Audio_", kRawPinAudio) {}

std::int64_t CRawAudioOutputPin::BufferBytes() const {
  // Two interleaved units of the largest size must fit.
  const std::int64_t largest =
      manager_ ? 2 * static_cast<std::int64_t>(manager_->Audio().largestSample) + std::int64_t{kRawFrameHeaderSize} : 0;
  // The fixed size is 163840 bytes. A largest unit of 100000 bytes needs 200000 plus the header,
  // so the computed size wins there.
  return std::max(kRawAudioBufferBytes, largest);
}

HRESULT CRawAudioOutputPin::CheckMediaType(const MediaType& type) {
  return type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM ? S_OK : E_FAIL;
}

HRESULT CRawAudioOutputPin::GetMediaType(int position, MediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!type) return E_UNEXPECTED;
  // These values serve only while there is no manager. With one, the depth is 16 bits even for
  // 24-bit clips, because Interleave keeps just two bytes of each value.
  std::uint32_t channels = kNoManagerChannels, rate = kNoManagerRate, bits = 24;
  if (manager_) {
    channels = manager_->GetAudioChannelCount();
    rate = manager_->GetAudioSampleRate();
    bits = 16;
  }
  WriteParserWaveFormat(*type, channels, rate, bits, 16, MEDIASUBTYPE_DVD_LPCM_AUDIO);
  return S_OK;
}

HRESULT CRawAudioOutputPin::OnThreadStartPlay() {
  {
    // The lock covers only the test and the counter; the block ends before the base class is
    // called, so this hold is not carried into it.
    std::lock_guard lock(parser_->DataLock());
    // A negative counter makes FillBuffer mark samples as preroll.
    if (manager_ && manager_->Audio().sampleEntry == FourCC("mp4a")) prerollCounter_ = -1;
  }
  return CRawParserOutputPin::OnThreadStartPlay();
}

std::vector<std::uint8_t> CRawAudioOutputPin::Interleave(const std::vector<std::uint8_t>& first,
                                                         const std::vector<std::uint8_t>& second, bool in24,
                                                         bool littleEndian) {
  // Too short to hold a header: the empty result makes FillBuffer skip the unit.
  if (first.size() < kRawFrameHeaderSize) return {};
  const std::size_t step = in24 ? 3 : 2;
  // A second buffer with a header but no payload counts as no second track, so the output is not
  // widened for it.
  const bool two = second.size() > kRawFrameHeaderSize;
  const std::size_t tracks = two ? 2 : 1;
  const std::size_t payload = first.size() - kRawFrameHeaderSize;
  const std::size_t values = payload / step;
  // Two bytes out for every input sample of each track.
  const auto size = static_cast<std::size_t>(static_cast<float>(payload) / (static_cast<float>(step) * 0.5f) *
                                                 static_cast<float>(tracks) +
                                             static_cast<float>(kRawFrameHeaderSize));
  // The 0xFF fill is what remains wherever the loop writes nothing. The size never falls below the
  // header, which the copy below relies on.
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
        // Big-endian 24-bit bytes 12 34 56 give 12 34, dropping the lowest byte; little-endian
        // 16-bit bytes 34 12 also give 12 34.
        out[at] = sources[t][from + (littleEndian ? 1 : 0)];
        out[at + 1] = sources[t][from + (littleEndian ? 0 : 1)];
      }
      // Moves on even when nothing was written, so the other track's values keep their places.
      at += 2;
    }
  }
  return out;
}

HRESULT CRawAudioOutputPin::FillBuffer(IMediaSample* sample) {
  std::lock_guard lock(parser_->DataLock());
  if (!manager_) return S_FALSE;
  const auto units = static_cast<std::int64_t>(manager_->GetAudioUnitCount());
  std::int64_t unit = 0;
  bool last = false;
  if (!NextAudioUnit(units, unit, last) || unit < 0) return S_FALSE;
  const bool preroll = prerollCounter_ < 0;

  RawFrameHeader header;
  // Cleared for each unit, so a clip with one track reaches Interleave with an empty second buffer
  // and not an older unit's data.
  second_.clear();
  bool read = manager_->GetFrameData(kRawKindAudio1, static_cast<std::uint64_t>(unit), header, frameBuffer_);
  if (read && manager_->GetAudioTrackCount() > 1) {
    RawFrameHeader secondHeader;
    read = manager_->GetFrameData(kRawKindAudio2, static_cast<std::uint64_t>(unit), secondHeader, second_);
  }
  // A failed read of either track gives up the whole unit; one track is never delivered without
  // the other.
  if (!read) {
    Advance();
    return S_FALSE;
  }
  // The stream is big-endian as announced, whatever the tracks' order.
  const std::uint32_t entry = manager_->Audio().sampleEntry;
  const std::vector<std::uint8_t> prepared =
      Interleave(frameBuffer_, second_, entry == FourCC("in24"), entry == FourCC("sowt"));

  BYTE* out = nullptr;
  HRESULT hr = sample->GetPointer(&out);
  if (FAILED(hr)) return hr;
  // The signed size is tested for being negative before the cast, which would otherwise turn it
  // into a huge value and let the copy through.
  if (prepared.empty() || sample->GetSize() < 0 || static_cast<std::size_t>(sample->GetSize()) < prepared.size()) {
    Advance();
    return S_FALSE;
  }
  std::memcpy(out, prepared.data(), prepared.size());
  hr = sample->SetActualDataLength(static_cast<LONG>(prepared.size()));
  if (FAILED(hr)) return hr;
  // The length passed on leaves out the header. The subtraction cannot wrap, because a non-empty
  // result from Interleave is at least as long as the header.
  return StampAudioSample(sample, preroll, last, prepared.size() - kRawFrameHeaderSize,
                          manager_->GetAudioChannelCount(), manager_->GetAudioSampleRate());
}

}  // namespace tvrflts
