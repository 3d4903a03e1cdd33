/*
 * Paints a slider from scaled images and turns mouse and key input into positions, using the
 * geometry it inherits. Painting and mouse input on the slider first call RefreshMetrics, so hit
 * tests and drawing work from the same measures. An input handler stores the new position,
 * repaints at once and only then calls Notify, so the parent hears of a position that is already
 * on the screen. The captured_ flag ties press, move and release into one drag and also picks the
 * thumb image.
 */
#include "app/ui/VRSlider.h"

#include "app/shell/common/VRMessageNumbers.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>

using hlx::ui::ScaleRounded;

namespace {

VRSliderPoint PointOf(const QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  return VRSliderPoint{p.x(), p.y()};
}

void LoadIfMissing(QImage& image, std::u16string_view fileName) {
  if (image.isNull()) LoadResImage(fileName, image);
}

}  // namespace

VRSlider::VRSlider(QWidget* parent) : QWidget(parent) {
  SetWindow(this);
  setFocusPolicy(Qt::StrongFocus);
  // The whole client area is painted on every paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The VRSliderWindow part is destroyed before VRBaseSlider, so the link to it is dropped first.
VRSlider::~VRSlider() { SetWindow(nullptr); }

VRSliderRect VRSlider::SliderClientRect() const { return VRSliderRect{0, 0, width(), height()}; }

void VRSlider::Redraw() { repaint(); }

// A repeated call loads only what is still null. Changing a thumb file name therefore has no
// effect once that thumb's image is there.
void VRSlider::LoadImages() {
  LoadIfMissing(thumbNormal_, thumbFileNormal);
  LoadIfMissing(thumbDragging_, thumbFileDragging);
  LoadIfMissing(thumbDisabled_, thumbFileDisabled);
  LoadIfMissing(leftCap_, u"SldBackL_n.tif");
  LoadIfMissing(leftCapDisabled_, u"SldBackL_g.tif");
  LoadIfMissing(middle_, u"SldBackM_n.tif");
  LoadIfMissing(middleDisabled_, u"SldBackM_g.tif");
  LoadIfMissing(rightCap_, u"SldBackR_n.tif");
  LoadIfMissing(rightCapDisabled_, u"SldBackR_g.tif");
  LoadIfMissing(activeLeftCap_, u"SldBack1L_n.tif");
  LoadIfMissing(activeMiddle_, u"SldBack1M_n.tif");
  LoadIfMissing(shotMark_, u"ShotMark.tif");
  LoadIfMissing(eventMark_, u"EventMark.tif");
  LoadIfMissing(inPoint_, u"img_inPoint.tif");
  LoadIfMissing(outPoint_, u"img_outPoint.tif");
  // Set even when files failed to load, so a later Polish event does not try again. An image still
  // missing measures 0 x 0 and draws nothing.
  imagesLoaded_ = true;
}

bool VRSlider::event(QEvent* event) {
  // Polish arrives before the widget is first shown but after construction, which leaves the owner
  // time to set the thumb file names.
  if (event->type() == QEvent::Polish && !imagesLoaded_) LoadImages();
  return QWidget::event(event);
}

void VRSlider::RefreshMetrics() {
  const auto dpi = hlx::ui::Dpi();
  UpdateMetrics(dpi->HorizontalFactor(), dpi->VerticalFactor());
  // Only the position bar keeps a thumb width here; in the other modes it is 0 and adds nothing to
  // the sums that use it.
  drawnThumbWidth = mode == kVRSliderPositionBar ? Scaled(ThumbImage()).width() : 0;
}

// A null image measures 0 x 0, so a missing cap takes no room in the track. A 20 px wide image at
// factor 1.5 becomes 30 px wide.
QSize VRSlider::Scaled(const QImage& image) const {
  if (image.isNull()) return QSize(0, 0);
  return QSize(ScaleRounded(image.width(), HorizontalFactor()), ScaleRounded(image.height(), VerticalFactor()));
}

void VRSlider::DrawImage(QPainter& painter, const QImage& image, int x, int y) const {
  DrawImage(painter, image, x, y, Scaled(image));
}

void VRSlider::DrawImage(QPainter& painter, const QImage& image, int x, int y, QSize size) const {
  if (image.isNull() || size.width() <= 0 || size.height() <= 0) return;
  painter.drawImage(QRect(QPoint(x, y), size), image);
}

// Stretches the image sideways to fill x0 up to but not including x1, at its scaled height.
// DrawTrack relies on reversed or empty spans being skipped, for instance when the thumb stands at
// an end.
void VRSlider::DrawSpan(QPainter& painter, const QImage& image, int x0, int x1, int top) const {
  if (x1 <= x0) return;
  DrawImage(painter, image, x0, top, QSize(x1 - x0, Scaled(image).height()));
}

// The disabled image wins even during a drag.
const QImage& VRSlider::ThumbImage() const {
  if (!isEnabled()) return thumbDisabled_;
  return captured_ ? thumbDragging_ : thumbNormal_;
}

void VRSlider::Notify(int eventCode) {
  QWidget* parent = parentWidget();
  if (!parent) return;
  // The id is cut to 16 bits so that it cannot run into the event code above it: code 4 with id
  // 1030 gives 4 * 65536 + 1030 = 263174.
  const auto id = static_cast<std::uintptr_t>(ControlIdOf(this)) & 0xFFFF;
  hlx::ui::PostedMessageEvent message(hlx::ui::kNoWindow, kVRMsgSliderPosition,
                                      (static_cast<std::uintptr_t>(eventCode) << 16) | id,
                                      static_cast<std::uintptr_t>(GetPosition()), hlx::ui::Payload());
  // sendEvent runs the parent's handler before it returns and takes no ownership, so the message
  // can live on the stack.
  QCoreApplication::sendEvent(parent, &message);
}

// ---------------------------------------------------------------- painting

void VRSlider::paintEvent(QPaintEvent*) {
  RefreshMetrics();
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  AlignBrushOriginToParent(this, &painter);
  painter.fillRect(rect(), QBrush(background_));
  // Comes before the track for two reasons: the track is painted over the marks, and this call may
  // replace an inPointX or outPointX of 0 that DrawTrack then reads.
  DrawInOutPoints(painter);
  DrawTrack(painter);
  DrawThumb(painter);
  if (hasFocus()) {
    const VRSliderRect f = FocusRect();
    QPen pen(QColor(200, 200, 200), 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(f.left, f.top, f.Width() - 1, f.Height() - 1));
  }
}

void VRSlider::DrawInOutPoints(QPainter& painter) {
  const VRSliderRect thumb = ThumbRect();
  const int below = ScaleRounded(4, VerticalFactor());
  if (inPointShown) {
    const QSize size = Scaled(inPoint_);
    // The in mark ends at the thumb's centre and the out mark below starts there. With a thumb
    // from 100 to 112, ThumbWidth 12 and an 8 px wide mark, inPointX is 98 and outPointX 106. The
    // value is stored, so the mark stays put when the thumb moves on.
    if (inPointX == 0) inPointX = thumb.left + ThumbWidth() / 2 - size.width();
    DrawImage(painter, inPoint_, inPointX, thumb.bottom - size.height() / 2 + below);
  }
  if (outPointShown) {
    const QSize size = Scaled(outPoint_);
    if (outPointX == 0) outPointX = thumb.right - ThumbWidth() / 2;
    DrawImage(painter, outPoint_, outPointX, thumb.bottom - size.height() / 2 + below);
  }
}

void VRSlider::DrawTrack(QPainter& painter) {
  const VRSliderRect t = TrackRect();
  const int leftCapWidth = Scaled(leftCap_).width();
  const int rightCapWidth = Scaled(rightCap_).width();
  const int activeLeftCapWidth = Scaled(activeLeftCap_).width();
  const int thumbX = PointOfPosition(GetPosition()).x;
  // T is where the two parts of the track meet, held between the caps. With a track from 10 to 210
  // and caps 6 px wide, a thumb at 5 gives 16 and one at 300 gives 204. If the track is too short
  // for both caps, the left bound wins.
  const int T = std::max(t.left + activeLeftCapWidth, std::min(thumbX, t.right - rightCapWidth));
  const int end = t.right - rightCapWidth;
  const bool bar = mode == kVRSliderPositionBar;
  const int longer = bar ? 0 : extraWidth;
  // Outside the position bar drawnThumbWidth is 0 here, so this cap starts at end + extraWidth,
  // just where the last middle piece stops.
  const int otherRightCapX = t.right - rightCapWidth + drawnThumbWidth / 2 + extraWidth;

  if (!isEnabled()) {
    DrawSpan(painter, middleDisabled_, t.left + leftCapWidth, T + longer, t.top);
    DrawSpan(painter, middleDisabled_, T, end + longer, t.top);
    DrawImage(painter, leftCapDisabled_, t.left, t.top);
    const int capX = bar ? t.right - Scaled(rightCapDisabled_).width() : otherRightCapX;
    DrawImage(painter, rightCapDisabled_, capX, t.top);
    return;
  }

  if (bar) {
    const int capEnd = t.left + leftCapWidth;
    // The active piece runs from the in point to the thumb, but no further than the out point.
    // With in 50 and out 150, a thumb at 100 makes 50 to 100 active and one at 180 makes 50 to 150
    // active. A thumb at or before the in point leaves the whole bar plain.
    if (inPointX < T) {
      if (T < outPointX) {
        DrawSpan(painter, middle_, capEnd, inPointX, t.top);
        DrawSpan(painter, middle_, T, end, t.top);
        const int from = inPointX == 0 ? ThumbRect().left + ThumbWidth() / 2 : inPointX;
        DrawSpan(painter, activeMiddle_, from, T, t.top);
      } else {
        DrawSpan(painter, middle_, capEnd, inPointX, t.top);
        DrawSpan(painter, middle_, outPointX, end, t.top);
        DrawSpan(painter, activeMiddle_, inPointX, outPointX, t.top);
      }
    } else {
      DrawSpan(painter, middle_, capEnd, end, t.top);
    }
    // The active cap is chosen when inPointX is no more than the cap's width, 0 included. Both
    // images are drawn at the active cap's size, so switching between them does not change the
    // cap's extent.
    const QImage& leftImage = leftCapWidth >= inPointX ? activeLeftCap_ : leftCap_;
    DrawImage(painter, leftImage, t.left, t.top, Scaled(activeLeftCap_));
    DrawImage(painter, rightCap_, end, t.top);
    return;
  }

  if (mode == kVRSliderCentreZero) {
    DrawSpan(painter, middle_, t.left + leftCapWidth, T + extraWidth, t.top);
    DrawSpan(painter, middle_, T, end + extraWidth, t.top);
    // The active piece lies between the centre and the thumb on either side, and DrawSpan needs
    // the smaller x first. With the centre at 110, T 60 gives 60 to 110 and T 160 gives 110 to
    // 160.
    DrawSpan(painter, activeMiddle_, std::min(CentreX(), T), std::max(CentreX(), T), t.top);
    DrawImage(painter, leftCap_, t.left, t.top);
    return;
  }

  DrawSpan(painter, middle_, T, end + extraWidth, t.top);
  // Runs 2 scaled pixels past T over the plain piece, so it has to be drawn after it.
  DrawSpan(painter, activeMiddle_, t.left + activeLeftCapWidth, T + ScaleRounded(2, HorizontalFactor()), t.top);
  DrawImage(painter, activeLeftCap_, t.left, t.top);
  DrawImage(painter, rightCap_, otherRightCapX, t.top);
}

void VRSlider::DrawThumb(QPainter& painter) {
  const QImage& image = ThumbImage();
  const QSize size = Scaled(image);
  const VRSliderRect thumb = ThumbRect();
  if (mode == kVRSliderPositionBar) {
    DrawImage(painter, image, thumb.left, thumb.top, size);
    drawnThumbWidth = size.width();
    return;
  }
  const VRSliderRect t = TrackRect();
  // Centred on the track's height: a 20 px high thumb on a track from 10 to 18 starts at 14 - 10 =
  // 4.
  DrawImage(painter, image, thumb.left, (t.top + t.bottom) / 2 - size.height() / 2, size);
  drawnThumbWidth = 0;
}

// ---------------------------------------------------------------- input

void VRSlider::mousePressEvent(QMouseEvent* event) {
  // The base handler ignores the event, which lets it travel on to the parent; the same goes for a
  // press outside the thumb and the track.
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  RefreshMetrics();
  const VRSliderPoint point = PointOf(event);
  const VRSliderRect thumb = ThumbRect();
  VRSliderRect area = TrackRect();
  // The bar's press area is wider than its track by the drawn thumb. Inset 5, track length 200 and
  // a 12 px thumb give 5 to 217; a track 8 px high in a 30 px high widget gives 11 to 19
  // vertically.
  if (mode == kVRSliderPositionBar) {
    area.left = BarInset();
    area.right = BarInset() + TrackLength() + drawnThumbWidth;
    area.top = (height() - TrackHeight()) / 2;
    area.bottom = area.top + TrackHeight();
  }
  if (!PointInRect(point, &thumb) && !PointInRect(point, &area)) {
    QWidget::mousePressEvent(event);
    return;
  }
  // Set before the repaint so that ThumbImage already picks the dragging image.
  captured_ = true;
  // The mouse sets the position as it is: the limit binds set values only.
  position_ = PositionOfPoint(point);
  repaint();
  Notify(kVRSliderEventTracking);
}

void VRSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!captured_) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  RefreshMetrics();
  position_ = PositionOfPoint(PointOf(event));
  repaint();
  // Sent for each move of a drag, even when the position comes out the same.
  Notify(kVRSliderEventTracking);
}

void VRSlider::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button does not end the drag.
  if (!captured_ || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // Cleared before the repaint so the normal thumb returns. The position stays that of the last
  // press or move, and the message below goes out even if the drag changed nothing.
  captured_ = false;
  repaint();
  Notify(kVRSliderEventChanged);
}

// Moves one step per key event, down to 0 and up to range_. At either end the key is still taken,
// but nothing is repainted or sent.
void VRSlider::keyPressEvent(QKeyEvent* event) {
  bool changed = false;
  if (event->key() == Qt::Key_Left) {
    if (position_ >= 1) {
      --position_;
      changed = true;
    }
  } else if (event->key() == Qt::Key_Right) {
    if (position_ < range_) {
      ++position_;
      changed = true;
    }
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  // The arrows are the slider's own: they never reach the dialog.
  event->accept();
  if (!changed) return;
  repaint();
  Notify(kVRSliderEventChanged);
}

void VRSlider::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The focus frame depends on hasFocus(), so gaining or losing the focus needs a new paint.
  update();
}

void VRSlider::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void VRSlider::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The track and the thumb have their own disabled images, chosen by isEnabled() while painting.
  if (event->type() == QEvent::EnabledChange) update();
}
