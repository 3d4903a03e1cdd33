#include "app/shell/services/VRServiceManager.h"

#include <cmath>

#include "platform/com/Results.h"

std::int32_t VRVolumeToAudioLevel(std::int32_t volume) {
  // Outside 0 to 100 the volume is held to the range: the logarithm has no
  // value for a negative volume.
  if (volume <= 0) return -10000;
  if (volume > 100) return 0;
  // 2000 x log10(v / 100) in double precision, truncated toward zero.
  return static_cast<std::int32_t>(std::trunc(2000.0 * std::log10(static_cast<double>(volume) / 100.0)));
}

std::int32_t VRViewService::SetVolume(std::int32_t volume) {
  if (player == nullptr) return hlx::com::E_FAIL;
  return player->SetAudioLevel(VRVolumeToAudioLevel(volume));
}

VRServiceManager::VRServiceManager() : self(this), viewService(this) { registryService.manager = this; }
