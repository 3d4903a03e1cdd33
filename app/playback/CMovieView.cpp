// The movie view's children, its layout in fit and actual size, the model
// notifications, the still, the graph's events and the stabilisation strip.
// The white-balance picker is in CMovieViewPicker.cpp.
#include "app/playback/CMovieView.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>

#include "app/clips/MediaFileInfo.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "app/shell/seams/VRRenderedImage.h"
#include "app/shell/seams/VRStabParamRecords.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/CMyStatic.h"
#include "app/ui/VRMiniMap.h"
#include "app/ui/VRSmallControls.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Poster.h"
#include "platform/ui/VideoSurface.h"

namespace {

const QColor kBackground(0x24, 0x24, 0x24);
const QColor kLabelText(0xB0, 0xB0, 0xB0);

// Device-independent pixels of the layout.
constexpr int kFrameMargin = 10;
constexpr int kLabelWidth = 10;
constexpr int kLabelHeight = 15;
constexpr int kLeftLabelX = 9;
// Measured from the view's right edge to the label's left edge: with the label 10 wide, it ends 10
// short of the edge.
constexpr int kRightLabelFromRight = 20;
constexpr int kLabelY = 15;
constexpr int kProgressBarHeight = 2;
constexpr int kProgressTextY = 2;
// The mini-map's box width while the whole picture is shown.
constexpr int kMiniMapWidth = 200;

// UI texts: the two corner labels, the stabilisation wait and progress.
constexpr std::uint32_t kTextLeftLabel = 9303;
constexpr std::uint32_t kTextRightLabel = 9304;
constexpr std::uint32_t kTextStabWaiting = 9712;
// HandleStabProgress puts the percentage in place of %1 in this text.
constexpr std::uint32_t kTextStabProgress = 9713;

// The graph's completion event.
constexpr hlx::dshow::LONG kEventComplete = 1;

// For a clip of this category paintEvent hides both corner labels, whatever SetFitMode decided
// from is2DFormat_.
constexpr std::int32_t kClipCategory2D = 3;

// The fifteen model notifications, by model.
constexpr std::uint32_t kViewModelMessages[] = {38785, 38776, 38769};
constexpr std::uint32_t kAppModelMessages[] = {33773, 33772, 33769};
constexpr std::uint32_t kListModelMessages[] = {36771, 33774};
// RegisterList and UnregisterList walk the same arrays, which keeps the two sides matched. A
// number added here also needs a branch in OnDataModelChanged, which tells notifications apart by
// the changed member's address and not by number.
constexpr std::uint32_t kSettingModelMessages[] = {39778, 39793, 39795, 40784, 40785, 40793, 40794};

template <typename List>
void RegisterList(BaseModel* model, hlx::ui::WindowId window, const List& messages) {
  if (model == nullptr) return;
  for (std::uint32_t message : messages) model->RegisterMonitorModel(window, message);
}

template <typename List>
void UnregisterList(BaseModel* model, hlx::ui::WindowId window, const List& messages) {
  if (model == nullptr) return;
  for (std::uint32_t message : messages) model->UnregisterMonitorModel(window, message);
}

// Folds the last four units to upper case by ASCII arithmetic, independent of the locale:
// "clip.krx" gives the tail ".krx", then ".KRX", and matches. A path shorter than four units is
// not raw.
bool EndsWithRawExtension(const std::u16string& path) {
  if (path.size() < 4) return false;
  std::u16string tail = path.substr(path.size() - 4);
  for (char16_t& unit : tail)
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  return tail == u".KRX";
}

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CMovieView::CMovieView(VRMovieViewServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), self_(this) {
  // Qt erases nothing before paintEvent because of this attribute, so paintEvent has to fill every
  // part of the view that no child paints itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves must arrive with no button held too, since mouseMoveEvent updates the cursor before it
  // looks at dragging.
  setMouseTracking(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, kBackground);
  // Has to precede CreateChildren, which copies this palette for the frame, the labels and the
  // progress text.
  setPalette(colours);
  setAutoFillBackground(true);
  // The cast gives null when the current poster is of another kind. window_ then stays kNoWindow,
  // and SetUp registers with no model. Registration comes before CreateChildren because that gives
  // the picture window its own id through poster_.
  poster_ = std::dynamic_pointer_cast<hlx::ui::Poster>(hlx::ui::GetMessagePoster());
  if (poster_) window_ = poster_->Register(this);
  LoadPickerCursors();
  CreateChildren();
}

// The tracking thread works on this object, so it is stopped and joined before any member goes;
// destroying a std::thread that is still joinable would end the program. The two window ids are
// given back last.
CMovieView::~CMovieView() {
  Unregister();
  StopTracking();
  if (tracking_.joinable()) tracking_.join();
  if (poster_) {
    poster_->Unregister(window_);
    poster_->Unregister(pictureWindow_);
  }
}

void CMovieView::CreateChildren() {
  const QFont font = hlx::ui::DialogFont(QString::fromLatin1(hlx::ui::kShellDialogFontName), 9,
                                         hlx::ui::Dpi()->VerticalFactor());
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, kLabelText);

