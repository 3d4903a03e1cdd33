/*
 * Starts the program and takes it down again. InitInstance claims the single instance, then builds
 * the service manager, the models, the frame and the controller, each needing those before it. It
 * then loads the saved settings into the models, places the window and opens the start folder, the
 * start clip or the saved working folder. The options can replace outside parts such as the
 * message box, the audio probe and the clip reader. Null models and controllers are mostly
 * skipped, not treated as errors.
 */
#include "app/shell/program/CHalvista.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/common/ProcessLogWriter.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRHLXMediaInfor.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/program/VRSingleInstance.h"
#include "app/shell/program/VRStaleTemporaries.h"
#include "app/shell/services/VRStartupBindings.h"
#include "app/shell/common/VRUIText.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/VRMessageDialog.h"
#include "platform/text/Text.h"
#include "platform/ui/MessageTrace.h"

namespace {

constexpr std::uint32_t kTextAppName = 9051;

// The member must be the model's own field, passed by reference, because its address identifies it
// in the notification. Both parameters deduce T, so the types must match exactly; callers
// therefore turn a saved integer into a bool with != 0 first.
template <typename Model, typename T>
void SetAndNotify(Model& model, T& member, const T& value) {
  if (member == value) return;
  member = value;
  model.NotifyDataChanged(&member);
}

template <typename Model, typename T>
void SetAndAlwaysNotify(Model& model, T& member, const T& value) {
  member = value;
  model.NotifyDataChanged(&member);
}

// The extension after the last dot, in upper case; empty without one.
std::u16string UpperExtension(const std::u16string& name) {
  // The whole path is searched: "/clips/a.mp4" gives "MP4", while "/a.b/clip" gives "B/CLIP",
  // which matches no clip type. Only a to z are raised, independent of the locale.
  const std::size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return {};
  std::u16string extension = name.substr(dot + 1);
  for (char16_t& c : extension)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return extension;
}

// The text before the last slash; empty when there is none.
std::u16string FolderPart(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// With the error code overload a missing or unreadable path gives false instead of an exception.
bool IsFolder(const std::u16string& path) {
  std::error_code error;
  return std::filesystem::is_directory(hlx::text::Utf16ToUtf8(path), error);
}

}  // namespace

// Looks for signs of an output without opening one, cheapest first: a named sound server, then a
// server socket in the runtime folder, then the kernel's cards.
bool VRAudioOutputAvailable() {
  std::error_code error;
  if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0') return true;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    const std::string base(runtime);
    if (std::filesystem::exists(base + "/pulse/native", error)) return true;
    if (std::filesystem::exists(base + "/pipewire-0", error)) return true;
  }
  // The kernel's list of sound cards: " 0 [PCH ]: ..." per card, or
  // "--- no soundcards ---".
  std::ifstream cards("/proc/asound/cards");
  std::string line;
  // If the list cannot be opened, the first read fails and the answer is false. "--- no soundcards
  // ---" starts with a dash and is passed over too.
  while (std::getline(cards, line)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line[first] >= '0' && line[first] <= '9') return true;
  }
  return false;
}

CHalvista::CHalvista(CHalvistaOptions options) : options_(std::move(options)) {}

CHalvista::~CHalvista() {
  // The frame reaches the controller until it goes; then the controller,
  // the model and the service manager, in this order.
  frame_.reset();
  control_.reset();
  appModel_.reset();
  serviceManager_.reset();
  // The guard goes last because the frame holds a raw pointer to it in releaseInstanceLock.
  guard_.reset();
}

