// The settings controller's stabilisation: switching it on and off for the
// selected clips, its strength and detection mode, and keeping three places
// in step: the setting model's list of clips in generation (what the user
// asked for), the stabilisation queue (what is worked on) and the clip
// list's per-clip status (what the list shows). Also the two steps of the
// settings pane's export button.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "app/clips/MediaFileInfo.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/foundation/HLXSharedConstants.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRSettingController.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/text/Text.h"
#include "platform/ui/Shell.h"

namespace {

// Statuses of a clip in the clip list.
constexpr std::int32_t kStabQueued = 0;
// Set directly by SwitchStabParamMode when the data for the new mode is already there and no job
// is needed.
constexpr std::int32_t kStabParamsExist = 13;
constexpr std::int32_t kStabCancelled = -1;  // also: a failed job made no data

// Priorities in the stabilisation queue.
constexpr std::int32_t kPriorityCurrent = 2;
constexpr std::int32_t kPriorityOther = 1;

// The clip-open queue's usage flag of the clip list.
constexpr std::uint32_t kOpenForList = 1;

// For this question and the mode question alike, an answer of 0 means go on; any other number
// leaves things as they are.
constexpr int kMessageCancelGeneration = 48;
constexpr int kMessageSwitchMode = 55;

// A trimmed range longer than this counts as a long clip.
constexpr double kLongClipSeconds = 120.0;

// The side-car does not exist (any other failure to look at it is not
// taken for a missing file).
bool SideCarMissing(const std::u16string& path) {
  struct stat status {};
  // errno means something only after a failed call, so the result of stat is tested first. Keeping
  // other failures apart matters because QueueStabParamGeneration creates a default side-car when
  // this returns true, which must not happen to a file that merely could not be looked at.
  return ::stat(hlx::text::Utf16ToUtf8(path).c_str(), &status) != 0 && errno == ENOENT;
}

// A side-car that cannot be read counts as one without values.
CUSharedPtr<VRAnalyzeClipMetaData> ReadSideCar(const std::u16string& sideCarPath) {
  CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
  // An empty pointer is returned on failure, and ValueOf turns that into an empty value, so
  // callers need no error path of their own.
  if (sideCar && CUFailed(sideCar->ReadFile(CUStringWin::CreateWithText(sideCarPath)))) return {};
  return sideCar;
}

CUSharedPtr<CUStringWin> ValueOf(const CUSharedPtr<VRAnalyzeClipMetaData>& sideCar, SideCarXmlName key) {
  if (!sideCar) return {};
  return sideCar->GetValue(SideCarXmlNameText(key)).DynamicCastToString();
}

// The clip's lens calibration has been computed: false when its side-car
// says "Result" "0".
bool ClipCalibrationComputed(const std::u16string& clipPath) {
  std::u16string result;
  // Only an explicit "0" counts as not computed. An unreadable side-car or one without a result
  // gives true, so no clip-open request is made on its account.
  return !HalvistaCommon::GetSideCarResultText(ReadSideCar(SideCarPathOfClip(clipPath)), result) || result != u"0";
}

}  // namespace

// Without a callback the message is only printed and the answer is 0, which the callers take as
// consent: cancelling and mode switching then proceed unasked.
int VRSettingController::ShowMessage(int number) const {
  if (owner != nullptr && owner->showMessage) return owner->showMessage(number);
  DebugPrint("VRSettingController: message %d\n", number);
  return 0;
}

// The owner's callback takes precedence over the library when it is set, so both methods that ask
// about stabilisation data can be answered without the library.
bool VRSettingController::StabParamsExist(const std::u16string& clipPath, std::int32_t mode) const {
  if (owner != nullptr && owner->hasStabParams) return owner->hasStabParams(clipPath, mode);
  // The mode number is cast as it stands, so the 1, 2 and 3 used here must keep matching the
  // values of StabParamMode.
  return HLXOptraDLL::HasOptraParamEx(clipPath.c_str(), static_cast<StabParamMode>(mode));
}

// One of the two modes is enough. Clips that support neither are handled with mode 1 by the code
// that looks for data.
bool VRSettingController::ClipStabCompatible(const std::u16string& clipPath) const {
  if (owner != nullptr && owner->isStabCompatible) return owner->isStabCompatible(clipPath);
  return HLXOptraDLL::IsStabCompatibleEx(clipPath.c_str(), StabParamMode_2) ||
         HLXOptraDLL::IsStabCompatibleEx(clipPath.c_str(), StabParamMode_3);
}

