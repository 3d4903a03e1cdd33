#pragma once
// The program's application object: InitInstance guards against a second
// program of the same user, hands the libraries their paths, builds the
// service manager, the application model, the application controller and
// the main frame, takes the command line, pushes the saved settings into
// the models, lays the panes out, opens the start folder or clip, shows the
// window and starts the usage survey and the processing logs. Everything
// that happens at closing is the main frame's. It frees what it owns in
// its destructor: the controller, then the model, then the service
// manager. GUI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/clips/MediaFileInfo.h"
#include "app/shell/seams/VRAppControlSeams.h"
#include "app/shell/frame/VRMainFrame.h"

class AppModel;
class CHalvista;
class VRAppControl;
class VRServiceManager;
class VRSingleInstance;

// What the program's start-up uses of its surroundings; tests replace
// single members.
struct CHalvistaOptions {
  // The neighbours of the application controller; the frame's window is
  // known when they are asked for.
  std::function<VRAppControlNeighbours(hlx::ui::WindowId mainWindow)> neighbours;
  VRMainFrameServices frameServices;
  // Where the single-instance guard lives (the user's private folder when
  // empty) and how long a second program waits before asking again.
  std::string instanceFolder;
  int raiseRetryDelayMs = 3000;
  // The libraries get their paths.
  bool runBindings = true;
  // A clip's main properties (VRHLXMediaInfor's when unset).
  std::function<void(const std::u16string& path, MediaFileInfo& record)> readMainProperty;
  // Whether an audio output exists (a sound server or a sound card when
  // unset).
  std::function<bool()> audioOutputAvailable;
  // Whether the window is shown at the end (tests look at it hidden).
  bool showWindow = true;
  // Called once the frame has made and bound its panes, before the start
  // folder or clip is opened: the program hands the panes' windows to the
  // playback side here.
  std::function<void(CHalvista& program)> panesMade;
};

// A sound-server socket of the user, or a sound card the kernel lists.
bool VRAudioOutputAvailable();

class CHalvista {
 public:
  explicit CHalvista(CHalvistaOptions options = {});
  ~CHalvista();
  CHalvista(const CHalvista&) = delete;
  CHalvista& operator=(const CHalvista&) = delete;

  // The arguments after the program's own; false when the program must end
  // (another program of the user runs, or the frame could not be made).
  bool InitInstance(const std::vector<std::u16string>& arguments);

  VRMainFrame* Frame() const { return frame_.get(); }
  AppModel* Model() const { return appModel_.get(); }
  VRAppControl* Control() const { return control_.get(); }
  VRServiceManager* Services() const { return serviceManager_.get(); }
  VRSingleInstance* Guard() const { return guard_.get(); }
  // What the command line gave.
  const std::u16string& StartFolder() const { return startFolder_; }
  const std::u16string& StartFile() const { return startFile_; }

 private:
  void ApplySettingsToModels();
  void OpenStartFolderOrFile();

  CHalvistaOptions options_;
  std::unique_ptr<VRSingleInstance> guard_;
  std::unique_ptr<VRServiceManager> serviceManager_;
  std::unique_ptr<AppModel> appModel_;
  std::unique_ptr<VRAppControl> control_;
  std::unique_ptr<VRMainFrame> frame_;
  std::u16string startFolder_;
  std::u16string startFile_;
};
