// The view-control bar in use: transport and play/pause with the end-of-clip
// check, seeking by dragging the position slider, volume and mute, the LUT
// and full-view toggles, the trim buttons with their marks, the time-code
// records and the keys of the position slider.
#include <QKeyEvent>
#include <algorithm>

#include "app/clips/MediaFileInfo.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/panels/VRViewControlPanel.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRPaneControllers.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/VRMessageDialog.h"
#include "app/ui/VRResourceImages.h"
#include "app/ui/VRSlider.h"
#include "libs/filters/TVRTimecodeRenderer.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Timers.h"

namespace {

// The pointer lives in a function-local static, and returning a reference lets the setter below
// assign through it. It is null until a player is set, which is why the handlers test Player()
// before using it.
VRPlayerControl*& ProcessPlayer() {
  static VRPlayerControl* player = nullptr;
  return player;
}

// An equal value returns before the notification, so setting a state twice tells the observers
// once. The member must belong to the model, since its own address is what tells them which field
// changed.
template <typename T>
void SetAndNotify(BaseModel& model, T& member, const T& value) {
  if (member == value) return;
  member = value;
  model.NotifyDataChanged(&member);
}

// Messages of the trim buttons: the in point after the out point, and the
// out point before the in point.
constexpr int kMessageInAfterOut = 4;
constexpr int kMessageOutBeforeIn = 5;

// A sample count of 10 is about 100 ms of a resting thumb at the shortest
// timer period.
constexpr std::size_t kRestingSamples = 10;

// The player's seek to a given frame.
constexpr std::int32_t kSeekToFrame = 4;

// The window timers of the bar through the GUI layer.
class WindowTimers final : public VRPanelTimerHost {
 public:
  explicit WindowTimers(VRViewControlPanel* owner)
      : timers_(new hlx::ui::TimerSet([owner](std::uint32_t id) { owner->OnTimer(id); }, owner)) {}
  bool SetTimer(std::uint32_t id, int milliseconds) override {
    timers_->SetTimer(id, milliseconds);
    return timers_->IsActive(id);
  }
  void KillTimer(std::uint32_t id) override { timers_->KillTimer(id); }

 private:
  hlx::ui::TimerSet* timers_;  // a child of the bar
};

}  // namespace

void VRSetViewControlPlayer(VRPlayerControl* player) { ProcessPlayer() = player; }
VRPlayerControl* VRGetViewControlPlayer() { return ProcessPlayer(); }

VRPanelTimerHost& VRViewControlPanel::WindowTimers() {
  // The host is made on first use, so one handed in earlier through SetWindowTimerHost stays in
  // place. The leading :: is needed because the method's name hides the class of the same name
  // here.
  if (!windowTimers_) windowTimers_ = std::make_unique<::WindowTimers>(this);
  return *windowTimers_;
}

void VRViewControlPanel::KillTimer(std::uint32_t timer) { WindowTimers().KillTimer(timer); }

// ---------------------------------------------------------------- play state

void VRViewControlPanel::SetVideoState(std::int32_t state) {
  // In this bar 2 stands for playing and 1 for paused or stopped. Without a view model the state
  // is dropped.
  if (m_pViewModel) SetAndNotify(*m_pViewModel, m_pViewModel->VideoState, state);
}

void VRViewControlPanel::SetMuteState(std::int32_t state) {
  // 1 means audible and 0 muted, as the mute handler uses them.
  if (m_pViewModel) SetAndNotify(*m_pViewModel, m_pViewModel->MuteState, state);
}

// The end-of-clip timer and the play state are put back together, so that no check goes on ticking
// for a player shown as stopped.
void VRViewControlPanel::StopClock() {
  KillTimer(kVREndOfClipTimer);
  SetVideoState(1);
}

// ---------------------------------------------------------------- transport