// Reads the movie list whatever the working mode is, matching QueueStabParamGeneration, so the
// paths compared with the model's list come from the same source. An empty string means there is
// no list model.
std::u16string VRSettingController::MovieClipPath(std::int32_t index) const {
  const CategorizeListModel* lists = Lists();
  return lists != nullptr ? lists->getFullFileName(kVRMovieList, index) : std::u16string();
}

void VRSettingController::SetStabStatus(const std::u16string& clipPath, std::int32_t status) const {
  if (CategorizeListModel* lists = Lists()) lists->setStabStatus(clipPath, status);
}

// Despite its name this is a toggle: it switches stabilisation on when it is off, and off when it
// is on and the user does not object.
void VRSettingController::EnableBlur() {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  hlx::ui::WaitCursor wait;
  m.UserChangedFlags |= kVRChangedBlur;
  if (!m.BlurState) {
    // Switched on before any data exists; when the shown clip's job is done, ApplyMadeStabParams
    // finds BlurState set and applies the data.
    m.BlurState = true;
    m.NotifyDataChanged(&m.BlurState);
    StartStabParamGeneration();
    if (player != nullptr) player->ApplyOptraStab(m.BlurState, m.BlurMode, m.BlurMode2);
  } else if (CancelStabParamGeneration()) {
    // Reached only if nothing selected was in generation or the user agreed to cancel; a refusal
    // leaves the state and the player as they were.
    m.BlurState = false;
    m.NotifyDataChanged(&m.BlurState);
    if (player != nullptr) {
      player->ApplyOptraStab(false, m.BlurMode, m.BlurMode2);
      // The lens masking that stabilisation replaced comes back.
      if (!m.FormatOutput)
        player->SetLensMaskState(m.LensMask);
      else
        player->SetLensImageAdjust(m.Trimming == 2 && m.LensMask3DSBS);
    }
  }
  // Counts every toggle, in either direction, including one the user declined in the message.
  if (collectionModel != nullptr) ++collectionModel->UI_AntiVRNum;
}

// The strength is only passed to the player. Nothing is queued, unlike with a change of the
// detection mode, which needs data of its own.
void VRSettingController::SetBlurMode(std::int32_t strength) {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  hlx::ui::WaitCursor wait;
  m.UserChangedFlags |= kVRChangedBlurMode;
  m.BlurMode = strength;
  m.NotifyDataChanged(&m.BlurMode);
  if (player != nullptr) player->ApplyOptraStab(m.BlurState, m.BlurMode, m.BlurMode2);
}

void VRSettingController::SetBlurMode2(std::int32_t mode) {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  hlx::ui::WaitCursor wait;
  // Must be set before SwitchStabParamMode runs: QueueStabParamGeneration reads this bit to decide
  // between the model's mode and the one saved in the clip's side-car.
  m.UserChangedFlags |= kVRChangedStabilisationMode;
  // A false result means the mode stayed as it was, so the player has nothing to take up. On true,
  // BlurMode2 already holds the new mode.
  if (SwitchStabParamMode(mode) && player != nullptr) player->ApplyOptraStab(m.BlurState, m.BlurMode, m.BlurMode2);
}

void VRSettingController::StartStabParamGeneration() {
  const CategorizeListModel* lists = Lists();
  if (lists == nullptr) return;
  // Done before anything is added, so that the lowering affects earlier requests and not the ones
  // made below.
  if (stabQueue != nullptr) stabQueue->LowerQueuedPriorities();
  // A copy, since the current clip is erased from it and the list's own selection must stay as it
  // is.
  std::vector<std::int32_t> others = lists->selection;
  const std::int32_t current = lists->fileSelectedIndex;
  if (current != -1) {
    // The current clip goes first and is queued even if the selection does not contain it. It is
    // then taken out of the others so that it is not handled twice.
    QueueStabParamGeneration(static_cast<std::uint32_t>(current));
    if (const auto at = std::find(others.begin(), others.end(), current); at != others.end()) others.erase(at);
  }
  // The rest follows in list order: a selection of 7, 3, 5 with 5 as the current clip is queued as
  // 5, 3, 7.
  std::sort(others.begin(), others.end());
  for (const std::int32_t index : others)
    if (index >= 0) QueueStabParamGeneration(static_cast<std::uint32_t>(index));
}

