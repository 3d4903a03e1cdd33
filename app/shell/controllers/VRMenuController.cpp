// The main menu's controller: the processor menu, the processor switch and
// the updater.
#include "app/shell/controllers/VRMenuController.h"


#include <cstring>
#include <string>
#include <vector>

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/models/ViewModel.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"

namespace {

constexpr std::int32_t kProcessorCPU = 0;
constexpr std::int32_t kProcessorGPU = 1;
// The probe's support bit that allows processing on the GPU (the CUDA
// transform).
constexpr std::uint32_t kGpuProcessingBit = 0x2;
constexpr int kMessageGpuNotAllowed = 45;

// The length is bounded by the size of the field, so a name that fills it without a terminating
// zero is not read past its end.
std::u16string DeviceNameOf(const VRProcessorCapability& probe) {
  return hlx::text::Utf8ToUtf16(
      std::string_view(probe.deviceName, strnlen(probe.deviceName, sizeof probe.deviceName)));
}

}  // namespace

// Without a handler the number goes to the debug trace and the result is 0.
int VRMenuController::ShowMessage(int number) const {
  if (owner != nullptr && owner->showMessage) return owner->showMessage(number);
  DebugPrint("VRMenuController: message %d\n", number);
  return 0;
}

void VRMenuController::UpdateProcessorMenu(VRMenuActions& actions) {
  const AppModel* app = owner != nullptr ? owner->appModel : nullptr;
  // A missing view model counts as not stopped and so disables both commands, while a missing
  // setting model counts as no export dialog.
  const bool stopped = app != nullptr && app->viewModel && app->viewModel->VideoState == 1;
  const bool exporting = app != nullptr && app->settingModel && app->settingModel->ExportDialogOpen;
  const bool enabled = stopped && !exporting;
  actions.SetEnabled(kVRCommandCPU, enabled);
  actions.SetEnabled(kVRCommandGPU, enabled);
  // Exactly one of the two commands ends up checked. A GPU choice with too little memory shows as
  // CPU here, but menuModel->processor itself is not changed.
  const bool gpu = menuModel != nullptr && menuModel->processor != kProcessorCPU &&
                   menuModel->gpuMemoryGB >= kGpuMenuMinimumMemoryGB;
  actions.SetChecked(kVRCommandGPU, gpu);
  actions.SetChecked(kVRCommandCPU, !gpu);
}

VRProcessorSetting VRMenuController::ProcessorSettingOf(std::int32_t processor, const VRProcessorCapability* probe) {
  VRProcessorSetting setting;
  // For the CPU, an unknown processor number or a missing probe, the setting keeps its default
  // values.
  if (processor != kProcessorGPU || probe == nullptr) return setting;
  setting.mode = probe->mode;
  const std::int32_t device = probe->deviceNumber;
  // One bit per device: device 3 gives 8. A negative number or one from 32 up gives an empty mask,
  // because shifting a 32-bit value that far is undefined.
  setting.deviceMask = device >= 0 && device < 32 ? 1u << device : 0u;
  setting.useForRaw = probe->rawGPU;
  setting.useForTransform = probe->transformGPU;
  setting.useForUpscale = probe->upscaleGPU;
  setting.deviceNumber = device;
  setting.deviceName = DeviceNameOf(*probe);
  return setting;
}

void VRMenuController::ApplyChangeProcessor(std::int32_t processor, std::int32_t workingMode) {
  if (menuModel == nullptr) return;
  const VRProcessorCapability* probe = owner != nullptr ? owner->processorCapability.get() : nullptr;
  // This test precedes every change, so a refused GPU leaves the model and the renderers as they
  // were. Support bits 0x1 are refused, 0x3 pass; the CPU needs no probe.
  if (processor == kProcessorGPU && (probe == nullptr || (probe->supportBits & kGpuProcessingBit) == 0)) {
    ShowMessage(kMessageGpuNotAllowed);
    return;
  }
  // Choosing the processor already in use ends here: nothing is handed out again and the switch is
  // not counted.
  if (processor == menuModel->processor) return;
  menuModel->processor = processor;
  // The name comes from the probe whichever processor was chosen, so it stays filled after a
  // switch to the CPU.
  menuModel->gpuName = probe != nullptr ? DeviceNameOf(*probe) : std::u16string();

  const VRProcessorSetting setting = ProcessorSettingOf(processor, probe);
  // Only the renderer of the working mode receives the setting, and stabQueue only in video mode;
  // openQueue below gets the bare processor number in either mode.
  if (workingMode == kVRImageMode) {
    if (imageService != nullptr) imageService->ApplyChangeProcessor(setting);
  } else if (workingMode == kVRVideoMode) {
    if (player != nullptr) player->ApplyChangeProcessor(setting);
    if (stabQueue != nullptr) {
      VRStabProcessorChoice choice;
      choice.mode = setting.mode;
      choice.deviceMask = setting.deviceMask;
      choice.useFlags[0] = setting.useForRaw;
      choice.useFlags[1] = setting.useForTransform;
      choice.useFlags[2] = setting.useForUpscale;
      choice.device = setting.deviceNumber;
      stabQueue->SetProcessorChoice(choice);
    }
  }
  if (openQueue != nullptr) openQueue->SetProcessor(processor);
  if (collectionModel != nullptr) ++collectionModel->UI_CpuGpuSwitchNum;
}

bool VRMenuController::UpdaterCommand(const std::u16string& folder, const std::u16string& version, std::string& path,
                                      std::vector<std::string>& arguments) {
  std::string base = folder.empty() ? hlx::dynlib::ProgramFolder() : hlx::text::Utf16ToUtf8(folder);
  // Only an absolute folder is accepted, so the program started cannot depend on the current
  // directory. Trailing slashes are then dropped, but a lone "/" is kept: "/opt/app//" becomes
  // "/opt/app".
  if (base.empty() || base.front() != '/') return false;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  path = base + "/" + hlx::text::Utf16ToUtf8(kVRUpdaterName);
  // On this failure path is already filled in while arguments is untouched, so callers must go by
  // the result.
  if (!hlx::process::IsTrustedProgram(path)) return false;
  // The program's own path comes first, as argument zero of the new process.
  arguments = {path, "QJ", hlx::text::Utf16ToUtf8(version), "--name", "Halvista"};
  return true;
}

bool VRMenuController::LaunchUpdater() {
  const std::u16string version = owner != nullptr && owner->appModel != nullptr ? owner->appModel->versionText
                                                                                 : std::u16string();
  std::string path;
  std::vector<std::string> arguments;
  bool started = false;
  // Both a refused path and a failed start leave started false; only the trace tells them apart.
  if (UpdaterCommand(programFolder, version, path, arguments)) {
    started = hlx::process::SpawnTrusted(path, arguments);
    if (!started) DebugPrint("VRMenuController: the updater did not start\n");
  } else {
    DebugPrint("VRMenuController: no updater to start\n");
  }
  if (collectionModel != nullptr) ++collectionModel->UI_CheckVerUpNum;
  return started;
}
