#pragma once
// A scope guard for the process's error mode around file access: it sets a
// new mode and puts the previous one back when it goes. This platform shows
// no error boxes, so the mode is only kept for the callers that read it.
#include <cstdint>

#include "app/foundation/CUObject.h"

// Fail critical errors quietly; also suppress the open-file error box.
inline constexpr std::uint32_t kCUErrorModeFailCritical = 0x0001;
inline constexpr std::uint32_t kCUErrorModeFileAccess = 0x8001;

class CUSetErrorModeCaller : public CUObject {
 public:
  explicit CUSetErrorModeCaller(std::uint32_t mode);
  ~CUSetErrorModeCaller() override;
  CUSetErrorModeCaller(const CUSetErrorModeCaller&) = delete;
  CUSetErrorModeCaller& operator=(const CUSetErrorModeCaller&) = delete;

  static std::uint32_t CurrentMode();

 private:
  std::uint32_t m_previousMode;
};
