// The view controller: keeps the view model in step with the movie the
// player plays. GUI thread only.
#include <cstdio>
#include <string>

#include "app/clips/MediaFileInfo.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRPaneControllers.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/models/ViewModel.h"

namespace {

// Tells the model by the member's address, and just when the value differs, so an equal value
// causes no notification. A caller that needs listeners to react to an equal value calls
// NotifyDataChanged itself, as OnVideoLoaded does.
template <typename T>
void SetAndNotify(ViewModel& model, T& member, const T& value) {
  if (member == value) return;
  member = value;
  model.NotifyDataChanged(&member);
}

std::u16string Upper(std::u16string text) {
  for (char16_t& unit : text)
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  return text;
}

}  // namespace

// Negative counts become 0 before the cast to unsigned; without that, -1 would be converted as
// 4294967295. For a drop-frame record the last colon then becomes a dot, so 01:02:03:04 is shown
// as 01:02:03.04, the form UpdateTimeText prints too.
std::u16string VRViewController::TimecodeText(std::int64_t frames, const MediaFileInfo& record) {
  if (frames < 0) frames = 0;
  std::u16string text = HalvistaCommon::ConvertFrameToTimecodeText(
      static_cast<std::uint32_t>(frames), record.isDropFrame, record.frameRateNumerator, record.frameRateDenominator);
  if (record.isDropFrame) {
    const std::size_t colon = text.rfind(u':');
    if (colon != std::u16string::npos) text = text.substr(0, colon) + u"." + text.substr(colon + 1);
  }
  return text;
}

// On false the record is left as the caller made it. OnVideoLoaded and UpdateDurationText ignore
// the result and go on with a default record, so they still produce a text when no clip is
// selected.
bool VRViewController::CurrentRecord(MediaFileInfo& record) const {
  const AppModel* app = owner ? owner->appModel : nullptr;
  if (app == nullptr || !app->categorizeListModel) return false;
  const CategorizeListModel& lists = *app->categorizeListModel;
  if (lists.fileSelectedIndex < 0) return false;
  record = lists.getMediaFileInfo(app->CurrentMode, lists.fileSelectedIndex);
  return true;
}

void VRViewController::SetVideoStopped() {
  if (viewModel) SetAndNotify(*viewModel, viewModel->VideoState, 1);
}

void VRViewController::OnVideoLoaded(MediaFileInfo loaded) {
  if (viewModel == nullptr) return;
  ViewModel& view = *viewModel;
  SetAndNotify(view, view.AudioValid, loaded.hasAudio);
  // Sent whether or not the value changed, so a second clip with the same audio flag still reaches
  // the listeners.
  view.NotifyDataChanged(&view.AudioValid);
  if (loaded.hasAudio && viewService != nullptr) viewService->SetVolume(view.MuteState == 1 ? view.volume : 0);

  std::int64_t current = 0;
  std::int64_t stop = 0;
  const bool read = player != nullptr && player->GetPositions(current, stop) >= 0;
  // A failed read shows zero times, whatever GetPositions left in the two variables.
  if (!read) current = stop = 0;

  MediaFileInfo record;
  CurrentRecord(record);
  // The clip's start timecode shifts the current time but not the duration: with a start of 1000,
  // position 5 and stop 240, the texts are made from frames 1005 and 240.
  view.setTimeCurrent(TimecodeText(current + record.startTimecode, record));
  view.setTimeDuration(TimecodeText(stop, record));
  view.NotifyDataChanged(&view.TimeCurrent);
  view.NotifyDataChanged(&view.TimeDuration);

  if (read) {
    view.SliderVidRange = stop;
    view.NotifyDataChanged(&view.SliderVidRange);
  }

  const std::u16string path = record.GetFullPath();
  // The ending is compared in upper case, so clip.krx and clip.KRX both count. The length check
  // keeps the subtraction from wrapping on a shorter path. A raw clip gets LutSupport 1 whatever
  // isNotBT709 says.
  const bool raw = path.size() >= 4 && Upper(path.substr(path.size() - 4)) == u".KRX";
  SetAndNotify(view, view.LutSupport, raw ? 1 : (record.isNotBT709 ? 0 : 1));
  view.NotifyDataChanged(&view.LutSupport);
  view.NotifyDataChanged(&view.LUTState);

  UpdateSliderPosition();
  SetVideoStopped();
}

