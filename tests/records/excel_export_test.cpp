/*
 * Tests the two list exports: one stages the rows in a scratch SQLite table "Temp" and writes the
 * workbook from what it reads back, the other fills a template workbook from the rows alone. The
 * DatabaseExportTest fixture logs each statement the scratch database runs, so tests can check the
 * order BEGIN, drop, create, one insert per row, select, COMMIT, or a ROLLBACK on failure. Helpers
 * read "Temp" and the written workbook back through their own sqlite3 connection and the xls
 * reader, and compare them with the rows given. Failures are forced by SQLite authorizer and
 * commit hooks on the fixture's connection or by damaging the database file on disk, and each
 * failure case checks that the old workbook and the old "Temp" rows stay.
 */
#include "records/excel_export.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "records/xls/xls_reader.h"
#include "records/xls/xls_writer.h"
#include "xls/xls_test_util.h"

namespace zentrova {
namespace {

using xls_test::G;
using xls_test::TempDir;
namespace fs = std::filesystem;

// Builds count rows of kResultColumnCount cells, each naming its own row and column (row 1, column
// 2 gives "r1c2"), so a cell that lands in the wrong place shows in a comparison.
std::vector<TextTable::Row> ResultRows(size_t count) {
  std::vector<TextTable::Row> rows;
  for (size_t r = 0; r < count; ++r) {
    TextTable::Row row;
    for (size_t c = 0; c < kResultColumnCount; ++c) row.push_back("r" + std::to_string(r) + "c" + std::to_string(c));
    rows.push_back(row);
  }
  return rows;
}

std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Walks the sheet's row_count by column_count grid through CellText; the first row is the titles
// the export writes, then the data rows.
std::vector<std::vector<std::string>> SheetTexts(const XlsSheet& sheet) {
  std::vector<std::vector<std::string>> rows;
  for (size_t r = 0; r < sheet.row_count; ++r) {
    std::vector<std::string> row;
    for (size_t c = 0; c < sheet.column_count; ++c) row.push_back(sheet.CellText(r, c));
    rows.push_back(row);
  }
  return rows;
}

// The rows of "Temp" as the scratch database holds them.
std::vector<std::vector<std::string>> TempRows(const fs::path& file) {
  sqlite3* db = nullptr;
  std::vector<std::vector<std::string>> rows;
  // Opens a second, read-only connection, so the check sees only what was committed to the file
  // and not what the fixture's connection may hold in an open transaction.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select * from Temp", -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          // A NULL value comes back as an empty string, so NULL and an empty text compare equal
          // here.
          row.emplace_back(text ? text : "");
        }
        rows.push_back(row);
      }
    }
    // sqlite3_finalize on a null statement does nothing, so this also runs when prepare failed.
    sqlite3_finalize(stmt);
  }
  // Closes even when the open failed, because sqlite3_open_v2 can hand back a handle together with
  // an error; closing a null handle does nothing.
  sqlite3_close(db);
  return rows;
}

// Each test gets a fresh temporary folder with a "Data" folder for the scratch database and the
// target workbook "out.xls" beside it.
class DatabaseExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scratch database lives under Data; without this folder the connection fails, as
    // WithoutTheDataFolderTheConnectionFails shows.
    fs::create_directories(dir_ / "Data");
    db_.SetStatementLog([this](const std::string& sql) { log_.push_back(sql); });
  }
  // Clears the log first so it holds only this export's statements; tests index into it, and
  // log_[2] is the create table, after BEGIN and the drop.
  ListExportResult Export(const std::vector<std::string>& titles, const std::vector<TextTable::Row>& rows,
                          const std::string& sheet = kListExportSheet) {
    log_.clear();
    return ExportListThroughDatabase(db_, titles, rows, sheet, target_);
  }
  // Declared first because db_ and target_ are built from its path and members initialize in
  // declaration order.
  TempDir dir_;
  ExportScratchDatabase db_{dir_.path()};
  fs::path target_ = dir_ / "out.xls";
  std::vector<std::string> log_;
};

