// The popup menus' entries whose commands belong to units not built yet: they
// stand in their places, disabled, until the unit that carries the command
// wires it and takes its entry off this list.
#include <QAction>
#include <QMenu>

#include "ui/main_window.h"

namespace zentrova {

namespace {

const char* const kPendingResultEntries[] = {
    // Excel exports
    "导出Excel1", "导出Excel2"};

const char* const kPendingNumberEntries[] = {
    // the number-range input window
    "输入首尾单号"};

}  // namespace

QAction* MainWindow::MenuEntry(QMenu* menu, const char* utf8Text) {
  const QString text = QString::fromUtf8(utf8Text);
  for (QAction* action : menu->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

void MainWindow::DisablePendingMenuEntries() {
  for (const char* entry : kPendingResultEntries) {
    if (QAction* action = MenuEntry(ui_.resultMenu, entry)) action->setEnabled(false);
  }
  for (const char* entry : kPendingNumberEntries) {
    if (QAction* action = MenuEntry(ui_.numberMenu, entry)) action->setEnabled(false);
  }
}

}  // namespace zentrova
