// Plays the colour-bar scene in a window on the display (run under Xvfb),
// saves what the screen shows of the window to the named PNG file and checks
// it. Exit status 0 when the picture is right.
#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <cstdio>

#include "app/playback/tests/surface/ColourBarScene.h"

using namespace hlx::playback::scene;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <screenshot.png>\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  hlx::ui::VideoSurfaceWidget surface;
  surface.setWindowTitle("Video surface");
  surface.setFixedSize(kSurfaceWidth, kSurfaceHeight);
  surface.show();
  for (int i = 0; i < 50; ++i) QApplication::processEvents();
  std::string why;
  if (!PlayColourBars(surface, &why)) {
    std::fprintf(stderr, "playback failed: %s\n", why.c_str());
    return 1;
  }
  surface.repaint();
  QApplication::processEvents();
  QScreen* screen = surface.screen();
  const QImage shot = screen->grabWindow(surface.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  const std::string wrong = CheckLetterbox(shot);
  std::printf("%s: %dx%d, %s\n", argv[1], shot.width(), shot.height(), wrong.empty() ? "letterbox as expected" : wrong.c_str());
  return wrong.empty() ? 0 : 1;
}
