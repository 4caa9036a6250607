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
  // The list's rows changed (the view was reset) or the menu opens: a list
  // rewritten since its filter is no longer filtered.
  void ListChanged();
  QAction* Entry(const std::string& gbkText) const;
  void SetStatus(const std::string& text);

  ProgramContext& program_;
  ListRecordsSetup setup_;
  std::unique_ptr<ListFilterSession> session_;
  bool working_ = false;  // a filter or "显示所有" is changing the list
};

// The commands a list window's menus run (the main window's result list, the
// multi-thread subscription window's list): one wiring of their rows serves
// every such window.
class ListWindowCommands {
 public:
  // The list's records commands and its run, made after the menus: looked up
  // when an entry is chosen.
  virtual ListRecordsCommands& ListRecords() const = 0;
  virtual RunController& ListRuns() const = 0;
  virtual void CopyNumberMenu_Selected() = 0;
  virtual void CopyRowMenu_Selected() = 0;
  virtual void DeleteRowMenu_Selected() = 0;
  virtual void DeleteSelectedMenu_Selected() = 0;
  virtual void RangeInputMenu_Selected() = 0;
  virtual void PasteMenu_Selected() = 0;
  virtual void CopyAllMenu_Selected() = 0;
  virtual void ClearNumbersMenu_Selected() = 0;

 protected:
  ~ListWindowCommands() = default;
};

// The rows every list window's popup menu begins with, each part closed by a
// divider: the kind's filters and "显示所有"; the run's import and re-run
// (`importEntry`, `rerunEntry`, UTF-8); "复制单号", "复制整行", "删除本条" and
// "删除选中".
std::vector<MenuRow> ListMenuHead(ListWindowCommands& window, const ListKind& kind, const char* importEntry,
                                  const char* rerunEntry);
// "保存为TXT" and "导出HTML文件" of the list's records commands.
MenuRow SaveTxtRow(ListWindowCommands& window);
MenuRow ExportHtmlRow(ListWindowCommands& window);
// The number box's menu: "输入首尾单号", "粘贴", "复制全部", "清空单号".
std::vector<MenuRow> NumberMenuRows(ListWindowCommands& window);

// Runs `work` on a thread of its own and returns when it is done; meanwhile
// the UI thread keeps painting and running timers, but takes no user input.
void RunWhileWindowPaints(const std::function<void()>& work);

}  // namespace zentrova
