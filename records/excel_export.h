// The two Excel exports of a list. Through the scratch database: the rows go
// into the table "Temp" of "Data/Data.dat" (SQLite, texts stored as UTF-8)
// inside one transaction, and the workbook (one sheet, a title row, one text
// row per list row) is written from the rows read back out of "Temp" (as GBK
// again, so the workbook is what the rows make). Through the template: the
// result list's rows under the titles of the template workbook's "Sheet1".
// Either way the workbook is built beside its target and renamed into place,
// so a failed export leaves an old file at that name whole.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/gbk_literal.h"
#include "foundation/text_table.h"

struct sqlite3;

namespace zentrova {

// The most list rows an export takes: a sheet's rows less the title row.
constexpr size_t kMaxExportRows = 65535;

// The connection to the scratch database "Data.dat" in the folder "Data" of
// the program folder. It stays open after a failed export, as a rolled-back
// connection does, and is closed after a successful one.
class ExportScratchDatabase {
 public:
  explicit ExportScratchDatabase(std::filesystem::path programFolder);
  ~ExportScratchDatabase();
  ExportScratchDatabase(const ExportScratchDatabase&) = delete;
  ExportScratchDatabase& operator=(const ExportScratchDatabase&) = delete;

  std::filesystem::path File() const;          // programFolder/Data/Data.dat
  std::filesystem::path SetAsideFile() const;  // programFolder/Data/Data.dat.bad
  bool Connected() const { return db_ != nullptr; }
  // Opens the file, creating the empty database when it is missing; never
  // makes the folder "Data". A file there that is no database is set aside
  // as "Data.dat.bad" (replacing an older one) and the database made afresh,
  // once; false when that fails too.
  bool Connect();
  // Closes the connection, sets the file aside as "Data.dat.bad" (replacing
  // an older one) and opens a new empty database; false when any step fails.
  bool SetAsideAndMakeAfresh();
  void Close();

  // Runs one statement (UTF-8) without results; false when the engine refuses it.
  bool Execute(const std::string& sql);
  sqlite3* Handle() const { return db_; }
  // Every statement text the export runs, in order (one entry per insert),
  // as GBK texts.
  void SetStatementLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }
  void Log(const std::string& sql) const {
    if (log_) log_(sql);
  }

 private:
  enum class OpenResult { kOpen, kNotADatabase, kFailed };
  OpenResult Open();

  std::filesystem::path folder_;
  sqlite3* db_ = nullptr;
  std::function<void(const std::string&)> log_;
};

enum class ListExportError {
  kNone,
  kTooManyRows,    // more than kMaxExportRows rows: nothing touched
  kConnectFailed,  // "连接临时数据库文件失败！"
  kCreateFailed,   // "创建数据库表失败！"
  kInsertFailed,   // "导入到临时数据表数据失败！"
  kExportFailed,   // "导出Excel文件失败！"
};

struct ListExportResult {
  ListExportError error = ListExportError::kNone;
  std::string detail;  // ASCII, why
  bool ok() const { return error == ListExportError::kNone; }
};

// The export through the scratch database into `target`, the statements in
// this order inside one transaction: drop table Temp (its failure ignored),
// create table Temp ([title] varchar, ...), one insert per row with the cells
// bound as parameters, then the rows read back and written as the workbook
// with one sheet named `sheetName` beside `target`. The transaction is
// committed before the workbook takes the name `target`, so an old file there
// stays whole on every failure; rolled back on a failure before the commit.
// When the engine finds the database damaged or no database at any
// statement, the file is set aside (SetAsideAndMakeAfresh) and the export
// runs once more on the new database.
ListExportResult ExportListThroughDatabase(ExportScratchDatabase& db, const std::vector<std::string>& titles,
                                           const std::vector<TextTable::Row>& rows, const std::string& sheetName,
                                           const std::filesystem::path& target);

// GBK message and title of a failure of the export above.
struct ExportFailureText {
  std::string text;
  std::string title;
};
ExportFailureText DatabaseExportFailureText(ListExportError error);

enum class TemplateExportError {
  kNone,
  kWriteFailed,  // the workbook could not be written: "数据库连接失败！"
  kRowsRefused,  // too many rows or a cell the format cannot hold: "导出数据失败！"
};

struct TemplateExportResult {
  TemplateExportError error = TemplateExportError::kNone;
  std::string detail;
  bool ok() const { return error == TemplateExportError::kNone; }
};

// The template workbook with `rows` (17 texts each) below row 1 of "Sheet1".
TemplateExportResult ExportListThroughTemplate(const std::vector<TextTable::Row>& rows,
                                               const std::filesystem::path& target);
// GBK message of a failure above, and of success ("恭喜您，导出成功！").
std::string TemplateExportMessage(TemplateExportError error);

// The proposed file name (GBK, no extension): 2016年08月06日09时05分07秒 and the suffix.
std::string DefaultExportName(const DateTime& now, std::string_view suffix);
// GBK suffixes: "查询记录" for the result and subscription lists, "单号" for the number list.
std::string ResultExportSuffix();
std::string NumberExportSuffix();

// An export of a list without rows.
inline constexpr GbkText kExcelExportEmptyText = GbkTextOf<"当前列表没有可导出的数据。">;

// Sheet names of the database road.
inline constexpr char kListExportSheet[] = "ZentrovaQQVantrel";
inline constexpr char kNumberExportSheet[] = "BYQQVantrel";

}  // namespace zentrova
