#pragma once
// The window that hosts a cell view engine: it paints the visible cells,
// maps pixels to units and the scroll position to the engine's visible
// rectangle, keeps the vertical scroll bar in step with the content height,
// forwards mouse and key input to the engine, and scrolls automatically
// while a rubber band is dragged past its top or bottom edge. UI thread
// only.
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/CUIDrawing.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QScrollBar;

namespace hlx::ui {
class TimerSet;
}

class BaseCellView : public QWidget {
 public:
  // The scroll bar's requests.
  enum ScrollCode {
    kScrollLineUp,
    kScrollLineDown,
    kScrollPageUp,
    kScrollPageDown,
    kScrollThumbPosition,
    kScrollThumbTrack,
    kScrollTop,
    kScrollBottom,
  };
  static constexpr std::uint32_t kAutoScrollTimer = 1;
  static constexpr int kAutoScrollPeriodMs = 50;
  static constexpr std::uint32_t kThemeTimer = 2;
  static constexpr int kThemePeriodMs = 10;

  explicit BaseCellView(QWidget* parent = nullptr);
  ~BaseCellView() override;

  // Asks the delegate for the number of cells, rebuilds, lays out, repaints.
  void ReloadData();
  bool SetCurrentIndex(std::int32_t index);
  CUSharedPtr<CUIndexSet> GetSelectedIndexes() const;
  bool SetSelectedIndexes(CUSharedPtr<CUIndexSet> set);
  bool ScrollToIndex(std::int32_t index);

  const std::shared_ptr<CUICellViewInternal>& Engine() const { return engine_; }

  // Set by the owner.
  QColor backgroundColour = QColor(0, 0, 0);
  bool focused = false;
  bool ownerFlag = false;
  // Read by the owner after a press.
  bool pressedOnCell = false;
  bool pressedOnDisabledCell = false;

  // How the window's device target is made (tests put a failing one in).
  void SetRenderTargetFactory(std::function<std::shared_ptr<UIDeviceTarget>()> factory);

  // The scroll bar's and the timers' entry points.
  void OnVScroll(ScrollCode code, int trackPosition = 0);
  void OnTimer(std::uint32_t id);

  // The vertical scroll state in pixels.
  int ScrollPosition() const { return scrollPos_; }
  int ScrollMaximum() const { return scrollMax_; }
  int ScrollPage() const { return scrollPage_; }
  bool ScrollBarShown() const;
  bool AutoScrollActive() const { return autoScrollActive_; }
  // The drawing area: the window without its scroll bar.
  QSize ClientSize() const;
  CUIRect GetVisibleRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  double Sx() const;
  double Sy() const;
  void EnsureRenderTarget();
  void UpdateLayout();
  void ApplyScrollBar();
  void ScrollBy(int dy);
  void ScrollTo(int y);
  CUIPoint ContentPoint(QPointF client) const;
  void HandleMouseDrag(Qt::KeyboardModifiers flags, QPointF point);
  void StopAutoScroll();
  // Notes whether a press at `p` (content coordinates) is on a cell, on a
  // disabled one, or on none; the cell's index or -1.
  std::int32_t NoteCellUnderPointer(const CUIPoint& p);
  void OnLButtonDown(QPointF point, Qt::KeyboardModifiers flags);
  void OnLButtonUp(QPointF point, Qt::KeyboardModifiers flags);
  void OnRButtonDown(QPointF point, Qt::KeyboardModifiers flags);
  void ReleaseDeviceResources();

  std::shared_ptr<CUICellViewInternal> engine_;
  std::shared_ptr<UIDeviceTarget> renderTarget_;
  std::function<std::shared_ptr<UIDeviceTarget>()> targetFactory_;
  QScrollBar* bar_ = nullptr;
  hlx::ui::TimerSet* timers_ = nullptr;
  bool autoScrollActive_ = false;
  Qt::KeyboardModifiers lastMouseFlags_;
  QPointF lastMousePoint_;
  std::uint64_t lastAutoScrollTick_ = 0;
  bool captured_ = false;
  int wheelRemainder_ = 0;
  // The vertical bar as the window keeps it: positions 0 .. scrollMax_,
  // scrollPage_ pixels a page, so the top can go up to max - page + 1.
  int scrollMax_ = -1;
  int scrollPage_ = 0;
  int scrollPos_ = 0;
  bool settingBar_ = false;
};
