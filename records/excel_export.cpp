#include "records/excel_export.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <system_error>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "foundation/gbk_literal.h"
#include "records/xls/xls_writer.h"
#include "records/xls_templates.h"

namespace zentrova {
namespace {

// GBK texts of the exports.
constexpr GbkText kFailedTitle = GbkTextOf<"失败">;
constexpr GbkText kConnectFailed = GbkTextOf<"连接临时数据库文件失败！">;
constexpr GbkText kCreateFailed = GbkTextOf<"创建数据库表失败！">;
constexpr GbkText kInsertFailed = GbkTextOf<"导入到临时数据表数据失败！">;
constexpr GbkText kExportFailed = GbkTextOf<"导出Excel文件失败！">;
constexpr GbkText kTemplateConnectFailed = GbkTextOf<"数据库连接失败！">;
constexpr GbkText kTemplateRowsFailed = GbkTextOf<"导出数据失败！">;
constexpr GbkText kTemplateDone = GbkTextOf<"恭喜您，导出成功！">;

// A column title as an SQL name: "[title]", or a double-quoted name when the
// title holds a "]" that would end the brackets.
std::string ColumnName(const std::string& title) {
  if (title.find(']') == std::string::npos) return "[" + title + "]";
  std::string quoted = "\"";
  for (char c : title) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// A statement prepared once and finalised with its scope.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) { sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string EngineError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "no connection"; }

// The engine holds texts as UTF-8 (so that sqlite3 and every other tool
// reads "Data.dat" right); the program's texts are GBK. They cross here, and
// only here. ASCII is the same in both and is passed through as it is.
bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string ToEngine(std::string_view gbk) { return IsAscii(gbk) ? std::string(gbk) : GbkToUtf8(gbk); }
std::string FromEngine(std::string_view utf8) { return IsAscii(utf8) ? std::string(utf8) : Utf8ToGbk(utf8); }

}  // namespace

ExportScratchDatabase::ExportScratchDatabase(std::filesystem::path programFolder) : folder_(std::move(programFolder)) {}

ExportScratchDatabase::~ExportScratchDatabase() { Close(); }

std::filesystem::path ExportScratchDatabase::File() const { return folder_ / "Data" / "Data.dat"; }

std::filesystem::path ExportScratchDatabase::SetAsideFile() const { return folder_ / "Data" / "Data.dat.bad"; }

ExportScratchDatabase::OpenResult ExportScratchDatabase::Open() {
  const std::filesystem::path file = File();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    Close();
    return OpenResult::kFailed;
  }
  // A scratch table: the rollback journal keeps the file whole if the
  // program stops mid-export.
  // A page cache that holds a full export's table, so that the transaction
  // does not spill pages (each spill syncs the journal) before it commits.
  if (!Execute("PRAGMA journal_mode=DELETE") || !Execute("PRAGMA synchronous=NORMAL") ||
      !Execute("PRAGMA cache_size=-32768") ||
      !Execute("PRAGMA schema_version")) {  // reads the file: a file that is no database fails here
    const int code = sqlite3_errcode(db_);
    Close();
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? OpenResult::kNotADatabase : OpenResult::kFailed;
  }
  return OpenResult::kOpen;
}

bool ExportScratchDatabase::Connect() {
  if (db_) return true;
  std::error_code ec;
  // The folder is not made here: without "Data" the connection fails.
  if (!std::filesystem::is_directory(File().parent_path(), ec)) return false;
  const OpenResult opened = Open();
  if (opened != OpenResult::kNotADatabase) return opened == OpenResult::kOpen;
  return SetAsideAndMakeAfresh();
}

bool ExportScratchDatabase::SetAsideAndMakeAfresh() {
  // A file of that name that is no database, or a damaged one, would fail
  // every export: the database is scratch, so the file is set aside as
  // "Data.dat.bad" (replacing an older one), with any journal of its, and the
  // database is made afresh.
  Close();
  const std::filesystem::path file = File();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return false;
  std::filesystem::rename(file, SetAsideFile(), ec);
  if (ec) return false;
  std::filesystem::path journal = file;
  journal += "-journal";
  std::filesystem::remove(journal, ec);
  return Open() == OpenResult::kOpen;
}

void ExportScratchDatabase::Close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool ExportScratchDatabase::Execute(const std::string& sql) {
  if (!db_) return false;
  Statement statement(db_, sql);
  if (!statement) return false;
  int rc = SQLITE_ROW;
  while (rc == SQLITE_ROW) rc = sqlite3_step(statement.get());
  return rc == SQLITE_DONE;
}

namespace {

// How one run of the export ended: its result, and whether the engine found
// the database file damaged or no database at all (which makes it afresh).
struct Attempt {
  ListExportResult result;
  bool damaged = false;
};

bool IsDamage(int engineCode) {
  const int primary = engineCode & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// A failure that is not the engine's: the transaction rolled back.
Attempt RollBack(ExportScratchDatabase& db, ListExportError error, std::string detail) {
  db.Log("ROLLBACK");
  db.Execute("ROLLBACK");
  return {ListExportResult{error, std::move(detail)}, false};
}

// The engine refused the last statement: its answer, taken before the
// rollback overwrites it, says whether the file is damaged.
Attempt RollBack(ExportScratchDatabase& db, ListExportError error) {
  const int code = db.Handle() ? sqlite3_extended_errcode(db.Handle()) : SQLITE_OK;
  Attempt attempt = RollBack(db, error, EngineError(db.Handle()));
  attempt.damaged = IsDamage(code);
  return attempt;
}

// Runs one statement of the export, written in UTF-8; the log gets its GBK text.
bool RunLogged(ExportScratchDatabase& db, const std::string& sql) {
  db.Log(FromEngine(sql));
  return db.Execute(sql);
}

// Step 1: the rows into a new table "Temp", inside a transaction that stays
// open: drop table Temp (its failure ignored unless the file is damaged),
// create table Temp ([title] varchar, ...), one insert per row with the cells
// bound as parameters.
Attempt StageRows(ExportScratchDatabase& db, const std::vector<std::string>& titles,
                  const std::vector<TextTable::Row>& rows) {
  std::string columns, definitions;
  for (const std::string& title : titles) {
    const std::string name = ColumnName(ToEngine(title));
    columns += name + ",";
    definitions += name + " varchar,";
  }
  if (!columns.empty()) columns.pop_back();
  if (!definitions.empty()) definitions.pop_back();

  db.Log("BEGIN");
  if (!db.Execute("BEGIN")) return {{ListExportError::kConnectFailed, EngineError(db.Handle())}, false};
  // Fails when there is no such table, which is fine; a damaged table would
  // stay and refuse the create below.
  if (!RunLogged(db, "drop table Temp") && IsDamage(sqlite3_extended_errcode(db.Handle()))) {
    return RollBack(db, ListExportError::kCreateFailed);
  }
  if (!RunLogged(db, "create table Temp (" + definitions + ")")) return RollBack(db, ListExportError::kCreateFailed);

  std::string placeholders;
  for (size_t i = 0; i < titles.size(); ++i) placeholders += i == 0 ? "?" : ",?";
  const std::string insert = "insert into Temp (" + columns + ") values (" + placeholders + ")";
  const std::string insertLogged = FromEngine(insert);
  Statement statement(db.Handle(), insert);
  std::vector<std::string> converted(titles.size());  // cells that are not ASCII, in UTF-8
  for (const TextTable::Row& row : rows) {
    db.Log(insertLogged);
    if (!statement) return RollBack(db, ListExportError::kInsertFailed);
    sqlite3_reset(statement.get());
    for (size_t c = 0; c < titles.size(); ++c) {
      std::string_view cell = c < row.size() ? std::string_view(row[c]) : std::string_view();
      if (!IsAscii(cell)) {
        converted[c] = GbkToUtf8(cell);
        cell = converted[c];
      }
      // The bytes stay put until the step below has run.
      sqlite3_bind_text(statement.get(), static_cast<int>(c + 1), cell.empty() ? "" : cell.data(),
                        static_cast<int>(cell.size()), SQLITE_STATIC);
    }
    if (sqlite3_step(statement.get()) != SQLITE_DONE) return RollBack(db, ListExportError::kInsertFailed);
  }
  return {};
}

// GBK texts kept in blocks that never move (a block is never filled past its
// capacity, a deque never moves its blocks), so the sheet can hold views of
// them: no string per cell.
class TextBlocks {
 public:
  std::string_view Keep(std::string_view text) {
    if (text.empty()) return {};
    constexpr size_t kBlock = size_t{1} << 20;
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < text.size()) {
      blocks_.emplace_back().reserve(std::max(kBlock, text.size()));
    }
    std::string& block = blocks_.back();
    const size_t at = block.size();
    block.append(text);  // within its capacity: earlier views stay valid
    return std::string_view(block).substr(at, text.size());
  }
  // A text the engine gave (UTF-8), kept as GBK.
  std::string_view KeepFromEngine(const char* text, size_t size) {
    const std::string_view utf8(text ? text : "", text ? size : 0);
    if (IsAscii(utf8)) return Keep(utf8);
    return Keep(Utf8ToGbk(utf8));
  }

 private:
  std::deque<std::string> blocks_;
};

// Step 2: the rows of "Temp" read back, titles first, as the one sheet of the workbook.
Attempt ReadBackSheet(ExportScratchDatabase& db, size_t expectedRows, TextBlocks& texts, XlsSheetView& sheet) {
  const std::string select = "select * from Temp";
  db.Log(select);
  Statement statement(db.Handle(), select);
  if (!statement) return RollBack(db, ListExportError::kExportFailed);
  const int count = sqlite3_column_count(statement.get());
  sheet.Reserve(expectedRows + 1, (expectedRows + 1) * static_cast<size_t>(count));
  for (int c = 0; c < count; ++c) {
    const char* name = sqlite3_column_name(statement.get(), c);
    sheet.AddCell(texts.KeepFromEngine(name, name ? std::strlen(name) : 0));
  }
  sheet.EndRow();
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    for (int c = 0; c < count; ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), c));
      sheet.AddCell(texts.KeepFromEngine(text, static_cast<size_t>(sqlite3_column_bytes(statement.get(), c))));
    }
    sheet.EndRow();
  }
  if (rc != SQLITE_DONE) return RollBack(db, ListExportError::kExportFailed);
  return {};
}

