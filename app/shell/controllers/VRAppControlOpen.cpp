// Opening the selected movie or still, and the callbacks through which the
// player and the still service report back. The callbacks run on those
// services' threads: each copies what it was given and posts the work to
// the GUI thread, where the models change, their notifications go out and
// messages are shown.
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/MetaDataModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/seams/VRRenderedImage.h"
#include "app/shell/models/ViewModel.h"
#include "platform/ui/MessagePoster.h"

namespace {

// Report types of a movie load.
constexpr std::int32_t kReportCalibrationDone = 1;
constexpr std::int32_t kReportState = 2;
constexpr std::int32_t kReportLoaded = 3;
// The player state value that means a movie is being previewed.
constexpr std::int32_t kStatePreviewing = 4;
// A calibration that found nothing to correct; accepted without a message.
constexpr std::int32_t kCalibrationStatusNoCorrection = -997;
// The still service's calibration step and its block: eight doubles of
// lens adjustment, then a status word, padding and four doubles.
constexpr std::int32_t kStepCalibration = 3;
constexpr std::uint32_t kCalibrationBlockSize = 104;
constexpr std::size_t kCalibrationStatusOffset = 64;
// "The lens calibration failed."
constexpr int kMessageCalibrationFailed = 6;

bool PostToGui(std::function<void()> task) {
  const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster();
  if (!poster || !poster->PostTask(std::move(task))) {
    DebugPrint("VRAppControl: no GUI thread takes a service report\n");
    return false;
  }
  return true;
}

template <typename Model, typename T>
void SetAndNotify(Model& model, T& member, const T& value) {
  if (member == value) return;
  member = value;
  model.NotifyDataChanged(&member);
}

std::int32_t CalibrationResultOf(std::int32_t status) {
  if (status == 0) return 1;
  return status == kCalibrationStatusNoCorrection ? 2 : 3;
}

}  // namespace

namespace {

// GUI thread: the calibration result into the settings model, the flag
// cleared, message 6 when it failed.
void TakeCalibration(VRAppControl& control, const std::array<double, 8>& values, std::int32_t status) {
  AppModel* app = control.appModel;
  if (app == nullptr) return;
  const std::int32_t result = CalibrationResultOf(status);
  if (SettingModel* setting = app->settingModel.get()) {
    setting->calibrationParameters = values;
    setting->calibrationNone = false;
    setting->calibrationKind = result;
  }
  SetAndNotify(*app, app->IsCalibCalculating, false);
  if (result == 3) {
    if (control.showMessage) {
      control.showMessage(kMessageCalibrationFailed);
    } else {
      DebugPrint("VRAppControl: message %d\n", kMessageCalibrationFailed);
    }
  }
}

}  // namespace

void VRAppControl::VideoCallBackStatus(const std::u16string&, std::int32_t type, std::int32_t value,
                                       const double calibration[8], std::int32_t calibrationStatus) {
  std::array<double, 8> values{};
  if (calibration != nullptr) std::memcpy(values.data(), calibration, sizeof values);
  PostToGui([this, type, value, values, calibrationStatus] {
    AppModel* app = appModel;
    if (app == nullptr) return;
    if (app->CurrentMode == kVRImageMode) {
      SetAndNotify(*app, app->IsCalibCalculating, false);
      return;
    }
    switch (type) {
      case kReportCalibrationDone:
        TakeCalibration(*this, values, calibrationStatus);
        break;
      case kReportState:
        SetAndNotify(*app, app->RequireVideo, value == kStatePreviewing);
        break;
      case kReportLoaded:
        SetAndNotify(*app, app->RequireVideo, false);
        if (viewController) viewController->OnVideoLoaded(app->currentClip);
        break;
      default:
        break;
    }
  });
}

void VRAppControl::RecordPlaybackError(const std::u16string&, std::int32_t code, std::int64_t, std::int64_t) {
  if (code < 3 || code > 7) return;
  PostToGui([this, code] {
    CollectionModel* collection = appModel ? appModel->collectionModel.get() : nullptr;
    if (collection == nullptr) return;
    // Usage counters: set, not notified.
    switch (code) {
      case 3:
        collection->ERR_ClipRead = u"yes";
        break;
      case 4:
        collection->ERR_DisplayProcess = u"yes";
        break;
      case 5:
        collection->ERR_AudioProcess = u"yes";
        break;
      case 6:
        collection->ERR_LensProcess = u"yes";
        collection->ERR_DisplayProcess = u"yes";
        break;
      case 7:
        collection->ERR_RawProcess = u"yes";
        collection->ERR_DisplayProcess = u"yes";
        break;
      default:
        break;
    }
  });
}

void VRAppControl::ImageDataCallBack(VRRenderedImage* image, std::int32_t code) {
  // The image is ours from here on; whatever does not reach the movie view
  // is freed with the holder.
  auto holder = std::make_shared<std::unique_ptr<VRRenderedImage>>(image);
  if (code != 0 || image == nullptr) return;
  PostToGui([this, holder] {
    const hlx::ui::WindowId window = movieViewWindowOf ? movieViewWindowOf() : hlx::ui::kNoWindow;
    if (window == hlx::ui::kNoWindow) return;
    const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster();
    if (!poster) return;
    VRRenderedImage* raw = holder->get();
    // The poster frees the image when the window refuses it or has gone.
    poster->Post(window, kVRMsgRenderedImage, reinterpret_cast<std::uintptr_t>(raw), window,
                 hlx::ui::Payload(std::move(*holder)));
    if (appModel != nullptr) SetAndNotify(*appModel, appModel->RequireImage, false);
  });
}

void VRAppControl::ImageProcStepCb(VRImageProcStep* step) {
  // The record, its block and its text are the receiver's in every case.
  const std::unique_ptr<VRImageProcStep> owned(step);
  if (!owned) return;
  const std::unique_ptr<std::uint8_t[]> block(owned->data);
  owned->data = nullptr;
  if (owned->step != kStepCalibration) return;
  bool haveResult = false;
  std::array<double, 8> values{};
  std::int32_t status = 0;
  if (block && owned->size == kCalibrationBlockSize) {
    std::memcpy(values.data(), block.get(), sizeof values);
    std::memcpy(&status, block.get() + kCalibrationStatusOffset, sizeof status);
    haveResult = true;
  }
  PostToGui([this, haveResult, values, status] {
    if (haveResult) {
      TakeCalibration(*this, values, status);
    } else if (appModel != nullptr) {
      SetAndNotify(*appModel, appModel->IsCalibCalculating, false);
    }
  });
}

void VRAppControl::ImgExportProgressCallback(std::u16string* path, void*) { delete path; }