void VRSettingController::QueueStabParamGeneration(std::uint32_t index) {
  const CategorizeListModel* lists = Lists();
  // An index above INT32_MAX would turn negative in the cast below.
  if (lists == nullptr || settingModel == nullptr || index > static_cast<std::uint32_t>(INT32_MAX)) return;
  SettingModel& m = *settingModel;
  const auto position = static_cast<std::int32_t>(index);
  const std::u16string path = lists->getFullFileName(kVRMovieList, position);
  // An index beyond the list names no clip: nothing to generate for.
  if (path.empty()) return;
  const MediaFileInfo record = lists->getMediaFileInfo(kVRMovieList, position);
  const std::int32_t current = lists->fileSelectedIndex;

  std::int32_t mode = m.BlurMode2;
  // While the user has not picked a mode, each clip follows its own side-car, so the clips of one
  // selection can be queued in different modes.
  if ((m.UserChangedFlags & kVRChangedStabilisationMode) == 0) {
    const std::u16string sideCarPath = SideCarPathOfClip(path);
    if (SideCarMissing(sideCarPath)) {
      if (owner != nullptr) owner->CreateDefaultSideCar(sideCarPath, kVRMovieList, record);
      // A new side-car holds no choice yet, so the clip's record decides: 2 when the clip is
      // compatible, otherwise 1.
      mode = record.isStabCompatible ? 2 : 1;
    } else if (!record.isStabCompatible) {
      mode = 1;
    } else {
      const CUSharedPtr<CUStringWin> saved = ValueOf(ReadSideCar(sideCarPath), SideCarXmlName::Mode2);
      // A missing value counts as 2, and any saved text other than "2" gives 3.
      mode = !saved || saved->View() == u"2" ? 2 : 3;
    }
  }
  // Tested after the side-car step, so a clip without stabilisation data still gets its default
  // side-car but is never queued.
  if (!record.hasStabData) return;
  // For an incompatible clip the data is looked up under mode 1, whatever mode was worked out
  // above.
  if (StabParamsExist(path, ClipStabCompatible(path) ? mode : 1)) return;
  // Guards against a second entry in StabGeneratingPaths when the same clip is requested again.
  if (m.isStabQueued(path)) return;
  m.StabGeneratingPaths.push_back(path);
  // A clip whose calibration is still to be computed gets a clip-open request besides its
  // stabilisation job, which is why the cancelling code asks the open queue as well.
  if (!ClipCalibrationComputed(path) && openQueue != nullptr) openQueue->AddRequest(path, kOpenForList);
  if (stabQueue != nullptr)
    stabQueue->AddFiletoList(path, mode, false, position == current ? kPriorityCurrent : kPriorityOther);
  SetStabStatus(path, kStabQueued);
}

// True also when there is nothing to cancel, so EnableBlur can switch off without asking. Only a
// refusal by the user gives false.
bool VRSettingController::CancelStabParamGeneration() {
  const CategorizeListModel* lists = Lists();
  if (lists == nullptr || settingModel == nullptr) return true;
  SettingModel& m = *settingModel;
  // Copied, so the clips cancelled after the question are the ones it was asked about, even if the
  // list's selection changes meanwhile.
  const std::vector<std::int32_t> selection = lists->selection;
  const bool generating = std::any_of(selection.begin(), selection.end(),
                                      [&](std::int32_t index) { return m.isStabQueued(MovieClipPath(index)); });
  if (!generating) return true;
  if (ShowMessage(kMessageCancelGeneration) != 0) return false;

  if (collectionModel != nullptr) ++collectionModel->UI_AntiVRCancelNum;
  for (const std::int32_t index : selection) {
    const std::u16string path = MovieClipPath(index);
    // Clips of the selection that were not in generation are skipped here, so their status in the
    // list is left alone.
    if (!m.removeStabQueued(path)) continue;
    SetStabStatus(path, kStabCancelled);
    // The open queue is asked first; the stabilisation queue is asked only when the former did not
    // cancel a request for the clip.
    const bool opening = openQueue != nullptr && openQueue->CancelRequest(path);
    if (!opening && stabQueue != nullptr) stabQueue->CancelRequest(path);
  }
  return true;
}

