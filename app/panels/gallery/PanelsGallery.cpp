// Renders the panels to PNG files, for a person to look at (under Xvfb or
// offscreen):  panels_gallery OUT [--scale S]
// OUT is a folder (made when missing); S is the screen factor to lay out at
// (1.0 when not given). The settings content is drawn at its full height,
// once per page.
#include "app/panels/CDlgScrollable.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace {

// The content 300 units wide and one pixel taller than its pages, so it
// shows everything without a scroll bar.
bool RenderSettings(const QString& file, bool development) {
  AppModel app;
  app.settingModel->SettingMode = development ? 1 : 0;
  CDlgScrollable content;
  content.BindModels(&app, nullptr);
  content.ShowVideoPage(development ? kVRShowHide : kVRShowShow, 0);
  content.ShowDevelopmentPage(development ? kVRShowShow : kVRShowHide);
  content.resize(hlx::ui::ScaleX(300), content.ContentHeightPixels() + 1);
  content.show();
  QCoreApplication::processEvents();
  const bool saved = content.grab().save(file, "PNG");
  content.close();
  content.DetachModels();
  return saved;
}

std::optional<double> ParseScale(const char* text) {
  double value = 0;
  const char* end = text + std::strlen(text);
  const auto [last, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || last != end || !(value > 0.0) || value > 8.0) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--scale") == 0)) {
    std::fprintf(stderr, "usage: panels_gallery OUT [--scale S]\n");
    return 2;
  }
  double scale = 1.0;
  if (argc == 4) {
    const auto parsed = ParseScale(argv[3]);
    if (!parsed) {
      std::fprintf(stderr, "panels_gallery: the scale must be a number above 0 and at most 8\n");
      return 2;
    }
    scale = *parsed;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // The gallery lies in build/tests; the text library and the control
  // images in build/bin.
  GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
  hlx::ui::ScopedDpi dpi(scale);

  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.absolutePath())) {
    std::fprintf(stderr, "panels_gallery: cannot make the folder %s\n", argv[1]);
    return 1;
  }
  struct View {
    const char* file;
    std::function<bool(const QString&)> render;
  };
  const View views[] = {
      {"settings-video.png", [](const QString& f) { return RenderSettings(f, false); }},
      {"settings-development.png", [](const QString& f) { return RenderSettings(f, true); }},
  };
  int failed = 0;
  for (const View& view : views) {
    const QString file = out.filePath(QString::fromLatin1(view.file));
    if (view.render(file)) {
      std::printf("%s\n", file.toLocal8Bit().constData());
    } else {
      std::fprintf(stderr, "panels_gallery: could not render %s\n", view.file);
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
