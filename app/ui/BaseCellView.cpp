/*
 * Translates between widget pixels, used for input, painting and the scroll bar, and unscaled
 * content units, used by the engine. The scroll state is kept in pixels in scrollPos_, scrollMax_
 * and scrollPage_; the bar and the engine's visibleRect follow from it, so a new position has to
 * reach both. UpdateLayout measures the content and sets the limits, and ScrollTo moves within
 * them. When the engine moves visibleRect itself, on a key or in ScrollToIndex, the new top is
 * turned back into pixels and sent through ScrollTo.
 */
#include "app/ui/BaseCellView.h"

#include "app/ui/VRPaintHelpers.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/TickClock.h"
#include "platform/ui/Timers.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Half away from zero.
int Round(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Tells whether the engine moved its rectangle during a call. From 16 upwards neighbouring floats
// lie more than 1e-6 apart, so there the tolerance amounts to an exact comparison.
bool RectMoved(const CUIRect& a, const CUIRect& b) {
  return std::fabs(a.x - b.x) >= 1e-6f || std::fabs(a.y - b.y) >= 1e-6f || std::fabs(a.width - b.width) >= 1e-6f ||
         std::fabs(a.height - b.height) >= 1e-6f;
}

// One wheel notch.
constexpr int kWheelNotch = 120;

}  // namespace

// The order matters: UpdateLayout reads the bar through ScrollBarShown, and EnsureRenderTarget
// needs targetFactory_, so both members are set before the first layout.
BaseCellView::BaseCellView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // nothing is erased before a paint
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->hide();
  // Qt emits this signal when sliderPosition has moved but value has not followed yet. That gap
  // lets the handler scroll by its own step and then put the slider where scrollPos_ really ended.
  QObject::connect(bar_, &QScrollBar::actionTriggered, this, [this](int action) {
    if (settingBar_) return;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: OnVScroll(kScrollLineUp); break;
      case QAbstractSlider::SliderSingleStepAdd: OnVScroll(kScrollLineDown); break;
      case QAbstractSlider::SliderPageStepSub: OnVScroll(kScrollPageUp); break;
      case QAbstractSlider::SliderPageStepAdd: OnVScroll(kScrollPageDown); break;
      case QAbstractSlider::SliderToMinimum: OnVScroll(kScrollTop); break;
      case QAbstractSlider::SliderToMaximum: OnVScroll(kScrollBottom); break;
      case QAbstractSlider::SliderMove: OnVScroll(kScrollThumbTrack, bar_->sliderPosition()); break;
      default: break;
    }
    // Our step wins over the bar's own.
    settingBar_ = true;
    // The flag stops an action raised by this write from being taken for another request of the
    // user.
    bar_->setSliderPosition(scrollPos_);
    settingBar_ = false;
  });
  timers_ = new hlx::ui::TimerSet([this](std::uint32_t id) { OnTimer(id); }, this);
  targetFactory_ = [] { return std::make_shared<UIDeviceTarget>(nullptr); };

  engine_ = CUICellViewInternal::Create();
  EnsureRenderTarget();
  UpdateLayout();
  if (engine_) {
    engine_->tag = ControlIdOf(this);
    engine_->enabled = isEnabled();
    engine_->visibleRect = GetVisibleRect();
    engine_->UpdateVisibleIndexes();
  }
}

BaseCellView::~BaseCellView() {
  renderTarget_.reset();
  engine_.reset();
}

// Takes effect at the next paint, because EnsureRenderTarget builds a target only when there is
// none. With an empty factory no target is made and paintEvent returns before drawing.
void BaseCellView::SetRenderTargetFactory(std::function<std::shared_ptr<UIDeviceTarget>()> factory) {
  targetFactory_ = std::move(factory);
  renderTarget_.reset();
}