TEST_F(DatabaseExportTest, RunsTheStatementsInOrderAndWritesOneSheet) {
  const std::vector<std::string> titles = {G("快递单号")};
  const ListExportResult result = Export(titles, {{"N1"}, {"it's"}});
  ASSERT_TRUE(result.ok()) << result.detail;
  // Each row has its own insert with a bound parameter, so the quote in "it's" never enters the
  // SQL text. The drop is logged even on this fresh database, and each title sits in square
  // brackets.
  const std::vector<std::string> expected = {
      "BEGIN",
      "drop table Temp",
      "create table Temp ([" + G("快递单号") + "] varchar)",
      "insert into Temp ([" + G("快递单号") + "]) values (?)",
      "insert into Temp ([" + G("快递单号") + "]) values (?)",
      "select * from Temp",
      "COMMIT"};
  EXPECT_EQ(log_, expected);
  EXPECT_FALSE(db_.Connected());  // closed after a successful export
  // The scratch file is Data/Data.dat inside the folder handed to ExportScratchDatabase.
  EXPECT_TRUE(fs::exists(dir_ / "Data" / "Data.dat"));

  XlsWorkbook book = XlsWorkbook::Open(target_);
  ASSERT_TRUE(book.ok()) << book.message();
  EXPECT_EQ(book.SheetNames(), std::vector<std::string>{kListExportSheet});
  XlsSheet sheet;
  ASSERT_EQ(book.ReadSheet(0, sheet), XlsReadError::kNone);
  // Titles come first as row 0, then the rows in the order given.
  EXPECT_EQ(SheetTexts(sheet), (std::vector<std::vector<std::string>>{{G("快递单号")}, {"N1"}, {"it's"}}));
  // "Temp" keeps the rows of the last export.
  EXPECT_EQ(TempRows(db_.File()), (std::vector<std::vector<std::string>>{{"N1"}, {"it's"}}));
}

TEST_F(DatabaseExportTest, TheResultListKeepsItsTitlesRowsAndQuotes) {
  std::vector<TextTable::Row> rows = ResultRows(3);
  // Quotes, a semicolon and a comment marker in one cell: as a bound value it comes back as plain
  // text and drops nothing.
  rows[1][kColLatestTrace] = G("派件员'李'说：\"明天\"; drop table Temp; --");
  rows[2][kColRemark] = std::string(300, 'y');  // longer than a 255-character column
  ASSERT_TRUE(Export(ResultColumnTitles(), rows).ok());
  XlsSheetResult read = ReadXlsFirstSheet(target_);
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.sheet.name, kListExportSheet);
  std::vector<std::vector<std::string>> expected = {ResultColumnTitles()};
  for (const TextTable::Row& row : rows) expected.push_back(row);
  EXPECT_EQ(SheetTexts(read.sheet), expected);
  // rfind(..., 0) == 0 checks only that the create statement starts with the first two result
  // columns, each typed varchar, in column order.
  EXPECT_EQ(log_[2].rfind("create table Temp ([" + G("序号") + "] varchar,[" + G("查询时间") + "] varchar,", 0), 0u);
}

TEST_F(DatabaseExportTest, RowsReadBackPastManyMegabytesStayWhole) {
  // Cells of every length, long ones among short ones, well past the blocks
  // the rows are read back into.
  std::vector<TextTable::Row> rows = ResultRows(300);
  for (size_t r = 0; r < rows.size(); ++r) {
    // One long cell per row, in a column that moves with the row. Lengths run from 1000 to 7999:
    // row 0 gives 1000, row 1 gives 1000 + 997 = 1997, and row 8 gives 1000 + 7976 % 7000 = 1976.
    // Each is filled with one letter from a to z.
    rows[r][r % kResultColumnCount] = std::string(1000 + (997 * r) % 7000, static_cast<char>('a' + r % 26));
    // Up to 2999 repeats of one two-byte character, so up to 5998 bytes in one cell.
    rows[r][kColLatestTrace] = Repeat(G("快"), r % 3000);
    rows[r][kColCompany] = G("中通快递") + std::string(r % 7, 'x');
    rows[r][kColRemark] = "";
  }
  ASSERT_TRUE(Export(ResultColumnTitles(), rows).ok());
  XlsSheetResult read = ReadXlsFirstSheet(target_);
  ASSERT_TRUE(read.ok()) << read.message;
  std::vector<std::vector<std::string>> expected = {ResultColumnTitles()};
  for (const TextTable::Row& row : rows) expected.push_back(row);
  // EXPECT_TRUE on == rather than EXPECT_EQ keeps a failure from printing megabytes of cells.
  EXPECT_TRUE(SheetTexts(read.sheet) == expected);
}

