#include "libs/filters/TVRAudioTransformFilter.h"

#include <mutex>

namespace tvrflts {

using namespace hlx::dshow;

namespace {

// The stream a sample belongs to; 0 is the media stream.
DWORD StreamIdOf(IMediaSample* sample) {
  void* two = nullptr;
  if (FAILED(sample->QueryInterface(IID_IMediaSample2, &two)) || !two) return 0;
  auto* sample2 = static_cast<IMediaSample2*>(two);
  AM_SAMPLE2_PROPERTIES properties;
  const HRESULT hr = sample2->GetProperties(sizeof properties, reinterpret_cast<BYTE*>(&properties));
  sample2->Release();
  return SUCCEEDED(hr) ? properties.dwStreamId : 0;
}

// Shorter samples carry nothing to convert and are dropped unreported.
constexpr LONG kShortestSample = 12;

}  // namespace

TVRAudioTransformFilter::TVRAudioTransformFilter(const char16_t* name, REFCLSID clsid, std::size_t headerBytes)
    : CTransformFilter(name, clsid), headerBytes_(headerBytes) {}

HRESULT TVRAudioTransformFilter::CheckInputType(const MediaType& input) {
  return input.formattype == FORMAT_WaveFormatEx ? S_OK : E_INVALIDARG;
}

HRESULT TVRAudioTransformFilter::CheckTransform(const MediaType& input, const MediaType& output) {
  return input == output ? E_FAIL : S_OK;
}

HRESULT TVRAudioTransformFilter::SetMediaType(PIN_DIRECTION direction, const MediaType& type) {
  if (direction != PINDIR_INPUT) return S_OK;
  channels_ = type.Read<std::uint16_t>(2);
  sampleRate_ = type.Read<std::uint32_t>(4);
  bitsPerSample_ = type.Read<std::uint16_t>(14);
  if (type.cbFormat() >= 40) subFormat_ = type.Read<GUID>(24);
  channelMask_ = channels_ == 4 ? 51u : 3u;
  return S_OK;
}

HRESULT TVRAudioTransformFilter::GetMediaType(int position, MediaType* type) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (position < 0) return E_INVALIDARG;
  if (position > 1) return VFW_S_NO_MORE_ITEMS;
  if (!type) return E_POINTER;
  const std::uint32_t blockAlign = bitsPerSample_ * channels_ / 8;
  *type = MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
  type->bTemporalCompression = false;
  type->AllocFormatBuffer(18);
  type->Write<std::uint16_t>(0, 1);  // WAVE_FORMAT_PCM
  type->Write<std::uint16_t>(2, static_cast<std::uint16_t>(channels_));
  type->Write<std::uint32_t>(4, sampleRate_);
  type->Write<std::uint32_t>(8, blockAlign * sampleRate_);
  type->Write<std::uint16_t>(12, static_cast<std::uint16_t>(blockAlign));
  type->Write<std::uint16_t>(14, static_cast<std::uint16_t>(bitsPerSample_));
  type->Write<std::uint16_t>(16, 0);  // cbSize
  return S_OK;
}

void TVRAudioTransformFilter::Report(std::uint32_t code) {
  if (const AudioFilterCallback callback = callback_) callback(code, user_);
}

HRESULT TVRAudioTransformFilter::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  if (StreamIdOf(sample) != 0) return m_pOutput ? m_pOutput->Deliver(sample) : S_OK;
  const LONG length = sample->GetActualDataLength();
  if (length < kShortestSample) return S_OK;
  BYTE* in = nullptr;
  if (FAILED(sample->GetPointer(&in)) || !in) return S_OK;
  std::lock_guard receive(m_csReceive);
  // Pending until an output carries it: a discontinuity on a sample that
  // gives no output (a preroll unit, a failed conversion) is not lost.
  if (sample->IsDiscontinuity() == S_OK) discontinuity_ = true;
  ComPtr<IMediaSample> output;
  if (FAILED(InitializeOutputSample(sample, output.ReleaseAndGetAddressOf()))) return S_OK;
  BYTE* out = nullptr;
  std::size_t written = 0;
  bool converted = false;
  // A sample shorter than its own header holds no payload to convert.
  if (static_cast<std::size_t>(length) >= headerBytes_ && SUCCEEDED(output->GetPointer(&out)) && out &&
      output->GetSize() > 0) {
    converted = Convert(sample, in + headerBytes_, static_cast<std::size_t>(length) - headerBytes_, out,
                        static_cast<std::size_t>(output->GetSize()), &written);
  }
  if (flushing_) return S_OK;
  if (!converted) {
    Report(kAudioCallbackNotConverted);
    return S_OK;
  }
  // A preroll sample only primes the conversion; its time is stale.
  if (sample->IsPreroll() == S_OK) return S_OK;
  output->SetActualDataLength(static_cast<LONG>(written));
  output->SetSyncPoint(true);
  output->SetDiscontinuity(discontinuity_);
  discontinuity_ = false;
  Retime(sample, output.Get(), written);
  m_pOutput->Deliver(output.Get());
  return S_OK;
}

HRESULT TVRAudioTransformFilter::BeginFlush() {
  flushing_ = true;
  return m_pOutput ? m_pOutput->DeliverBeginFlush() : E_FAIL;
}

HRESULT TVRAudioTransformFilter::EndFlush() {
  const HRESULT hr = m_pOutput ? m_pOutput->DeliverEndFlush() : E_FAIL;
  flushing_ = false;
  return hr;
}

}  // namespace tvrflts