// Step 3: the workbook built and written beside its target, the transaction
// committed and the connection closed, and only then the workbook renamed
// into place: whatever fails before the rename (a full disk refusing the
// commit among them) leaves an old file at the target whole.
Attempt WriteAndCommit(ExportScratchDatabase& db, XlsSheetView sheet, const std::filesystem::path& target) {
  std::vector<XlsSheetView> sheets;
  sheets.push_back(std::move(sheet));
  std::string bytes;
  const XlsWriteResult built = BuildXlsWorkbookFromViews(sheets, bytes);
  if (!built.ok()) return RollBack(db, ListExportError::kExportFailed, built.message);
  AtomicFileWriter workbook(target);
  std::string error;
  if (!workbook.Append(bytes)) {
    workbook.Commit(&error);  // abandoned by the failed write: only says why
    return RollBack(db, ListExportError::kExportFailed, error);
  }
  db.Log("COMMIT");
  if (!db.Execute("COMMIT")) return RollBack(db, ListExportError::kExportFailed);
  db.Close();
  if (!workbook.Commit(&error)) return {{ListExportError::kExportFailed, error}, false};
  return {};
}

Attempt ExportOnce(ExportScratchDatabase& db, const std::vector<std::string>& titles,
                   const std::vector<TextTable::Row>& rows, const std::string& sheetName,
                   const std::filesystem::path& target) {
  if (!db.Connected() && !db.Connect()) {
    return {{ListExportError::kConnectFailed, "cannot open " + db.File().string()}, false};
  }
  Attempt attempt = StageRows(db, titles, rows);
  if (!attempt.result.ok()) return attempt;
  TextBlocks texts;
  XlsSheetView sheet(sheetName);
  attempt = ReadBackSheet(db, rows.size(), texts, sheet);
  if (!attempt.result.ok()) return attempt;
  return WriteAndCommit(db, std::move(sheet), target);
}

}  // namespace

