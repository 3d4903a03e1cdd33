#pragma once
// Qt's own warnings (a missing launcher, a font, a runtime folder's mode)
// are texts for the developer's eye: they go to the debug trace, silent
// unless HALVISTA_DEBUG=1, as the program's own debug output does, and
// never to the terminal of a person using the program.
namespace hlx::ui {

// Sends every Qt message of this process to the debug trace from now on.
// A fatal message still ends the process, as Qt's own handler does.
void RouteQtMessagesToDebugTrace();

}  // namespace hlx::ui
