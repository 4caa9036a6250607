#include "ui/list_records_commands.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QMenu>

#include "engine/query_run.h"
#include "foundation/clock.h"
#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "records/list_export.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/report_list.h"
#include "ui/controls/status_bar.h"
#include "ui/excel_export_commands.h"
#include "ui/program_context.h"
#include "ui/run_controller.h"

namespace zentrova {
namespace {

const char* const kShowAllEntry = "显示所有";
const char* const kDivider = "----------------------";

}  // namespace

std::vector<MenuRow> ListMenuHead(ListWindowCommands& w, const ListKind& kind, const char* importEntry,
                                  const char* rerunEntry) {
  std::vector<MenuRow> rows;
  for (const ListFilter& filter : kind.filters) {
    rows.push_back({GbkToUtf8(filter.entry), [&w, entry = filter.entry] { w.ListRecords().FilterBy(entry); }});
  }
  rows.push_back({kShowAllEntry, [&w] { w.ListRecords().ShowAll(); }});
  rows.push_back({kDivider, {}});
  rows.push_back({importEntry, [&w] { w.ListRuns().ImportMenu_Selected(); }});
  rows.push_back({rerunEntry, [&w] { w.ListRuns().RerunMenu_Selected(); }});
  rows.push_back({kDivider, {}});
  rows.push_back({"复制单号", [&w] { w.CopyNumberMenu_Selected(); }});
  rows.push_back({"复制整行", [&w] { w.CopyRowMenu_Selected(); }});
  rows.push_back({"删除本条", [&w] { w.DeleteRowMenu_Selected(); }});
  rows.push_back({"删除选中", [&w] { w.DeleteSelectedMenu_Selected(); }});
  rows.push_back({kDivider, {}});
  return rows;
}

MenuRow SaveTxtRow(ListWindowCommands& w) {
  return {"保存为TXT", [&w] { w.ListRecords().SaveTxt(); }};
}

MenuRow ExportHtmlRow(ListWindowCommands& w) {
  return {"导出HTML文件", [&w] { w.ListRecords().ExportHtml(); }};
}

std::vector<MenuRow> NumberMenuRows(ListWindowCommands& w) {
  return {{"输入首尾单号", [&w] { w.RangeInputMenu_Selected(); }},
          {"粘贴", [&w] { w.PasteMenu_Selected(); }},
          {"复制全部", [&w] { w.CopyAllMenu_Selected(); }},
          {"清空单号", [&w] { w.ClearNumbersMenu_Selected(); }}};
}

ListRecordsCommands::ListRecordsCommands(ProgramContext& program, ListRecordsSetup setup)
    : QObject(nullptr),
      program_(program),
      setup_(std::move(setup)),
      session_(std::make_shared<ListFilterSession>(setup_.list->Table(), setup_.kind->filters,
                                                   program.programFolder / setup_.kind->snapshotFile,
                                                   setup_.kind->numberColumn)) {
  ZENTROVA_ASSERT_LAST_MEMBER(ListRecordsCommands, poster_);
  ApplyMenuState();
  // A rewrite of the whole list (a run's new rows, an import) ends a filtered
  // state: the entries change as soon as the view shows the new rows, and
  // again whenever the menu opens.
  connect(&setup_.list->Model(), &QAbstractItemModel::modelReset, this, &ListRecordsCommands::ListChanged);
  connect(setup_.menu, &QMenu::aboutToShow, this, &ListRecordsCommands::ListChanged);
}

void ListRecordsCommands::ListChanged() {
  if (working_) return;  // the filter or restore itself changes the list
  session_->EndIfListRewritten();
  ApplyMenuState();
}

ListRecordsCommands::~ListRecordsCommands() = default;

QAction* ListRecordsCommands::Entry(const std::string& gbkText) const { return MenuEntry(setup_.menu, FromGbk(gbkText)); }

void ListRecordsCommands::ApplyMenuState(bool working) {
  for (const ListFilter& filter : setup_.kind->filters) {
    Entry(filter.entry)->setEnabled(!working && session_->FiltersEnabled());
  }
  Entry(Gbk(kShowAllEntry))->setEnabled(!working && session_->ShowAllEnabled());
}

void ListRecordsCommands::SetStatus(const std::string& text) { setup_.statusBar->SetPartText(kMessagePart, text); }

void ListRecordsCommands::InBackground(std::function<void()> work, std::function<void()> then) {
  auto followOn = [this, then] {
    pause_.reset();
    then();
  };
  if (RunThenCallback(program_.background, poster_.GetHandle(), work, followOn)) {
    pause_ = std::make_unique<InputPause>();
    return;
  }
  work();  // the program is ending: the work runs here, the window waits
  followOn();
}

void ListRecordsCommands::FilterBy(const std::string& entry) {
  session_->EndIfListRewritten();
  const ListFilter* filter = session_->FindFilter(entry);
  if (!filter || !session_->FiltersEnabled() || Working()) return;
  if (setup_.refuseWhenBusy && setup_.refuseWhenBusy()) return;
  working_ = true;
  ApplyMenuState(true);  // no second filter while this one saves its snapshot
  auto result = std::make_shared<FilterResult>();
  InBackground([session = session_, filter, result] { *result = session->Filter(*filter); },
               [this, result] {
                 setup_.list->Model().RefreshNow();
                 working_ = false;
                 if (!result->snapshotSaved) SetStatus(kSnapshotSaveFailedText);
                 ApplyMenuState();
               });
}

void ListRecordsCommands::ShowAll() {
  if (session_->EndIfListRewritten()) ApplyMenuState();
  if (!session_->ShowAllEnabled() || Working()) return;
  if (setup_.refuseWhenBusy && setup_.refuseWhenBusy()) return;
  working_ = true;
  ApplyMenuState(true);
  auto result = std::make_shared<RestoreResult>(RestoreResult::Restored);
  InBackground([session = session_, result] { *result = session->ShowAll(); },
               [this, result] {
                 setup_.list->Model().RefreshNow();
                 working_ = false;
                 if (*result != RestoreResult::Restored) SetStatus(kSnapshotMissingText);
                 ApplyMenuState();
               });
}

void ListRecordsCommands::ReplaceForRerun(std::vector<TextTable::Row> rows) {
  // The run controller refuses a re-run while the list is busy, and the
  // program takes no input while a filter works: the session is ours here.
  working_ = true;  // the rows' new view is no rewrite that ends the filter
  session_->ReplaceForRerun(std::move(rows));
  working_ = false;
  ApplyMenuState();
}

void ListRecordsCommands::SaveTxt() {
  if (Working()) return;
  MessageBoxService& messages = *program_.services.messages;
  const std::shared_ptr<TextTable> table = setup_.list->SharedTable();
  if (table->RowCount() == 0) {
    messages.Show(setup_.window, kTextExportEmptyText);
    return;
  }
  const Clock& clock = program_.services.clock ? *program_.services.clock : GetSystemClock();
  // The file holds the rows as they stand when the command starts, whatever
  // changes while the question and the dialog are up: the snapshot shares
  // the rows' blocks, and the text is built from it as the file is written.
  auto rows = std::make_shared<const std::vector<PackedRow>>(table->RowSnapshot());
  const std::string defaultName = TextExportDefaultName(clock.Now());
  if (messages.Show(setup_.window, Gbk("请问：是否保存？ By：Ostrel"), Gbk("保存所有查询记录"),
                    MessageButtons::OkCancel) != MessageAnswer::Ok) {
    return;
  }
  FileDialogRequest request;
  request.filter = Gbk("文本文件(*.txt)|*.txt|");
  request.defaultSuffix = "txt";
  request.initialPath = std::filesystem::path(GbkToUtf8(defaultName));
  const std::optional<std::filesystem::path> path = program_.services.fileDialogs->AskSaveFile(setup_.window, request);
  if (!path) return;
  auto written = std::make_shared<bool>(false);
  InBackground(
      [rows, separator = setup_.kind->textSeparator, path = *path, written] {
        *written = WriteRowsAsText(*rows, separator, path);
      },
      [this, written] {
        program_.services.messages->Show(setup_.window, *written ? kTextExportSavedText : kTextExportFailedText);
      });
}

void ListRecordsCommands::ExportHtml() {
  if (Working()) return;
  MessageBoxService& messages = *program_.services.messages;
  if (messages.Show(setup_.window, Gbk("请问：是否保存？ By：Ostrel"), Gbk("查询记录"), MessageButtons::OkCancel) !=
      MessageAnswer::Ok) {
    return;
  }
  // ChooseHtmlFileAndExport
  const std::shared_ptr<TextTable> table = setup_.list->SharedTable();
  if (table->RowCount() == 0) {
    messages.Show(setup_.window, kHtmlExportEmptyText, Gbk("温馨提示"), MessageButtons::Ok, MessageIcon::Information);
    return;
  }
  const std::shared_ptr<const Clock> clock = program_.services.clock;
  const Clock& now = clock ? *clock : GetSystemClock();
  const std::filesystem::path folder = program_.programFolder / kHtmlFolder;
  std::error_code ignored;  // a folder that cannot be made shows in the dialog
  std::filesystem::create_directories(folder, ignored);
  FileDialogRequest request;
  request.filter = Gbk("Excel文件(*.html)|*.html");
  request.defaultSuffix = "html";
  request.initialPath = folder / GbkToUtf8(HtmlExportDefaultName(now.Now()));
  const std::optional<std::filesystem::path> path = program_.services.fileDialogs->AskSaveFile(setup_.window, request);
  if (!path) return;
  // Nothing opens the page, so status-bar part 3 names the file saved (no
  // message box either way); a failed write keeps any old file whole.
  auto written = std::make_shared<bool>(false);
  InBackground(
      [table, path = *path, clock, written] {
        *written = WriteListViewAsHtml(*table, path, true, clock ? *clock : GetSystemClock());
      },
      [this, path = *path, written] {
        SetStatus(*written ? SavedFileText(path) : Gbk("文件未能保存：") + Utf8ToGbk(path.string()));
      });
}

}  // namespace zentrova