TEST_F(DatabaseExportTest, TheNumberListGetsItsOwnSheetName) {
  ASSERT_TRUE(Export({G("快递单号")}, {{"1"}}, kNumberExportSheet).ok());
  XlsSheetResult read = ReadXlsFirstSheet(target_);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.sheet.name, "BYQQVantrel");
}

TEST_F(DatabaseExportTest, AFailingCreateRollsBackAndKeepsThePreviousTemp) {
  ASSERT_TRUE(Export({"a"}, {{"old"}}).ok());
  // Replaces the first export's workbook with known bytes, so any later failure that touched the
  // file would show.
  ASSERT_TRUE(WriteWholeFile(target_, "previous workbook"));
  // Two columns of one name: the engine refuses the table.
  const ListExportResult result = Export({"b", "B"}, {{"1", "2"}});
  // SQLite column names compare without regard to ASCII case, so "b" and "B" clash and the create
  // fails inside the transaction.
  EXPECT_EQ(result.error, ListExportError::kCreateFailed);
  EXPECT_EQ(log_.back(), "ROLLBACK");
  EXPECT_TRUE(db_.Connected());  // stays open after a failure
  // The drop ran before the failed create, but it was rolled back with it, so the old row is still
  // there.
  EXPECT_EQ(TempRows(db_.File()), std::vector<std::vector<std::string>>{{"old"}});
  EXPECT_EQ(ReadWholeFile(target_), "previous workbook");
  EXPECT_FALSE(fs::exists(db_.SetAsideFile()));  // a refused statement is no damaged file
  const ExportFailureText text = DatabaseExportFailureText(result.error);
  EXPECT_EQ(text.text, G("创建数据库表失败！"));
  EXPECT_EQ(text.title, G("失败"));
}

// Authorizer that denies only inserts into Temp, so the drop, create and select still pass;
// SQLITE_DENY makes the insert fail when it is prepared.
int RefuseInserts(void*, int action, const char* table, const char*, const char*, const char*) {
  return action == SQLITE_INSERT && table != nullptr && std::string(table) == "Temp" ? SQLITE_DENY : SQLITE_OK;
}

TEST_F(DatabaseExportTest, AFailingInsertRollsBackAndTheNextExportReusesTheConnection) {
  ASSERT_TRUE(Export({"a"}, {{"old"}}).ok());
  ASSERT_TRUE(WriteWholeFile(target_, "previous workbook"));
  // Connects first so there is a handle to install the authorizer on; the export has to run on
  // this same open connection for the refusal to reach it.
  ASSERT_TRUE(db_.Connect());
  sqlite3_set_authorizer(db_.Handle(), RefuseInserts, nullptr);
  const ListExportResult result = Export({"a"}, {{"new1"}, {"new2"}});
  EXPECT_EQ(result.error, ListExportError::kInsertFailed);
  EXPECT_EQ(DatabaseExportFailureText(result.error).text, G("导入到临时数据表数据失败！"));
  // The first insert failed; the rows after it were not tried.
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(), [](const std::string& s) { return s.rfind("insert", 0) == 0; }), 1);
  EXPECT_EQ(log_.back(), "ROLLBACK");
  EXPECT_EQ(TempRows(db_.File()), std::vector<std::vector<std::string>>{{"old"}});
  EXPECT_EQ(ReadWholeFile(target_), "previous workbook");

  // Clears the authorizer on the same handle, which stays connected after the failure; the next
  // export must succeed on it.
  sqlite3_set_authorizer(db_.Handle(), nullptr, nullptr);
  ASSERT_TRUE(db_.Connected());
  ASSERT_TRUE(Export({"a"}, {{"new"}}).ok());
  XlsSheetResult read = ReadXlsFirstSheet(target_);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.sheet.CellText(1, 0), "new");
}

