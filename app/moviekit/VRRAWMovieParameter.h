#pragma once
// The development settings of a raw clip: the SDK's development and decode
// records, then the side-car's development frame and second sharpness
// switch. Held by std::shared_ptr; the raw tasks also make their own.
#include <cstdint>
#include <memory>

#include "app/foundation/CUObject.h"
#include "app/moviekit/KrxSdkFunc.h"

class VRRAWMovieParameter : public CUObject {
 public:
  static constexpr std::uint32_t kDevelopVersion = 0x40102;
  static constexpr std::uint32_t kDecodeVersion = 0x40002;

  // The full defaults (the raw developer task, the click white balance) and
  // the basic ones (the raw decompress task); `value` is the creator's word
  // 2 of both records.
  static std::shared_ptr<VRRAWMovieParameter> CreateWithDefaults(std::uint32_t value);
  static std::shared_ptr<VRRAWMovieParameter> CreateBasic(std::uint32_t value);

  // Copies from a development record in the same layout each of the values
  // the side-car sets (words 3, 4-5, 6, 7, 8, 9, 22, 23, 10, 11, 12-15, 16,
  // 17, 18, 19, 26 and 27) that differs; floats differing by at most 1e-6
  // count as equal. True when anything changed; false for a null record.
  bool UpdateFrom(const KrxDevelopRecord* setting);

  VRRAWMovieParameter() = default;
  ~VRRAWMovieParameter() override;

  KrxDevelopRecord develop;
  KrxDecodeRecord decode;
  std::int64_t frame = -1;      // development frame; -1 when none
  std::int64_t sharpness2 = 0;  // used as a bool
};
