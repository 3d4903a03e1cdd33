// The white-balance picker of the movie view: the picker cursors, the clicks
// inside the picture, the pointer-tracking thread and the conversion of the
// clicked point into a point of the raw capture picture.
//
// The tracking thread only reads the click point and waits for it to
// settle; each settled point is handed to the GUI thread, where the player
// and the setting model are used (both are GUI-thread objects).
#include <QCursor>
#include <QImageReader>
#include <QMouseEvent>
#include <QStringList>

#include <chrono>

#include "app/foundation/HLXSharedHelpers.h"
#include "app/playback/CMovieView.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/CMyStatic.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

namespace {

// A click settles after this many polls of 10 ms without another click.
constexpr std::int64_t kSettlePolls = 10;
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr int kFrameMargin = 10;

// Returns null when the image cannot be read, and the view then falls back to the ordinary cursor.
// The hot spot is a text of the form "x,y"; without exactly two parts it stays at the top left
// corner, and a part that is no number counts as 0.
std::unique_ptr<QCursor> LoadCursor(std::u16string_view name) {
  QImage image;
  if (!LoadResImage(name, image)) {
    DebugPrint("CMovieView: the picker cursor %s cannot be read\n",
               QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())).toLocal8Bit().constData());
    return nullptr;
  }
  int x = 0;
  int y = 0;
  // The decoded image keeps no texts; the file's are read on their own.
  QImageReader reader(PathToQString(GetResFolderFilePath(name)));
  const QStringList hotSpot = reader.text(QStringLiteral("HotSpot")).split(QLatin1Char(','));
  if (hotSpot.size() == 2) {
    x = hotSpot[0].toInt();
    y = hotSpot[1].toInt();
  }
  return std::make_unique<QCursor>(QPixmap::fromImage(image), x, y);
}

}  // namespace

void CMovieView::LoadPickerCursors() {
  pickerCursors_[0] = LoadCursor(kPickerNormalCursor);
  pickerCursors_[1] = LoadCursor(kPickerPressedCursor);
}

// The pointer is borrowed from the view's array and is null when that cursor failed to load.
const QCursor* CMovieView::PickerCursor(bool pressed) const { return pickerCursors_[pressed ? 1 : 0].get(); }

QRect CMovieView::PickerArea() const { return pickerArea_; }
QRect CMovieView::PictureRect() const { return pictureRect_; }
VRViewSize CMovieView::TransformedSize() const { return transformedSize_; }

void CMovieView::SetPickerState(bool on) {
  // The flag has to be set before the two updates, since both return at once while it is off.
  pickerOn_ = on;
  UpdatePickerRects();
  UpdateOptraImageSize();
  if (!on) {
    // The thread sees the flag within one poll and ends; it is joined by
    // the next start or the view's destruction.
    StopTracking();
    unsetCursor();
    return;
  }
  // The old thread must be joined before stop_ is cleared, or it could miss the stop and run on
  // beside the new one. Assigning to a std::thread that is still joinable would also end the
  // program.
  if (tracking_.joinable()) {
    StopTracking();
    tracking_.join();
  }
  stop_.store(false);
  tracking_ = std::thread([this] { PointerTrackingProc(); });
}

void CMovieView::StopTracking() { stop_.store(true); }

// Gives the clickable area in view coordinates: the whole frame at actual size, where the picture
// may reach beyond it, and just the picture when it is fitted. The margin is scaled to the
// display's DPI and moves frame coordinates into the view's.
QRect CMovieView::GetPickerRect() const {
  const bool actualSize = app_ && app_->viewModel && app_->viewModel->ZoomMode != 0;
  const QRect inFrame = actualSize ? QRect(QPoint(0, 0), frame_->size()) : picture_->geometry();
  return inFrame.translated(hlx::ui::ScaleX(kFrameMargin), hlx::ui::ScaleY(kFrameMargin));
}

void CMovieView::UpdatePickerRects() {
  if (!pickerOn_) return;
  const QRect area = GetPickerRect();
  // The full picture rectangle is kept even where it sticks out of the frame, because the point
  // mapping needs its true origin and scale.
  const QRect picture = picture_->geometry().translated(frame_->pos());
  std::lock_guard<std::mutex> lock(pickMutex_);
  pickerArea_ = area;
  pictureRect_ = picture;
}

