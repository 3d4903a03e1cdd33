#pragma once
// The movie view: the large area of the main window that shows the selected
// clip. In video mode its picture window hosts the video surface the
// playback graph's renderer draws on; in image mode it shows the rendered
// still. It fits the picture to the window or shows it at actual size (and
// lets the user drag it), picks the point of the click white balance of raw
// clips, and shows the stabilisation analysis of the shown clip as a strip
// and a text at its top.
//
// It learns every change from the models through posted notifications and
// drives playback only through the player seam. GUI thread only, except the
// picker's pointer-tracking thread, which only reads the click point and
// hands each point to the GUI thread.
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/playback/CMovieViewLayout.h"
#include "app/playback/CMovieViewSeams.h"
#include "app/shell/models/BaseModel.h"
#include "app/shell/seams/VRMainFramePanes.h"
#include "platform/ui/MessagePoster.h"

class AppModel;
class CMyStatic;
class QCursor;
class QLabel;
class VRBaseProgressBar;
class VRBaseProgressBarText;
class VRMiniMap;
struct VRRenderedImage;
struct MediaFileInfo;

namespace hlx::dshow {
class IVideoSurface;
}
namespace hlx::ui {
class Poster;
class VideoSurfaceWidget;
}  // namespace hlx::ui

class CMovieView final : public QWidget, public BaseViewModel, public VRMovieViewPaneIF {
 public:
  // The picker cursors' files in the resource folder; each carries its hot
  // spot as the image text "HotSpot" ("x,y").
  static constexpr const char16_t* kPickerNormalCursor = u"Picker_N.png";
  static constexpr const char16_t* kPickerPressedCursor = u"Picker_C.png";

  explicit CMovieView(VRMovieViewServices services, QWidget* parent = nullptr);
  ~CMovieView() override;
  CMovieView(const CMovieView&) = delete;
  CMovieView& operator=(const CMovieView&) = delete;

  // Takes the models from the controllers that own the view (the
  // application controller), registers with the models and hands itself to
  // the view controller.
  void SetUp(VRMovieViewOwner* owner);
  // Removes the view from the four models.
  void Unregister();
  // The frame's attachment, through the services' owner side.
  void AttachModels(VRAppControl* control) override;
  void DetachModels() override { Unregister(); }

  // The main frame's stabilisation record (message 40815).
  void HandleStabParamGenerated(const VRMainWindowRecord& record) override;
  void HandleStabProgress(std::int32_t kind, std::int32_t percentage);
  // Drops the still and hides the stabilisation strip and text.
  void ClearPicture(bool excludePicture);
  // The view-control pane's mini-map; null when it has none.
  void SetMiniMap(VRMiniMap* miniMap) { miniMap_ = miniMap; }
  // The view-control pane's window: the graph's completion goes there.
  void SetViewControlWindow(hlx::ui::WindowId window) { viewControlWindow_ = window; }

  // The view's id for posted messages (the rendered still, the models), and
  // the picture window's id and surface: the renderer's video window.
  hlx::ui::WindowId Window() const { return window_; }
  hlx::ui::WindowId PictureWindow() const { return pictureWindow_; }
  hlx::dshow::IVideoSurface* VideoSurface() const;
  // The picture window's width, readable from any thread (the still
  // service renders fitted stills to it).
  std::int32_t PictureWidth() const { return pictureWidth_.load(); }

