// The subscription list's records commands: its two filters and "显示所有",
// and the text and HTML exports.
#include <QAction>
#include <QMenu>

#include "records/list_kinds.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/popup_menu.h"
#include "ui/list_records_commands.h"
#include "ui/multi_subscribe_window.h"
#include "ui/subscription_run_controller.h"

namespace zentrova {

void MultiSubscribeWindow::ConnectRecordsCommands() {
  listRecords_ = std::make_unique<ListRecordsCommands>(
      program_, ListRecordsSetup{this, ui_.subscriptionList, ui_.statusBar, ui_.listMenu, &SubscriptionListKind(),
                                 [this] { return runs_->RefuseWhenBusy(); }});
  auto wire = [this](const char* entry, void (MultiSubscribeWindow::*handler)()) {
    if (QAction* action = MenuEntry(ui_.listMenu, entry)) connect(action, &QAction::triggered, this, handler);
  };
  wire("只看订阅成功", &MultiSubscribeWindow::ShowSucceededMenu_Selected);
  wire("只看订阅失败", &MultiSubscribeWindow::ShowFailedMenu_Selected);
  wire("显示所有", &MultiSubscribeWindow::ShowAllMenu_Selected);
  wire("保存为TXT", &MultiSubscribeWindow::SaveTxtMenu_Selected);
  wire("导出HTML文件", &MultiSubscribeWindow::ExportHtmlMenu_Selected);
}

void MultiSubscribeWindow::ShowSucceededMenu_Selected() { listRecords_->FilterBy(Gbk("只看订阅成功")); }
void MultiSubscribeWindow::ShowFailedMenu_Selected() { listRecords_->FilterBy(Gbk("只看订阅失败")); }
void MultiSubscribeWindow::ShowAllMenu_Selected() { listRecords_->ShowAll(); }
void MultiSubscribeWindow::SaveTxtMenu_Selected() { listRecords_->SaveTxt(); }
void MultiSubscribeWindow::ExportHtmlMenu_Selected() { listRecords_->ExportHtml(); }

}  // namespace zentrova
