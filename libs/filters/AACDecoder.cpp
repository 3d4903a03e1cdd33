/*
 * Turns framed audio samples into little-endian PCM, with IsAacInput() choosing between the codec
 * library and a plain byte swap. DecideBufferSize settles the single output buffer, Convert fills
 * it, and Retime derives the times of decoded AAC from the number in the sample's header and the
 * bytes written. SetAudioConfiguration sets the decoder up from the track's configuration and
 * shares m_csReceive with the streaming thread, so that the decoder is not set up in the middle of
 * a Receive.
 */
#include "libs/filters/AACDecoder.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "libs/filters/MP4StreamManager.h"
#include "libs/filters/TVRFltsUids.h"

namespace tvrflts {

using namespace hlx::dshow;

namespace {

// What SetAudioConfiguration's trial decode writes into.
constexpr std::uint32_t kScratchBytes = 4096;

// The sample number in the parser's header in front of the payload.
std::uint32_t HeaderSampleNumber(IMediaSample* sample) {
  BYTE* in = nullptr;
  // A sample too short for the header yields 0, which callers cannot tell from a real sample
  // number 0.
  if (FAILED(sample->GetPointer(&in)) || !in || sample->GetActualDataLength() < static_cast<LONG>(kFrameDataHeaderSize))
    return 0;
  return FrameDataHeader::ReadFrom(in).frame;
}

}  // namespace

AACDecoder::AACDecoder()
    : TVRAudioTransformFilter(u"AACDecoder", CLSID_AACDecoder, kFrameDataHeaderSize),
      decoder_(HLXAACAudioDecoder::CreateDecoder()) {}

AACDecoder::~AACDecoder() {
  if (decoder_) decoder_->Flush();
}

CUnknown* AACDecoder::CreateInstance(IUnknown* /*outer*/, HRESULT* result) {
  auto* filter = new (std::nothrow) AACDecoder;
  // The nothrow allocation gives null when memory runs out, and that becomes the error code here;
  // the caller may pass no result pointer.
  if (result) *result = filter ? S_OK : E_OUTOFMEMORY;
  return filter;
}

HRESULT AACDecoder::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IAudioDecodeFilter) return GetInterface(static_cast<IAudioDecodeFilter*>(this), object);
  return TVRAudioTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT AACDecoder::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (!allocator || !request) return E_POINTER;
  const std::uint64_t fixed = m_pInput->CurrentMediaType().lSampleSize;
  // With 16 bits and 2 channels, AAC needs 16 * 2 * 1024 / 8 = 4096 bytes times the input type's
  // lSampleSize, and LPCM needs 16 * 2 * 256 = 8192 bytes. The 64-bit arithmetic lets the range
  // check below see sizes that do not fit a LONG.
  const std::uint64_t bytes = IsAacInput() ? std::uint64_t{bitsPerSample_} * channels_ * 1024 / 8 * fixed
                                           : std::uint64_t{bitsPerSample_} * channels_ * 256;
  if (bytes == 0 || bytes > 0x7FFFFFFF) return E_UNEXPECTED;
  request->cBuffers = 1;
  request->cbBuffer = static_cast<LONG>(bytes);
  ALLOCATOR_PROPERTIES actual;
  const HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may settle on other values than those requested; a smaller buffer could not hold
  // a full conversion, so it is refused.
  return actual.cBuffers < 1 || actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT AACDecoder::SetAudioConfiguration(const std::vector<std::vector<std::uint8_t>>* configs) {
  // Nothing to configure counts as success, and the decoder stays as it is.
  if (!IsAacInput() || !configs || configs->empty()) return S_OK;
  const std::vector<std::uint8_t>& entry = configs->front();
  if (entry.empty()) return S_OK;
  // A set-up that failed shows in the trial decode, which then fails too.
  // Held against a Receive on the streaming thread.
  std::lock_guard receive(m_csReceive);
  bool ready = false;
  if (decoder_) {
    decoder_->Initialize(entry.data(), static_cast<std::uint32_t>(entry.size()), nullptr, nullptr);
    std::vector<std::uint8_t> scratch(kScratchBytes);
    std::uint32_t written = 0;
    // Only the success of this decode without input matters; the bytes written are ignored. A
    // failure reaches the callback through Report, while the method still returns S_OK.
    ready = decoder_->DecodeAndFetch(0, nullptr, 0, scratch.data(), kScratchBytes, &written);
  }
  if (!ready) Report(kAudioCallbackNotConverted);
  return S_OK;
}

HRESULT AACDecoder::SetCallback(AudioFilterCallback callback, void* user) {
  TVRAudioTransformFilter::SetCallback(callback, user);
  return S_OK;
}

bool AACDecoder::Convert(IMediaSample* input, const BYTE* payload, std::size_t size, BYTE* out, std::size_t capacity,
                         std::size_t* written) {
  if (IsAacInput()) {
    if (!decoder_ || size > 0xFFFFFFFFu) return false;
    std::uint32_t length = 0;
    // An oversized capacity can be clamped, since less room is merely offered; an oversized
    // payload is refused above because clamping would cut it.
    const std::uint32_t cap = static_cast<std::uint32_t>(std::min<std::size_t>(capacity, 0xFFFFFFFFu));
    if (!decoder_->DecodeAndFetch(HeaderSampleNumber(input), payload, static_cast<std::uint32_t>(size), out, cap,
                                  &length))
      return false;
    *written = length;
    return true;
  }
  // Big-endian 16-bit values become little-endian ones.
  if (size % 2 != 0 || size > capacity) return false;
  // The bytes 12 34 come out as 34 12. The even size checked above keeps payload[i + 1] inside the
  // payload.
  for (std::size_t i = 0; i < size; i += 2) {
    out[i] = payload[i + 1];
    out[i + 1] = payload[i];
  }
  *written = size;
  return true;
}

void AACDecoder::Retime(IMediaSample* input, IMediaSample* output, std::size_t written) {
  if (!IsAacInput()) return;
  const std::uint32_t number = HeaderSampleNumber(input);
  REFERENCE_TIME inStart = 0, inStop = 0;
  const HRESULT timed = input->GetTime(&inStart, &inStop);
  // A sample that starts at time 0 sets the base from which later samples are counted.
  if (SUCCEEDED(timed) && inStart == 0) firstSampleNumber_ = number;
  const std::uint64_t per = std::uint64_t{channels_} * bitsPerSample_ * sampleRate_;
  if (per == 0) return;
  const __int128 k = static_cast<__int128>(number) - firstSampleNumber_;
  const __int128 length = static_cast<__int128>(written) * 80'000'000;
  // Times are in 100 ns units, hence 8 bits * 10,000,000 in the factor. For 4096 bytes of 16-bit
  // stereo at 48000 Hz, k = 1 gives 213333 to 426666. Multiplying by k before dividing keeps
  // rounding errors from adding up, and the 128-bit type holds the large product.
  REFERENCE_TIME start = static_cast<REFERENCE_TIME>(k * length / per);
  REFERENCE_TIME stop = static_cast<REFERENCE_TIME>((k + 1) * length / per);
  output->SetTime(&start, &stop);
}

}  // namespace tvrflts
