/*
 * Provides copy and delete commands for a report list, each keyed on the number cell of its first
 * selected row. An empty cell counts as no selection and brings up the select-one message.
 */
#include "ui/list_commands.h"

#include "engine/run_view.h"
#include "ui/controls/gbk_text.h"

namespace zentrova {

namespace {
constexpr int kNumberColumn = 2;
}  // namespace

std::string SelectedListNumber(const ListCommandTarget& target) {
  return target.list->CellText(target.list->FirstSelectedRow(), kNumberColumn);
}

void ShowSelectOneMessage(const ListCommandTarget& target) {
  target.services->messages->Show(target.window, Gbk("请选择一条！"), Gbk("提示："));
}

void CopySelectedNumber(const ListCommandTarget& target) {
  const std::string number = SelectedListNumber(target);
  target.services->clipboard->SetText(number);
  target.statusBar->SetPartText(kMessagePart, Gbk("快递单号：") + number + Gbk(" 的单号已为您复制！"));
  // The clipboard and the status text are set before this check, so with no selection they still
  // change, and the message follows.
  if (number.empty()) ShowSelectOneMessage(target);
}

void CopySelectedRowText(const ListCommandTarget& target, const std::string& rowText) {
  const std::string number = SelectedListNumber(target);
  target.services->clipboard->SetText(rowText);
  target.statusBar->SetPartText(kMessagePart, Gbk("快递单号：") + number + Gbk(" 的整行信息已为您复制！"));
  if (number.empty()) ShowSelectOneMessage(target);
}

void DeleteFirstSelectedRow(const ListCommandTarget& target) {
  if (SelectedListNumber(target).empty()) {
    ShowSelectOneMessage(target);
    return;
  }
  // Removes the row by its id rather than its position, then refreshes the view so the removal
  // shows.
  target.list->Table().RemoveRows({target.list->RowId(target.list->FirstSelectedRow())});
  target.list->Model().RefreshNow();
}

void DeleteSelectedRows(const ListCommandTarget& target) {
  // Only the first selected row's number is checked before every selected row is removed.
  if (SelectedListNumber(target).empty()) {
    ShowSelectOneMessage(target);
    return;
  }
  target.list->Table().RemoveRows(target.list->SelectedIds());
  target.list->Model().RefreshNow();
}

}  // namespace zentrova
