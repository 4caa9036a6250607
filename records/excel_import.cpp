#include "records/excel_import.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "foundation/gbk_literal.h"
#include "foundation/text.h"
#include "records/import_database.h"
#include "records/xls/xls_reader.h"
#include "records/xls_templates.h"

namespace zentrova {

namespace {

// GBK texts of the import.
constexpr GbkText kOpenedSheet = GbkTextOf<"打开的excel表格共">;
constexpr GbkText kRecords = GbkTextOf<"条记录">;
constexpr GbkText kCannotOpenDatabase = GbkTextOf<"打开数据库失败">;
constexpr GbkText kDatabaseHolds = GbkTextOf<"当前数据库共">;
constexpr GbkText kAnd = GbkTextOf<" 与 ">;
constexpr GbkText kNamesDiffer = GbkTextOf<" 这两个字段名不符！">;
constexpr GbkText kCannotWriteDatabase = GbkTextOf<"预备写入数据库失败">;
constexpr GbkText kNoColumnQuestion = GbkTextOf<"未选中任何Excel表格列，如果继续将导致添加若干空白记录到数据库中，真的要继续吗？">;
constexpr GbkText kCannotConnect = GbkTextOf<"连接ODBC驱动失败">;
constexpr GbkText kCannotOpenSheet = GbkTextOf<"打开Excel工作表[">;
constexpr GbkText kSheetFailed = GbkTextOf<"$]失败">;
constexpr GbkText kImporting = GbkTextOf<"正在导入数据，请稍等……">;
constexpr GbkText kWritten = GbkTextOf<"写入数据库成功，共">;
constexpr GbkText kReopenFailed = GbkTextOf<"数据库打开失败">;
constexpr GbkText kLoaded = GbkTextOf<"导入超级列表框成功，共">;
constexpr GbkText kTemplateWritten = GbkTextOf<"导入excel到列表框模板已经为您生成至软件运行目录，请查看！">;
constexpr GbkText kWriteFailed = GbkTextOf<"写入数据库失败：">;
constexpr GbkText kReasonColon = GbkTextOf<"：">;

// One column of the sheet that lands in a staging field.
struct ImportColumn {
  size_t column;  // 0-based column of the sheet
  int field;      // the staging field's place in the file, from 0
};

// What stage 1 read: the sheet, or nothing when the workbook could not be read.
struct ReadSheet {
  std::optional<XlsSheet> sheet;
};

// Stage 1. A workbook that cannot be read ends the command here with one
// message, the failure and the reader's reason: asking about its columns, or
// naming a sheet of the import before, would only mislead.
void Stage1(const std::filesystem::path& workbook, ExcelImportState& state, ExcelImportView& view, ReadSheet& read) {
  state.workbook = workbook;
  XlsSheetResult result = ReadXlsFirstSheet(workbook);
  if (!result.ok()) {
    // The source list, sheet name and status keep what they held.
    const std::string firstSheet = result.sheet_names.empty() ? std::string() : result.sheet_names.front();
    view.ShowMessage(WorkbookFailureMessage(result.error, result.system_error, firstSheet));
    return;
  }
  XlsSheet& sheet = result.sheet;
  state.sourceFields = sheet.Titles();
  state.sheetName = sheet.name;
  // The rows below the titles; an empty sheet (whose used range some readers
  // give as one row, others as none) holds none.
  const size_t data_rows = sheet.row_count > 0 ? sheet.row_count - 1 : 0;
  view.SetStatus(kOpenedSheet + std::to_string(data_rows) + kRecords);
  read.sheet = std::move(sheet);
}

void PrepareImportDatabase(const std::filesystem::path& programFolder, ExcelImportState& state,
                           ExcelImportView& view) {
  state.databasePath = ImportDatabaseFile(programFolder);
  // A scratch file, gone after the load: written whole, not synced.
  WriteWholeFile(state.databasePath, ImportDatabase::TemplateBytes(), nullptr, 0644, WriteDurability::kScratch);
  ImportDatabase db;
  if (!db.Open(state.databasePath, false)) {
    view.ShowMessage(kCannotOpenDatabase);
    return;
  }
  state.targetFields.clear();
  for (int n = 1; n <= db.FieldCount(); ++n) state.targetFields.push_back(db.FieldName(n));
  view.SetStatus(kDatabaseHolds + std::to_string(db.RecordCount()) + kRecords);
  db.Close();
  if (state.targetFields.size() != state.sourceFields.size()) return;
  for (size_t i = 0; i < state.sourceFields.size(); ++i) {
    if (state.sourceFields[i] != state.targetFields[i]) {
      view.ShowMessage(state.sourceFields[i] + kAnd + state.targetFields[i] + kNamesDiffer);
    }
  }
}

// The list's rows made from the staging records as the copy step wrote
// them, and the staging file's stamp once every record had reached it.
struct WrittenRows {
  std::vector<PackedRow> rows;
  std::optional<ImportDatabase::Stamp> stamp;
};

// Where each list column's text lies in a staging record: the field of its title.
std::vector<ImportDatabase::FieldView> ListFields(const ImportDatabase& db) {
  std::vector<ImportDatabase::FieldView> fields;
  for (const std::string& name : ResultColumnTitles()) fields.push_back(db.FieldAt(db.FieldIndex(name)));
  return fields;
}

// The load step: the staging records into the result list, then the staging
// file goes. A file found as the copy step left it holds exactly the records
// the written rows were made from, so they are not read back a second time.
void LoadImportedRows(ImportRoad road, ExcelImportState& state, TextTable& results, ExcelImportView& view,
                      WrittenRows written) {
  ImportDatabase db;
  if (!db.Open(state.databasePath, false)) {
    view.SetStatus(kReopenFailed);
  } else {
    std::vector<PackedRow> rows;
    if (written.stamp && written.stamp == db.FileStamp() &&
        written.rows.size() == static_cast<size_t>(db.RecordCount())) {
      rows = std::move(written.rows);
    } else {
      std::vector<PackedRow>().swap(written.rows);
      const std::vector<ImportDatabase::FieldView> fields = ListFields(db);
      std::vector<std::string_view> cells(fields.size());
      rows.reserve(static_cast<size_t>(db.RecordCount()));
      db.ReadAllRecords([&](const char* record) {
        for (size_t c = 0; c < fields.size(); ++c) cells[c] = ImportDatabase::TextIn(record, fields[c]);
        rows.emplace_back(cells.data(), cells.size(), cells.size());
      });
    }
    results.ReplaceAll(std::move(rows));
    view.SetStatus(kLoaded + std::to_string(results.RowCount()) + kRecords);
    if (road == ImportRoad::kImportAndQuery) view.Requery();
  }
  db.Close();
  RemoveFile(state.databasePath);
}

void CopyRows(ImportRoad road, ExcelImportState& state, ReadSheet& read, TextTable& results, ExcelImportView& view) {
  ImportDatabase db;
  if (!db.Open(state.databasePath, true)) {
    view.ShowMessage(kCannotWriteDatabase);
    return;
  }
  std::vector<ImportColumn> columns;
  for (size_t i = 0; i < state.sourceFields.size(); ++i) {
    if (i < state.sourceTicked.size() && !state.sourceTicked[i]) continue;
    for (int n = 1; n <= db.FieldCount(); ++n) {
      if (EqualsText(db.FieldName(n), state.sourceFields[i], true)) {
        columns.push_back({i, n - 1});
        break;
      }
    }
  }
  if (columns.empty() && !view.AskOkCancel(kNoColumnQuestion)) return;
  // The first write that fails ends the import: the list keeps its rows and
  // the staging file goes, rather than a short file being loaded as the sheet.
  auto writeFailed = [&] {
    const int error = db.WriteError();
    db.Close();
    RemoveFile(state.databasePath);
    const std::string text = kWriteFailed + SystemErrorReason(error);
    view.SetProgress(0);
    view.SetStatus(text);
    view.ShowMessage(text);
  };
  if (!db.Clear()) return writeFailed();
  view.SetStatus(kImporting);
  view.SetProgress(10);
  const XlsSheet& sheet = *read.sheet;
  std::string converted;
  WrittenRows written;
  const std::vector<ImportDatabase::FieldView> fields = ListFields(db);
  std::vector<std::string_view> cells(fields.size());
  written.rows.reserve(sheet.row_count > 0 ? sheet.row_count - 1 : 0);
  for (size_t r = 1; r < sheet.row_count; ++r) {
    if (!db.AddRecord()) return writeFailed();
    for (const ImportColumn& column : columns) {
      // A text cell goes in as the sheet holds it; other cells by the one rule for their text.
      const XlsCell cell = sheet.Cell(r, column.column);
      if (cell.type == XlsCellType::Text) {
        db.WriteTextAt(column.field, cell.text);
      } else {
        converted = XlsCellToText(cell);
        db.WriteTextAt(column.field, converted);
      }
    }
    // The record is whole: its row as the load step reads it from the file.
    const std::string_view record = db.CurrentRecord();
    for (size_t c = 0; c < fields.size(); ++c) {
      cells[c] = record.empty() ? std::string_view() : ImportDatabase::TextIn(record.data(), fields[c]);
    }
    written.rows.emplace_back(cells.data(), cells.size(), cells.size());
  }
  read.sheet.reset();  // the sheet's memory goes before the load step
  // The file is whole before the bar fills: the last records go out now.
  const int32_t records = db.RecordCount();
  written.stamp = db.CloseWritten();
  if (db.WriteError() != 0) return writeFailed();
  for (int i = 1; i <= 9; ++i) {
    view.SetProgress(10 + 10 * i);
    view.Pause(100);
  }
  view.SetStatus(kWritten + std::to_string(records) + kRecords);
  LoadImportedRows(road, state, results, view, std::move(written));
}

}  // namespace

std::filesystem::path ImportDatabaseFile(const std::filesystem::path& programFolder) {
  return programFolder / "json.zqj";
}

std::string SystemErrorReason(int error) {
  switch (error) {
    case ENOSPC: return "磁盘空间不足"_gbk;
    case EDQUOT: return "超出磁盘配额"_gbk;
    case EFBIG: return "文件超出允许的大小"_gbk;
    case EACCES:
    case EPERM: return "没有权限"_gbk;
    case EROFS: return "文件系统只读"_gbk;
    case EIO: return "读写设备出错"_gbk;
    case ENOENT: return "文件不存在"_gbk;
    default: break;
  }
  // The error's name is ASCII whatever the locale, so it reads the same in GBK.
  const char* name = error != 0 ? strerrorname_np(error) : nullptr;
  return "系统错误 "_gbk + (name ? std::string(name) : std::to_string(error));
}

std::string WorkbookFailureMessage(XlsReadError error, int systemError, std::string_view firstSheet) {
  std::string reason;
  switch (error) {
    case XlsReadError::kMissing: reason = "文件不存在"_gbk; break;
    case XlsReadError::kUnreadable: reason = "无法读取："_gbk + SystemErrorReason(systemError); break;
    case XlsReadError::kNotWorkbook: reason = "不是Excel 97-2003工作簿"_gbk; break;
    case XlsReadError::kEncrypted: reason = "工作簿已加密"_gbk; break;
    case XlsReadError::kNoSuchSheet: reason = "工作簿中没有工作表"_gbk; break;
    case XlsReadError::kDamaged:
    case XlsReadError::kNone: reason = "工作簿已损坏"_gbk; break;
  }
  // A workbook that opened but whose first sheet cannot be read names that sheet.
  if (!firstSheet.empty()) return kCannotOpenSheet + std::string(firstSheet) + kSheetFailed + kReasonColon.str() + reason;
  return kCannotConnect.str() + kReasonColon + reason;
}

void ImportExcelWorkbook(const std::filesystem::path& programFolder, const std::filesystem::path& workbook,
                         ImportRoad road, ExcelImportState& state, TextTable& results, ExcelImportView& view) {
  ReadSheet read;
  Stage1(workbook, state, view, read);
  if (!read.sheet) return;
  state.sourceTicked.assign(state.sourceFields.size(), true);
  PrepareImportDatabase(programFolder, state, view);
  CopyRows(road, state, read, results, view);
}

std::filesystem::path ImportTemplatePath(const std::filesystem::path& programFolder) {
  return programFolder / "导入excel到列表框模板.xls";
}

std::optional<std::string> WriteImportTemplate(const std::filesystem::path& programFolder) {
  if (!WriteWholeFile(ImportTemplatePath(programFolder), ImportTemplateWorkbook())) return std::nullopt;
  return std::string(kTemplateWritten);
}

}  // namespace zentrova
