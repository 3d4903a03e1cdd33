#pragma once
// The folder of sample clips a first start can show without a camera card:
// two of the maker's MP4 movies (three seconds, stereo sound, a drop-frame
// time code), one raw KRX movie and one JPEG still, each of the scene in
// DemoScene.h through the lens the camera's lens block describes. Made by
// the project's own fixture builders and Debian's ffmpeg.
#include <string>
#include <vector>

namespace hlx::testdemo {

// The clips' file names, in the order they are made.
const std::vector<std::string>& DemoClipNames();

// The user's documents folder: XDG_DOCUMENTS_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset), with $HOME
// expanded; $HOME/Documents when it names none or names the home folder
// itself. Empty without a home.
std::string DocumentsFolder();

// "Halvista demo clips" in the documents folder.
std::string DefaultDemoFolder();

// Makes the folder when it does not exist yet: the clips are made in a
// hidden folder beside it, which takes the folder's name only when every
// clip is complete, so an interrupted run leaves no half folder (and the
// hidden folder of a run whose process is gone is removed). An existing
// folder is kept as it is. False with the reason when it cannot.
bool EnsureDemoFolder(const std::string& folder, std::string* error);

}  // namespace hlx::testdemo
