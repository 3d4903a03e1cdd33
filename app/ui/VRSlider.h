#pragma once
// The owner-drawn horizontal slider of the panels: value sliders, the
// centre-zero slider and the movie position bar with in and out points.
// The geometry is VRBaseSlider's; this window adds the images, the painting
// and the input, and tells its parent of every change with message 40804,
// delivered at once (sent, not posted) as a PostedMessageEvent with
// wParam = (event code << 16) | control id and lParam = the position.
// Main thread only.
#include "app/ui/VRBaseSlider.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <string>

class QPainter;

// Event codes of message 40804.
inline constexpr int kVRSliderEventTracking = 4;  // moved while the button is held
inline constexpr int kVRSliderEventChanged = 8;   // drag ended, or a key moved it

class VRSlider : public QWidget, public VRBaseSlider, private VRSliderWindow {
 public:
  explicit VRSlider(QWidget* parent = nullptr);
  ~VRSlider() override;

  // Repaints at once.
  void Redraw() override;

  // Loads every image that is not loaded yet; runs by itself before the
  // slider is first shown, so the owner sets the thumb file names before.
  void LoadImages();

  // Thumb image files: normal, while dragging, disabled.
  std::u16string thumbFileNormal = u"SldMiniDragbar_n.tif";
  std::u16string thumbFileDragging = u"SldMiniDragbar_n.tif";
  std::u16string thumbFileDisabled = u"SldMiniDragbar_g.tif";

  // In and out points of the position bar, set by the owner; an x of 0
  // makes the next paint take the thumb's place.
  bool inPointShown = false;
  bool outPointShown = false;
  int inPointX = 0;
  int outPointX = 0;

  // Loaded for the owner, which draws them; the slider does not.
  const QImage& ShotMarkImage() const { return shotMark_; }
  const QImage& EventMarkImage() const { return eventMark_; }
  // The mouse is captured by a press on the track or the thumb.
  bool IsDragging() const { return captured_; }
  // The ground the slider paints under its track; repaints.
  void SetBackgroundColour(const QColor& colour) {
    background_ = colour;
    update();
  }
  const QColor& BackgroundColour() const { return background_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  VRSliderRect SliderClientRect() const override;
  // The metrics at the screen's factors, and the width the thumb will be
  // drawn at, before painting and before input.
  void RefreshMetrics();
  void Notify(int eventCode);
  QSize Scaled(const QImage& image) const;
  void DrawImage(QPainter& painter, const QImage& image, int x, int y) const;
  void DrawImage(QPainter& painter, const QImage& image, int x, int y, QSize size) const;
  // A middle piece from x0 to x1 at the track's top; nothing when empty.
  void DrawSpan(QPainter& painter, const QImage& image, int x0, int x1, int top) const;
  void DrawInOutPoints(QPainter& painter);
  void DrawTrack(QPainter& painter);
  void DrawThumb(QPainter& painter);
  const QImage& ThumbImage() const;

  QImage thumbNormal_;
  QImage thumbDragging_;
  QImage thumbDisabled_;
  QImage leftCap_;
  QImage leftCapDisabled_;
  QImage middle_;
  QImage middleDisabled_;
  QImage rightCap_;
  QImage rightCapDisabled_;
  QImage activeLeftCap_;
  QImage activeMiddle_;
  QImage shotMark_;
  QImage eventMark_;
  QImage inPoint_;
  QImage outPoint_;
  bool imagesLoaded_ = false;
  bool captured_ = false;
  QColor background_ = QColor(64, 64, 64);
};
