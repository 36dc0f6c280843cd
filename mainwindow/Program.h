// The program's start: the display it runs on, the main window and what is done before the
// message loop runs.
#pragma once

#include <memory>

namespace stowlark {

class TMainForm;

// With neither DISPLAY nor WAYLAND_DISPLAY set (cron, systemd timers, ssh sessions) an
// unattended run (-S) runs on Qt's offscreen platform; it also falls back to it when the
// display that is set, or the platform that QT_QPA_PLATFORM names, cannot be reached. False
// when there is no display and no unattended run: nothing could be shown. Call after the
// program's arguments are set and before the application object is built.
bool ChooseDisplayPlatform();

// Builds the main window, loads the application options, sets the English texts and shows
// the window unless the command line asks for a hidden start.
std::unique_ptr<TMainForm> StartMainWindow();

// The whole program: returns when the message loop ends.
int RunProgram(int argc, char** argv);

}  // namespace stowlark