// Callers divide by this factor, so zero, a negative value and NaN, which fails the comparison
// too, all become 1.
double BaseCellView::Sx() const {
  const double f = hlx::ui::Dpi()->HorizontalFactor();
  return f > 0.0 ? f : 1.0;
}

double BaseCellView::Sy() const {
  const double f = hlx::ui::Dpi()->VerticalFactor();
  return f > 0.0 ? f : 1.0;
}

// Asks isHidden, not isVisible: a child of a window that is not shown yet is not visible, and a
// layout made before the first show would then forget the bar's width.
bool BaseCellView::ScrollBarShown() const { return !bar_->isHidden(); }

QSize BaseCellView::ClientSize() const {
  const int barWidth = ScrollBarShown() ? bar_->sizeHint().width() : 0;
  return QSize(std::max(0, width() - barWidth), height());
}

// In content units. With both factors 1.5, scrollPos_ 300 and a client area of 900 by 600 pixels,
// the rectangle starts at y 200 and measures 600 by 400.
CUIRect BaseCellView::GetVisibleRect() const {
  const QSize client = ClientSize();
  const double sx = Sx();
  const double sy = Sy();
  return CUIRect{0.0f, static_cast<float>(scrollPos_ / sy), static_cast<float>(client.width() / sx),
                 static_cast<float>(client.height() / sy)};
}

void BaseCellView::EnsureRenderTarget() {
  if (renderTarget_ || !targetFactory_) return;
  renderTarget_ = targetFactory_();
}

void BaseCellView::UpdateLayout() {
  if (!engine_) return;
  // A bar that appears or goes narrows or widens the drawing area, which is
  // laid out once more, as a window whose client area changed would be.
  for (int pass = 0; pass < 2; ++pass) {
    const bool barWasShown = ScrollBarShown();
    const QSize client = ClientSize();
    engine_->viewWidth = static_cast<float>(client.width() / Sx());
    // Starts the height at exactly one view. Without a template cell no layout runs, this value
    // stays, and the content fits, so the bar stays hidden.
    engine_->contentHeight = static_cast<float>(client.height() / Sy());
    if (engine_->templateCell) {
      if (engine_->layoutStyle == 0)
        engine_->LayoutGrid();
      else if (engine_->layoutStyle == 1)
        engine_->LayoutList();
    }
    // The content never scrolls sideways: there is no horizontal bar.
    scrollMax_ = Round(Sy() * engine_->contentHeight) - 1;
    scrollPage_ = client.height();
    ApplyScrollBar();
    // A second pass is needed only when the bar came or went, since that changed the width just
    // used. The limit of two ends a layout in which each change of width would switch the bar
    // again.
    if (ScrollBarShown() == barWasShown) break;
  }
  // Taken after the loop, because ApplyScrollBar may have pulled scrollPos_ back when the content
  // became shorter.
  engine_->visibleRect = GetVisibleRect();
  engine_->UpdateVisibleIndexes();
}

void BaseCellView::ApplyScrollBar() {
  // With 1000 pixels of content and a page of 400, scrollMax_ is 999 and the last top position is
  // 600. Content of 300 pixels gives -100, which becomes 0.
  const int top = std::max(0, scrollMax_ - scrollPage_ + 1);
  // Clamps the position in place but neither repaints nor updates the engine's rectangle; that is
  // left to the caller.
  scrollPos_ = std::clamp(scrollPos_, 0, top);
  settingBar_ = true;
  bar_->setRange(0, top);
  bar_->setPageStep(std::max(1, scrollPage_));
  bar_->setSingleStep(std::max(1, Round(10 * Sy())));
  bar_->setValue(scrollPos_);
  settingBar_ = false;
  // The bar hides when everything fits.
  const bool needed = scrollMax_ + 1 > scrollPage_;
  bar_->setVisible(needed);
  // No Qt layout manages the bar, so it is placed by hand along the right edge each time it is
  // needed.
  if (needed) {
    const int w = bar_->sizeHint().width();
    bar_->setGeometry(width() - w, 0, w, height());
  }
}

