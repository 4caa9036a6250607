// Popup menus of a window: menus named by the window's layout that open at the
// mouse pointer (moved 3 pixels right and down), built from rows of {text,
// command} in order. An entry of dashes stands as a plain divider entry without
// a command.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QString;
class QWidget;

namespace zentrova {

// One entry of a popup menu: its text (a UTF-8 literal) and the command it
// runs on the UI thread. Every entry but a divider has its command.
struct MenuRow {
  std::string text;
  std::function<void()> command;
};

// Whether `utf8Text` is a divider entry (dashes only).
bool IsMenuDivider(const std::string& utf8Text);

// A popup menu of `window` named `name`, one entry per row, each connected to
// its command for as long as `window` lives. A row other than a divider
// without a command is a fault of the code that builds the menu: it stops the
// program, so that building the window in any test shows it.
QMenu* BuildPopupMenu(QWidget* window, const char* name, std::vector<MenuRow> rows);

// The entry of `menu` with this text. Code that names an entry relies on it:
// a missing entry stops the program (a fault any test that builds the menu
// shows), never a command that silently does nothing.
QAction* MenuEntry(const QMenu* menu, const char* utf8Text);
QAction* MenuEntry(const QMenu* menu, const QString& text);

// Opens `menu` at the mouse pointer; it returns at once.
void PopupAtPointer(QMenu* menu);

}  // namespace zentrova