// False means the start ends here: another instance holds the claim, or the frame could not make
// its client.
bool CHalvista::InitInstance(const std::vector<std::u16string>& arguments) {
  // Nothing a person does in the window prints on the terminal.
  hlx::ui::RouteQtMessagesToDebugTrace();
  QCoreApplication::setApplicationName(QString::fromStdU16String(LoadResString(kTextAppName)));
  // A failure is only traced, and the start goes on without the folder.
  try {
    HalvistaCommon::CreateFolderIfMissing(HalvistaCommon::GetAppDocumentsFolder());
  } catch (const std::exception& error) {
    DebugPrint("CHalvista: the documents folder could not be made: %s\n", error.what());
  }

  guard_ = std::make_unique<VRSingleInstance>(options_.instanceFolder);
  const VRSingleInstance::Claim claim = guard_->Acquire();
  if (claim == VRSingleInstance::Claim::kAnother) {
    // The message appears only if the running instance could not be asked to raise its window;
    // otherwise this start ends silently.
    if (!guard_->AskRunningToRaise(options_.raiseRetryDelayMs)) {
      if (options_.frameServices.showMessage)
        options_.frameServices.showMessage(kVRMsgAnotherInstance);
      else
        ShowMessageByNumber(kVRMsgAnotherInstance);
    }
    return false;
  }

  if (options_.runBindings) RunStartupBindings();
  serviceManager_ = std::make_unique<VRServiceManager>();
  serviceManager_->Registry().SetScaleSource(ScreenScaleSource());
  appModel_ = std::make_unique<AppModel>();

  // The frame's window exists before the controller, so that the clip
  // list's thumbnail messages have their receiver from the start.
  VRMainFrameServices frameServices = options_.frameServices;
  VRSingleInstance* guard = guard_.get();
  frameServices.releaseInstanceLock = [guard] { guard->Release(); };
  frame_ = std::make_unique<VRMainFrame>(std::move(frameServices));
  const VRAppControlNeighbours neighbours =
      options_.neighbours ? options_.neighbours(frame_->Window()) : VRProgramNeighbours();
  control_ = std::make_unique<VRAppControl>(appModel_.get(), serviceManager_.get(), neighbours);

  // Arguments after the program's own: one folder is the start folder, one
  // file the start clip; two or more open nothing.
  if (arguments.size() == 1) {
    // Anything that is not an existing folder, even a missing path, is kept as the start file and
    // judged later in OpenStartFolderOrFile.
    if (IsFolder(arguments.front()))
      startFolder_ = arguments.front();
    else
      startFile_ = arguments.front();
  }

  if (!frame_->CreateClient(control_.get())) {
    // Gives the claim up at once instead of holding it until this object is destroyed.
    guard_->Release();
    return false;
  }
  frame_->AttachModels(control_.get());
  if (options_.panesMade) options_.panesMade(*this);
  if (claim == VRSingleInstance::Claim::kFirst) {
    VRMainFrame* frame = frame_.get();
    // Only a kFirst claim listens for raise requests. A minimised window is restored first, since
    // raise alone changes just the stacking order.
    guard_->Listen([frame] {
      if (frame->isMinimized()) frame->showNormal();
      frame->show();
      frame->raise();
      frame->activateWindow();
    });
  }

  if (const MenuModel* menu = appModel_->menuModel.get(); menu && menu->gpuMemoryGB >= kGpuMenuMinimumMemoryGB)
    frame_->AppendGpuMenuEntry(QString::fromStdU16String(menu->gpuName));

  appModel_->NotifyDataChanged(&appModel_->CurrentMode);
  if (ViewModel* view = appModel_->viewModel.get()) {
    const bool audio = options_.audioOutputAvailable ? options_.audioOutputAvailable() : VRAudioOutputAvailable();
    SetAndNotify(*view, view->DeviceAudioValid, audio);
  }

  // Must come before the clean-up, the layout, the showing of the window and the log writer, which
  // all read the settings filled here.
  ApplySettingsToModels();
  // Never while another program runs: its files are in the same folders.
  if (claim == VRSingleInstance::Claim::kFirst) RemoveStaleTemporaries(appModel_->settings);
  frame_->ApplySavedLayout(appModel_->settings);
  frame_->update();
  // What the start folder's scan has to say comes over the shown window.
  VRClipListControl* list = control_->categorizeListController.get();
  if (list != nullptr) list->HoldScanMessages(true);
  OpenStartFolderOrFile();
  if (options_.showWindow) frame_->ShowAsPlaced(appModel_->settings);
  // Released even when the window is not shown, so messages held during the scan are not kept back
  // for good.
  if (list != nullptr) list->HoldScanMessages(false);
  control_->StartUsageSurvey();
  // An existing log writer is kept as it is.
  if (!GetProcessLogWriter())
    CreateProcessLogWriter(hlx::text::Utf16ToUtf8(appModel_->versionText), appModel_->settings.PerformanceLogEnable);
  return true;
}

