#pragma once
// The overview in the movie view's lower right corner while an enlarged
// part of the picture is shown: a grey box of the picture's proportions
// with corner marks around the visible part (a thin frame when the part is
// too small for them) and a centre mark. The movie
// view, its parent, feeds it the visible and the whole-picture rectangles.
// Main thread only.
#include "app/ui/VRMiniMapLayout.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <array>

class VRMiniMap : public QWidget {
 public:
  enum Guide { kLeftTop, kLeftBottom, kRightTop, kRightBottom, kCenter };

  explicit VRMiniMap(QWidget* parent = nullptr);

  // 1: the whole picture is visible (grey centre mark). A new state makes
  // the region the whole box; the new state 1 repaints.
  void SetDisplayState(int state);
  int DisplayState() const { return state_; }
  // `visible` (A) and `whole` (B) in the parent's coordinates.
  void UpdateVisibleRegion(const QRect& visible, const QRect& whole);
  // The whole picture again at the largest size, moved into place.
  void ResetLayout();
  // Moves the box into its place in the parent and repaints.
  void UpdatePosition();

  int MapWidth() const { return width_; }
  int MapHeight() const { return height_; }
  const VRMiniMapRect& Region() const { return region_; }
  // The last place and size given to the window.
  QRect WindowRect() const { return windowRect_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double Hf() const;
  double Vf() const;

  int width_ = 0;
  int height_ = 0;
  VRMiniMapRect region_;
  int state_ = 0;
  QRect windowRect_;
  QColor fill_ = QColor(100, 100, 100);
  std::array<QImage, 5> normal_;  // "_n" marks, by Guide
  std::array<QImage, 5> grey_;    // "_g" marks
};
