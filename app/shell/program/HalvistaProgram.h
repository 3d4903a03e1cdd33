#pragma once
// The program's own start-up pieces, shared by build/bin/Halvista and by the
// tests that start the whole program inside their process: the panes the
// frame asks its factory for, and the application object's options over the
// program's real neighbours (clip list, queues, export controllers, the
// playback side wired once the panes exist).
#include <memory>

#include "app/shell/program/CHalvista.h"

namespace hlx::ui {
class Poster;
}

// Registers the six panes with the frame's factory and gives the panes
// their way to the controller's parts; before the frame is made.
void VRRegisterProgramPanes();

// The options of the program's application object; `poster` is the Qt
// poster the main window's messages go through. Also offers the encoder
// host's software HEVC device, so it is made before the application
// object starts.
CHalvistaOptions VRProgramOptions(const std::shared_ptr<hlx::ui::Poster>& poster);
