/*
 * Builds QMenu popups from rows of text and command, connecting each entry that is not a divider
 * to its command. Entries are found by their exact text, and qFatal stops the program when an
 * entry is missing or when a non-divider row lacks its command.
 */
#include "ui/controls/popup_menu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QtGlobal>

namespace zentrova {

bool IsMenuDivider(const std::string& utf8Text) {
  return !utf8Text.empty() && utf8Text.find_first_not_of('-') == std::string::npos;
}

QMenu* BuildPopupMenu(QWidget* window, const char* name, std::vector<MenuRow> rows) {
  auto* menu = new QMenu(window);
  menu->setObjectName(QString::fromUtf8(name));
  for (MenuRow& row : rows) {
    QAction* action = menu->addAction(QString::fromStdString(row.text));
    // A divider still gets an action showing its dashes, added before this check, so the menu's
    // entries keep the order of the rows.
    if (IsMenuDivider(row.text)) continue;
    if (!row.command) qFatal("popup menu %s: entry %s has no command", name, row.text.c_str());
    // With the window as context, the command is no longer called once the window is destroyed.
    QObject::connect(action, &QAction::triggered, window, std::move(row.command));
  }
  return menu;
}

QAction* MenuEntry(const QMenu* menu, const QString& text) {
  if (menu) {
    for (QAction* action : menu->actions()) {
      if (action->text() == text) return action;
    }
  }
  qFatal("popup menu %s has no entry %s", menu ? qPrintable(menu->objectName()) : "(none)", qPrintable(text));
  // qFatal does not return; this line only satisfies the return type.
  return nullptr;
}

QAction* MenuEntry(const QMenu* menu, const char* utf8Text) { return MenuEntry(menu, QString::fromUtf8(utf8Text)); }

void PopupAtPointer(QMenu* menu) { menu->popup(QCursor::pos() + QPoint(3, 3)); }

}  // namespace zentrova
