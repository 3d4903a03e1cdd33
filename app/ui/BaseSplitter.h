#pragma once
// The static two-pane splitter windows of the main window: thin dark bars
// and borders, the minimum pane sizes held while the bar is dragged, the
// panes following every step of the drag, and one collapsible pane that
// can be shut (its size kept) and reopened. The size rules are
// BaseSplitterLayout's. VRSplitterViewControl is the two-row splitter whose
// lower pane keeps a fixed height and whose bar does not move. Main thread
// only.
#include "app/ui/BaseSplitterLayout.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class BaseSplitter : public QWidget, public BaseSplitterLayout {
 public:
  // Two columns, or two rows.
  explicit BaseSplitter(bool twoColumns, QWidget* parent = nullptr);
  ~BaseSplitter() override;

  // Puts `pane` in place 0 or 1 (the splitter becomes its parent). A pane
  // that is itself a splitter is laid over the border around its place.
  void SetPane(int index, QWidget* pane);
  QWidget* Pane(int index) const;

  // Sets the first pane's size and lays the panes out.
  void SetFirstPane(int size);
  // Lays the panes out at the current size and repaints.
  void RecalcLayout();
  // Shuts the collapsible pane, or reopens it, and moves the focus as the
  // rules say.
  void ToggleShut();
  // Draws the bars and borders again at once.
  void RedrawSplitBars();
  bool IsTracking() const { return tracking_; }
  // The window that had the focus when the splitter took it.
  QWidget* RememberedFocus() const { return focusBefore_; }

  // Hooks of the derived splitters; nothing here. The four Adjust hooks
  // and then OnSizeEnd run, in this order, after every size change;
  // OnTrackMoved after every step of a drag.
  virtual void AdjustRightPanes() {}
  virtual void AdjustViewControlPanes() {}
  virtual void AdjustBottomPanes() {}
  virtual void AdjustLeftPanes() {}
  virtual void OnTrackMoved() {}
  virtual void OnSizeEnd() {}
  // Runs after every drag step of this splitter, before OnTrackMoved: the
  // window that holds several splitters keeps its rules across them.
  void SetAfterDragStep(std::function<void()> step) { afterDragStep_ = std::move(step); }

 protected:
  // Whether a press at `point` takes the bar.
  virtual bool HitsBar(QPoint point) const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void PlacePanes();
  int Along(QPoint point) const { return HasTwoColumns() ? point.x() : point.y(); }

  QPointer<QWidget> panes_[2];
  QPointer<QWidget> focusBefore_;
  QMetaObject::Connection focusWatch_;
  bool tracking_ = false;
  int trackOffset_ = 0;
  std::function<void()> afterDragStep_;
};

class VRSplitterViewControl : public BaseSplitter {
 public:
  explicit VRSplitterViewControl(QWidget* parent = nullptr);
  // The lower pane keeps exactly the figure the rows give it.
  void AdjustViewControlPanes() override;

 protected:
  // The bar cannot be taken: no sizing cursor, no drag.
  bool HitsBar(QPoint point) const override;
};