void VRViewControlPanel::OnBnClickedBtnMoveFront() {
  FlushPendingSteps();
  VRPlayerControl* player = Player();
  if (m_pViewModel == nullptr || m_pViewController == nullptr) return;
  // Behind the in point the first press goes to it, and a press at or before it goes on to the
  // first frame. With inFrame 100, position 250 seeks to 100, while positions 100 and 40 seek to
  // the start.
  if (m_pViewModel->inFrame < m_pViewModel->SliderVidPosition) {
    m_pViewController->handleSeek(kVRSeekToInPoint, m_pViewModel->inFrame);
    return;
  }
  if (player == nullptr || player->SeekMovie(kVRSeekFirstFrame, 0) < 0) return;
  m_pViewController->UpdateSliderPosition();
  StopClock();
}

void VRViewControlPanel::OnBnClickedBtnMoveEnd() {
  FlushPendingSteps();
  VRPlayerControl* player = Player();
  if (m_pViewModel == nullptr || m_pViewController == nullptr) return;
  const ViewModel& v = *m_pViewModel;
  // An out point on the last frame counts as untrimmed. With a range of 100 and position 50,
  // outFrame 80 seeks to 80, while outFrame 99 takes the player's stop position instead, as does a
  // position at or past the out point.
  if (v.outFrame > v.SliderVidPosition && v.outFrame != v.SliderVidRange - 1) {
    m_pViewController->handleSeek(kVRSeekToOutPoint, v.outFrame);
    return;
  }
  if (player == nullptr || player->SeekMovie(kVRSeekStopPosition, 0) < 0) return;
  m_pViewController->UpdateSliderPosition();
  StopClock();
}

void VRViewControlPanel::OnBnClickedBtnBackward() { StepFrame(false); }

void VRViewControlPanel::OnBnClickedBtnForward() { StepFrame(true); }

// A step seeks at once when no step's seek is under way. The steps that
// come while one is (the clicks and keys the window took while the player
// sought) move a target instead, one frame each, and the step timer seeks
// the player to it once they are all in: one seek at a time, to the last
// target, never one seek per click behind the picture.
void VRViewControlPanel::StepFrame(bool forward) {
  VRPlayerControl* player = Player();
  if (player == nullptr || m_pViewController == nullptr) return;
  if (!m_stepSettling) {
    // A refused seek returns before m_stepSettling is set, so the next click tries a direct seek
    // again.
    if (player->SeekMovie(forward ? kVRSeekFrameForward : kVRSeekFrameBack, 0) < 0) return;
    m_pViewController->UpdateSliderPosition();
    StopClock();
    // From here until a tick finds no target, further steps only move m_stepTarget. The flag and
    // the timer are set together, because the tick is what clears the flag again.
    m_stepSettling = true;
    WindowTimers().SetTimer(kVRStepSeekTimer, 0);
    return;
  }
  std::int64_t current = 0;
  std::int64_t stop = 0;
  if (player->GetPositions(current, stop) < 0) return;
  // Steps build on the pending target if there is one, otherwise on the player's position. At
  // frame 50, three steps forward and one back give 51, 52, 53, 52, and the player makes one seek
  // to 52.
  const std::int64_t from = m_stepTarget.value_or(current);
  // Nothing before the first frame, nothing past the stop position.
  if (forward ? from >= stop : from <= 0) return;
  m_stepTarget = forward ? from + 1 : from - 1;
}

void VRViewControlPanel::SeekPendingSteps() {
  // The timer is stopped first and armed again only after a successful seek, so a tick without a
  // target or with a failed seek ends the settling.
  KillTimer(kVRStepSeekTimer);
  if (!m_stepTarget) {
    m_stepSettling = false;
    return;
  }
  const std::int64_t target = *m_stepTarget;
  // The target is cleared before the seek, so a step taken during it starts a new target that is
  // not wiped out afterwards.
  m_stepTarget.reset();
  VRPlayerControl* player = Player();
  if (player == nullptr || m_pViewController == nullptr || player->SeekMovie(kSeekToFrame, target) < 0) {
    m_stepSettling = false;
    return;
  }
  m_pViewController->UpdateSliderPosition();
  StopClock();
  // The steps taken during this seek go to the next one.
  WindowTimers().SetTimer(kVRStepSeekTimer, 0);
}