  frame_ = new QWidget(this);
  frame_->setPalette(colours);
  frame_->setAutoFillBackground(true);
  // The view handles the mouse itself. With this attribute on the children, presses and moves over
  // the picture reach CMovieView's handlers, in the view's coordinates.
  frame_->setAttribute(Qt::WA_TransparentForMouseEvents);

  // A child of the frame, so the picture's geometry is in frame coordinates: (0, 0) is the frame's
  // corner, and a picture larger than the frame is clipped by it.
  picture_ = new CMyStatic(frame_);
  picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
  picture_->mode = CMyStatic::kMovieMode;
  // The renderer's events reach the picture window, which hands them on.
  if (poster_) pictureWindow_ = poster_->Register(picture_);

  surface_ = new hlx::ui::VideoSurfaceWidget(picture_);
  surface_->setAttribute(Qt::WA_TransparentForMouseEvents);
  picture_->repaintMovie = [this] {
    if (services_.player) services_.player->RepaintVideo();
    return 0;
  };

  for (int i = 0; i < 2; ++i) {
    labels_[i] = new QLabel(this);
    labels_[i]->setFont(font);
    labels_[i]->setPalette(colours);
    labels_[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    labels_[i]->setAlignment((i == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
  }

  progressBar_ = new VRBaseProgressBar(this);
  progressBar_->setAttribute(Qt::WA_TransparentForMouseEvents);
  progressBar_->hide();
  progressText_ = new VRBaseProgressBarText(this);
  progressText_->setFont(font);
  progressText_->setPalette(colours);
  progressText_->setAttribute(Qt::WA_TransparentForMouseEvents);
  progressText_->hide();
  // Places the children for the present size; OnSize returns at once while frame_ is still null.
  OnSize(width(), height());
}

// ---- Links

void CMovieView::SetUp(VRMovieViewOwner* owner) {
  // A null owner leaves the earlier links and registrations as they are.
  if (owner == nullptr) {
    DebugPrint("CMovieView::SetUp: no application control\n");
    return;
  }
  // Must run before app_ is replaced, since it takes the view off the models that app_ points to.
  Unregister();
  owner_ = owner;
  app_ = owner->MovieViewAppModel();
  // Comes before the checks below, so the owner gets the view even when there are no models or no
  // poster.
  owner_->ShowMovieIn(this);
  if (app_ == nullptr) return;
  if (window_ == hlx::ui::kNoWindow) {
    DebugPrint("CMovieView::Bind: no poster, the models cannot reach the view\n");
    return;
  }
  RegisterList(app_->viewModel.get(), window_, kViewModelMessages);
  RegisterList(app_, window_, kAppModelMessages);
  RegisterList(app_->categorizeListModel.get(), window_, kListModelMessages);
  RegisterList(app_->settingModel.get(), window_, kSettingModelMessages);
  // Notifications report changes only, so the state that already holds is read once here. The mode
  // handler is then run by hand to bring the picture and the surface in line.
  if (app_->viewModel) videoState_ = app_->viewModel->VideoState;
  format_ = OutputFormat();
  OnCurrentModeChanged();
}

void CMovieView::AttachModels(VRAppControl* control) {
  SetUp(control != nullptr && services_.ownerOf ? services_.ownerOf(control) : nullptr);
}

// app_ stays set afterwards, and both SetUp and the destructor come through here again. The
// AppModel therefore has to live until the view is gone or SetUp has moved it to another one.
void CMovieView::Unregister() {
  if (app_ == nullptr || window_ == hlx::ui::kNoWindow) return;
  UnregisterList(app_->viewModel.get(), window_, kViewModelMessages);
  UnregisterList(app_, window_, kAppModelMessages);
  UnregisterList(app_->categorizeListModel.get(), window_, kListModelMessages);
  UnregisterList(app_->settingModel.get(), window_, kSettingModelMessages);
}

hlx::dshow::IVideoSurface* CMovieView::VideoSurface() const { return surface_; }

// ---- Model state

std::int32_t CMovieView::SelectedIndex() const {
  // -1 stands for no clip as well as for no models. An index of 0 or more thus proves that app_
  // and its list model exist, which CurrentRecord and ShownClipPath rely on when they use both
  // unchecked.
  if (app_ == nullptr || !app_->categorizeListModel) return -1;
  return app_->categorizeListModel->fileSelectedIndex;
}

bool CMovieView::CurrentRecord(MediaFileInfo& record) const {
  const std::int32_t index = SelectedIndex();
  if (index < 0) {
    // The record is reset on failure because FitPictureWindow and paintEvent go on to read its
    // category without looking at the result.
    record = MediaFileInfo();
    return false;
  }
  record = app_->categorizeListModel->getMediaFileInfo(app_->CurrentMode, index);
  return true;
}

bool CMovieView::ImageMode() const { return app_ != nullptr && app_->CurrentMode == kVRImageMode; }

bool CMovieView::RawClip() const {
  MediaFileInfo record;
  if (!CurrentRecord(record)) return false;
  return EndsWithRawExtension(record.GetFullPath());
}

// While this flag is set, actual size opens at the clip's opening centre; a drag clears it in
// mouseMoveEvent, so that later layouts keep the place the user chose.
bool CMovieView::ResetViewFlag() const { return app_ != nullptr && app_->outputLayoutChanged; }

VRViewOutputFormat CMovieView::OutputFormat() const {
  VRViewOutputFormat format;
  const SettingModel* setting = app_ ? app_->settingModel.get() : nullptr;
  if (setting == nullptr) return format;
  format.formatOutput = setting->FormatOutput;
  format.trimming = setting->Trimming != 0;
  format.formatOutput2D = setting->FormatOutput2D;
  format.trimming2D = setting->Trimming2D;
  return format;
}

std::u16string CMovieView::ShownClipPath() const {
  const std::int32_t index = SelectedIndex();
  if (index < 0) return {};
  return app_->categorizeListModel->getFullFileName(app_->CurrentMode, index);
}

QString CMovieView::Text(std::uint32_t id) const {
  if (!services_.text) return {};
  return ToQString(services_.text(id));
}

// ---- Posted messages

bool CMovieView::event(QEvent* event) {
  // Posted messages end here, including those no branch knows; all other events take Qt's normal
  // way to the paint, resize and mouse handlers.
  if (event->type() != hlx::ui::PostedMessageEvent::EventType()) return QWidget::event(event);
  auto* message = static_cast<hlx::ui::PostedMessageEvent*>(event);
  switch (message->Message()) {
    case kVRMsgRenderedImage:
      updateBitmap(message->Data().Take<VRRenderedImage>());
      return true;
    case kVRMsgMediaEvent3:
      OnMediaEventEx();
      return true;
    default:
      if (const ModelDataRecord* record = ObservedRecord(message->Message(), message->LParam()))
        OnDataModelChanged(record);
      return true;
  }
}

const ModelDataRecord* CMovieView::ObservedRecord(std::uint32_t message, std::uintptr_t lParam) const {
  // Only a record one of the observed models declared under that number is
  // read: anything else posted here is not a model message.
  if (app_ == nullptr || lParam == 0) return nullptr;
  const BaseModel* models[] = {app_->viewModel.get(), app_, app_->categorizeListModel.get(), app_->settingModel.get()};
  for (const BaseModel* model : models) {
    if (model == nullptr) continue;
    const ModelDataRecord* record = model->RecordOfMessage(message);
    // lParam is compared as a number and not followed. A message still queued from models that
    // SetUp has since replaced finds no match and is dropped, and the pointer handed on is the one
    // the model itself returned.
    if (record != nullptr && reinterpret_cast<std::uintptr_t>(record) == lParam) return record;
  }
  return nullptr;
}

// Finds the changed value by comparing the record's member address with the fields of the live
// models. app_ is used unchecked because ObservedRecord yields a record only when app_ is set.
void CMovieView::OnDataModelChanged(const ModelDataRecord* record) {
  const void* m = record->member;
  AppModel& app = *app_;
  if (m == &app.CurrentMode) return OnCurrentModeChanged();
  if (m == &app.RequireImage) return OnRequireChanged(app.RequireImage);
  // Besides the layout work shared with RequireImage, a change of this value in either direction
  // switches the picker off and restores the cursor.
  if (m == &app.RequireVideo) {
    OnRequireChanged(app.RequireVideo);
    pickerOn_ = false;
    unsetCursor();
    return;
  }
  if (CategorizeListModel* lists = app.categorizeListModel.get()) {
    if (m == &lists->Is2DFormat) {
      is2DFormat_ = lists->Is2DFormat;
      return;
    }
    if (m == &lists->fileSelectedIndex) return OnNewClip();
  }
  if (ViewModel* view = app.viewModel.get()) {
    if (m == &view->VideoState) {
      videoState_ = view->VideoState;
      return;
    }
    if (m == &view->ResizeMode) {
      // The decode size is settled first, then the picture is laid out again in the mode it is in,
      // keeping its centre.
      UpdateVideoSize(width());
      SetFitMode(fit_, false);
      return;
    }
    if (m == &view->ZoomMode) return RefreshLayout();
  }
  SettingModel* setting = app.settingModel.get();
  if (setting == nullptr) return;
  if (m == &setting->WBState) return SetPickerState(setting->WBState);
  if (m == &setting->BlurState) {
    if (setting->BlurState)
      StabWaitingCheck();
    else
      ShowProgress(false);
    return;
  }
  if (m == &setting->BlurMode2) return StabWaitingCheck();
  if (m == &setting->FormatOutput || m == &setting->Trimming || m == &setting->Trimming2D ||
      m == &setting->FormatOutput2D)
    OnOutputFormatChanged();
}

void CMovieView::OnCurrentModeChanged() {
  const bool image = ImageMode();
  picture_->mode = image ? CMyStatic::kPictureMode : CMyStatic::kMovieMode;
  // The surface is shown in video mode with a clip selected and stays hidden otherwise, so that
  // the still or the plain background can be seen.
  surface_->setVisible(!image && SelectedIndex() >= 0);
  if (!image) DropStill();
  picture_->SetBitmap(image && picturePresent_ ? &stillImage_ : nullptr);
  picture_->update();
  // Dragging comes back when RequireImage or RequireVideo changes to false, in OnRequireChanged.
  dragEnabled_ = false;
}

void CMovieView::OnRequireChanged(bool value) {
  // The second argument matters at actual size only, as SetFitMode does not read it when fitting.
  SetFitMode(fit_, fit_ ? true : ResetViewFlag());
  if (value) {
    if (miniMap_) miniMap_->SetDisplayState(1);
  } else {
    dragEnabled_ = true;
  }
}

void CMovieView::OnNewClip() {
  MediaFileInfo record;
  const bool selected = CurrentRecord(record);
  if (selected) {
    // Comes first because UpdateVideoSize chooses the division from nominal_.width. While the
    // export dialog is open, losing the selection keeps the old size and centre.
    ComputeOutputSize(record, ImageMode(), true);
  } else if (!(app_->settingModel && app_->settingModel->ExportDialogOpen)) {
    nominal_ = {};
    lastClipSize_ = {};
    centre_ = {};
    dragEnabled_ = false;
  }
  ClearPicture(false);
  UpdateVideoSize(width());
  SetFitMode(fit_, fit_ ? true : ResetViewFlag());
  // Must follow ClearPicture, which hides the strip and would take away the waiting text set here.
  if (selected) StabWaitingCheck();
}

void CMovieView::OnOutputFormatChanged() {
  // Refreshed before any layout, since the fitted aspect ratio and the nominal size are both
  // worked out from format_.
  format_ = OutputFormat();
  FitPictureWindow();
  RefreshLayout();
}

// ---- Layout

QSize CMovieView::FrameSize() const { return frame_->size(); }

// Moves of the picture go through here so that three things stay together: the picture window, the
// surface that covers it from its own corner, and the atomic width that other threads read.
void CMovieView::SetPictureGeometry(const QRect& rect) {
  picture_->setGeometry(rect);
  surface_->setGeometry(0, 0, rect.width(), rect.height());
  pictureWidth_.store(rect.width());
}

void CMovieView::resizeEvent(QResizeEvent*) { OnSize(width(), height()); }

// Example at a scale of 1 for a view of 820 by 420: the frame gets 800 by 400 at (10, 10), the
// right label starts at x 800, and a text 100 wide starts at x 360. A view narrower than both
// margins, say 15, gives a frame of width 0 instead of -5.
void CMovieView::OnSize(int cx, int cy) {
  if (frame_ == nullptr) return;
  const int labelWidth = hlx::ui::ScaleX(kLabelWidth);
  const int labelHeight = hlx::ui::ScaleY(kLabelHeight);
  labels_[0]->setGeometry(hlx::ui::ScaleX(kLeftLabelX), hlx::ui::ScaleY(kLabelY), labelWidth, labelHeight);
  labels_[1]->setGeometry(cx - hlx::ui::ScaleX(kRightLabelFromRight), hlx::ui::ScaleY(kLabelY), labelWidth,
                          labelHeight);
  progressText_->move((cx - progressText_->width()) / 2, hlx::ui::ScaleY(kProgressTextY));
  progressBar_->setGeometry(0, 0, cx, hlx::ui::ScaleY(kProgressBarHeight));
  const int marginX = hlx::ui::ScaleX(kFrameMargin);
  const int marginY = hlx::ui::ScaleY(kFrameMargin);
  frame_->setGeometry(marginX, marginY, std::max(0, cx - 2 * marginX), std::max(0, cy - 2 * marginY));
  // The labels and the progress text can lie over the frame's area (the labels start at y 15, the
  // frame at 10), so they are kept on top of it.
  for (QWidget* top : {static_cast<QWidget*>(labels_[0]), static_cast<QWidget*>(labels_[1]),
                       static_cast<QWidget*>(progressBar_), static_cast<QWidget*>(progressText_)})
    top->raise();
  UpdateVideoSize(cx);
  if (app_ && app_->viewModel) SetFitMode(fit_, false);
  UpdatePickerRects();
}

// Takes the mode from the model: ZoomMode 0, or no view model at all, means fit; other values mean
// actual size.
void CMovieView::RefreshLayout() {
  UpdateVideoSize(width());
  const bool fit = !(app_ && app_->viewModel && app_->viewModel->ZoomMode != 0);
  SetFitMode(fit, fit ? true : ResetViewFlag());
}

void CMovieView::ComputeOutputSize(const MediaFileInfo& record, bool imageMode, bool recentre) {
  const VRViewSize source{static_cast<std::int32_t>(record.width), static_cast<std::int32_t>(record.height)};
  // The former nominal_ goes in as the last argument and is replaced by the result.
  nominal_ = NominalPictureSize(source, record.clipCategory, imageMode, format_, nominal_);
  // The centre is reset only when the source size differs from the last clip's. Going from one
  // 3840 by 1920 clip to another of that size keeps the place being looked at. OnNewClip clears
  // lastClipSize_ when the selection goes, so the next clip opens centred afresh.
  if (recentre && !(source == lastClipSize_)) {
    lastClipSize_ = source;
    const VRViewPoint opening = OpeningCentre(nominal_, record.clipCategory);
    centre_ = QPoint(opening.x, opening.y);
  }
}

void CMovieView::FitPictureWindow() {
  const QSize frame = FrameSize();
  // In image mode the picture window takes the whole frame; in video mode it takes the rectangle
  // fitted to the aspect ratio of the clip's category and the output format.
  if (ImageMode()) {
    SetPictureGeometry(QRect(QPoint(0, 0), frame));
    return;
  }
  MediaFileInfo record;
  CurrentRecord(record);
  const VRViewRect fitted = FitRectangle({frame.width(), frame.height()}, FitAspectRatio(record.clipCategory, format_));
  SetPictureGeometry(QRect(fitted.left, fitted.top, fitted.width, fitted.height));
}

// The one place that switches between fit and actual size. It passes the mode to the picture, sets
// the geometry, labels and mini-map, and ends by asking for a repaint. At actual size with no clip
// selected the geometry stays as it was.
void CMovieView::SetFitMode(bool fit, bool recentre) {
  MediaFileInfo record;
  const bool selected = CurrentRecord(record);
  const bool image = ImageMode();
  fit_ = fit;
  picture_->SetBitmap(image && picturePresent_ ? &stillImage_ : nullptr);
  picture_->SetFitMode(fit);

  if (fit) {
    FitPictureWindow();
    labels_[0]->setVisible(!is2DFormat_);
    labels_[1]->setVisible(!is2DFormat_);
    if (selected && miniMap_) {
      miniMap_->SetDisplayState(1);
      // The same box is passed twice: with the picture fitted, the visible part and the whole
      // coincide.
      const QRect box(0, 0, kMiniMapWidth, FitMiniMapHeight(record.clipCategory, format_));
      miniMap_->UpdateVisibleRegion(box, box);
    }
  } else if (selected) {
    if (miniMap_) miniMap_->SetDisplayState(0);
    ComputeOutputSize(record, image, false);
    const QSize frame = FrameSize();
    QSize size(nominal_.width, nominal_.height);
    if (!image && nominal_.width <= 0 && recentre) size = QSize(frame.width(), frame.width() / 2);
    // In image mode the centre waits for the still; updateBitmap calls this method again once it
    // has one and the reset flag is set.
    if (recentre && (!image || picturePresent_)) {
      const VRViewPoint opening = OpeningCentre({size.width(), size.height()}, record.clipCategory);
      centre_ = QPoint(opening.x, opening.y);
    }
    const QPoint position(ActualSizeOffset(frame.width(), size.width(), centre_.x()),
                          ActualSizeOffset(frame.height(), size.height(), centre_.y()));
    // Kept for mouseMoveEvent, which hands them to DraggedOffset as a drag's limits. They depend
    // on the frame and picture sizes, so they are renewed with each actual-size layout.
    largestLeft_ = CentringOffset(frame.width(), size.width());
    largestTop_ = CentringOffset(frame.height(), size.height());
    SetPictureGeometry(QRect(position, size));
    if (miniMap_) miniMap_->UpdateVisibleRegion(QRect(QPoint(0, 0), frame), QRect(position, size));
    labels_[0]->hide();
    labels_[1]->hide();
  }

  // Only the side that draws in the current mode is asked: the still service gets the new mode to
  // render for, the player repaints its frame.
  if (image) {
    if (services_.still) services_.still->RepaintImage(fit);
  } else if (services_.player) {
    services_.player->RepaintVideo();
  }
  picture_->update();
  UpdatePickerRects();
  update();
}

// Seeks to the position the player already reports, which leaves the playing position where it
// was. UpdateVideoSize calls it after a change of division; if the positions cannot be read,
// nothing is sought.
void CMovieView::SeekToCurrent() {
  if (services_.player == nullptr) return;
  std::int64_t current = 0;
  std::int64_t stop = 0;
  if (services_.player->GetPositions(current, stop)) services_.player->SeekMovie(current);
}

// Chooses the division the player decodes with. For a clip that is not raw, shown fitted and
// without Equirectangle, it follows the view's width; otherwise it follows the user's ResizeMode.
// Nothing changes while videoState_ is 2.
void CMovieView::UpdateVideoSize(int viewWidth) {
  if (app_ == nullptr || !app_->viewModel || videoState_ == 2) return;
  const ViewModel& view = *app_->viewModel;
  const bool raw = RawClip();
  const bool equirectangular = app_->settingModel && app_->settingModel->Equirectangle;
  if (!raw && view.ZoomMode == 0 && !equirectangular) {
    const std::uint32_t division = Mp4DivisionForWidth(viewWidth, nominal_.width, division_);
    // OnSize comes here at every step of a resize, so an unchanged division returns before the
    // player is touched and no seek is made.
    if (division == division_) return;
    division_ = division;
    if (services_.player) services_.player->setDivisionMode(division);
    SeekToCurrent();
    return;
  }
  const auto division = static_cast<std::uint32_t>(HalvistaCommon::ConvertMovieResizeModeToSizeDivision(view.ResizeMode));
  if (division == division_) return;
  // Raw clips take a decode level along with the division, and the picker's image size is brought
  // up to date after it.
  if (raw) {
    const auto level = static_cast<std::uint32_t>(HalvistaCommon::ConvertRatioValueToEnum(view.ResizeMode));
    if (services_.player) services_.player->SetDecodeLevelFilter(level, division);
    UpdateOptraImageSize();
  } else if (services_.player) {
    services_.player->setDivisionMode(division);
  }
  SeekToCurrent();
  division_ = division;
}

// ---- Still

void CMovieView::DropStill() {
  // stillImage_ only wraps the pixels that still_ owns, so the image is let go before the buffer
  // is freed.
  stillImage_ = QImage();
  still_.reset();
  picturePresent_ = false;
}

void CMovieView::updateBitmap(std::unique_ptr<VRRenderedImage> image) {
  // The control holds a pointer to stillImage_, so it is detached before the image is dropped. A
  // null image therefore simply clears the picture.
  picture_->SetBitmap(nullptr);
  DropStill();
  if (!image) return;
  // The pixel count is widened to std::size_t before multiplying: 40000 by 40000 by 3 is 4.8
  // billion bytes, more than 32 bits hold. A 1920 by 1080 still needs 6,220,800 bytes.
  const bool usable = image->width > 0 && image->height > 0 &&
                      image->pixels.size() >= std::size_t{image->width} * image->height * 3;
  if (!ImageMode() || !usable) {
    if (!usable) DebugPrint("CMovieView::updateBitmap: a still of %ux%u without its pixels\n", image->width,
                            image->height);
    return;  // too late for image mode, or nothing to show: freed here
  }
  // Ownership moves to the member first, because the QImage below copies nothing and reads from
  // this buffer for as long as it is shown. The row length is passed explicitly since rows are
  // packed: a width of 101 takes 303 bytes, where QImage would otherwise assume 304.
  still_ = std::move(image);
  // Rows of blue, green, red.
  stillImage_ = QImage(still_->pixels.data(), static_cast<int>(still_->width), static_cast<int>(still_->height),
                       static_cast<qsizetype>(still_->width) * 3, QImage::Format_BGR888);
  picture_->SetBitmap(&stillImage_);
  picture_->SetFitMode(fit_);
  if (fit_ && SelectedIndex() >= 0) picture_->update();
  // Set before the layout below, as SetFitMode hands over the bitmap and recentres a still only
  // when this is true.
  picturePresent_ = true;
  if (ResetViewFlag()) {
    UpdateVideoSize(width());
    const bool fit = !(app_->viewModel && app_->viewModel->ZoomMode != 0);
    SetFitMode(fit, fit ? true : ResetViewFlag());
  }
}

void CMovieView::ClearPicture(bool excludePicture) {
  picture_->SetBitmap(nullptr);
  DropStill();
  // The last frame of the clip that went: a clip shown next presents its
  // own, and a repaint of a clip that stays presents the current one again.
  // Without a clip the surface is not shown at all, only the background.
  surface_->ClearPicture();
  surface_->setVisible(!ImageMode() && SelectedIndex() >= 0);
  // With excludePicture the control is painted at once, before this call returns; without it the
  // painting is queued.
  if (excludePicture) picture_->repaint(); else picture_->update();
  ShowProgress(false);
}

// ---- Graph events

void CMovieView::OnMediaEventEx() {
  hlx::dshow::IMediaEventEx* events = services_.player ? services_.player->MediaEvents() : nullptr;
  if (events == nullptr) return;
  hlx::dshow::LONG code = 0;
  hlx::dshow::LONG_PTR first = 0;
  hlx::dshow::LONG_PTR second = 0;
  const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster();
  // Empties the queue, since one posted message may stand for several events. The timeout of 0
  // keeps the GUI thread from waiting, and the parameters of each event fetched are released
  // straight away. Without a poster the events are still drained.
  while (events->GetEvent(&code, &first, &second, 0) == hlx::dshow::S_OK) {
    events->FreeEventParams(code, first, second);
    if (code == kEventComplete && poster) poster->Post(viewControlWindow_, kVRMsgPauseComplete, 0, 0);
  }
}

// ---- Stabilisation strip and text

void CMovieView::ShowProgress(bool shown) {
  progressBar_->setVisible(shown);
  progressText_->setVisible(shown);
}

void CMovieView::SetProgressText(const QString& text) {
  const QFontMetrics metrics(progressText_->font());
  // The text widget is made exactly as large as the text and then centred: 120 wide in a view of
  // 800 starts at x 340.
  const QSize size(metrics.horizontalAdvance(text), metrics.height());
  progressText_->resize(size);
  progressText_->move((width() - size.width()) / 2, hlx::ui::ScaleY(kProgressTextY));
  progressText_->setText(text);
}

void CMovieView::StabWaitingCheck() {
  const SettingModel* setting = app_ ? app_->settingModel.get() : nullptr;
  const std::u16string path = ShownClipPath();
  if (setting == nullptr || path.empty() || !setting->isStabQueued(path)) {
    ShowProgress(false);
    return;
  }
  const std::u16string working = services_.stabWorkingClip ? services_.stabWorkingClip() : std::u16string();
  // The shown clip is the one being analysed, so the strip is left to HandleStabProgress and the
  // waiting text does not overwrite the percentage. Without the service the working path is empty
  // and cannot equal the path here.
  if (working == path) return;
  SetProgressText(Text(kTextStabWaiting));
  ShowProgress(true);
}

void CMovieView::HandleStabParamGenerated(const VRMainWindowRecord& record) {
  // Records of other types are ignored.
  if (const auto* progress = dynamic_cast<const StabParamProgressInfo*>(&record))
    HandleStabProgress(progress->state, progress->progress);
}

void CMovieView::HandleStabProgress(std::int32_t kind, std::int32_t percentage) {
  const std::u16string path = ShownClipPath();
  if (path.empty()) return;
  const std::u16string working = services_.stabWorkingClip ? services_.stabWorkingClip() : std::u16string();
  // Progress of a clip other than the shown one must not appear over this picture.
  if (working != path) return;
  if (kind == kStabStateRunning) {
    QString text = Text(kTextStabProgress);
    text.replace(QLatin1String("%1"), QString::number(percentage));
    SetProgressText(text);
    if (progressBar_->Percentage() != percentage) progressBar_->SetPercentage(percentage);
    ShowProgress(true);
  } else if (kind >= kStabStateDone && kind <= kStabStateFailed) {
    SetProgressText(QString());
    ShowProgress(false);
  }
}

// ---- Painting

void CMovieView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (app_ == nullptr || !app_->viewModel) {
    painter.fillRect(rect(), kBackground);
    picture_->movieState = -1;
    picture_->SetBitmap(nullptr);
    picture_->update();
    FitPictureWindow();
    return;
  }
  const std::int32_t index = SelectedIndex();
  // Passes on the index, with -1 for no clip.
  picture_->movieState = index;
  // The frame paints its own area. The margin around it is painted here:
  // nothing else paints under the progress bar and text that show there,
  // so whatever they drew would stay once they change or hide.
  QRegion background(rect());
  // With a clip, a view of 820 by 420 at a scale of 1 leaves only the 10-wide border to fill;
  // without one the whole area is filled.
  if (index >= 0) background -= QRegion(frame_->geometry().intersected(rect()));
  for (const QRect& part : background) painter.fillRect(part, kBackground);

  if (!ImageMode() && index >= 0) {
    if (owner_) owner_->RepaintMovie();
  } else if (ImageMode() && picturePresent_ && index >= 0 && fit_) {
    picture_->SetBitmap(&stillImage_);
    picture_->update();
  }

  MediaFileInfo record;
  CurrentRecord(record);
  const bool hidden = record.clipCategory == kClipCategory2D;
  // Looked up again at each paint, so the labels take on whatever the text service returns by
  // then.
  const QString texts[2] = {Text(kTextLeftLabel), Text(kTextRightLabel)};
  for (int i = 0; i < 2; ++i) {
    if (hidden) {
      labels_[i]->hide();
    } else if (labels_[i]->text() != texts[i]) {
      labels_[i]->setText(texts[i]);
    }
  }
}

// ---- Mouse: dragging (the picker's share is in CMovieViewPicker.cpp)

void CMovieView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  UpdateCursor(point);
  // A drag needs the button down, actual size and dragging enabled; in fit mode the picture has
  // nowhere to go.
  if (!buttonDown_ || fit_ || !dragEnabled_) return;
  // Qt's widgets report the leave by themselves, so nothing is asked for.
  const QSize frame = FrameSize();
  const QRect picture = picture_->geometry();
  const QPoint delta = point - lastMouse_;
  const int left = DraggedOffset(picture.left() + delta.x(), frame.width(), picture.width(), largestLeft_);
  const int top = DraggedOffset(picture.top() + delta.y(), frame.height(), picture.height(), largestTop_);
  SetPictureGeometry(QRect(QPoint(left, top), picture.size()));
  // The picture point in the middle of the frame: with a frame 800 wide and the picture's left at
  // -300, it is 400 + 300 = 700. SetFitMode places the picture from it again after a resize.
  centre_ = QPoint(frame.width() / 2 - left, frame.height() / 2 - top);
  if (miniMap_) miniMap_->UpdateVisibleRegion(QRect(QPoint(0, 0), frame), QRect(QPoint(left, top), picture.size()));
  // The next move is measured from here, so each event adds just its own distance.
  lastMouse_ = point;
  if (!ImageMode() && services_.player) services_.player->RepaintVideo();
  UpdatePickerRects();
  if (app_) app_->outputLayoutChanged = false;
}

void CMovieView::leaveEvent(QEvent*) {
  // Ends a drag in progress: mouseMoveEvent moves nothing while this is false.
  buttonDown_ = false;
}
