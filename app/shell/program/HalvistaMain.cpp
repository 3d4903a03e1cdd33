// The program Halvista: the Qt application, the poster through which
// worker threads reach the GUI, and the application object's start-up over
// the program's neighbours (HalvistaProgram.cpp). Without a display it says
// so in one line and ends.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/moviekit/VRMainWindowPoster.h"
#include "app/shell/program/CHalvista.h"
#include "app/shell/program/HalvistaProgram.h"
#include "app/shell/frame/VRSessionEndSignals.h"
#include "platform/ui/MessageTrace.h"
#include "platform/ui/Poster.h"

namespace {

bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fprintf(stderr, "Halvista: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)\n");
    return 1;
  }
  // Qt's warnings while it starts (a runtime folder it does not like, say)
  // go to the debug trace as its later ones do.
  hlx::ui::RouteQtMessagesToDebugTrace();
  QApplication application(argc, argv);
  VRCloseOnSessionEndSignals();
  auto poster = std::make_shared<hlx::ui::Poster>();
  hlx::ui::SetMessagePoster(poster);

  VRRegisterProgramPanes();
  CHalvistaOptions options = VRProgramOptions(poster);

  // The arguments after the program's own, as UTF-16.
  std::vector<std::u16string> arguments;
  const QStringList all = QCoreApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdU16String());

  int status = 0;
  {
    CHalvista program(std::move(options));
    if (!program.InitInstance(arguments)) {
      VRSetMainWindowPoster(nullptr);
      return 0;
    }
    status = QApplication::exec();
    VRSetMainWindowPoster(nullptr);
  }
  hlx::ui::SetMessagePoster(nullptr);
  return status;
}
