#pragma once
// The MP4 parser's audio filter ("Audio Decoder"): AAC access units are
// decoded into 16-bit PCM with the codec library's AAC decoder, and
// big-endian 16-bit PCM passes through with its bytes swapped. The output
// of AAC units is timed by the unit's number within the segment and the
// decoded length; LPCM keeps the parser's times.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/codec/HLXAACAudioDecoder.h"
#include "libs/filters/TVRAudioTransformFilter.h"

namespace tvrflts {

inline constexpr hlx::dshow::IID IID_IAudioDecodeFilter = hlx::com::MakeGuid("{040F0920-C8DB-11EB-B8BC-0242AC130003}");

class IAudioDecodeFilter : public virtual hlx::com::IUnknown {
 public:
  // The audio track's decoder configuration first; used for AAC input only.
  virtual HRESULT SetAudioConfiguration(const std::vector<std::vector<std::uint8_t>>* configs) = 0;
  virtual HRESULT SetCallback(AudioFilterCallback callback, void* user) = 0;
};

class AACDecoder final : public TVRAudioTransformFilter, public IAudioDecodeFilter {
 public:
  // The factory table's creation function.
  static hlx::com::CUnknown* CreateInstance(hlx::com::IUnknown* outer, HRESULT* result);
  ~AACDecoder() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  // One buffer: 1024 samples for AAC input, 2048 for LPCM.
  HRESULT DecideBufferSize(IMemAllocator* allocator, hlx::dshow::ALLOCATOR_PROPERTIES* request) override;

  // IAudioDecodeFilter
  HRESULT SetAudioConfiguration(const std::vector<std::vector<std::uint8_t>>* configs) override;
  HRESULT SetCallback(AudioFilterCallback callback, void* user) override;

 protected:
  bool Convert(IMediaSample* input, const BYTE* payload, std::size_t size, BYTE* out, std::size_t capacity,
               std::size_t* written) override;
  void Retime(IMediaSample* input, IMediaSample* output, std::size_t written) override;

 private:
  AACDecoder();

  std::unique_ptr<HLXAACAudioDecoder> decoder_;
};

}  // namespace tvrflts