// Needs the controller, the service manager and the application model to exist; the single models
// may be null.
void CHalvista::ApplySettingsToModels() {
  VRRegistry& registry = serviceManager_->Registry();
  registry.Load();
  registry.LoadSurveyValues();
  appModel_->settings = registry.m_data;
  // Refers to the model's copy, not the registry's, so a change an observer makes on the way is
  // seen by the lines below.
  const VRRegistryData& saved = appModel_->settings;

  ViewModel* view = appModel_->viewModel.get();
  if (view) {
    SetAndNotify(*view, view->LUTState, saved.LUTState);
    SetAndNotify(*view, view->ResizeMode, saved.RATIO);
  }
  CategorizeListModel* list = appModel_->categorizeListModel.get();
  if (list) SetAndNotify(*list, list->CategoryViewMode, saved.ListViewMode);
  SettingModel* setting = appModel_->settingModel.get();
  // Taken after the saved ratio went into ResizeMode; earlier it would copy the model's default.
  if (setting && view) setting->resizeModeCopy = view->ResizeMode;
  if (list) SetAndNotify(*list, list->Is2DFormat, saved.Mode2D != 0);
  if (control_->headerController) control_->headerController->SwitchWorkingMode(saved.WorkingMode);
  if (setting) {
    // Notifies even without a change: a saved conversion that is on equals the member's default of
    // true, and SetAndNotify would leave observers without a first value.
    SetAndAlwaysNotify(*setting, setting->Equirectangle, saved.EquirectangularConversion != 0);
    SetAndAlwaysNotify(*setting, setting->QuickDevelopment, saved.QuickDevelopment != 0);
  }
  // GPU processing only when it was chosen and the probe found a device.
  const bool probeFoundNoDevice = !control_->processorCapability || control_->processorCapability->mode == 1;
  // A saved 1 stays 1 only with a probe result whose mode is not 1; without a result, or with mode
  // 1, it becomes 0. The saved choice itself is left alone. The menu and the queue get the same
  // value.
  const std::int32_t processor = saved.Processor == 1 && !probeFoundNoDevice ? 1 : 0;
  if (MenuModel* menu = appModel_->menuModel.get()) menu->processor = processor;
  if (control_->menuController && control_->menuController->openQueue)
    control_->menuController->openQueue->SetProcessor(processor);
}

// InitInstance fills at most one of the two paths; with neither, the saved working folder opens.
void CHalvista::OpenStartFolderOrFile() {
  if (!startFolder_.empty()) {
    // A result of 0 falls back to the saved working folder; any other result leaves things as the
    // controller set them.
    if (control_->HandleFolderSelected(startFolder_) == 0) frame_->OpenSavedWorkingFolder();
    return;
  }
  if (!startFile_.empty()) {
    const std::u16string extension = UpperExtension(startFile_);
    const bool movie = extension == u"MP4" || extension == u"KRX";
    const bool still = extension == u"JPG" || extension == u"JPEG";
    // The extension is checked first, so the properties of other files are never read.
    if (movie || still) {
      MediaFileInfo record;
      if (options_.readMainProperty)
        options_.readMainProperty(startFile_, record);
      else
        VRHLXMediaInfor::GetVRMediaMainProperty(startFile_, record);
      if (record.isSupported) {
        const std::u16string folder = FolderPart(startFile_);
        // Skips the folder and its slash: for "/clips/a.mp4" the folder has 6 characters and the
        // name starts at 7. Without a folder the whole text is the name.
        const std::u16string name = startFile_.substr(folder.empty() ? 0 : folder.size() + 1);
        frame_->OpenClipFolder(movie ? kVRVideoMode : kVRImageMode, folder, record.clipCategory, name);
        return;
      }
    }
  }
  // Also reached by a start file with another extension or one whose record says it is not
  // supported.
  frame_->OpenSavedWorkingFolder();
}
