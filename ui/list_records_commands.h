// The records commands of one list window's popup menu: the list's filters
// and "显示所有", "保存为TXT" and "导出HTML文件". One object per list window
// (the main window's result list, the subscription window's list); it reads
// and writes the list through its table and shows what the user must see
// through the program's services.
//
// Work over the whole list (the snapshot, the deletions, the restore, an
// export's bytes) runs in the background while the window keeps painting;
// the program takes no input until it is done, so no other command runs in
// between. The commands return at once; the rest of a command follows on the
// UI thread when its work is done.
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/list_filters.h"
#include "records/list_kinds.h"
#include "ui/controls/input_pause.h"
#include "ui/controls/popup_menu.h"
#include "ui/controls/ui_poster.h"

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
  // Each does nothing while a command of this list is still working.
  void FilterBy(const std::string& entry);
  void ShowAll();
  void SaveTxt();
  void ExportHtml();
  // The list's re-run puts its rows in here: a filtered list stays filtered,
  // and "显示所有" then brings every row back with the re-run rows in their
  // places (ListFilterSession::ReplaceForRerun).
  void ReplaceForRerun(std::vector<TextTable::Row> rows);

  // A command's work is out (until its follow-on has run).
  bool Working() const { return pause_ != nullptr; }

 private:
  // The filter entries and "显示所有" as the session's state says; all off
  // while `working`.
  void ApplyMenuState(bool working = false);
  // The list's rows changed (the view was reset) or the menu opens: a list
  // rewritten since its filter is no longer filtered.
  void ListChanged();
  QAction* Entry(const std::string& gbkText) const;
  void SetStatus(const std::string& text);
  // Runs `work` in the background with the program's input paused, then
  // `then` here. `work` must own what it touches: it may outlive this object
  // (its follow-on is then dropped).
  void InBackground(std::function<void()> work, std::function<void()> then);

  ProgramContext& program_;
  ListRecordsSetup setup_;
  std::shared_ptr<ListFilterSession> session_;
  bool working_ = false;  // a filter or "显示所有" is changing the list
  std::unique_ptr<InputPause> pause_;
  UiPoster poster_;  // last (checked): drops a follow-on that arrives after this object is gone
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

}  // namespace zentrova
