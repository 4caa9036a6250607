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
    // list filters and their snapshot
    {"MainWindow", "菜单2", "只看未签收"},
    {"MainWindow", "菜单2", "只看已签收"},
    {"MainWindow", "菜单2", "只看延误"},
    {"MainWindow", "菜单2", "只看登记疑难件"},
    {"MainWindow", "菜单2", "只看查询失败"},
    {"MainWindow", "菜单2", "显示所有"},
    {"MultiSubscribeWindow", "菜单2", "只看订阅成功"},
    {"MultiSubscribeWindow", "菜单2", "只看订阅失败"},
    {"MultiSubscribeWindow", "菜单2", "显示所有"},
    // number library and history
    {"MainWindow", "菜单2", "导入单号库数据"},
    {"MainWindow", "菜单2", "保存到单号库"},
    {"MainWindow", "菜单2", "删除单号库数据"},
    {"MainWindow", "菜单2", "保存本次查询记录"},
    {"MainWindow", "菜单2", "删除上次保存记录"},
    // exports
    {"MainWindow", "菜单2", "保存为TXT"},
    {"MainWindow", "菜单2", "导出Excel1"},
    {"MainWindow", "菜单2", "导出Excel2"},
    {"MainWindow", "菜单2", "导出HTML文件"},
    {"MultiSubscribeWindow", "菜单2", "保存为TXT"},
    {"MultiSubscribeWindow", "菜单2", "导出Excel"},
    {"MultiSubscribeWindow", "菜单2", "导出HTML文件"},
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
