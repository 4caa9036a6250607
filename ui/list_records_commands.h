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

#include "records/list_filters.h"
#include "records/list_kinds.h"
#include "ui/controls/input_pause.h"
#include "ui/controls/ui_poster.h"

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
  // Each does nothing while a command of this list is still working.
  void FilterBy(const std::string& entry);
  void ShowAll();
  void SaveTxt();
  void ExportHtml();

  // A command's work is out (until its follow-on has run).
  bool Working() const { return pause_ != nullptr; }
  const ListFilterSession& Session() const { return *session_; }

 private:
  // The filter entries and "显示所有" as the session's state says; all off
  // while `working`.
  void ApplyMenuState(bool working = false);
  QAction* Entry(const std::string& gbkText) const;
  void SetStatus(const std::string& text);
  // Runs `work` in the background with the program's input paused, then
  // `then` here. `work` must own what it touches: it may outlive this object
  // (its follow-on is then dropped).
  void InBackground(std::function<void()> work, std::function<void()> then);

  ProgramContext& program_;
  ListRecordsSetup setup_;
  std::shared_ptr<ListFilterSession> session_;
  std::unique_ptr<InputPause> pause_;
  UiPoster poster_;  // last: drops a follow-on that arrives after this object is gone
};

}  // namespace zentrova