void BaseCellView::ScrollBy(int dy) { ScrollTo(scrollPos_ + dy); }

// Every move of the position outside a layout goes through here. It clamps first, so callers may
// pass values beyond either end, and an unchanged position causes no repaint.
void BaseCellView::ScrollTo(int y) {
  const int top = std::max(0, scrollMax_ - scrollPage_ + 1);
  const int position = std::clamp(y, 0, top);
  if (position == scrollPos_) return;
  scrollPos_ = position;
  settingBar_ = true;
  bar_->setValue(scrollPos_);
  settingBar_ = false;
  if (engine_) {
    // UpdateVisibleIndexes takes no arguments, so the engine's rectangle has to be renewed before
    // the call.
    engine_->visibleRect = GetVisibleRect();
    engine_->UpdateVisibleIndexes();
  }
  update();
}

void BaseCellView::OnVScroll(ScrollCode code, int trackPosition) {
  switch (code) {
    // Round treats both signs alike, so a line up undoes a line down: at factor 1.25 the step is
    // 12.5 and becomes -13 or 13.
    case kScrollLineUp: ScrollBy(Round(-10 * Sy())); break;
    case kScrollLineDown: ScrollBy(Round(10 * Sy())); break;
    case kScrollPageUp: ScrollBy(-scrollPage_); break;
    case kScrollPageDown: ScrollBy(scrollPage_); break;
    case kScrollThumbPosition:
    case kScrollThumbTrack: ScrollTo(trackPosition); break;
    case kScrollTop: ScrollTo(0); break;
    // Negative when the content is shorter than the page; ScrollTo turns that into 0.
    case kScrollBottom: ScrollTo(scrollMax_ - scrollPage_ + 1); break;
  }
}

// The inverse of the painter's transform in paintEvent. At factor 1.5 with scrollPos_ 300, client
// y 150 becomes 100 + 200 = 300. Points outside the window are converted as well, which a drag
// past the edge relies on.
CUIPoint BaseCellView::ContentPoint(QPointF client) const {
  const CUIRect v = GetVisibleRect();
  return CUIPoint{static_cast<float>(client.x() / Sx()) + v.x, static_cast<float>(client.y() / Sy()) + v.y};
}

// Brushes and cell resources are released before the target they were made for. EnsureRenderTarget
// makes a new target at the next paint.
void BaseCellView::ReleaseDeviceResources() {
  if (engine_) {
    if (engine_->templateCell) engine_->templateCell->ReleaseDeviceResources();
    engine_->rubberBandStrokeColour->ReleaseBrush();
    engine_->rubberBandFillColour->ReleaseBrush();
  }
  renderTarget_.reset();
}

