#pragma once
// The video surface: a widget that a presenter draws frames on from its own
// threads. Present composes the picture (border colour, then the frame's
// source rectangle copied by nearest pixels into the destination) into an
// RGB32 image on the calling thread, and a queued call repaints the widget
// with it on the GUI thread. The widget is the presenter's video window:
// the owner hands it to the presenter and takes it back (a null window)
// before destroying it.
#include <QImage>
#include <QWidget>

#include <mutex>

#include "platform/dshow/VideoPresenter.h"

namespace hlx::ui {

class VideoSurfaceWidget final : public QWidget, public dshow::IVideoSurface {
 public:
  explicit VideoSurfaceWidget(QWidget* parent = nullptr);
  ~VideoSurfaceWidget() override;

  // Any thread.
  bool GetClientSize(dshow::SIZE* size) override;
  dshow::HRESULT Present(const dshow::SurfaceFrame* frame, const dshow::RECT& source,
                         const dshow::RECT& destination, std::uint32_t border) override;

  // The picture last composed (a copy), for looking at it.
  QImage Picture() const;
  // GUI thread: forgets the picture, so the surface shows black until the
  // next frame is presented.
  void ClearPicture();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  mutable std::mutex mutex_;
  dshow::SIZE size_;
  QImage picture_;  // Format_RGB32, the size of the widget when it was composed
};

// Copies `source` of `frame` into `destination` of `target` (RGB32) by
// nearest pixels, after filling `target` with `border`. Parts outside either
// image are left out.
void ComposeSurfacePicture(QImage& target, const dshow::SurfaceFrame* frame, const dshow::RECT& source,
                           const dshow::RECT& destination, std::uint32_t border);

}  // namespace hlx::ui
