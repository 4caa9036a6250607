#include "ui/controls/popup_menu.h"

#include <QCursor>
#include <QMenu>

namespace zentrova {

QMenu* BuildPopupMenu(QWidget* window, const char* name, std::initializer_list<const char*> entries) {
  auto* menu = new QMenu(window);
  menu->setObjectName(QString::fromUtf8(name));
  for (const char* entry : entries) menu->addAction(QString::fromUtf8(entry));
  return menu;
}

QAction* MenuEntry(const QMenu* menu, const char* utf8Text) {
  if (!menu) return nullptr;
  const QString text = QString::fromUtf8(utf8Text);
  for (QAction* action : menu->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

void PopupAtPointer(QMenu* menu) { menu->popup(QCursor::pos() + QPoint(3, 3)); }

}  // namespace zentrova