TEST_F(DatabaseExportTest, WithoutTheDataFolderTheConnectionFails) {
  // With Data gone there is no folder for Data.dat, and the export does not create one.
  fs::remove_all(dir_ / "Data");
  const ListExportResult result = Export({"a"}, {{"1"}});
  EXPECT_EQ(result.error, ListExportError::kConnectFailed);
  EXPECT_EQ(DatabaseExportFailureText(result.error).text, G("连接临时数据库文件失败！"));
  EXPECT_FALSE(fs::exists(dir_ / "Data"));
  // The failed connection stops the export before any workbook is written.
  EXPECT_FALSE(fs::exists(target_));
}

TEST_F(DatabaseExportTest, TooManyRowsAreRefusedBeforeAnyFileIsTouched) {
  ASSERT_TRUE(WriteWholeFile(target_, "previous workbook"));
  // One row past kMaxExportRows. The count is checked before the database is touched, so no
  // statement is logged and Data.dat never appears.
  const ListExportResult result = Export({"a"}, std::vector<TextTable::Row>(kMaxExportRows + 1, {"x"}));
  EXPECT_EQ(result.error, ListExportError::kTooManyRows);
  EXPECT_EQ(DatabaseExportFailureText(result.error).text, G("导出Excel文件失败！"));
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(fs::exists(db_.File()));
  EXPECT_EQ(ReadWholeFile(target_), "previous workbook");
}

TEST_F(DatabaseExportTest, AnUnwritableTargetFailsTheExportAndRollsBack) {
  ASSERT_TRUE(Export({"a"}, {{"old"}}).ok());
  const ListExportResult result =
      ExportListThroughDatabase(db_, {"a"}, {{"new"}}, kListExportSheet, dir_ / "no-such-folder" / "out.xls");
  EXPECT_EQ(result.error, ListExportError::kExportFailed);
  EXPECT_EQ(TempRows(db_.File()), std::vector<std::vector<std::string>>{{"old"}});
}

TEST_F(DatabaseExportTest, AnExistingWorkbookIsReplaced) {
  ASSERT_TRUE(Export({"a"}, {{"first"}, {"second"}}).ok());
  // The second export drops Temp and writes the file anew, so only "third" remains, not three
  // rows.
  ASSERT_TRUE(Export({"a"}, {{"third"}}).ok());
  XlsSheetResult read = ReadXlsFirstSheet(target_);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(SheetTexts(read.sheet), (std::vector<std::vector<std::string>>{{"a"}, {"third"}}));
}

// The engine's view of "Temp": column names, each value's type and text and
// its length in characters as SQLite's own text functions count them.
struct EngineColumn {
  std::string name;
  std::vector<std::string> types, texts;
  std::vector<long long> lengths;
};
// Queries each named column through its own read-only connection. The names are UTF-8 while the
// export was given GBK titles, so a match shows that titles and texts are stored in UTF-8.
std::vector<EngineColumn> EngineView(const fs::path& file, const std::vector<std::string>& utf8Names) {
  sqlite3* db = nullptr;
  std::vector<EngineColumn> columns;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    for (const std::string& name : utf8Names) {
      EngineColumn& column = columns.emplace_back();
      column.name = name;
      sqlite3_stmt* stmt = nullptr;
      const std::string sql = "select typeof([" + name + "]), [" + name + "], length([" + name + "]) from Temp";
      // A column that fails to prepare keeps its entry with empty vectors, so the result still has
      // one entry per name.
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) continue;
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        column.types.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        column.texts.emplace_back(text ? text : "");
        // length() counts characters for text values, so "中通" gives 2 and not its six UTF-8 bytes.
        column.lengths.push_back(sqlite3_column_int64(stmt, 2));
      }
      sqlite3_finalize(stmt);
    }
  }
  sqlite3_close(db);
  return columns;
}