bool VRSettingController::SwitchStabParamMode(std::int32_t mode) {
  const CategorizeListModel* lists = Lists();
  if (lists == nullptr || settingModel == nullptr) return false;
  SettingModel& m = *settingModel;
  // Choosing the present mode again gives false and touches neither queue nor model.
  if (mode == m.BlurMode2) return false;

  if (stabQueue != nullptr) {
    // The clip in work, and the mode its parameters are being made in.
    const std::u16string working = stabQueue->GetCurrentFile();
    const std::int32_t workingMode = working.empty() ? 0 : stabQueue->GetStabParamStatus(working);
    // The order of the tests matters: the message comes last, so the user is asked only when a
    // compatible clip is being worked on in mode 2 or 3 and that differs from the new one. With 2
    // in work and 3 chosen the question appears.
    if (!working.empty() && ClipStabCompatible(working) && workingMode >= 2 && workingMode != mode &&
        ShowMessage(kMessageSwitchMode) != 0) {
      // The pane shows the old choice again.
      m.NotifyDataChanged(&m.BlurMode2);
      return false;
    }
    stabQueue->LowerQueuedPriorities();
  }

  std::vector<std::int32_t> indexes = lists->selection;
  const std::int32_t current = lists->fileSelectedIndex;
  // Moves the current clip to the front: 4, 9, 6 with 6 as current becomes 6, 4, 9. Unlike in
  // StartStabParamGeneration, a current clip outside the selection is not added.
  if (const auto at = std::find(indexes.begin(), indexes.end(), current); at != indexes.end()) {
    indexes.erase(at);
    indexes.insert(indexes.begin(), current);
  }
  // With no clip selected the mode is not taken, and BlurMode2 keeps its old value.
  if (indexes.empty()) return false;

  for (const std::int32_t index : indexes) {
    const std::u16string path = MovieClipPath(index);
    const std::int32_t priority = index == current ? kPriorityCurrent : kPriorityOther;
    const bool compatible = ClipStabCompatible(path);
    // Has to be stored before QueueStabParamGeneration is called further down, since that reads
    // the mode from the model.
    m.BlurMode2 = mode;
    m.NotifyDataChanged(&m.BlurMode2);
    // Picks out the clips already waiting or in work for another mode; their requests have to be
    // changed, not added a second time.
    if (m.isStabQueued(path) && compatible && stabQueue != nullptr && stabQueue->GetStabParamStatus(path) != mode) {
      if (StabParamsExist(path, mode)) {
        // The data for the new mode is there already, so the job is dropped from the model's list
        // and both queues, and the status goes straight to 13.
        m.removeStabQueued(path);
        if (openQueue != nullptr) openQueue->CancelRequest(path);
        stabQueue->CancelRequest(path);
        SetStabStatus(path, kStabParamsExist);
      } else if (stabQueue->CancelRequestToSwitchMode(path, mode, priority)) {
        SetStabStatus(path, kStabQueued);
      }
      // The clip's request has been dealt with; the code below is for clips that have no job to
      // convert.
      continue;
    }
    // An incompatible clip has only mode 1 data, so that is what is looked for, whichever mode was
    // picked.
    if (StabParamsExist(path, compatible ? mode : 1))
      SetStabStatus(path, kStabParamsExist);
    else if (index >= 0)
      QueueStabParamGeneration(static_cast<std::uint32_t>(index));
  }
  return true;
}

void VRSettingController::ReloadSelectedClipSettings() {
  const CategorizeListModel* lists = Lists();
  if (lists == nullptr || owner == nullptr) return;
  const std::int32_t current = lists->fileSelectedIndex;
  std::vector<std::int32_t> others;
  for (const std::int32_t index : lists->selection)
    if (index != current) others.push_back(index);
  // The shown clip is loaded on its own and left out of the others, which then take the setting
  // changes through the owner.
  if (current != -1 && owner->categorizeListController) owner->categorizeListController->LoadSelectedClipSettings(current, true);
  owner->ApplySettingChangesToClips(others);
}

void VRSettingController::ApplyMadeStabParams() {
  // With stabilisation switched off in the meantime, finished data is not applied to the preview.
  if (settingModel == nullptr || player == nullptr || !settingModel->BlurState) return;
  const SettingModel& m = *settingModel;
  player->ApplyOptraStab(m.BlurState, m.BlurMode, m.BlurMode2);
}

