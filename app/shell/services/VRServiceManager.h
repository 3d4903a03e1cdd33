#pragma once
// The service manager: the owner of the program's registry settings and of
// the view service, whose one operation sets the player's audio volume. The
// application object makes it at start-up, before the application model,
// and deletes it last.
#include <cstdint>
#include <memory>

#include "app/shell/common/VRRegistry.h"

class VRServiceManager;

// The player's audio control as the view service needs it. The playback
// side implements it; until then the view service has none.
class VRPlayerAudioControl {
 public:
  virtual ~VRPlayerAudioControl() = default;
  // Sets the audio level of the playback graph in hundredths of a decibel
  // (0 full, -10000 silent); the player's result, negative when there is no
  // graph or no audio output.
  virtual std::int32_t SetAudioLevel(std::int32_t level) = 0;
};

// The level of a volume of 0 to 100: -10000 for 0, else 2000 x log10(v / 100)
// truncated toward zero (100 gives 0, 50 gives -602, 1 gives -4000).
std::int32_t VRVolumeToAudioLevel(std::int32_t volume);

class VRViewService {
 public:
  explicit VRViewService(VRServiceManager* manager) : manager_(manager) {}

  // The player's result for the volume's level; failure (E_FAIL) when no
  // player, graph or audio output exists.
  std::int32_t SetVolume(std::int32_t volume);

  VRServiceManager* Manager() const { return manager_; }
  // The process-wide player's audio control; null until playback exists.
  VRPlayerAudioControl* player = nullptr;

 private:
  VRServiceManager* manager_;
};

// The registry service: the manager, the settings and a reserved value.
struct VRRegistryService {
  VRServiceManager* manager = nullptr;
  VRRegistry registry;
  std::uint64_t reserved = 0;
};

class VRServiceManager {
 public:
  VRServiceManager();
  VRServiceManager(const VRServiceManager&) = delete;
  VRServiceManager& operator=(const VRServiceManager&) = delete;

  VRServiceManager* self;
  VRRegistryService registryService;
  VRViewService viewService;

  VRRegistry& Registry() { return registryService.registry; }
};
