// The one list of commands that stand in their places, disabled, until the
// unit that carries the command wires it and takes its line off this list.
#include "ui/pending_commands.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QWidget>

#include "ui/controls/popup_menu.h"

namespace zentrova {

namespace {

// A popup-menu entry (`entry` set) or a button (`entry` null) named by its
// window's objectName and its layout name.
struct PendingCommand {
  const char* window;
  const char* control;
  const char* entry;
};

const PendingCommand kPendingCommands[] = {
    // Excel exports
    {"MainWindow", "菜单2", "导出Excel1"},
    {"MainWindow", "菜单2", "导出Excel2"},
    {"MultiSubscribeWindow", "菜单2", "导出Excel"},
};

}  // namespace

void DisablePendingCommands(QWidget* window) {
  const QString windowName = window->objectName();
  for (const PendingCommand& pending : kPendingCommands) {
    if (windowName != QLatin1String(pending.window)) continue;
    const QString control = QString::fromUtf8(pending.control);
    if (pending.entry) {
      if (QAction* action = MenuEntry(window->findChild<QMenu*>(control), pending.entry)) action->setEnabled(false);
    } else if (auto* button = window->findChild<QAbstractButton*>(control)) {
      button->setEnabled(false);
    }
  }
}

}  // namespace zentrova
