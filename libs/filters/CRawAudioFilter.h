#pragma once
// The raw movie's audio filter.
//
// CRawAudioFilter ("Raw Audio Filter") swaps the raw parser's big-endian
// 16-bit values into little-endian ones, on the audio filters' shared base
// (TVRAudioTransformFilter.h).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/filters/TVRAudioTransformFilter.h"

namespace tvrflts {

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