void VRViewController::handleResizeModeChanged(std::int32_t mode) {
  if (movieViewWindow == nullptr || viewModel == nullptr) return;
  std::int32_t taken = 0;
  if (mode == 1 || mode == 2) {
    taken = mode;
  } else if (mode != 0) {
    DebugPrint("VRViewController::handleResizeModeChanged: mode %d taken as 0\n", mode);
  }
  SetAndNotify(*viewModel, viewModel->ResizeMode, taken);
}

void VRViewController::UpdateTimeText(const VRTimecodeRecord& code) {
  if (viewModel == nullptr) return;
  MediaFileInfo record;
  const bool current = CurrentRecord(record);
  // Remains the text when no clip is selected. Otherwise the digits come from the timecode passed
  // in, while the slider below follows the player's position.
  char text[32] = "00:00:00:00";
  if (current)
    std::snprintf(text, sizeof text, record.isDropFrame ? "%02d:%02d:%02d.%02d" : "%02d:%02d:%02d:%02d", code.hours,
                  code.minutes, code.seconds, code.frames);
  viewModel->setTimeCurrent(std::u16string(text, text + std::char_traits<char>::length(text)));

  // The position is taken as the player gives it.
  std::int64_t position = 0;
  std::int64_t stop = 0;
  if (player != nullptr) player->GetPositions(position, stop);
  SetAndNotify(*viewModel, viewModel->SliderVidPosition, position);
  if (owner && owner->appModel) owner->appModel->position = static_cast<std::int32_t>(position);
}

void VRViewController::UpdateSliderPosition() {
  if (viewModel == nullptr || player == nullptr) return;
  std::int64_t position = 0;
  std::int64_t stop = 0;
  if (player->GetPositions(position, stop) < 0) return;
  SetAndNotify(*viewModel, viewModel->SliderVidPosition, position);
  if (owner && owner->appModel) owner->appModel->position = static_cast<std::int32_t>(position);
}

void VRViewController::handleSeek(std::int32_t kind, std::int64_t frame) {
  // A refused seek changes nothing. After a good one the position is read back from the player,
  // not taken from the frame argument, so the slider shows where the player really is.
  if (player == nullptr || player->SeekMovie(kind, frame) < 0) return;
  UpdateSliderPosition();
  if (movieViewWindow != nullptr) movieViewWindow->KillTimer(kVRPlaybackTimer);
  SetVideoStopped();
}

void VRViewController::UpdateDurationText() {
  if (viewModel == nullptr) return;
  MediaFileInfo record;
  CurrentRecord(record);
  // Both end frames count, hence the 1: in 10 and out 19 give 10 frames.
  viewModel->setTimeDuration(TimecodeText(viewModel->outFrame - viewModel->inFrame + 1, record));
}

void VRViewController::handleLUTClicked() {
  if (viewModel == nullptr) return;
  const bool off = viewModel->LUTState == 0;
  if (player != nullptr) player->SetLUTMode(off ? 0 : 1);
  SetAndNotify(*viewModel, viewModel->LUTState, off ? 1 : 0);
}

void VRViewController::handleVidComplete() {
  if (player == nullptr) return;
  std::int64_t position = 0;
  std::int64_t stop = 0;
  if (player->GetPositions(position, stop) < 0) return;
  // Position and status must both say the end; an earlier call leaves the timer, the state and the
  // slider alone.
  if (position != stop || player->StatusMovie() != kVRMovieStatusEnded) return;
  if (movieViewWindow != nullptr) movieViewWindow->KillTimer(kVRPlaybackTimer);
  SetVideoStopped();
  UpdateSliderPosition();
  if (player->PauseMovie(true) < 0) DebugPrint("VRViewController::handleVidComplete: pause failed\n");
}

void VRViewController::handlePauseComplete() {
  if (player != nullptr && player->StatusMovie() == kVRMovieStatusEnded) player->PauseMovie(true);
  SetVideoStopped();
}

void VRViewController::RepainMovie() {
  if (player == nullptr || owner == nullptr || owner->appModel == nullptr) return;
  if (owner->appModel->CurrentMode == kVRVideoMode) player->RepaintVideo();
}
