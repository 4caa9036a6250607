#include "records/excel_export.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <system_error>

#include "records/xls_templates.h"
#include "records/xls_writer.h"

namespace zentrova {
namespace {

// GBK texts of the exports.
constexpr char kFailedTitle[] = "\xCA\xA7\xB0\xDC";  // 失败
constexpr char kConnectFailed[] =  // 连接临时数据库文件失败！
    "\xC1\xAC\xBD\xD3\xC1\xD9\xCA\xB1\xCA\xFD\xBE\xDD\xBF\xE2\xCE\xC4\xBC\xFE\xCA\xA7\xB0\xDC\xA3\xA1";
constexpr char kCreateFailed[] = "\xB4\xB4\xBD\xA8\xCA\xFD\xBE\xDD\xBF\xE2\xB1\xED\xCA\xA7\xB0\xDC\xA3\xA1";  // 创建数据库表失败！
constexpr char kInsertFailed[] =  // 导入到临时数据表数据失败！
    "\xB5\xBC\xC8\xEB\xB5\xBD\xC1\xD9\xCA\xB1\xCA\xFD\xBE\xDD\xB1\xED\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC\xA3\xA1";
constexpr char kExportFailed[] = "\xB5\xBC\xB3\xF6" "Excel\xCE\xC4\xBC\xFE\xCA\xA7\xB0\xDC\xA3\xA1";  // 导出Excel文件失败！
constexpr char kTemplateConnectFailed[] = "\xCA\xFD\xBE\xDD\xBF\xE2\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC\xA3\xA1";  // 数据库连接失败！
constexpr char kTemplateRowsFailed[] = "\xB5\xBC\xB3\xF6\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC\xA3\xA1";  // 导出数据失败！
constexpr char kTemplateDone[] = "\xB9\xA7\xCF\xB2\xC4\xFA\xA3\xAC\xB5\xBC\xB3\xF6\xB3\xC9\xB9\xA6\xA3\xA1";  // 恭喜您，导出成功！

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

}  // namespace

ExportScratchDatabase::ExportScratchDatabase(std::filesystem::path programFolder) : folder_(std::move(programFolder)) {}

ExportScratchDatabase::~ExportScratchDatabase() { Close(); }

std::filesystem::path ExportScratchDatabase::File() const { return folder_ / "Data" / "Data.dat"; }

bool ExportScratchDatabase::Connect() {
  if (db_) return true;
  const std::filesystem::path file = File();
  std::error_code ec;
  // The folder is not made here: without "Data" the connection fails.
  if (!std::filesystem::is_directory(file.parent_path(), ec)) return false;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    Close();
    return false;
  }
  // A scratch table: the rollback journal keeps the file whole if the
  // program stops mid-export.
  // A page cache that holds a full export's table, so that the transaction
  // does not spill pages (each spill syncs the journal) before it commits.
  if (!Execute("PRAGMA journal_mode=DELETE") || !Execute("PRAGMA synchronous=NORMAL") ||
      !Execute("PRAGMA cache_size=-32768") ||
      !Execute("PRAGMA schema_version")) {  // reads the file: a file that is no database fails here
    Close();
    return false;
  }
  return true;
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

ListExportResult ExportListThroughDatabase(ExportScratchDatabase& db, const std::vector<std::string>& titles,
                                           const std::vector<TextTable::Row>& rows, const std::string& sheetName,
                                           const std::filesystem::path& target) {
  auto fail = [](ListExportError error, std::string detail) { return ListExportResult{error, std::move(detail)}; };
  if (rows.size() > kMaxExportRows) {
    return fail(ListExportError::kTooManyRows,
                std::to_string(rows.size()) + " rows, a sheet holds " + std::to_string(kMaxExportRows) + " below its titles");
  }
  std::string columns, definitions;
  for (const std::string& title : titles) {
    columns += ColumnName(title) + ",";
    definitions += ColumnName(title) + " varchar,";
  }
  if (!columns.empty()) columns.pop_back();
  if (!definitions.empty()) definitions.pop_back();

  if (!db.Connected() && !db.Connect()) return fail(ListExportError::kConnectFailed, "cannot open " + db.File().string());
  auto rollback = [&db](ListExportError error) {
    std::string detail = EngineError(db.Handle());
    db.Log("ROLLBACK");
    db.Execute("ROLLBACK");
    return ListExportResult{error, std::move(detail)};
  };
  db.Log("BEGIN");
  if (!db.Execute("BEGIN")) return fail(ListExportError::kConnectFailed, EngineError(db.Handle()));
  db.Log("drop table Temp");
  db.Execute("drop table Temp");  // fails when there is no such table; that is fine
  const std::string create = "create table Temp (" + definitions + ")";
  db.Log(create);
  if (!db.Execute(create)) return rollback(ListExportError::kCreateFailed);

  {
    std::string placeholders;
    for (size_t i = 0; i < titles.size(); ++i) placeholders += i == 0 ? "?" : ",?";
    const std::string insert = "insert into Temp (" + columns + ") values (" + placeholders + ")";
    Statement statement(db.Handle(), insert);
    for (const TextTable::Row& row : rows) {
      db.Log(insert);
      if (!statement) return rollback(ListExportError::kInsertFailed);
      sqlite3_reset(statement.get());
      for (size_t c = 0; c < titles.size(); ++c) {
        // The cell's bytes as they are; the row outlives the statement's run.
        if (c < row.size()) {
          sqlite3_bind_text(statement.get(), static_cast<int>(c + 1), row[c].data(), static_cast<int>(row[c].size()),
                            SQLITE_STATIC);
        } else {
          sqlite3_bind_text(statement.get(), static_cast<int>(c + 1), "", 0, SQLITE_STATIC);
        }
      }
      const int rc = sqlite3_step(statement.get());
      if (rc != SQLITE_DONE) return rollback(ListExportError::kInsertFailed);
    }
  }

  // The rows read back are copied into blocks that never move (a block is
  // never filled past its capacity, a deque never moves its blocks), so the
  // sheet can hold views of them: no string per cell.
  std::deque<std::string> blocks;
  auto keep = [&blocks](const char* text, size_t size) -> std::string_view {
    if (size == 0) return {};
    constexpr size_t kBlock = size_t{1} << 20;
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < size) {
      blocks.emplace_back().reserve(std::max(kBlock, size));
    }
    std::string& block = blocks.back();
    const size_t at = block.size();
    block.append(text, size);  // within its capacity: earlier views stay valid
    return std::string_view(block).substr(at, size);
  };
  XlsSheetView sheet(sheetName);
  {
    const std::string select = "select * from Temp";
    db.Log(select);
    Statement statement(db.Handle(), select);
    if (!statement) return rollback(ListExportError::kExportFailed);
    const int count = sqlite3_column_count(statement.get());
    sheet.Reserve(rows.size() + 1, (rows.size() + 1) * static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) {
      const char* name = sqlite3_column_name(statement.get(), c);
      sheet.AddCell(name ? keep(name, std::strlen(name)) : std::string_view());
    }
    sheet.EndRow();
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
      for (int c = 0; c < count; ++c) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), c));
        sheet.AddCell(text ? keep(text, static_cast<size_t>(sqlite3_column_bytes(statement.get(), c))) : std::string_view());
      }
      sheet.EndRow();
    }
    if (rc != SQLITE_DONE) return rollback(ListExportError::kExportFailed);
  }
  std::vector<XlsSheetView> sheets;
  sheets.push_back(std::move(sheet));
  XlsWriteResult written = WriteXlsWorkbookFromViews(target, sheets);
  if (!written.ok()) {
    db.Log("ROLLBACK");
    db.Execute("ROLLBACK");
    return fail(ListExportError::kExportFailed, written.message);
  }
  db.Log("COMMIT");
  if (!db.Execute("COMMIT")) return rollback(ListExportError::kExportFailed);
  db.Close();
  return ListExportResult{};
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
  std::snprintf(clock, sizeof clock, "%02d\xCA\xB1%02d\xB7\xD6%02d\xC3\xEB", now.hour, now.minute, now.second);
  return FormatDateChinese(now) + clock + std::string(suffix);
}

std::string ResultExportSuffix() { return "\xB2\xE9\xD1\xAF\xBC\xC7\xC2\xBC"; }  // 查询记录
std::string NumberExportSuffix() { return "\xB5\xA5\xBA\xC5"; }                  // 单号

}  // namespace zentrova