// Another command takes the player where the steps have led it first.
void VRViewControlPanel::FlushPendingSteps() {
  if (m_stepTarget) SeekPendingSteps();
  // This must come after SeekPendingSteps, which arms the timer again when its seek succeeds. With
  // the flag cleared too, the next step seeks directly.
  KillTimer(kVRStepSeekTimer);
  m_stepSettling = false;
}

// A clip that closes or changes leaves no step to take.
void VRViewControlPanel::DropPendingSteps() {
  // Unlike FlushPendingSteps this never seeks: the target is simply forgotten.
  m_stepTarget.reset();
  if (m_stepSettling) KillTimer(kVRStepSeekTimer);
  m_stepSettling = false;
}

void VRViewControlPanel::OnBnClickedBtnPlay() {
  FlushPendingSteps();
  VRPlayerControl* player = Player();
  if (player == nullptr) return;
  const std::int32_t result =
      player->StatusMovie() == kVRPlayerRunning ? player->PauseMovie(true) : player->PlayMovie();
  // A refused command leaves the timer and the shown state as they were.
  if (result < 0) return;
  // The status is asked again because the state the player has reached decides, not the command
  // sent. A play that succeeds without the player running is treated as a stop.
  if (player->StatusMovie() == kVRPlayerRunning) {
    WindowTimers().SetTimer(kVREndOfClipTimer, kVREndOfClipPeriodMs);
    SetVideoState(2);
    return;
  }
  StopClock();
  if (m_pViewController) m_pViewController->UpdateSliderPosition();
}

// ---------------------------------------------------------------- end of clip

void VRViewControlPanel::OnTimer(std::uint32_t id) {
  if (id == kVRStepSeekTimer) SeekPendingSteps();
  if (id == kVREndOfClipTimer) {
    VRPlayerControl* player = Player();
    std::int64_t current = 0;
    std::int64_t stop = 0;
    // Position and stop being equal is not enough: a player already paused on the stop position is
    // left alone.
    if (player != nullptr && player->GetPositions(current, stop) >= 0 && current == stop &&
        player->StatusMovie() == kVRPlayerRunning) {
      KillTimer(kVREndOfClipTimer);
      SetVideoState(1);
      if (m_pViewController) m_pViewController->UpdateSliderPosition();
      if (player->PauseMovie(true) < 0) DebugPrint("VRViewControlPanel::OnTimer: pause failed\n");
    }
  }
  // The id is passed on in every case, including the two handled above.
  OnTimerTrigered(id);
}

int VRViewControlPanel::OnMediaEventExComplete() {
  VRPlayerControl* player = Player();
  if (player != nullptr) {
    std::int64_t current = 0;
    std::int64_t stop = 0;
    // The thumb is set straight from the player's position. If the positions cannot be read it
    // stays where it is, but the player is still paused and the state still becomes 1.
    if (player->GetPositions(current, stop) >= 0) m_sldPosition->SetPosition(static_cast<std::int32_t>(current));
    if (player->StatusMovie() == kVRPlayerRunning) player->PauseMovie(true);
  }
  SetVideoState(1);
  return 0;
}

int VRViewControlPanel::OnTimecodeMessage(hlx::ui::Payload& payload) {
  // The two payload types are tried in turn. The render event is repacked as a bare record, with
  // frames first and hours last, and a payload of neither type should end as a null record, which
  // OnTimecodeUpdate ignores.
  if (auto event = payload.Take<tvrflts::TimecodeRenderEvent>()) {
    const TimecodeInfoEX& t = event->timecode;
    return OnTimecodeUpdate(
        std::make_unique<VRTimecodeRecord>(VRTimecodeRecord{t.frames, t.seconds, t.minutes, t.hours}));
  }
  return OnTimecodeUpdate(payload.Take<VRTimecodeRecord>());
}

