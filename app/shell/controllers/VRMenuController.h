#pragma once
// The main menu's controller: the processor menu's check marks, the switch
// between CPU and GPU processing, and the start of the updater program.
// GUI thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "app/moviekit/VRProcessorSetting.h"
#include "app/shell/controllers/VRPaneControllers.h"
#include "app/shell/seams/VRSettingControllerSeams.h"

// The processor commands of the main menu.
inline constexpr std::uint32_t kVRCommandCPU = 9414;
inline constexpr std::uint32_t kVRCommandGPU = 9415;
inline constexpr std::uint32_t kVRCommandUpdater = 9417;

// The main frame's menu actions, as the menu controller sets them when the
// menu is about to show.
class VRMenuActions {
 public:
  virtual ~VRMenuActions() = default;
  virtual void SetEnabled(std::uint32_t command, bool enabled) = 0;
  virtual void SetChecked(std::uint32_t command, bool checked) = 0;
};

// The updater program beside the program.
inline constexpr char16_t kVRUpdaterName[] = u"Freshline";

struct VRMenuController : BaseControl {
  VRMenuController(VRAppControl* owner, VRServiceManager* manager, MenuModel* menu, CategorizeListModel* list,
                   CollectionModel* collection)
      : BaseControl(owner, manager), menuModel(menu), categorizeListModel(list), collectionModel(collection) {}

  // Enables both processor commands while no movie plays and no export
  // dialog runs; checks the GPU only when it is chosen and has the memory
  // the GPU entry needs.
  void UpdateProcessorMenu(VRMenuActions& actions);
  // Processor 0 CPU, 1 GPU; working mode 0 video, 1 image.
  void ApplyChangeProcessor(std::int32_t processor, std::int32_t workingMode);
  // Starts the updater beside the program when it is a regular executable
  // file that neither group nor others may write; counts the request
  // either way. False when no updater could be started.
  bool LaunchUpdater();

  // The processor choice handed to the renderers.
  static VRProcessorSetting ProcessorSettingOf(std::int32_t processor, const VRProcessorCapability* probe);
  // The updater's path and argument vector; false when the file may not be
  // started.
  static bool UpdaterCommand(const std::u16string& programFolder, const std::u16string& version, std::string& path,
                             std::vector<std::string>& arguments);

  MenuModel* menuModel;
  CategorizeListModel* categorizeListModel;
  BaseViewModel* view = nullptr;
  CollectionModel* collectionModel;

  // The renderers and queues; the GUI sets them, null until they exist.
  VRSettingPlayer* player = nullptr;
  VRSettingImageService* imageService = nullptr;
  VRStabParamQueue* stabQueue = nullptr;
  VRMovieOpenQueueSettings* openQueue = nullptr;
  // The folder the updater is looked for in; the program's own when empty.
  std::u16string programFolder;

 private:
  int ShowMessage(int number) const;
};
