#pragma once
// The audio filters' shared base and the raw movie's audio filter.
//
// TVRAudioTransformFilter is the base of the filters that turn a parser's
// audio stream into 16-bit PCM for the audio renderer: it reads the input
// WAVEFORMATEXTENSIBLE, offers the PCM output type, keeps the flushing
// flag, and runs each input sample through the derived filter's Convert
// behind the parser's sample header. CRawAudioFilter ("Raw Audio Filter")
// swaps the raw parser's big-endian 16-bit values into little-endian ones.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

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

inline constexpr hlx::dshow::IID IID_ICRawAudioDecodeFilter =
    hlx::com::MakeGuid("{6534D366-5BAC-4F2E-92B2-D988AE22EC6C}");

class ICRawAudioDecodeFilter : public virtual hlx::com::IUnknown {
 public:
  virtual HRESULT SetAudioConfiguration(const std::vector<std::vector<std::uint8_t>>* configs) = 0;
  virtual HRESULT SetCallback(AudioFilterCallback callback, void* user) = 0;
};

inline constexpr std::int32_t kRawAudioOutputBytes = 0x30000;

class CRawAudioFilter final : public TVRAudioTransformFilter, public ICRawAudioDecodeFilter {
 public:
  // The factory table's creation function.
  static hlx::com::CUnknown* CreateInstance(hlx::com::IUnknown* outer, HRESULT* result);

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  // One buffer of 0x30000 bytes.
  HRESULT DecideBufferSize(IMemAllocator* allocator, hlx::dshow::ALLOCATOR_PROPERTIES* request) override;

  // ICRawAudioDecodeFilter
  HRESULT SetAudioConfiguration(const std::vector<std::vector<std::uint8_t>>* configs) override;
  HRESULT SetCallback(AudioFilterCallback callback, void* user) override;

 protected:
  bool Convert(IMediaSample* input, const BYTE* payload, std::size_t size, BYTE* out, std::size_t capacity,
               std::size_t* written) override;

 private:
  CRawAudioFilter();
};

}  // namespace tvrflts
