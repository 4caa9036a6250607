// The popup menus' entries whose commands belong to units not built yet: they
// stand in their places, disabled, until the unit that carries the command
// wires it and takes its entry off this list.
#include <QAction>
#include <QMenu>

#include "ui/main_window.h"

namespace zentrova {

namespace {

const char* const kPendingResultEntries[] = {
    // list filters and their snapshot
    "只看未签收", "只看已签收", "只看延误", "只看登记疑难件", "只看查询失败", "显示所有",
    // number library and history
    "导入单号库数据", "保存到单号库", "删除单号库数据", "保存本次查询记录", "删除上次保存记录",
    // exports
    "保存为TXT", "导出HTML文件"};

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
