/*
 * Composes video frames into an image on the presenter's thread and paints that image on the GUI
 * thread. resizeEvent records the widget's size; Present reads it, composes a picture of that size
 * with no lock held, stores it under the mutex and queues a repaint; paintEvent then draws what is
 * stored. The mutex guards size_ and picture_, which both sides share.
 */
#include "platform/ui/VideoSurface.h"

#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <cstring>
#include <vector>

namespace hlx::ui {

void ComposeSurfacePicture(QImage& target, const dshow::SurfaceFrame* frame, const dshow::RECT& source,
                           const dshow::RECT& destination, std::uint32_t border) {
  target.fill(border | 0xFF000000u);
  if (!frame || !frame->pixels || frame->width <= 0 || frame->height <= 0) return;
  const int srcW = source.right - source.left, srcH = source.bottom - source.top;
  const int dstW = destination.right - destination.left, dstH = destination.bottom - destination.top;
  if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return;
  // Source column of every target column in view (nearest pixel centre).
  const int x0 = std::max(0, static_cast<int>(destination.left));
  // Clipping keeps the writes inside the target. The sampling below still counts from the
  // unclipped destination edge, so a partly hidden picture keeps its scale and position.
  const int x1 = std::min(target.width(), static_cast<int>(destination.right));
  const int y0 = std::max(0, static_cast<int>(destination.top));
  const int y1 = std::min(target.height(), static_cast<int>(destination.bottom));
  if (x0 >= x1 || y0 >= y1) return;
  std::vector<int> columns(static_cast<std::size_t>(x1 - x0));
  for (int x = x0; x < x1; ++x) {
    // Doubling both sides samples at pixel centres in whole numbers: 4 source columns onto 2
    // target columns give 1 * 4 / 4 = 1 and 3 * 4 / 4 = 3. The product is formed in long long so
    // that it does not overflow int.
    const long long sx = source.left + (static_cast<long long>(x - destination.left) * 2 + 1) * srcW / (2LL * dstW);
    columns[static_cast<std::size_t>(x - x0)] = static_cast<int>(sx);
  }
  for (int y = y0; y < y1; ++y) {
    const long long sy = source.top + (static_cast<long long>(y - destination.top) * 2 + 1) * srcH / (2LL * dstH);
    auto* out = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
    if (sy < 0 || sy >= frame->height) continue;
    const auto* row = reinterpret_cast<const std::uint32_t*>(frame->pixels + sy * frame->stride);
    for (int x = x0; x < x1; ++x) {
      const int sx = columns[static_cast<std::size_t>(x - x0)];
      if (sx < 0 || sx >= frame->width) continue;
      out[x] = row[sx] | 0xFF000000u;
    }
  }
}

VideoSurfaceWidget::VideoSurfaceWidget(QWidget* parent) : QWidget(parent) {
  // Qt no longer erases the background, so paintEvent has to fill the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  size_ = dshow::SIZE{width(), height()};
}

VideoSurfaceWidget::~VideoSurfaceWidget() = default;

bool VideoSurfaceWidget::GetClientSize(dshow::SIZE* size) {
  if (!size) return false;
  std::lock_guard guard(mutex_);
  *size = size_;
  return true;
}

dshow::HRESULT VideoSurfaceWidget::Present(const dshow::SurfaceFrame* frame, const dshow::RECT& source,
                                           const dshow::RECT& destination, std::uint32_t border) {
  dshow::SIZE size;
  GetClientSize(&size);
  // At least 1 x 1, because a QImage of zero size is null and would be reported as out of memory.
  QImage picture(std::max<int>(size.cx, 1), std::max<int>(size.cy, 1), QImage::Format_RGB32);
  if (picture.isNull()) return dshow::E_OUTOFMEMORY;
  ComposeSurfacePicture(picture, frame, source, destination, border);
  {
    std::lock_guard guard(mutex_);
    // If the widget was resized since the size was read, this picture has the old size; paintEvent
    // copes with that.
    picture_ = std::move(picture);
  }
  // The repaint runs on the GUI thread; it is dropped when the widget is gone.
  QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
  return dshow::S_OK;
}

QImage VideoSurfaceWidget::Picture() const {
  std::lock_guard guard(mutex_);
  return picture_.copy();
}

void VideoSurfaceWidget::ClearPicture() {
  {
    std::lock_guard guard(mutex_);
    picture_ = QImage();
  }
  update();
}

void VideoSurfaceWidget::paintEvent(QPaintEvent*) {
  QImage picture;
  {
    std::lock_guard guard(mutex_);
    // Shares the pixels by reference count, so the lock is held briefly and a Present during
    // painting leaves the image being drawn alone.
    picture = picture_;
  }
  QPainter painter(this);
  if (picture.isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  painter.drawImage(QPoint(0, 0), picture);
  // Area the picture does not cover yet (a resize before the next frame).
  if (picture.width() < width()) painter.fillRect(picture.width(), 0, width() - picture.width(), height(), Qt::black);
  if (picture.height() < height())
    painter.fillRect(0, picture.height(), width(), height() - picture.height(), Qt::black);
}

void VideoSurfaceWidget::resizeEvent(QResizeEvent* event) {
  std::lock_guard guard(mutex_);
  size_ = dshow::SIZE{event->size().width(), event->size().height()};
}

}  // namespace hlx::ui