  // For the main frame and tests.
  CMyStatic* PictureControl() const { return picture_; }
  QWidget* Frame() const { return frame_; }
  QLabel* LeftLabel() const { return labels_[0]; }
  QLabel* RightLabel() const { return labels_[1]; }
  VRBaseProgressBar* ProgressBar() const { return progressBar_; }
  VRBaseProgressBarText* ProgressText() const { return progressText_; }
  hlx::ui::VideoSurfaceWidget* Surface() const { return surface_; }
  bool FitMode() const { return fit_; }
  VRViewSize NominalSize() const { return nominal_; }
  QPoint CentrePoint() const { return centre_; }
  std::uint32_t Division() const { return division_; }
  bool DragEnabled() const { return dragEnabled_; }
  bool PickerOn() const { return pickerOn_; }
  bool PicturePresent() const { return picturePresent_; }
  const QImage& Still() const { return stillImage_; }
  QRect PickerArea() const;
  QRect PictureRect() const;
  VRViewSize TransformedSize() const;
  const QCursor* PickerCursor(bool pressed) const;
  bool TrackingThreadRunning() const { return tracking_.joinable() && !stop_.load(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;

 private:
  void CreateChildren();
  // The record of a model notification posted here; null for anything else.
  const ModelDataRecord* ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const;
  void OnDataModelChanged(const ModelDataRecord* record);
  void OnSize(int cx, int cy);
  void OnCurrentModeChanged();
  void OnRequireChanged(bool value);
  void OnNewClip();
  void OnOutputFormatChanged();
  void updateBitmap(std::unique_ptr<VRRenderedImage> image);
  void OnMediaEventEx();

  // Layout.
  bool CurrentRecord(MediaFileInfo& record) const;
  std::int32_t SelectedIndex() const;
  bool ImageMode() const;
  bool RawClip() const;
  bool ResetViewFlag() const;
  VRViewOutputFormat OutputFormat() const;
  QSize FrameSize() const;
  void SetPictureGeometry(const QRect& rect);
  void ComputeOutputSize(const MediaFileInfo& record, bool imageMode, bool recentre);
  void FitPictureWindow();
  void SetFitMode(bool fit, bool recentre);
  void RefreshLayout();
  void UpdateVideoSize(int viewWidth);
  void SeekToCurrent();
  void StabWaitingCheck();
  void SetProgressText(const QString& text);
  void ShowProgress(bool shown);
  void DropStill();
  std::u16string ShownClipPath() const;
  QString Text(std::uint32_t id) const;

  // Picker.
  void SetPickerState(bool on);
  QRect GetPickerRect() const;
  void UpdatePickerRects();
  void UpdateOptraImageSize();
  void UpdateCursor(const QPoint& point);
  void StartTracking();
  void StopTracking();
  void PointerTrackingProc();
  void ApplyPickedPoint(QPoint point);
  void LoadPickerCursors();

  VRMovieViewServices services_;
  std::shared_ptr<hlx::ui::Poster> poster_;
  hlx::ui::WindowId window_ = hlx::ui::kNoWindow;
  hlx::ui::WindowId pictureWindow_ = hlx::ui::kNoWindow;
  hlx::ui::WindowId viewControlWindow_ = hlx::ui::kNoWindow;

  // Links (not owned).
  AppModel* app_ = nullptr;
  VRMovieViewOwner* owner_ = nullptr;
  VRMiniMap* miniMap_ = nullptr;

  // Children (owned by Qt's parent chain).
  QWidget* frame_ = nullptr;
  CMyStatic* picture_ = nullptr;
  hlx::ui::VideoSurfaceWidget* surface_ = nullptr;
  QLabel* labels_[2] = {nullptr, nullptr};
  VRBaseProgressBar* progressBar_ = nullptr;
  VRBaseProgressBarText* progressText_ = nullptr;
  std::unique_ptr<QCursor> pickerCursors_[2];

  // The still: the rendered record and the image over its pixels.
  std::unique_ptr<VRRenderedImage> still_;
  QImage stillImage_;
  bool picturePresent_ = false;

  bool fit_ = true;
  VRViewSize nominal_;
  VRViewSize lastClipSize_;
  QPoint centre_;
  int largestLeft_ = 0;
  int largestTop_ = 0;
  bool buttonDown_ = false;
  QPoint lastMouse_;
  bool dragEnabled_ = false;
  std::uint32_t division_ = 1;
  std::int32_t videoState_ = 1;
  VRViewOutputFormat format_;
  bool is2DFormat_ = false;
  std::atomic<std::int32_t> pictureWidth_{0};

  // Picker. The rectangles and the size change on the GUI thread only.
  bool pickerOn_ = false;
  bool pickerPressed_ = false;
  QRect pickerArea_;
  QRect pictureRect_;
  VRViewSize transformedSize_;
  std::mutex pickMutex_;  // the click point and the poll counter
  QPoint clickPoint_;
  std::int64_t pollCount_ = 10;
  std::atomic<bool> stop_{false};
  std::thread tracking_;
  QPointer<CMovieView> self_;
};
