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

#include "records/list_filters.h"
#include "records/list_kinds.h"

class QAction;
class QMenu;
class QWidget;

namespace zentrova {

class PartStatusBar;
class ReportList;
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

  // The window connects its menu entries to its handlers, which call these.
  // The filter entries and "显示所有" get their states here, from creation on.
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

// Runs `work` on a thread of its own and returns when it is done; meanwhile
// the UI thread keeps painting and running timers, but takes no user input.
void RunWhileWindowPaints(const std::function<void()>& work);

}  // namespace zentrova
