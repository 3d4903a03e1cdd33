#pragma once
// The program's composition root, second half: once the frame has made its
// panes and the playback side is wired (VRWireProgramPlayback), every hook,
// queue and service of the controllers, the export controllers, the export
// manager, the clip-open queue and the view service is given the program's
// real object. build/bin/Halvista and the tests that start the whole
// program run it through VRProgramOptions. GUI thread only.

class VRAppControl;
class VRMainFrame;

// Numbered message `number` through the program's message dialog. On the
// GUI thread it is shown and answered; any other thread only posts it to
// the GUI thread (it never waits for it) and gets 1, "not shown".
int VRShowProgramMessage(int number);

void VRWireProgramServices(VRAppControl& control, VRMainFrame& frame);