TEST_F(DatabaseExportTest, TheDatabaseHoldsUtf8TextsAsAnySqliteToolReadsThem) {
  const std::vector<std::string> titles = {G("快递单号"), G("备注")};
  ASSERT_TRUE(Export(titles, {{"YT1", G("派件员'李'：已签收")}, {G("中通"), ""}}).ok());
  // These plain literals are UTF-8 source text, looked up in the engine's own terms.
  const std::vector<EngineColumn> view = EngineView(db_.File(), {"快递单号", "备注"});
  ASSERT_EQ(view.size(), 2u);
  EXPECT_EQ(view[0].texts, (std::vector<std::string>{"YT1", "中通"}));
  EXPECT_EQ(view[0].lengths, (std::vector<long long>{3, 2}));
  EXPECT_EQ(view[1].texts, (std::vector<std::string>{"派件员'李'：已签收", ""}));
  // "派件员'李'：已签收" is 10 characters: three, then quote, one, quote, the full-width colon, then
  // three.
  EXPECT_EQ(view[1].lengths, (std::vector<long long>{10, 0}));
  for (const EngineColumn& column : view) {
    // Each value, the empty one included, is stored as text and not as NULL.
    EXPECT_EQ(column.types, (std::vector<std::string>{"text", "text"})) << column.name;
  }
  // The statement log keeps the program's GBK texts.
  EXPECT_EQ(log_[2], "create table Temp ([" + G("快递单号") + "] varchar,[" + G("备注") + "] varchar)");
}

TEST_F(DatabaseExportTest, TheWorkbookIsTheOneTheRowsMakeByteForByte) {
  // Every two-byte GBK code, bytes no GBK text holds, a lead byte cut off at
  // the end, and a title whose second byte is "]": the workbook is the one the
  // writer makes of the rows themselves.
  std::vector<TextTable::Row> rows;
  std::string cell;
  // Walks every lead byte 0x81 to 0xFE with every trail byte 0x40 to 0xFE except 0x7F. That is 126
  // * 190 = 23940 codes, 47880 bytes, cut into 23 cells of exactly 2000 bytes, because each step
  // adds two bytes.
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      cell += static_cast<char>(lead);
      cell += static_cast<char>(trail);
      if (cell.size() >= 2000) {
        rows.push_back({cell, "a"});
        cell.clear();
      }
    }
  }
  // The 1880 bytes left after the 23 full cells go into one last row of the run.
  rows.push_back({cell, G("揮")});
  // 0x80 and 0xFF never lead a two-byte GBK code, and "ab\x81" ends on a lead byte with no trail.
  rows.push_back({"\x80x\xFF", std::string("ab\x81")});
  rows.push_back({"", std::string(1, '\xA1')});
  const std::vector<std::string> titles = {G("指揮"), "b"};
  ASSERT_TRUE(Export(titles, rows).ok());
  // Builds the expected workbook straight from the titles and rows with the writer, without the
  // database, so byte equality means the trip through Temp changed no byte of any cell.
  XlsSheetView sheet(kListExportSheet);
  for (const std::string& title : titles) sheet.AddCell(title);
  sheet.EndRow();
  for (const TextTable::Row& row : rows) {
    for (const std::string& text : row) sheet.AddCell(text);
    sheet.EndRow();
  }
  std::string expected;
  ASSERT_TRUE(BuildXlsWorkbookFromViews({sheet}, expected).ok());
  const std::optional<std::string> written = ReadWholeFile(target_);
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(*written == expected) << "the workbook differs from the rows' own";
}

TEST_F(DatabaseExportTest, AFileThatIsNoDatabaseIsSetAsideOnceAndMadeAfresh) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a text file", "not a database at all, but long enough to hold a database header........"},
      {"a damaged database", std::string("SQLite format 3") + '\0' + std::string(200, '\x5A')},
      {"an empty file", ""},  // the engine takes it for a new database
  };
  // Closes the connection so the file can be replaced under it, and plants an older set-aside file
  // to see whether this case overwrites it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db_.Close();
    ASSERT_TRUE(WriteWholeFile(db_.SetAsideFile(), "an older set-aside file"));
    ASSERT_TRUE(WriteWholeFile(db_.File(), c.bytes));
    const ListExportResult result = Export({"a"}, {{"x"}});
    ASSERT_TRUE(result.ok()) << result.detail;
    EXPECT_EQ(TempRows(db_.File()), std::vector<std::vector<std::string>>{{"x"}});
    // An empty file opens as a new database, so nothing is set aside and the older file stays.
    if (c.bytes.empty()) {
      EXPECT_EQ(ReadWholeFile(db_.SetAsideFile()), "an older set-aside file");
    } else {
      // The text file and the damaged database are moved aside whole, replacing the older
      // set-aside file.
      EXPECT_EQ(ReadWholeFile(db_.SetAsideFile()), c.bytes);
    }
    // The database made afresh serves the next export as it is.
    ASSERT_TRUE(WriteWholeFile(db_.SetAsideFile(), "kept"));
    ASSERT_TRUE(Export({"a"}, {{"y"}}).ok());
    EXPECT_EQ(ReadWholeFile(db_.SetAsideFile()), "kept");
  }
  // A folder of that name is not set aside: the connection fails.
  db_.Close();
  // A directory with an entry stands where the file goes, so the engine cannot open it and it is
  // not moved aside.
  fs::remove(db_.File());
  fs::create_directories(db_.File() / "inside");
  EXPECT_EQ(Export({"a"}, {{"z"}}).error, ListExportError::kConnectFailed);
  EXPECT_TRUE(fs::is_directory(db_.File() / "inside"));
}

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  // Keeps only names, not paths, so the lists compare the same whatever the temporary folder is.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Refuses one kind of statement on "Temp" (or one that names no table).
int RefuseOneAction(void* action, int code, const char* table, const char*, const char*, const char*) {
  const bool onTemp = table == nullptr || std::string(table) == "Temp";
  // The action code to deny arrives through the authorizer's user pointer, one int per case.
  return code == *static_cast<const int*>(action) && onTemp ? SQLITE_DENY : SQLITE_OK;
}