int VRViewControlPanel::OnTimecodeUpdate(std::unique_ptr<VRTimecodeRecord> record) {
  // The record goes with this call whatever happens to it.
  if (record && appModel_ && !appModel_->RequireVideo && m_pViewController) m_pViewController->UpdateTimeText(*record);
  return 0;
}

// ---------------------------------------------------------------- sliders

int VRViewControlPanel::OnSliderNotify(std::uintptr_t wParam, std::intptr_t lParam) {
  // The low 16 bits carry the control id and the next 16 the notify code: 525497 is 8 * 65536 +
  // 1209, so code 8 from the position slider.
  const auto id = static_cast<std::int32_t>(wParam & 0xFFFF);
  const int code = static_cast<int>((wParam >> 16) & 0xFFFF);
  if (id == kVRIdPosition) {
    HandlePositionSliderNotify(code);
  } else if (id == kVRIdVolume && m_pViewController && m_pViewController->viewService && m_pViewModel) {
    const auto volume = static_cast<std::int32_t>(lParam);
    // The model takes the volume only once the service has accepted it. Moving the slider also
    // ends a mute, since the new volume is already in force.
    if (m_pViewController->viewService->SetVolume(volume) >= 0) {
      m_pViewModel->volume = volume;
      SetMuteState(1);
    }
  }
  return 0;
}

void VRViewControlPanel::HandlePositionSliderNotify(int code) {
  VRPlayerControl* player = Player();
  // Codes 0 to 7 begin a drag or continue it, and 8 ends it. In a run of 5, 5, 5, 8 the first 5
  // pauses the player and starts the sampling, the next two return at the running timer, and 8
  // makes the final seek.
  if (code >= 0 && code <= 7) {
    if (m_pSeekTimer->IsRunning()) return;
    DropPendingSteps();  // the drag decides where the player goes
    // The state has to be read before the pause below, or the end of the drag could not tell
    // whether to play on.
    m_nStateBeforeDrag = player != nullptr && player->StatusMovie() == kVRPlayerRunning ? 2 : 1;
    if (player != nullptr) player->PauseMovie(true);
    m_seekSamples.clear();
    m_pSeekTimer->StartTimer();
  } else if (code == 8) {
    // An end without a drag under way is ignored, so it neither seeks nor restarts the player.
    if (!m_pSeekTimer->IsRunning()) return;
    m_pSeekTimer->StopTimer();
    if (player == nullptr) return;
    player->SeekMovie(static_cast<std::int64_t>(m_sldPosition->GetPosition()));
    if (m_nStateBeforeDrag == 2) player->PlayMovie();
  }
}

void VRViewControlPanel::OnSeekTimer(std::uint32_t) {
  const std::int32_t position = m_sldPosition->GetPosition();
  m_seekSamples.push_back(position);
  // A seek during the drag needs ten equal samples in a row: nine times 120 and then another 120
  // seeks to 120, while a single 119 among them holds it back. Afterwards nine samples are kept,
  // so the window slides on by one with each tick.
  if (m_seekSamples.size() >= kRestingSamples &&
      std::all_of(m_seekSamples.begin(), m_seekSamples.end(),
                  [&](std::int32_t s) { return s == m_seekSamples.front(); }))
    if (VRPlayerControl* player = Player()) player->SeekMovie(static_cast<std::int64_t>(position));
  while (m_seekSamples.size() >= kRestingSamples) m_seekSamples.pop_front();
}

// ---------------------------------------------------------------- audio, LUT, full view

void VRViewControlPanel::OnBnClickedBtnMute() {
  if (m_pViewModel == nullptr || m_pViewController == nullptr || m_pViewController->viewService == nullptr) return;
  VRViewService& service = *m_pViewController->viewService;
  // Muting sends 0 to the service but leaves the model's volume alone, because that is the value
  // restored later. The state changes only if the service accepts the call.
  if (m_pViewModel->MuteState == 1) {
    if (service.SetVolume(0) >= 0) SetMuteState(0);
  } else if (m_pViewModel->MuteState == 0) {
    if (service.SetVolume(m_pViewModel->volume) >= 0) SetMuteState(1);
  }
}