void BaseCellView::paintEvent(QPaintEvent*) {
  const CUIRect v = GetVisibleRect();
  EnsureRenderTarget();
  if (!renderTarget_ || !engine_) return;
  engine_->visibleRect = v;
  engine_->UpdateVisibleIndexes();

  QPainter painter(this);
  const QSize client = ClientSize();
  // WA_OpaquePaintEvent leaves the old pixels in place, so the whole client area is filled here.
  // Fill and clip come before the scaling because their sizes are in pixels.
  painter.fillRect(QRect(QPoint(0, 0), client), backgroundColour);
  painter.setClipRect(QRect(QPoint(0, 0), client));
  // Scaling first and translating second means that the offset is given in content units: at
  // factor 1.5 and v.y 200, content y 300 lands on pixel 150.
  painter.scale(Sx(), Sy());
  painter.translate(-v.x, -v.y);
  renderTarget_->SetPainter(&painter);

  CUSharedPtr<CUIRenderTarget> target = CUIRenderTarget::Create(renderTarget_);
  if (target) {
    target->viewFocused = focused;
    target->ownerFlag = ownerFlag;
    const CUSharedPtr<CUIndexSet> visible(engine_->visibleIndexes);
    for (std::int32_t index : *visible) {
      const CUSharedPtr<CUICellProxy> proxy = engine_->CellProxyAtIndex(index);
      if (!proxy) continue;
      const CUIRect f = proxy->frame;
      // Each cell draws in its own frame and never outside it.
      painter.save();
      painter.translate(f.x, f.y);
      painter.setClipRect(QRectF(0, 0, f.width, f.height), Qt::IntersectClip);
      // State of the shared target, not of the cell, so it is set anew for each index and cleared
      // after the loop; otherwise the rubber band would inherit the last cell's value.
      target->cellDisabled = engine_->IsDisabledIndex(index);
      engine_->DrawCellAtIndex(target, CUIRect{0, 0, f.width, f.height}, index);
      painter.restore();
    }
    target->cellDisabled = false;
    // Comes after the cells so that it lies on top of them. The restored painter is back in
    // content coordinates here.
    if (engine_->dragState == kCellDragRubberBand) engine_->DrawRubberBand(target);
  }
  const std::uint32_t ended = renderTarget_->EndDraw();
  // The painter lives only in this call while the target may outlive it, so the pointer is
  // withdrawn before returning and before the target can be released.
  renderTarget_->SetPainter(nullptr);
  if (ended == kUIResultRecreateTarget) {
    // Everything made for the lost target goes; the next paint starts over.
    ReleaseDeviceResources();
    update();
  }
}

void BaseCellView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateLayout();
}

// Needs an engine, which the callers check. Both flags end up false over empty space, and a
// release sets them again for the point where the button came up.
std::int32_t BaseCellView::NoteCellUnderPointer(const CUIPoint& p) {
  focused = true;
  const std::int32_t index = engine_->IndexOfCellAtPoint(p);
  pressedOnDisabledCell = index != -1 && engine_->IsDisabledIndex(index);
  pressedOnCell = index != -1 && !pressedOnDisabledCell;
  return index;
}

void BaseCellView::OnLButtonDown(QPointF point, Qt::KeyboardModifiers flags) {
  setFocus(Qt::MouseFocusReason);
  // Set before the early returns, so moves after a press on a disabled cell still reach
  // HandleMouseDrag until the release clears it.
  captured_ = true;
  if (!engine_) return;
  const CUIPoint p = ContentPoint(point);
  NoteCellUnderPointer(p);
  if (pressedOnDisabledCell) return;
  engine_->MouseDown(p, flags & Qt::ShiftModifier, flags & Qt::ControlModifier);
  update();
}

void BaseCellView::OnLButtonUp(QPointF point, Qt::KeyboardModifiers flags) {
  captured_ = false;
  if (!engine_) return;
  const CUIPoint p = ContentPoint(point);
  NoteCellUnderPointer(p);
  // Every release ends the gesture, over a disabled cell too: otherwise a
  // rubber band would stay and scroll on for ever.
  engine_->MouseUp(p, flags & Qt::ShiftModifier, flags & Qt::ControlModifier);
  StopAutoScroll();
  update();
}

// Leaves captured_ alone, so a move with only the right button held starts no drag, and a press on
// empty space does not reach the engine.
void BaseCellView::OnRButtonDown(QPointF point, Qt::KeyboardModifiers flags) {
  setFocus(Qt::MouseFocusReason);
  if (!engine_) return;
  const CUIPoint p = ContentPoint(point);
  const std::int32_t index = NoteCellUnderPointer(p);
  if (pressedOnDisabledCell || index == -1) return;
  if (engine_->RightMouseDown(p, flags & Qt::ShiftModifier, flags & Qt::ControlModifier)) update();
}

void BaseCellView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    OnLButtonDown(event->position(), event->modifiers());
  else if (event->button() == Qt::RightButton)
    OnRButtonDown(event->position(), event->modifiers());
  event->accept();
}