ListExportResult ExportListThroughDatabase(ExportScratchDatabase& db, const std::vector<std::string>& titles,
                                           const std::vector<TextTable::Row>& rows, const std::string& sheetName,
                                           const std::filesystem::path& target) {
  if (rows.size() > kMaxExportRows) {
    return {ListExportError::kTooManyRows,
            std::to_string(rows.size()) + " rows, a sheet holds " + std::to_string(kMaxExportRows) + " below its titles"};
  }
  Attempt attempt = ExportOnce(db, titles, rows, sheetName, target);
  // A file whose first page is whole opens as a database, and the damage
  // shows only at a statement that reads further: it is set aside then, as
  // one that opens as no database is, and the export runs once more.
  if (attempt.damaged && db.SetAsideAndMakeAfresh()) attempt = ExportOnce(db, titles, rows, sheetName, target);
  return attempt.result;
}

ExportFailureText DatabaseExportFailureText(ListExportError error) {
  switch (error) {
    case ListExportError::kNone: return {};
    case ListExportError::kConnectFailed: return {kConnectFailed, kFailedTitle};
    case ListExportError::kCreateFailed: return {kCreateFailed, kFailedTitle};
    case ListExportError::kInsertFailed: return {kInsertFailed, kFailedTitle};
    case ListExportError::kTooManyRows:
    case ListExportError::kExportFailed: return {kExportFailed, kFailedTitle};
  }
  return {};
}

