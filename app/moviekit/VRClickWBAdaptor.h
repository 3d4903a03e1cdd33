#pragma once
// The click white balance of a raw clip: decompresses and develops one
// frame, with the clicked point, in the raw-movie SDK and returns the SDK's
// 16-byte white-balance result, which the caller writes into words 12 to 15
// of the development record it exports with.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/moviekit/VRRAWMovieParameter.h"
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitRAWMovieHeaders.h"

class VRRAWMovieSourceReader;

class VRClickWBAdaptor : public virtual CUObject {
 public:
  // Empty when Initialize fails.
  static CUSharedPtr<VRClickWBAdaptor> Create(const std::u16string& path,
                                              const FBCMovieKitRAWMovieDeveloperTaskInitParam& parameters,
                                              const KrxSdkFunc& sdk);
  ~VRClickWBAdaptor() override;

  // Opens the clip's raw reader and the SDK's decompression and
  // development processes; false when any is missing.
  virtual bool Initialize(const std::u16string& path, const FBCMovieKitRAWMovieDeveloperTaskInitParam& parameters,
                          const KrxSdkFunc& sdk);

  // The SDK's result for frame `frameIndex` clicked at `clickPoint` (x in
  // the low, y in the high 32 bits: the development record's words 4 and
  // 5); all zero when any step fails.
  std::array<std::uint8_t, 16> AnalyzeFrame(std::uint64_t clickPoint, std::int64_t frameIndex);

  std::shared_ptr<VRRAWMovieParameter> GetFullParameters() const { return m_full; }

 protected:
  VRClickWBAdaptor() = default;

 private:
  std::shared_ptr<VRRAWMovieSourceReader> m_reader;
  void* m_decompressor = nullptr;
  void* m_developer = nullptr;
  std::unique_ptr<FBCMovieKitRAWMovieHeaders> m_headers;
  KrxSdkFunc m_sdk;
  std::shared_ptr<VRRAWMovieParameter> m_basic;
  std::shared_ptr<VRRAWMovieParameter> m_full;
  std::int32_t m_blockSize = 0;
};