void BaseCellView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonUp(event->position(), event->modifiers());
  event->accept();
}

void BaseCellView::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click means nothing of its own; its press still counts as one.
  mousePressEvent(event);
}

void BaseCellView::mouseMoveEvent(QMouseEvent* event) {
  // Kept for OnTimer, which replays the last move while the pointer rests outside the window and
  // no new events come.
  lastMouseFlags_ = event->modifiers();
  lastMousePoint_ = event->position();
  HandleMouseDrag(lastMouseFlags_, lastMousePoint_);
  event->accept();
}

void BaseCellView::StopAutoScroll() {
  timers_->KillTimer(kAutoScrollTimer);
  autoScrollActive_ = false;
}

void BaseCellView::HandleMouseDrag(Qt::KeyboardModifiers flags, QPointF point) {
  if (!captured_ || !engine_) return;
  // The point is converted again on every call. When the timer replays the same client point after
  // a scroll, it gives a new content point, and so the rubber band grows under a resting pointer.
  if (engine_->MouseDragged(ContentPoint(point), flags & Qt::ShiftModifier, flags & Qt::ControlModifier)) update();
  if (engine_->dragState == kCellDragRubberBand) {
    const double h = ClientSize().height();
    // Keeps its fraction: with a height of 400, y 430 asks for 30 pixels down, -0.5 is floored to
    // one pixel up, and 400.5 is truncated to no step.
    const double y = point.y();
    if (y >= 0 && y <= h) {
      StopAutoScroll();
      return;
    }
    // The further beyond the edge, the faster, one step per period at most.
    int dy = y > h ? static_cast<int>(y - h) : static_cast<int>(std::floor(y));
    const std::uint64_t now = hlx::ui::GetTickCount64();
    // Mouse moves and timer ticks both arrive here, so without this check a restless pointer would
    // scroll faster. After a step at tick 1000, a move at 1030 gets no step and a call at 1050
    // does. The first step is not delayed.
    if (autoScrollActive_ && now - lastAutoScrollTick_ < static_cast<std::uint64_t>(kAutoScrollPeriodMs)) dy = 0;
    if (dy != 0) {
      ScrollBy(dy);
      lastAutoScrollTick_ = now;
    }
    if (!autoScrollActive_) {
      timers_->SetTimer(kAutoScrollTimer, kAutoScrollPeriodMs);
      autoScrollActive_ = true;
    }
    return;
  }
  if (engine_->dragState == kCellDragDraggingSelected) {
    // No drag and drop: the gesture ends and the release keeps the
    // selection.
    engine_->dragState = kCellDragIdle;
    engine_->selection->CancelPendingClick();
  }
  StopAutoScroll();
}

void BaseCellView::OnTimer(std::uint32_t id) {
  if (id == kAutoScrollTimer) {
    // A tick that comes after the gesture has ended finds the condition false and stops the timer.
    if (autoScrollActive_ && engine_ && engine_->dragState == kCellDragRubberBand)
      HandleMouseDrag(lastMouseFlags_, lastMousePoint_);
    else
      StopAutoScroll();
    return;
  }
  if (id == kThemeTimer) {
    // Stopped at once, so one style change leads to one layout. The layout reads the bar's size
    // hint again, which the new style may have changed.
    timers_->KillTimer(kThemeTimer);
    updateGeometry();
    UpdateLayout();
    update();
  }
}

void BaseCellView::wheelEvent(QWheelEvent* event) {
  // One 10-unit step per notch, however the notch arrives.
  wheelRemainder_ += event->angleDelta().y();
  // Fine-grained devices send parts of a notch: three deltas of 50 add up to 150, which scrolls
  // once and leaves 30. A turn of -120 after that gives -90 and no step yet.
  while (wheelRemainder_ >= kWheelNotch) {
    wheelRemainder_ -= kWheelNotch;
    ScrollBy(Round(-10 * Sy()));
  }
  while (wheelRemainder_ <= -kWheelNotch) {
    wheelRemainder_ += kWheelNotch;
    ScrollBy(Round(10 * Sy()));
  }
  event->accept();
}

