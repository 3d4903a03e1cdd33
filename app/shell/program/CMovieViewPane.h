#pragma once
// The movie view as the main frame's pane, over the program's services (the
// still-image service, the stabilisation queue, the player) and tied to the
// application controller: composition code, so it lives with the program.
class QWidget;
struct VRPaneContext;

// Registered under "MovieView" by RegisterMovieViewPane.
QWidget* MakeMovieViewPane(const VRPaneContext& context);
void RegisterMovieViewPane();