void VRViewControlPanel::OnBnClickedBtnLut() {
  if (m_pViewController) m_pViewController->handleLUTClicked();
}

void VRViewControlPanel::OnBnClickedFullView() {
  if (m_pViewModel == nullptr) return;
  // Any mode other than 0 goes back to 0. The value always changes here, so the observers are
  // notified without a comparison.
  m_pViewModel->ZoomMode = m_pViewModel->ZoomMode == 0 ? 1 : 0;
  m_pViewModel->NotifyDataChanged(&m_pViewModel->ZoomMode);
  if (appModel_ && appModel_->CurrentMode == kVRImageMode && sides_.repaintImage)
    sides_.repaintImage(m_pViewModel->ZoomMode == 0);
}

// ---------------------------------------------------------------- trimming

void VRViewControlPanel::OnBnClickedBtnIn() {
  FlushPendingSteps();
  if (m_pViewModel == nullptr) return;
  ViewModel& v = *m_pViewModel;
  const std::int64_t p = v.SliderVidPosition;
  const std::int64_t n = v.SliderVidRange;
  // A position equal to the range lies one past the last frame, so the last frame is taken. With a
  // range of 100 and position 100, inFrame becomes 99. Setting the mark moves the thumb to 99, so
  // it is put back to 100 afterwards.
  if (p == n) {
    if (p - 1 > v.outFrame) {
      ShowMessageByNumber(kMessageInAfterOut);
      return;
    }
    v.inFrame = p - 1;
    SetInMark(p - 1);
    m_sldPosition->SetPosition(static_cast<std::int32_t>(p));
  } else {
    // Only a position past the out point is refused. An equal one is accepted and leaves a range
    // of one frame.
    if (p > v.outFrame) {
      ShowMessageByNumber(kMessageInAfterOut);
      return;
    }
    v.inFrame = p;
    SetInMark(p);
  }
  if (m_pViewController) m_pViewController->UpdateDurationText();
}

void VRViewControlPanel::OnBnClickedBtnOut() {
  FlushPendingSteps();
  if (m_pViewModel == nullptr) return;
  ViewModel& v = *m_pViewModel;
  const std::int64_t p = v.SliderVidPosition;
  const std::int64_t n = v.SliderVidRange;
  if (p == n) {
    if (p < v.inFrame) {
      ShowMessageByNumber(kMessageOutBeforeIn);
      return;
    }
    // At the end position the out point is the last frame and its mark stands at the range itself.
    // That is where the thumb already was, so it needs no putting back.
    v.outFrame = n - 1;
    SetOutMark(n);
  } else {
    if (p < v.inFrame) {
      ShowMessageByNumber(kMessageOutBeforeIn);
      return;
    }
    v.outFrame = p;
    // The out mark stands behind the last frame kept: position 60 gives outFrame 60 and a mark at
    // 61. Placing it moves the thumb to 61, hence the return to 60 on the next line.
    SetOutMark(p + 1);
    m_sldPosition->SetPosition(static_cast<std::int32_t>(p));
  }
  if (m_pViewController) m_pViewController->UpdateDurationText();
}