// A commit hook that answers non-zero: the engine turns the COMMIT into a
// rollback and reports it failed, as a full disk makes it fail.
int RefuseCommit(void*) { return 1; }

TEST_F(DatabaseExportTest, AFailureAtAnyStepKeepsTheOldWorkbookAndSaysSo) {
  // Locals whose addresses the cases table holds; they live through the whole loop that hands them
  // to the authorizer.
  const int createTable = SQLITE_CREATE_TABLE, insert = SQLITE_INSERT, select = SQLITE_SELECT;
  const struct {
    const char* step;
    const int* refusedAction;  // the engine refuses this kind of statement
    bool refuseCommit;
    std::string cell;
    ListExportError error;
    const char* text;
  } cases[] = {
      {"create table", &createTable, false, "new", ListExportError::kCreateFailed, "创建数据库表失败！"},
      {"insert", &insert, false, "new", ListExportError::kInsertFailed, "导入到临时数据表数据失败！"},
      {"read back", &select, false, "new", ListExportError::kExportFailed, "导出Excel文件失败！"},
      {"workbook refused", nullptr, false, std::string(40000, 'x'), ListExportError::kExportFailed,
       "导出Excel文件失败！"},
      {"commit", nullptr, true, "new", ListExportError::kExportFailed, "导出Excel文件失败！"},
  };
  // One good export first, so Temp holds "old", the row that every failure must leave.
  ASSERT_TRUE(Export({"a"}, {{"old"}}).ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // Reset in each case, because the good export at the end of the previous case replaced the
    // file.
    ASSERT_TRUE(WriteWholeFile(target_, "previous workbook"));
    ASSERT_TRUE(db_.Connect());
    // const_cast only because the authorizer's user pointer is void*; RefuseOneAction only reads
    // through it.
    if (c.refusedAction) sqlite3_set_authorizer(db_.Handle(), RefuseOneAction, const_cast<int*>(c.refusedAction));
    // The hook lets every statement run and fails only the COMMIT, the last statement the log
    // shows.
    if (c.refuseCommit) sqlite3_commit_hook(db_.Handle(), RefuseCommit, nullptr);
    // In the "workbook refused" case the 40000-character cell is more than an xls cell holds, so
    // the writer refuses it and the inserts are rolled back.
    const ListExportResult result = Export({"a"}, {{c.cell}});
    EXPECT_EQ(result.error, c.error) << result.detail;
    EXPECT_EQ(DatabaseExportFailureText(result.error).text, G(c.text));
    EXPECT_TRUE(ReadWholeFile(target_) == "previous workbook") << "the old workbook was replaced";
    EXPECT_EQ(TempRows(db_.File()), std::vector<std::vector<std::string>>{{"old"}});
    // Nothing of the new workbook is left beside the old one, and a refusal
    // is no damage: the database stays where it is.
    EXPECT_EQ(FolderNames(dir_.path()), (std::vector<std::string>{"Data", "out.xls"}));
    EXPECT_EQ(FolderNames(dir_ / "Data"), std::vector<std::string>{"Data.dat"});

    // With nothing refused the same connection exports, and the file is replaced.
    ASSERT_TRUE(db_.Connected());
    // Null clears the authorizer and the commit hook on the same handle, which is still connected.
    sqlite3_set_authorizer(db_.Handle(), nullptr, nullptr);
    sqlite3_commit_hook(db_.Handle(), nullptr, nullptr);
    ASSERT_TRUE(Export({"a"}, {{"old"}}).ok());
    XlsSheetResult read = ReadXlsFirstSheet(target_);
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(SheetTexts(read.sheet), (std::vector<std::vector<std::string>>{{"a"}, {"old"}}));
  }
}

