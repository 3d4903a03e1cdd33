#pragma once
// The end of the desktop session: SIGTERM (sent at log-out) and SIGHUP (the
// terminal or session gone) close the program as File > Exit does, on the
// GUI thread, so the window placement, the mode and the clips' pending
// settings are saved. Nothing waits for a person then: a message the close
// would show (a side-car that cannot be written) goes to the debug trace,
// answered with its first button. A close that does not end the program within
// `boundMs` (a question left open, a job that does not stop) or a second
// signal ends the event loop without waiting further.
//
// Installed once, before the event loop runs; a signal that arrives before
// the frame exists is handled once the loop runs.
void VRCloseOnSessionEndSignals(int boundMs = 10000);
