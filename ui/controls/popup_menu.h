// Popup menus of a window: menus named by the window's layout that open at the
// mouse pointer (moved 3 pixels right and down). Entries are given in order; an
// entry of dashes stands as a plain divider entry without a command.
#pragma once

#include <initializer_list>

class QAction;
class QMenu;
class QWidget;

namespace zentrova {

// A popup menu of `window` named `name`, with one entry per text (UTF-8 literals).
QMenu* BuildPopupMenu(QWidget* window, const char* name, std::initializer_list<const char*> entries);

// The entry of `menu` with this text (a UTF-8 literal); nullptr when none.
QAction* MenuEntry(const QMenu* menu, const char* utf8Text);

// Opens `menu` at the mouse pointer; it returns at once.
void PopupAtPointer(QMenu* menu);

}  // namespace zentrova
