// How the program ends, all of it in one place.
//
// The program ends when the main window closes (its close button, or anything else that closes it)
// or when the tray's "退出" is chosen. "退出" ends the process at once: no close events, no exit
// routine, since every setting is already on disk (each is written when its box changes).
// Closing the main window stops every run (no further row goes out, requests in flight are
// dropped) and ends the message loop at once, without waiting for the runs to drain. A run still
// dropping its requests uses the main window's list and view, so the window is then kept (hidden,
// not deleted) instead of waiting for it. Once the loop has ended the windows would be destroyed,
// and destroying a window whose run is still draining, or draining background work that waits on
// the network, would hold the process: so when a run is still going, or background work has not
// ended within kBackgroundGrace, the exit routine runs and the process ends at once. Otherwise
// the program returns from its entry and everything is destroyed in order.
#pragma once

#include <chrono>

class QWidget;

namespace zentrova {

struct ProgramContext;

// How long background work (a lookup waiting on the network, an import still reading) may take
// to end after the message loop has, before the process is ended without it.
inline constexpr std::chrono::milliseconds kBackgroundGrace{300};

// The main window is closing (its CanBeClosed): stops every run, keeps `mainWindow` while a run
// drains, and ends the message loop. The main window always closes.
void EndProgramOnMainWindowClose(ProgramContext& program, QWidget& mainWindow);

// The tray's "退出": ends the process at once.
void EndProgramNow(ProgramContext& program);

// Right after the message loop has ended: ends the process at once (after the exit routine)
// while a run is still going or background work outlasts the grace; returns otherwise.
void EndProgramAfterMessageLoop(ProgramContext& program);

}  // namespace zentrova
