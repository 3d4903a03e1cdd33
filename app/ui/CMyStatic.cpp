/*
 * Paints one surface that shows a loading text, a still picture or a movie. A pending loading text
 * comes first and lasts for one paint; after that the mode decides between the picture, scaled or
 * unscaled, and the owner's movie hook. Each timer tick sets the text and repaints at once.
 * Separately, a posted media event is passed up two levels in the widget tree under a new message
 * number.
 */
#include "app/ui/CMyStatic.h"

#include "app/shell/common/VRMessageNumbers.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Poster.h"

#include <QCoreApplication>
#include <QPainter>
#include <QRegion>

namespace {

const QColor kBackground(36, 36, 36);
// Where the loading text stands, in the control's pixels.
constexpr int kLoadingX = 300;
constexpr int kLoadingY = 200;


}  // namespace

const char* const CMyStatic::kLoadingTexts[5] = {"Loading         ", "Loading .       ", "Loading . .     ",
                                                 "Loading . . .   ", "Loading . . . . "};

CMyStatic::CMyStatic(QWidget* parent) : QWidget(parent) {}

// Keeps just the pointer. SetFitMode, called afterwards, builds the unscaled copy from it and asks
// for a repaint.
void CMyStatic::SetBitmap(const QImage* picture) { picture_ = picture; }

void CMyStatic::SetFitMode(bool fit) {
  fit_ = fit;
  asItIs_ = QImage();
  if (!fit && picture_ && !picture_->isNull()) {
    // The target has no alpha channel, so clear parts are blended with the background once here
    // and not at each paint.
    asItIs_ = QImage(picture_->size(), QImage::Format_RGB32);
    asItIs_.fill(kBackground);
    QPainter painter(&asItIs_);
    painter.drawImage(0, 0, *picture_);
  }
  update();
}

void CMyStatic::PaintBg(QPainter& painter, bool excludePicture) {
  const bool hasPicture = picture_ && !picture_->isNull();
  if (mode == kPictureMode && hasPicture && !fit_) return;
  if (mode == kPictureMode && hasPicture && fit_ && excludePicture) {
    // Filling around the picture lets the background be painted after it without covering it;
    // pictureRect_ must be up to date by then.
    const QRegion area = QRegion(rect()).subtracted(QRegion(pictureRect_));
    for (const QRect& part : area) painter.fillRect(part, kBackground);
    return;
  }
  painter.fillRect(rect(), kBackground);
}

void CMyStatic::DrawScaledImage(QPainter& painter) {
  if (!picture_ || picture_->width() <= 0 || picture_->height() <= 0) {
    // Nothing to scale: the background alone.
    painter.fillRect(rect(), kBackground);
    return;
  }
  // For an 800x600 control and a 400x200 picture the ratios are 2 and 3; the smaller gives
  // 800x400, placed at (0, 100).
  const double scale = std::min(static_cast<double>(width()) / picture_->width(),
                                static_cast<double>(height()) / picture_->height());
  const int w = static_cast<int>(picture_->width() * scale);
  const int h = static_cast<int>(picture_->height() * scale);
  pictureRect_ = QRect((width() - w) / 2, (height() - h) / 2, w, h);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(pictureRect_, *picture_);
  PaintBg(painter, true);
}

void CMyStatic::OnLoadingTick() {
  tickText_ = QString::fromLatin1(kLoadingTexts[loadingIndex_]);
  lastTickText_ = tickText_;
  loadingIndex_ = (loadingIndex_ + 1) % 5;
  // A repaint is immediate, so the text is on screen before the tick returns. On a hidden widget
  // nothing is painted and the text waits for the next paint.
  repaint();
}

void CMyStatic::timerEvent(QTimerEvent*) { OnLoadingTick(); }

bool CMyStatic::event(QEvent* event) {
  if (event->type() == hlx::ui::PostedMessageEvent::EventType()) {
    auto* message = static_cast<hlx::ui::PostedMessageEvent*>(event);
    if (message->Message() != kVRMsgMediaEvent2) return QWidget::event(event);
    // The media event is handed on as the next one to the parent's parent.
    QWidget* parent = parentWidget();
    // Without a grandparent the event is still consumed. The queue takes ownership of the new
    // event, hence the heap allocation.
    if (QWidget* grandparent = parent ? parent->parentWidget() : nullptr)
      QCoreApplication::postEvent(grandparent, new hlx::ui::PostedMessageEvent(hlx::ui::kNoWindow, kVRMsgMediaEvent3,
                                                                               0, 0, hlx::ui::Payload()));
    return true;
  }
  return QWidget::event(event);
}

void CMyStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!tickText_.isEmpty()) {
    painter.fillRect(rect(), kBackground);
    QFont font(hlx::ui::FontFamilyFor(QString::fromLatin1(hlx::ui::kShellDialogFontName)));
    font.setPointSize(12);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(QRect(kLoadingX, kLoadingY, 10000, 10000), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     tickText_);
    // Cleared so that the next ordinary paint shows the picture or movie again.
    tickText_.clear();
    return;
  }
  const bool hasPicture = picture_ && !picture_->isNull();
  if (mode == kPictureMode) {
    if (hasPicture && fit_) {
      DrawScaledImage(painter);
    } else if (hasPicture) {
      // The composed copy is null until SetFitMode(false) has run with a picture; the picture
      // itself is drawn then.
      painter.drawImage(0, 0, asItIs_.isNull() ? *picture_ : asItIs_);
    } else {
      PaintBg(painter, false);
    }
    return;
  }
  // The order matters: the hook is called just when a movie is shown and the hook is set. Any
  // status up to 2 falls through to the background.
  if (movieState != -1 && repaintMovie && repaintMovie() > 2) return;
  PaintBg(painter, false);
}