// A good database with one page overwritten opens as a database (its first
// page is whole), and the damage shows only at the statement that reads that
// page: it is set aside there and made afresh, as a damaged header is.
TEST_F(DatabaseExportTest, ADatabaseDamagedPastItsFirstPageIsSetAsideAndMadeAfresh) {
  // A database of well over 50 pages, as an export of a long list leaves it;
  // and the same after a short export, with most pages on its free list.
  ASSERT_TRUE(Export(ResultColumnTitles(), ResultRows(3000)).ok());
  // A database grown by 3000 result rows, well over 60 pages.
  const std::optional<std::string> good = ReadWholeFile(db_.File());
  ASSERT_TRUE(Export({"a"}, {{"short"}}).ok());
  // After a one-row export over it, the dropped table's pages are on the free list.
  const std::optional<std::string> freed = ReadWholeFile(db_.File());
  ASSERT_TRUE(good.has_value() && freed.has_value());
  // Reads width bytes at offset at as a big-endian number. SQLite's header keeps the page size at
  // offset 16 in two bytes and the first free-list trunk page at offset 32 in four bytes.
  auto bigEndian = [](const std::string& bytes, size_t at, size_t width) {
    size_t value = 0;
    for (size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  const size_t page = bigEndian(*good, 16, 2);             // the page size
  const size_t firstFreePage = bigEndian(*freed, 32, 4);  // the free list's first trunk page
  // More than 60 pages, so page 50 lies inside the file.
  ASSERT_GT(good->size(), 60 * page);
  // The trunk page must not be page 1, the header page, which only the last case damages.
  ASSERT_GT(firstFreePage, 1u);
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so the noise is the same on each run; each
  // byte takes bits 16 to 23 of the state.
  auto noise = [&seed](size_t size) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
      seed = seed * 1103515245u + 12345u;
      byte = static_cast<char>(seed >> 16);
    }
    return bytes;
  };
  const struct {
    const char* what;
    const std::string& database;
    size_t page;  // from 1
    bool zeros;   // zero bytes, else noise
    std::string foundAt;
  } cases[] = {
      {"page 2 overwritten", *good, 2, false, "drop table Temp"},
      {"page 3 overwritten", *good, 3, false, "drop table Temp"},
      {"page 50 overwritten", *good, 50, false, "drop table Temp"},
      {"page 2 zeroed", *good, 2, true, "drop table Temp"},
      {"page 50 zeroed", *good, 50, true, "drop table Temp"},
      // The drop puts the table's pages on the free list, through this page.
      {"the free list's first page overwritten", *freed, firstFreePage, false, "drop table Temp"},
      {"the header overwritten", *good, 1, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db_.Close();
    // Clears any set-aside file from the previous case, so the check below sees only this case's
    // file.
    fs::remove(db_.SetAsideFile());
    std::string damaged = c.database;
    // Pages count from 1, so page n starts at (n - 1) * page; with 4096-byte pages, page 50 begins
    // at 49 * 4096 = 200704.
    damaged.replace((c.page - 1) * page, page, c.zeros ? std::string(page, '\0') : noise(page));
    ASSERT_TRUE(WriteWholeFile(db_.File(), damaged));
    ASSERT_TRUE(WriteWholeFile(target_, "previous workbook"));
    const ListExportResult result = Export({"a"}, {{"x"}});
    // Each case must still export: within one export the damage is found, the file is set aside
    // and a fresh database is made.
    EXPECT_TRUE(result.ok()) << DatabaseExportFailureText(result.error).text << " " << result.detail;
    if (!result.ok()) continue;
    // Where the damage showed: at the drop, whose failure alone is no reason
    // to stop, or at the connection for a damaged header.
    const auto rollback = std::find(log_.begin(), log_.end(), "ROLLBACK");
    // The statement just before ROLLBACK is where the damage showed; the header case logs no
    // ROLLBACK, so it expects an empty text.
    EXPECT_EQ(rollback == log_.end() ? "" : *(rollback - 1), c.foundAt);
    EXPECT_TRUE(ReadWholeFile(db_.SetAsideFile()) == damaged) << "the damaged file is not the one set aside";
    EXPECT_EQ(TempRows(db_.File()), std::vector<std::vector<std::string>>{{"x"}});
    XlsSheetResult read = ReadXlsFirstSheet(target_);
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(SheetTexts(read.sheet), (std::vector<std::vector<std::string>>{{"a"}, {"x"}}));
  }
}

// The template export takes only the rows and a target, with no scratch database.
class TemplateExportTest : public ::testing::Test {
 protected:
  TempDir dir_;
  fs::path target_ = dir_ / "out.xls";
};

TEST_F(TemplateExportTest, RowsGoBelowTheTitlesOfSheet1AndTheOtherSheetsStay) {
  std::vector<TextTable::Row> rows = ResultRows(3);
  rows[0][kColRemark] = "it's";
  // An existing file at the target is replaced by the filled template.
  ASSERT_TRUE(WriteWholeFile(target_, "an older file"));
  ASSERT_TRUE(ExportListThroughTemplate(rows, target_).ok());
  XlsWorkbook book = XlsWorkbook::Open(target_);
  ASSERT_TRUE(book.ok()) << book.message();
  // The template brings three sheets; the rows go into Sheet1 under its titles, and Sheet2 reads
  // back with no rows.
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
  XlsSheet sheet;
  ASSERT_EQ(book.ReadSheet(0, sheet), XlsReadError::kNone);
  std::vector<std::vector<std::string>> expected = {ResultColumnTitles()};
  for (const TextTable::Row& row : rows) expected.push_back(row);
  EXPECT_EQ(SheetTexts(sheet), expected);
  ASSERT_EQ(book.ReadSheet(1, sheet), XlsReadError::kNone);
  EXPECT_EQ(sheet.row_count, 0u);
  EXPECT_EQ(TemplateExportMessage(TemplateExportError::kNone), G("恭喜您，导出成功！"));
}

TEST_F(TemplateExportTest, FailuresKeepTheOldFile) {
  ASSERT_TRUE(WriteWholeFile(target_, "an older file"));
  // Both more than kMaxExportRows rows and a cell longer than an xls cell holds are refused
  // without touching the old file.
  TemplateExportResult result = ExportListThroughTemplate(ResultRows(kMaxExportRows + 1), target_);
  EXPECT_EQ(result.error, TemplateExportError::kRowsRefused);
  EXPECT_EQ(TemplateExportMessage(result.error), G("导出数据失败！"));
  std::vector<TextTable::Row> rows = ResultRows(1);
  rows[0][3] = std::string(40000, 'x');  // more than a cell holds
  EXPECT_EQ(ExportListThroughTemplate(rows, target_).error, TemplateExportError::kRowsRefused);
  EXPECT_EQ(ReadWholeFile(target_), "an older file");
  // A missing folder fails at the write, and that failure's message is the one for a failed
  // database connection.
  result = ExportListThroughTemplate(ResultRows(1), dir_ / "missing" / "out.xls");
  EXPECT_EQ(result.error, TemplateExportError::kWriteFailed);
  EXPECT_EQ(TemplateExportMessage(result.error), G("数据库连接失败！"));
}

TEST(ExportNames, DateClockAndSuffix) {
  // Year, then zero-padded month, day, hour, minute and second (8 gives 08, 7 gives 07), each with
  // its unit character, then the suffix for that kind of list.
  EXPECT_EQ(DefaultExportName({2016, 8, 6, 9, 5, 7}, ResultExportSuffix()), G("2016年08月06日09时05分07秒查询记录"));
  EXPECT_EQ(DefaultExportName({2016, 12, 31, 23, 59, 0}, NumberExportSuffix()), G("2016年12月31日23时59分00秒单号"));
}

}  // namespace
}  // namespace zentrova
