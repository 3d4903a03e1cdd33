#pragma once
// The audio filters' shared base.
//
// TVRAudioTransformFilter is the base of the filters that turn a parser's
// audio stream into 16-bit PCM for the audio renderer: it reads the input
// WAVEFORMATEXTENSIBLE, offers the PCM output type, keeps the flushing
// flag, and runs each input sample through the derived filter's Convert
// behind the parser's sample header. A preroll sample is converted (so a
// decoder is primed by it) but its output is not delivered.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/dshow/Transform.h"

namespace tvrflts {

using hlx::dshow::BYTE;
using hlx::dshow::GUID;
using hlx::dshow::HRESULT;
using hlx::dshow::IMediaSample;
using hlx::dshow::IMemAllocator;
using hlx::dshow::MediaType;
using hlx::dshow::REFIID;

// The program's audio callback: code 5, a sample could not be converted.
using AudioFilterCallback = void (*)(std::uint32_t code, void* user);
inline constexpr std::uint32_t kAudioCallbackNotConverted = 5;

inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEC61937_AAC = hlx::com::MakeGuid("{00000006-0CEA-0010-8000-00AA00389B71}");

class TVRAudioTransformFilter : public hlx::dshow::CTransformFilter {
 public:
  // `headerBytes`: the parser's sample header in front of each payload.
  TVRAudioTransformFilter(const char16_t* name, hlx::com::REFCLSID clsid, std::size_t headerBytes);

  // Null: E_POINTER; the format must be FORMAT_WaveFormatEx (E_INVALIDARG).
  HRESULT CheckInputType(const MediaType& input) override;
  // E_FAIL when the output equals the input in every part.
  HRESULT CheckTransform(const MediaType& input, const MediaType& output) override;
  // The input's rate, channels, bits and sub-format; the channel mask.
  HRESULT SetMediaType(hlx::dshow::PIN_DIRECTION direction, const MediaType& type) override;
  // Positions 0 and 1: 16-bit-style PCM of the input's channels, rate, bits.
  HRESULT GetMediaType(int position, MediaType* type) override;

  HRESULT Receive(IMediaSample* sample) override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

  void SetCallback(AudioFilterCallback callback, void* user) {
    callback_ = callback;
    user_ = user;
  }

  std::uint32_t SampleRate() const { return sampleRate_; }
  std::uint32_t Channels() const { return channels_; }
  std::uint32_t BitsPerSample() const { return bitsPerSample_; }
  std::uint32_t ChannelMask() const { return channelMask_; }
  const GUID& InputSubFormat() const { return subFormat_; }
  bool IsAacInput() const { return subFormat_ == KSDATAFORMAT_SUBTYPE_IEC61937_AAC; }

 protected:
  // Converts one payload into the output buffer; false when it cannot
  // (the sample is dropped and reported with code 5).
  virtual bool Convert(IMediaSample* input, const BYTE* payload, std::size_t size, BYTE* out, std::size_t capacity,
                       std::size_t* written) = 0;
  // After the input's times were copied: a filter with times of its own
  // replaces them here.
  virtual void Retime(IMediaSample* /*input*/, IMediaSample* /*output*/, std::size_t /*written*/) {}
  void Report(std::uint32_t code);

  std::size_t headerBytes_;
  bool discontinuity_ = false;
  std::uint32_t sampleRate_ = 0;
  std::uint32_t channels_ = 0;
  std::uint32_t bitsPerSample_ = 0;
  std::uint32_t channelMask_ = 3;
  GUID subFormat_ = KSDATAFORMAT_SUBTYPE_IEC61937_AAC;
  std::atomic<bool> flushing_{false};
  std::uint32_t firstSampleNumber_ = 0;
  std::atomic<AudioFilterCallback> callback_{nullptr};
  std::atomic<void*> user_{nullptr};
};

}  // namespace tvrflts
