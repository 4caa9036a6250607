// The copy and delete commands that a window's report list offers in its popup
// menu (the main window's result list, the subscription list): they work on
// the list's first selected row, or on every selected row, and answer a
// missing selection with "请选择一条！" titled "提示：". Rows are deleted by
// id and the others keep their "序号" cells as they were. UI thread only.
#pragma once

#include <string>

#include "ui/controls/report_list.h"
#include "ui/controls/services.h"
#include "ui/controls/status_bar.h"

namespace zentrova {

struct ListCommandTarget {
  QWidget* window = nullptr;
  ReportList* list = nullptr;
  PartStatusBar* statusBar = nullptr;  // its part 3 takes the copy messages
  const UiServices* services = nullptr;
};

// Column 2 ("快递单号") of the first selected row; empty when none is selected.
std::string SelectedListNumber(const ListCommandTarget& target);
void ShowSelectOneMessage(const ListCommandTarget& target);

// Clipboard := the selected number; part 3 says so; the message when it is empty.
void CopySelectedNumber(const ListCommandTarget& target);
// Clipboard := `rowText` (the selected row's text); part 3 names the number;
// the message when it is empty.
void CopySelectedRowText(const ListCommandTarget& target, const std::string& rowText);
// Deletes the first selected row, or every selected row; the message when the
// first selected row has no number.
void DeleteFirstSelectedRow(const ListCommandTarget& target);
void DeleteSelectedRows(const ListCommandTarget& target);

}  // namespace zentrova