TemplateExportResult ExportListThroughTemplate(const std::vector<TextTable::Row>& rows,
                                               const std::filesystem::path& target) {
  if (rows.size() > kMaxExportRows) {
    return {TemplateExportError::kRowsRefused, std::to_string(rows.size()) + " rows, a sheet holds " +
                                                   std::to_string(kMaxExportRows) + " below its titles"};
  }
  // The template's sheets as views, the rows below row 1 of "Sheet1": no copy of a cell.
  const std::vector<XlsSheetData> sheets = ExportTemplateSheets();
  auto add_rows = [](XlsSheetView& view, const std::vector<std::vector<std::string>>& part) {
    for (const std::vector<std::string>& row : part) {
      for (const std::string& cell : row) view.AddCell(cell);
      view.EndRow();
    }
  };
  std::vector<XlsSheetView> views;
  for (const XlsSheetData& sheet : sheets) views.emplace_back(sheet.name);
  size_t cells = 0;
  for (const std::vector<std::string>& row : sheets[0].rows) cells += row.size();
  for (const TextTable::Row& row : rows) cells += row.size();
  views[0].Reserve(sheets[0].rows.size() + rows.size(), cells);
  for (size_t s = 0; s < sheets.size(); ++s) add_rows(views[s], sheets[s].rows);
  add_rows(views[0], rows);
  XlsWriteResult written = WriteXlsWorkbookFromViews(target, views);
  if (written.ok()) return {};
  return {written.error == XlsWriteError::kWriteFailed ? TemplateExportError::kWriteFailed
                                                       : TemplateExportError::kRowsRefused,
          written.message};
}

std::string TemplateExportMessage(TemplateExportError error) {
  switch (error) {
    case TemplateExportError::kNone: return kTemplateDone;
    case TemplateExportError::kWriteFailed: return kTemplateConnectFailed;
    case TemplateExportError::kRowsRefused: return kTemplateRowsFailed;
  }
  return {};
}

std::string DefaultExportName(const DateTime& now, std::string_view suffix) {
  char clock[32];
  // 时, 分, 秒 after the hour, minute and second.
  std::snprintf(clock, sizeof clock, "%02d%s%02d%s%02d%s", now.hour, "时"_gbk.c_str(), now.minute, "分"_gbk.c_str(),
                now.second, "秒"_gbk.c_str());
  return FormatDateChinese(now) + clock + std::string(suffix);
}

std::string ResultExportSuffix() { return "查询记录"_gbk; }
std::string NumberExportSuffix() { return "单号"_gbk; }

}  // namespace zentrova
