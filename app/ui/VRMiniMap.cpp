#include "app/ui/VRMiniMap.h"

#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"

#include <QPainter>

#include <algorithm>

namespace {

// The corner marks are 10 pixels: the far ones stand that far inside.
constexpr int kMark = 10;
// The centre mark's top-left corner lies this far up and left of the
// region's centre.
constexpr int kCentreOffset = 5;
// A region smaller than this either way has no room for the corner marks:
// a thin frame in the marks' grey shows it instead.
constexpr int kFrameMinimum = 20;
const QColor kThinFrame(170, 170, 170);

constexpr const char16_t* kGuideNames[5] = {u"LeftTop", u"LeftBottom", u"RightTop", u"RightBottom", u"Center"};

}  // namespace

VRMiniMap::VRMiniMap(QWidget* parent) : QWidget(parent) {
  width_ = VRMiniMapMaxWidth(Hf());
  height_ = VRMiniMapMaxHeight(Vf());
  region_ = VRMiniMapRect{0, 0, width_, height_};
  for (int i = 0; i < 5; ++i) {
    const std::u16string base = std::u16string(u"GuideIcon") + kGuideNames[i];
    LoadResImage(base + u"_n.tif", normal_[static_cast<std::size_t>(i)]);
    LoadResImage(base + u"_g.tif", grey_[static_cast<std::size_t>(i)]);
  }
  SetDisplayState(1);
}

double VRMiniMap::Hf() const { return hlx::ui::Dpi()->HorizontalFactor(); }
double VRMiniMap::Vf() const { return hlx::ui::Dpi()->VerticalFactor(); }

void VRMiniMap::SetDisplayState(int state) {
  if (state == state_) return;
  state_ = state;
  // The box's own size: the window's may still be a default one before
  // the box is first placed.
  region_ = VRMiniMapRect{0, 0, width_, height_};
  if (state == 1) repaint();
}

void VRMiniMap::UpdateVisibleRegion(const QRect& visible, const QRect& whole) {
  const auto rect = [](const QRect& r) {
    return VRMiniMapRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  };
  const VRMiniMapFit fit = VRFitMiniMap(rect(visible), rect(whole), Hf(), Vf(), width_, height_);
  region_ = fit.region;
  width_ = fit.width;
  if (fit.height != height_) {
    height_ = fit.height;
    UpdatePosition();
  } else if (fit.limited) {
    UpdatePosition();
  }
  repaint();
}

void VRMiniMap::ResetLayout() {
  state_ = 1;
  width_ = VRMiniMapMaxWidth(Hf());
  height_ = VRMiniMapMaxHeight(Vf());
  region_ = VRMiniMapRect{0, 0, width_, height_};
  UpdatePosition();
  repaint();
}

void VRMiniMap::UpdatePosition() {
  const QWidget* parent = parentWidget();
  const int parentWidth = parent ? parent->width() : 0;
  const int parentHeight = parent ? parent->height() : 0;
  const VRMiniMapPlace place = VRMiniMapPosition(parentWidth, parentHeight, width_, height_, Hf(), Vf());
  windowRect_ = QRect(place.x, place.y, width_, height_);
  setGeometry(windowRect_);
  repaint();
}

void VRMiniMap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), fill_);
  const VRMiniMapRect& r = region_;
  const QImage& centre = state_ == 1 ? grey_[kCenter] : normal_[kCenter];
  const int cx = r.left + r.Width() / 2;
  const int cy = r.top + r.Height() / 2;
  if (!centre.isNull()) painter.drawImage(QPoint(cx - kCentreOffset, cy - kCentreOffset), centre);
  if (r.Width() < kFrameMinimum || r.Height() < kFrameMinimum) {
    // Drawn over the centre mark, so a region smaller than the mark still
    // shows where it lies; at least two pixels each way.
    painter.setPen(kThinFrame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(r.left, r.top, std::max(2, r.Width()), std::max(2, r.Height())).adjusted(0, 0, -1, -1));
    return;
  }
  const auto draw = [&](Guide guide, int x, int y) {
    const QImage& image = grey_[guide];
    if (!image.isNull()) painter.drawImage(QPoint(x, y), image);
  };
  draw(kLeftTop, r.left, r.top);
  draw(kLeftBottom, r.left, r.bottom - kMark);
  draw(kRightTop, r.right - kMark, r.top);
  draw(kRightBottom, r.right - kMark, r.bottom - kMark);
}