// A mark gets its x from the thumb, so the slider is moved to the frame and stays there. Callers
// that need the old position must set it again.
void VRViewControlPanel::PlaceMark(bool in, std::int64_t frame) {
  VRSlider& s = *m_sldPosition;
  bool& shown = in ? s.inPointShown : s.outPointShown;
  int& x = in ? s.inPointX : s.outPointX;
  if (shown) {
    shown = false;
    x = 0;
    s.Redraw();
  }
  // The slider takes 32-bit positions, so a negative frame becomes 0 and an overlarge one the
  // greatest 32-bit value.
  s.SetPosition(static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, 0, INT32_MAX)));
  shown = true;
  // An x of 0 means not yet worked out. The redraw is expected to fill it in, and the code below
  // runs only if it is still 0.
  x = 0;
  s.Redraw();
  if (x != 0) return;
  // Not painted (a hidden slider): the mark takes the thumb's place as the
  // paint would.
  const double sx = hlx::ui::Dpi()->HorizontalFactor();
  const double sy = hlx::ui::Dpi()->VerticalFactor();
  s.UpdateMetrics(sx, sy);
  QImage thumb;
  LoadResImage(s.isEnabled() ? s.thumbFileNormal : s.thumbFileDisabled, thumb);
  // The thumb's drawn width is set before ThumbRect and ThumbWidth are read, as a paint that did
  // not happen cannot have set it.
  s.drawnThumbWidth = thumb.isNull() ? 0 : hlx::ui::ScaleRounded(thumb.width(), sx);
  const VRSliderRect r = s.ThumbRect();
  if (in) {
    if (m_inPointImage.isNull()) LoadResImage(u"img_inPoint.tif", m_inPointImage);
    const int w = m_inPointImage.isNull() ? 0 : hlx::ui::ScaleRounded(m_inPointImage.width(), sx);
    // The in mark ends at the thumb's middle: with left 200, thumb width 20 and an image 8 wide, x
    // is 200 + 10 - 8 = 202. The out mark is measured from the thumb's right edge back to the
    // middle instead.
    x = r.left + s.ThumbWidth() / 2 - w;
  } else {
    x = r.right - s.ThumbWidth() / 2;
  }
}

void VRViewControlPanel::SetInMark(std::int64_t frame) { PlaceMark(true, frame); }
void VRViewControlPanel::SetOutMark(std::int64_t frame) { PlaceMark(false, frame); }

void VRViewControlPanel::UpdateTrimMarks() {
  if (m_pViewModel == nullptr) {
    ResetMarks();
    return;
  }
  ViewModel& v = *m_pViewModel;
  SetInMark(v.inFrame);
  SetOutMark(v.outFrame + 1);
  // Both marks have moved the thumb, so the real position has to be set after them.
  m_sldPosition->SetPosition(static_cast<std::int32_t>(v.SliderVidPosition));
  if (appModel_ == nullptr || m_pCategorizeListModel == nullptr || m_pCategorizeListModel->fileSelectedIndex < 0)
    return;
  const MediaFileInfo record =
      m_pCategorizeListModel->getMediaFileInfo(appModel_->CurrentMode, m_pCategorizeListModel->fileSelectedIndex);
  // Both trim points belong to the range, hence the 1: in 10 and out 19 make 10 frames.
  v.setTimeDuration(VRViewController::TimecodeText(v.outFrame - v.inFrame + 1, record));
}

// ---------------------------------------------------------------- keys

bool VRViewControlPanel::eventFilter(QObject* watched, QEvent* event) {
  // Key events reach the position slider only while it has the focus.
  if (watched == m_sldPosition && event->type() == QEvent::KeyPress)
    PreTranslateKey(static_cast<QKeyEvent*>(event)->key());
  // The key then goes on to the slider as it would without the bar.
  return QWidget::eventFilter(watched, event);
}

// Keys run the same handlers as the buttons, so the repeats of a held arrow key gather into one
// step target just as quick clicks do. The result tells whether the key had a command.
bool VRViewControlPanel::PreTranslateKey(int key) {
  switch (key) {
    case Qt::Key_Home:
      OnBnClickedBtnMoveFront();
      return true;
    case Qt::Key_Left:
    case Qt::Key_J:
      OnBnClickedBtnBackward();
      return true;
    case Qt::Key_Space:
    case Qt::Key_K:
      OnBnClickedBtnPlay();
      return true;
    case Qt::Key_Right:
    case Qt::Key_L:
      OnBnClickedBtnForward();
      return true;
    case Qt::Key_End:
      OnBnClickedBtnMoveEnd();
      return true;
    case Qt::Key_B:
      OnBnClickedBtnLut();
      return true;
    case Qt::Key_I:
      OnBnClickedBtnIn();
      return true;
    case Qt::Key_O:
      OnBnClickedBtnOut();
      return true;
    default:
      return false;
  }
}
