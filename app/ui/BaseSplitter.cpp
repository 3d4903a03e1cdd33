#include "app/ui/BaseSplitter.h"

#include "platform/ui/Dpi.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {

const QColor kSplitterColour(16, 16, 16);

QRect ToQRect(const VRSplitRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Removes the focus from whichever window of the application has it.
void RemoveFocus() {
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
}

}  // namespace

BaseSplitter::BaseSplitter(bool twoColumns, QWidget* parent) : QWidget(parent), BaseSplitterLayout(twoColumns) {
  setMouseTracking(true);
  // A press on the bar takes the focus, as the start of a drag does.
  setFocusPolicy(Qt::ClickFocus);
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (now == this) focusBefore_ = old;
  });
}

BaseSplitter::~BaseSplitter() { disconnect(focusWatch_); }

void BaseSplitter::SetPane(int index, QWidget* pane) {
  if (index != 0 && index != 1) return;
  panes_[index] = pane;
  SetPaneInflated(index, dynamic_cast<BaseSplitter*>(pane) != nullptr);
  if (pane) pane->setParent(this);
  RecalcLayout();
  if (pane && isVisible()) pane->show();
}

QWidget* BaseSplitter::Pane(int index) const { return index == 0 || index == 1 ? panes_[index].data() : nullptr; }

void BaseSplitter::SetFirstPane(int size) {
  SetFirstPaneSize(size);
  RecalcLayout();
}

void BaseSplitter::PlacePanes() {
  for (int i = 0; i < 2; ++i)
    if (panes_[i]) panes_[i]->setGeometry(ToQRect(PaneWindow(i)));
}

void BaseSplitter::RecalcLayout() {
  const auto dpi = hlx::ui::Dpi();
  ScaleFigures(dpi->HorizontalFactor(), dpi->VerticalFactor());
  SetClientSize(width(), height());
  PlacePanes();
  update();
}

void BaseSplitter::RedrawSplitBars() { repaint(); }

void BaseSplitter::ToggleShut() {
  const FocusAfterToggle focus = BaseSplitterLayout::ToggleShut();
  RecalcLayout();
  if (focus == FocusAfterToggle::kRemove) {
    RemoveFocus();
  } else if (focus == FocusAfterToggle::kRestore) {
    if (focusBefore_)
      focusBefore_->setFocus(Qt::OtherFocusReason);
    else
      RemoveFocus();
  }
}

// ---------------------------------------------------------------- painting

void BaseSplitter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(ToQRect(BarRect()), kSplitterColour);
  painter.setPen(kSplitterColour);
  painter.setBrush(Qt::NoBrush);
  // Each pane's border: two nested one-pixel outlines around its place.
  for (int i = 0; i < 2; ++i) {
    const VRSplitRect place = PanePlace(i);
    const QRect outer = ToQRect(place).adjusted(-BorderX(), -BorderY(), BorderX(), BorderY());
    painter.drawRect(outer.adjusted(0, 0, -1, -1));
    painter.drawRect(outer.adjusted(1, 1, -2, -2));
  }
}

// ---------------------------------------------------------------- size

void BaseSplitter::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (width() <= 0 || height() <= 0) return;
  const auto dpi = hlx::ui::Dpi();
  ScaleFigures(dpi->HorizontalFactor(), dpi->VerticalFactor());
  Resize(width(), height());
  RecalcLayout();
  AdjustRightPanes();
  AdjustViewControlPanes();
  AdjustBottomPanes();
  AdjustLeftPanes();
  OnSizeEnd();
}

// ---------------------------------------------------------------- drag

bool BaseSplitter::HitsBar(QPoint point) const { return ToQRect(BarRect()).contains(point); }

void BaseSplitter::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (event->button() != Qt::LeftButton || !HitsBar(point)) {
    QWidget::mousePressEvent(event);
    return;
  }
  tracking_ = true;
  trackOffset_ = BarPosition() - Along(point);
  setFocus(Qt::MouseFocusReason);
}

void BaseSplitter::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (!tracking_) {
    if (HitsBar(point))
      setCursor(HasTwoColumns() ? Qt::SplitHCursor : Qt::SplitVCursor);
    else
      unsetCursor();
    QWidget::mouseMoveEvent(event);
    return;
  }
  // Every step applies at once; there is no tracker to draw.
  if (!TrackTo(Along(point) + trackOffset_)) return;
  RecalcLayout();
  if (afterDragStep_) afterDragStep_();
  OnTrackMoved();
}

void BaseSplitter::mouseReleaseEvent(QMouseEvent* event) {
  if (!tracking_ || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // The panes already stand where the last step put them.
  tracking_ = false;
}

// ---------------------------------------------------------------- view control

VRSplitterViewControl::VRSplitterViewControl(QWidget* parent) : BaseSplitter(false, parent) {}

bool VRSplitterViewControl::HitsBar(QPoint) const { return false; }

void VRSplitterViewControl::AdjustViewControlPanes() {
  if (KeepLowerPaneFixed()) RecalcLayout();
}
