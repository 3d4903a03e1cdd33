#pragma once
// What the still and the movie export controllers share: the common part
// of their environments and the helpers over it, the link between a
// controller and its dialog, tasks the controller posts to itself, and the
// file look-ups of their checks.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/clips/MediaFileInfo.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/SideCarDevelopParams.h"
#include "platform/ui/MessagePoster.h"

class AppModel;
class CategorizeListModel;
class MenuModel;
struct VRProcessorCapability;

// The neighbours both export controllers have; each controller's
// environment adds its own. An empty function does nothing or takes the
// system's answer.
struct VRExportEnvironmentCommon {
  AppModel* appModel = nullptr;
  CategorizeListModel* clipList = nullptr;
  MenuModel* menuModel = nullptr;
  VRProcessorCapability* capability = nullptr;
  // Where posted messages and tasks go; the process-wide poster when null.
  std::shared_ptr<hlx::ui::MessagePoster> poster;

  std::function<int(int)> showMessage;  // message n of the message table
  std::function<int(int)> showText;     // text n after text 9073
  // A clip's main properties from the file into its record.
  std::function<void(const std::u16string& path, MediaFileInfo& record)> readMainProperty;
  // HalvistaCommon::CheckExportFolderPath when empty.
  std::function<bool(std::u16string_view path, std::uint32_t checks)> checkFolder;
  // The probe name's clock: seconds since 1970; the system clock when empty.
  std::function<std::int64_t()> now;
  // What the pointers above refer to when the controller is to keep it.
  std::vector<std::shared_ptr<void>> owned;
};

// The working folder; empty without the application model.
std::u16string VRExportFolderPath(const VRExportEnvironmentCommon& env);
// The clip list shows the 2D variants.
bool VRExportIs2D(const VRExportEnvironmentCommon& env);
// The environment's poster, else the process-wide one.
std::shared_ptr<hlx::ui::MessagePoster> VRExportPoster(const VRExportEnvironmentCommon& env);
// Message or text `id` through `show`; without one a debug line that
// `caller` names.
void VRExportShow(const std::function<int(int)>& show, int id, const char* caller);

// An export dialog as its controller sees it. The dialog derives from it
// and attaches with the controller's SetViewObject; its destructor detaches
// it, so the controller never calls a dialog that is gone.
template <class Controller>
class VRExportViewLink {
 public:
  VRExportViewLink() = default;
  VRExportViewLink(const VRExportViewLink&) = delete;
  VRExportViewLink& operator=(const VRExportViewLink&) = delete;
  virtual ~VRExportViewLink() {
    if (controller_ != nullptr) controller_->SetViewObject(nullptr);
  }
  // Ends the hidden dialog with the cancel result.
  virtual void OnCancel() = 0;

  // The body of the controller's SetViewObject: `current` is the
  // controller's view, `view` the new one or null. A dialog attaches to one
  // controller at a time, so a dialog another controller holds leaves it.
  template <class View>
  static void Attach(Controller* controller, View*& current, View* view) {
    if (current == view) return;
    if (current != nullptr) Link(current)->controller_ = nullptr;
    current = view;
    if (current == nullptr) return;
    VRExportViewLink* link = Link(current);
    if (link->controller_ != nullptr && link->controller_ != controller) link->controller_->SetViewObject(nullptr);
    link->controller_ = controller;
  }

 private:
  static VRExportViewLink* Link(VRExportViewLink* view) { return view; }

  Controller* controller_ = nullptr;
};

// Runs `task` on the poster's thread if the controller whose liveness
// `alive` tracks is still there then. The controller is destroyed on that
// same thread, so it cannot go between the test and the call.
template <class Controller>
void VRPostToLiveController(const std::shared_ptr<hlx::ui::MessagePoster>& poster, std::weak_ptr<int> alive,
                            Controller* controller, std::function<void(Controller&)> task) {
  if (!poster) return;
  poster->PostTask([alive = std::move(alive), controller, task = std::move(task)] {
    if (alive.lock()) task(*controller);
  });
}

inline bool VRExportPathExists(std::u16string_view path) {
  struct stat st {};
  return !path.empty() && ::stat(HalvistaCommon::ConvertToUtf8(path).c_str(), &st) == 0;
}

inline CUSharedPtr<CUStringWin> VRExportWide(std::u16string_view text) {
  return CUStringWin::CreateWithText(std::u16string(text));
}

// What the export controllers take from a clip's side-car, read in one
// pass. A value its entry does not give keeps the default below; an empty
// side-car gives every default.
struct VRExportSideCarValues {
  bool theater = false;  // exported side by side (3D) or as a 2D theater
  // The theater's output type (4 to 6 side by side, 102 to 105 for 2D),
  // which the reader gives, as the framing of 16:9, also without a Crop entry.
  int crop = 0;
  bool cropRead = false;  // a Crop entry is there
  std::u16string inPoint;
  std::u16string outPoint;
  bool inOutRead = false;  // both marks are there
  bool calibrationOn = false;
  bool resultRead = false;  // a Result entry is there
  bool result = false;      // it names a calibration result
  double params[8] = {};
  bool paramsRead = false;  // all eight, as numbers
  std::int32_t pan = 0;     // all three or none
  std::int32_t tilt = 0;
  std::int32_t roll = 0;
  SideCarDevelopParams develop;
  std::int64_t developFrame = -1;
  bool lensMask = false;
  bool lensMask3DSBS = false;
  bool stabilisation = false;
  std::int32_t stabilisationMode = 1;
  std::int32_t stabilisationMode2 = 0;
  bool sharpness2 = false;
  bool autoTilt = false;
  bool autoRoll = false;
};
// The side-car's values for the clip `clip` (its category decides which
// export formats count).
VRExportSideCarValues VRReadExportSideCarValues(const HalvistaCommon::SideCar& sideCar, const MediaFileInfo& clip);

// The side-car at `path`, read; empty when it does not read (`caller` names
// the controller in the debug line).
inline HalvistaCommon::SideCar VRReadExportSideCar(const std::u16string& path, const char* caller) {
  HalvistaCommon::SideCar sideCar = VRAnalyzeClipMetaData::Create();
  if (!sideCar) return {};
  if (sideCar->ReadFile(VRExportWide(path)) != kSideCarSuccess) {
    DebugPrint("%s::ReadSideCar\n", caller);
    return {};
  }
  return sideCar;
}
