// The records commands of one list window's popup menu: the list's filters
// and "显示所有", "保存为TXT" and "导出HTML文件". One object per list window
// (the main window's result list, the subscription window's list); it reads
// and writes the list through its table and shows what the user must see
// through the program's services.
//
// Work over the whole list (the snapshot, the deletions, the restore, an
// export's bytes) runs on a thread of its own while the window keeps
// painting; user input waits until it is done, so no other command runs
// in between.
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/list_filters.h"
#include "records/list_kinds.h"
#include "ui/controls/popup_menu.h"

class QAction;
class QMenu;
class QWidget;

namespace zentrova {

class PartStatusBar;
class ReportList;
class RunController;
struct ProgramContext;

struct ListRecordsSetup {
  QWidget* window = nullptr;          // parent of messages and dialogs
  ReportList* list = nullptr;
  PartStatusBar* statusBar = nullptr;  // part 3 shows the command's outcome
  QMenu* menu = nullptr;               // the popup that holds the entries
  const ListKind* kind = nullptr;      // columns, filters, snapshot file, text separator
  // Shows the run's refusal and returns true while a run writes into the
  // list; filters and "显示所有" are then refused.
  std::function<bool()> refuseWhenBusy;
};

class ListRecordsCommands : public QObject {
  Q_OBJECT
 public:
  ListRecordsCommands(ProgramContext& program, ListRecordsSetup setup);
  ~ListRecordsCommands() override;

  // The entries of the window's menu (ListMenuHead and the export rows) call
  // these. The filter entries and "显示所有" get their states here, from
  // creation on.
  // A filter by its menu entry (GBK); nothing for an entry the list lacks.
  void FilterBy(const std::string& entry);
  void ShowAll();
  void SaveTxt();
  void ExportHtml();

  const ListFilterSession& Session() const { return *session_; }

 private:
  // The filter entries and "显示所有" as the session's state says; all off
  // while `working`.
  void ApplyMenuState(bool working = false);
  QAction* Entry(const std::string& gbkText) const;
  void SetStatus(const std::string& text);

  ProgramContext& program_;
  ListRecordsSetup setup_;
  std::unique_ptr<ListFilterSession> session_;
};

// The commands of a list window's popup menu that every list window shares.
// The records commands and the run are made after the menu: they are looked
// up when an entry is chosen.
struct ListMenuCommands {
  const ListKind* kind = nullptr;
  std::function<ListRecordsCommands&()> records;
  std::function<RunController&()> runs;
  const char* importEntry = "";  // UTF-8: the run's import ("导入查询", "导入订阅")
  const char* rerunEntry = "";   // UTF-8: the run's re-run ("重新查询", "重新订阅")
  std::function<void()> copyNumber;
  std::function<void()> copyRow;
  std::function<void()> deleteRow;
  std::function<void()> deleteSelected;
};

// The rows every list window's popup menu begins with, each part closed by a
// divider: the kind's filters and "显示所有"; the run's import and re-run;
// "复制单号", "复制整行", "删除本条" and "删除选中".
std::vector<MenuRow> ListMenuHead(const ListMenuCommands& commands);
// "保存为TXT" and "导出HTML文件" of the list's records commands.
MenuRow SaveTxtRow(const ListMenuCommands& commands);
MenuRow ExportHtmlRow(const ListMenuCommands& commands);

// Runs `work` on a thread of its own and returns when it is done; meanwhile
// the UI thread keeps painting and running timers, but takes no user input.
void RunWhileWindowPaints(const std::function<void()>& work);

}  // namespace zentrova
