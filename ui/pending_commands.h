// Commands whose units are not built yet stand in their places, disabled, in
// every window that offers them, until the unit that carries a command wires
// it and takes its line off the one list in pending_commands.cpp.
#pragma once

class QWidget;

namespace zentrova {

// Disables the pending entries and buttons of `window` (found by the window's
// objectName and the controls' layout names).
void DisablePendingCommands(QWidget* window);

}  // namespace zentrova