void VRSettingController::CountLongClipExports() {
  const CategorizeListModel* lists = Lists();
  if (lists == nullptr || collectionModel == nullptr) return;
  // Without a survey controller the counting goes on; only one that reports counting off stops it.
  if (owner != nullptr && owner->usageSurveyController && owner->usageSurveyController->IsCountingOff()) return;
  const std::int32_t mode = WorkingMode();
  for (const std::int32_t index : lists->selection) {
    // The clip's own side-car, in its subfolder where it has one.
    const std::u16string clipPath = lists->getFullFileName(mode, index);
    if (clipPath.empty()) continue;
    const MediaFileInfo record = lists->getMediaFileInfo(mode, index);
    // A clip without a frame rate (some stills) has no duration.
    if (record.frameRateNumerator == 0) continue;
    std::u16string inText;
    std::u16string outText;
    std::int64_t in = 0;
    // Until a trim is found the range is the whole clip, from frame 0 to the last one. The count
    // is widened before the subtraction, so an empty clip gives -1 and thus a length of 0.
    std::int64_t out = static_cast<std::int64_t>(record.frameCount) - 1;
    // Both points must be present; with only one of them the whole clip is measured.
    if (HalvistaCommon::GetSideCarInOutPoint(ReadSideCar(SideCarPathOfClip(clipPath)), inText, outText) &&
        !inText.empty() && !outText.empty()) {
      in = HalvistaCommon::ConvertTimecodeTextToFrame(inText, record.isDropFrame, record.frameRateNumerator,
                                                      record.frameRateDenominator);
      out = HalvistaCommon::ConvertTimecodeTextToFrame(outText, record.isDropFrame, record.frameRateNumerator,
                                                       record.frameRateDenominator);
    }
    // Both ends belong to the range, hence the + 1. Frames 0 to 3599 at 30/1 make 3600 frames or
    // 120 seconds, which is not counted; 3630 frames make 121 and are. Rounding comes first, so
    // 3614 frames still count as 120.
    const double seconds = std::round(static_cast<double>(out - in + 1) * record.frameRateDenominator /
                                      record.frameRateNumerator);
    if (seconds > kLongClipSeconds) ++collectionModel->EXP_2MinOverTryNum;
  }
}

void VRSettingController::StopStabParamGeneration(const std::u16string& shownClip, const StabQueueAccess& access) {
  if (settingModel == nullptr) return;
  SettingModel& setting = *settingModel;
  const CategorizeListModel* list = Lists();
  if (list != nullptr && owner != nullptr) {
    std::vector<std::int32_t> others;
    for (std::int32_t index : list->selection)
      if (index != list->fileSelectedIndex) others.push_back(index);
    // The other clips take their settings before any request is cancelled; the shown clip is
    // handled separately in the loop below.
    owner->ApplySettingChangesToClips(others);
  }
  VRStabParamQueue* queue = access.queue;
  std::vector<std::u16string> remaining;
  // This walks the model's own list, so nothing called in the loop may add or remove entries. The
  // other clips are therefore only collected here and cancelled afterwards.
  for (const std::u16string& path : setting.StabGeneratingPaths) {
    if (!shownClip.empty() && path == shownClip) {
      // A missing callback counts as no data, so stabilisation is then switched off for the shown
      // clip.
      const bool haveParams = access.hasStabParams && access.hasStabParams(path, setting.BlurMode2);
      if (haveParams) continue;
      if (setting.BlurState) {
        setting.BlurState = false;
        setting.NotifyDataChanged(&setting.BlurState);
      }
      const bool cancelledInOpenQueue = access.cancelOpenRequest && access.cancelOpenRequest(path);
      if (!cancelledInOpenQueue && queue != nullptr) queue->CancelRequest(path);
      continue;
    }
    remaining.push_back(path);
  }
  for (const std::u16string& path : remaining)
    if (queue != nullptr) queue->CancelRequest(path);
  // Called once with all collected paths, after their requests have been withdrawn from the queue.
  if (!remaining.empty() && owner != nullptr) owner->SwitchOffStabilisation(remaining);
}

std::u16string VRSettingController::TakeStabParamReport(const StabParamProgressInfo& record, VRStabParamQueue& queue,
                                                        const std::u16string& shownClip) {
  // An empty path means that no job ended with this report, for example when it only tells of
  // progress; the models are then left alone.
  const std::u16string ended = queue.HandleStabParamNotification(record.requestHandle, record.state, record.progress);
  if (ended.empty()) return ended;
  if (settingModel != nullptr) settingModel->removeStabQueued(ended);
  if (ended == shownClip) {
    // Reloading comes before ApplyMadeStabParams, which reads the switch, strength and mode from
    // the model and so has to see the reloaded values.
    ReloadSelectedClipSettings();
    if (record.state == kStabStateDone) ApplyMadeStabParams();
  }
  // No data was made: the clip's icon no longer tells of the job (which
  // reached 13, "made", at 100 % before the data was stored).
  if (record.state == kStabStateFailed) {
    if (CategorizeListModel* lists = Lists()) lists->setStabStatus(ended, kStabCancelled);
  }
  return ended;
}