void BaseCellView::keyPressEvent(QKeyEvent* event) {
  if (!engine_) {
    QWidget::keyPressEvent(event);
    return;
  }
  const std::shared_ptr<CUIEventInfo> info = CUIEventInfo::CreateWithKeyMessage(event);
  bool handled = false;
  // A copy, because KeyDown may move the engine's visibleRect; comparing afterwards shows whether
  // the scroll position has to follow.
  const CUIRect before = engine_->visibleRect;
  const bool repaint = engine_->KeyDown(info, handled);
  if (RectMoved(before, engine_->visibleRect)) ScrollTo(Round(engine_->visibleRect.y * Sy()));
  if (repaint) update();
  if (info && info->keyCode == kUIKeyCharacter && info->character == 'A' && (info->modifiers & kUIModifierCtrl)) {
    if (engine_->selectionMode == 3) {
      auto all = CUMutableIndexSet::Create();
      if (all) {
        // Takes in the enabled cells only. With five cells and index 2 disabled, the set is 0, 1,
        // 3 and 4.
        const std::int32_t n = engine_->CellCount();
        for (std::int32_t i = 0; i < n; ++i)
          if (!engine_->IsDisabledIndex(i)) all->AddIndex(i);
        engine_->SelectIndexes(CUSharedPtr<CUIndexSet>(all));
      }
    }
    update();
  }
  if (handled) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void BaseCellView::focusInEvent(QFocusEvent* event) {
  focused = true;
  QWidget::focusInEvent(event);
  update();
}

void BaseCellView::focusOutEvent(QFocusEvent* event) {
  focused = false;
  QWidget::focusOutEvent(event);
  update();
}

void BaseCellView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    if (engine_) engine_->enabled = isEnabled();
    update();
  } else if (event->type() == QEvent::StyleChange) {
    // Layout is put off to OnTimer instead of running inside the event.
    timers_->SetTimer(kThemeTimer, kThemePeriodMs);
  }
}

void BaseCellView::ReloadData() {
  if (!engine_) return;
  std::int32_t count = 0;
  // The delegate is held weakly. Once it is gone the count stays 0 and the engine is reloaded with
  // no cells.
  if (auto d = engine_->delegate.lock()) count = static_cast<std::int32_t>(d->NumberOfCells(engine_->tag, 0));
  engine_->ReloadData(count);
  UpdateLayout();
  update();
}

// Unlike SetSelectedIndexes this asks for no repaint and no scrolling.
bool BaseCellView::SetCurrentIndex(std::int32_t index) {
  return engine_ && engine_->selection->SetCurrentIndex(index);
}

CUSharedPtr<CUIndexSet> BaseCellView::GetSelectedIndexes() const {
  if (!engine_) return CUSharedPtr<CUIndexSet>();
  return engine_->selection->GetSelectedIndexes();
}

// A null set is refused, while an empty one is passed on to the engine. The repaint follows only
// when the engine reports success.
bool BaseCellView::SetSelectedIndexes(CUSharedPtr<CUIndexSet> set) {
  if (!engine_ || !set) return false;
  if (!engine_->SelectIndexes(set)) return false;
  update();
  return true;
}

bool BaseCellView::ScrollToIndex(std::int32_t index) {
  if (!engine_) return false;
  const CUIRect before = engine_->visibleRect;
  const bool moved = engine_->ScrollToIndex(index);
  // The engine moves only its own rectangle, in units; ScrollTo brings the pixel position and the
  // bar into line with it.
  if (RectMoved(before, engine_->visibleRect)) ScrollTo(Round(engine_->visibleRect.y * Sy()));
  if (moved) update();
  return moved;
}