void CMovieView::UpdateOptraImageSize() {
  if (!pickerOn_) return;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (services_.player == nullptr || !services_.player->GetOptralImageSize(width, height)) {
    DebugPrint("CMovieView::UpdateOptraImageSize: no transform filter\n");
    // A zero size makes MapViewPointToImage leave the clicked point as it is.
    width = height = 0;
  }
  std::lock_guard<std::mutex> lock(pickMutex_);
  transformedSize_ = {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

void CMovieView::UpdateCursor(const QPoint& point) {
  if (pickerOn_ && pickerArea_.contains(point)) {
    if (const QCursor* cursor = PickerCursor(pickerPressed_)) {
      setCursor(*cursor);
      return;
    }
  }
  unsetCursor();
}

void CMovieView::enterEvent(QEnterEvent* event) { UpdateCursor(event->position().toPoint()); }

void CMovieView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  buttonDown_ = true;
  lastMouse_ = point;
  // Remembers that the press began inside the area; a release counts as a pick only when this is
  // set.
  if (pickerOn_ && pickerArea_.contains(point)) pickerPressed_ = true;
  UpdateCursor(point);
}

void CMovieView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  if (pickerPressed_ && pickerArea_.contains(point)) {
    // The tracking thread reads both values under this mutex. Resetting the count with the point
    // restarts the settling time, so a quick second click replaces the first.
    std::lock_guard<std::mutex> lock(pickMutex_);
    clickPoint_ = point;
    pollCount_ = 0;
  }
  pickerPressed_ = false;
  buttonDown_ = false;
  UpdateCursor(point);
}

void CMovieView::PointerTrackingProc() {
  // Starts equal to an empty QPoint, so nothing is handed over before a first click. A later click
  // on exactly the same point is not handed over again either.
  QPoint handled(0, 0);
  // The task carries this guarded pointer and tests it on the GUI thread, so a task that runs
  // after the view is gone does nothing.
  const QPointer<CMovieView> view = self_;
  while (!stop_.load()) {
    QPoint point;
    {
      std::lock_guard<std::mutex> lock(pickMutex_);
      point = clickPoint_;
      if (point != handled && pollCount_ >= kSettlePolls) {
        pollCount_ = 0;
        handled = point;
        // The player and the setting model belong to the GUI thread.
        std::function<void()> task = [view, point] {
          if (view) view->ApplyPickedPoint(point);
        };
        // The task is handed over while pickMutex_ is held, and ApplyPickedPoint locks the same
        // mutex. toGuiThread must therefore queue the task; running it on the spot would deadlock.
        if (services_.toGuiThread) {
          services_.toGuiThread(std::move(task));
        } else if (const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster()) {
          poster->PostTask(std::move(task));
        }
      }
      ++pollCount_;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  // Forgets the click on the way out; otherwise the next thread, which starts with no handled
  // point, would apply the old one again.
  std::lock_guard<std::mutex> lock(pickMutex_);
  clickPoint_ = QPoint();
}

void CMovieView::ApplyPickedPoint(QPoint point) {
  if (owner_ == nullptr || !owner_->MovieViewHasSettings() || services_.player == nullptr || app_ == nullptr || !app_->settingModel) return;
  double x = point.x();
  double y = point.y();
  VRViewRect picture;
  VRViewSize image;
  {
    // The two values are copied under the lock, which is released before the player calls, so
    // these do not hold up the tracking thread.
    std::lock_guard<std::mutex> lock(pickMutex_);
    picture = {pictureRect_.left(), pictureRect_.top(), pictureRect_.width(), pictureRect_.height()};
    image = transformedSize_;
  }
  MapViewPointToImage(picture, image, x, y);

  VRMovieViewPlayer& player = *services_.player;
  std::int64_t position = 0;
  double sourceX = 0;
  double sourceY = 0;
  std::int32_t captureX = 0;
  std::int32_t captureY = 0;
  // The player writes the current frame into position. A source point of (0, 0) counts as no hit,
  // and in that case or after a failed transform the capture point stays (0, 0), which clears the
  // white-balance point below.
  if (player.ConvertPointerCoordinates(position, x, y, sourceX, sourceY) && !(sourceX == 0 && sourceY == 0)) {
    if (!player.TransformPoint(static_cast<std::int32_t>(sourceX), static_cast<std::int32_t>(sourceY), captureX,
                               captureY))
      captureX = captureY = 0;
  }

  SettingModel& setting = *app_->settingModel;
  if (setting.whiteBalancePick != position) setting.whiteBalancePick = position;
  // Listeners are told only about a coordinate that really changed, and the address of the field
  // tells them which one.
  if (setting.WBXValue != captureX) {
    setting.WBXValue = captureX;
    setting.NotifyDataChanged(&setting.WBXValue);
  }
  if (setting.WBYValue != captureY) {
    setting.WBYValue = captureY;
    setting.NotifyDataChanged(&setting.WBYValue);
  }
  // Sent even when the settings did not change, since the frame may be a different one.
  player.SetWBPointFilter(position, captureX, captureY);
}
