#include "records/excel_import.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "foundation/text.h"
#include "records/import_database.h"
#include "records/xls/xls_reader.h"
#include "records/xls/xls_writer.h"
#include "records/xls_templates.h"
#include "xls/xls_test_util.h"

namespace zentrova {
namespace {

using xls_test::DataFile;
using xls_test::XlsFixture;
using xls_test::G;
using xls_test::TempDir;
namespace fs = std::filesystem;

class RecordingView : public ExcelImportView {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskOkCancel(const std::string& text) override {
    questions.push_back(text);
    if (answers.empty()) return true;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void SetStatus(const std::string& text) override { status.push_back(text); }
  void SetProgress(int position) override {
    progress.push_back(position);
    if (onProgress) onProgress(position);
  }
  void Pause(int milliseconds) override {
    paused += milliseconds;
    if (onPause) onPause();
  }
  void Requery() override {
    ++requeries;
    if (onRequery) onRequery();
  }

  std::vector<std::string> messages, questions, status;
  std::vector<int> progress;
  std::deque<bool> answers;
  int paused = 0;
  int requeries = 0;
  std::function<void()> onRequery;  // runs while the staging file is still there
  std::function<void()> onPause;    // runs between the copy step and the load step
  std::function<void(int)> onProgress;  // position 10: the copy has begun, no record is added yet
};

class ExcelImportTest : public ::testing::Test {
 protected:
  fs::path Workbook(const std::vector<std::vector<std::string>>& rows, const std::string& sheet = "Sheet1") {
    const fs::path path = dir_ / ("in" + std::to_string(++made_) + ".xls");
    XlsWriteResult written = WriteXlsWorkbook(path, {{sheet, rows}, {"Other", {{"x"}}}});
    EXPECT_TRUE(written.ok()) << written.message;
    return path;
  }
  void Import(const fs::path& workbook, ImportRoad road = ImportRoad::kImportOnly) {
    ImportExcelWorkbook(dir_.path(), workbook, road, state_, results_, view_);
  }
  std::vector<std::string> Row(size_t index) const { return results_.RowAt(index); }

  TempDir dir_;
  int made_ = 0;
  ExcelImportState state_;
  TextTable results_{ResultColumnTitles()};
  RecordingView view_;
};

TEST_F(ExcelImportTest, TheTemplatesTitlesImportEveryColumnInOrder) {
  std::vector<std::vector<std::string>> rows = {ResultColumnTitles()};
  for (int r = 0; r < 3; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < 17; ++c) row.push_back("r" + std::to_string(r) + "c" + std::to_string(c));
    rows.push_back(row);
  }
  results_.AppendRow({"old"});
  Import(Workbook(rows, G("运单")));
  EXPECT_TRUE(view_.messages.empty());
  EXPECT_TRUE(view_.questions.empty());
  ASSERT_EQ(results_.RowCount(), 3u);
  for (size_t r = 0; r < 3; ++r) EXPECT_EQ(Row(r), rows[r + 1]);
  const std::vector<std::string> status = {G("打开的excel表格共3条记录"), G("当前数据库共0条记录"),
                                           G("正在导入数据，请稍等……"), G("写入数据库成功，共3条记录"),
                                           G("导入超级列表框成功，共3条记录")};
  EXPECT_EQ(view_.status, status);
  EXPECT_EQ(view_.progress, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  EXPECT_EQ(view_.paused, 900);
  EXPECT_EQ(view_.requeries, 0);
  EXPECT_EQ(state_.sheetName, G("运单"));
  EXPECT_EQ(state_.sourceFields, ResultColumnTitles());
  EXPECT_EQ(state_.targetFields, ResultColumnTitles());
  EXPECT_EQ(state_.databasePath, dir_ / "json.zqj");
  EXPECT_FALSE(fs::exists(dir_ / "json.zqj"));
}

TEST_F(ExcelImportTest, SwappedTitlesGiveOneMessageEachAndStillLandByTitle) {
  std::vector<std::string> titles = ResultColumnTitles();
  std::swap(titles[2], titles[9]);
  std::vector<std::string> row;
  for (int c = 0; c < 17; ++c) row.push_back("v" + std::to_string(c));
  Import(Workbook({titles, row}));
  const std::vector<std::string> messages = {G("备注 与 快递单号 这两个字段名不符！"),
                                             G("快递单号 与 备注 这两个字段名不符！")};
  EXPECT_EQ(view_.messages, messages);
  ASSERT_EQ(results_.RowCount(), 1u);
  EXPECT_EQ(results_.Cell(0, kColNumber), "v9");
  EXPECT_EQ(results_.Cell(0, kColRemark), "v2");
  EXPECT_EQ(results_.Cell(0, kColDelay), "v16");
}

TEST_F(ExcelImportTest, ASingleNumberColumnFillsOnlyThatColumn) {
  Import(Workbook({{G("快递单号")}, {"A1"}, {"A2"}}));
  EXPECT_TRUE(view_.messages.empty());  // the counts differ: nothing compared
  ASSERT_EQ(results_.RowCount(), 2u);
  std::vector<std::string> expected(17);
  expected[kColNumber] = "A2";
  EXPECT_EQ(Row(1), expected);
}

TEST_F(ExcelImportTest, TitlesMatchIgnoringAsciiCase) {
  Import(Workbook({{"state", "STATE2"}, {"3", "x"}}));
  ASSERT_EQ(results_.RowCount(), 1u);
  EXPECT_EQ(results_.Cell(0, kColState), "3");
}

TEST_F(ExcelImportTest, NoMatchingTitleAsksAndOkGivesEmptyRows) {
  view_.answers = {true};
  Import(Workbook({{"a", "b"}, {"1", "2"}, {"3", "4"}}));
  ASSERT_EQ(view_.questions.size(), 1u);
  EXPECT_EQ(view_.questions[0],
            G("未选中任何Excel表格列，如果继续将导致添加若干空白记录到数据库中，真的要继续吗？"));
  ASSERT_EQ(results_.RowCount(), 2u);
  EXPECT_EQ(Row(0), std::vector<std::string>(17));
}

TEST_F(ExcelImportTest, NoMatchingTitleCancelledLeavesTheListAndTheNextImportWorks) {
  results_.AppendRow({"keep"});
  view_.answers = {false};
  Import(Workbook({{"a"}, {"1"}}));
  ASSERT_EQ(results_.RowCount(), 1u);
  EXPECT_EQ(results_.Cell(0, 0), "keep");
  EXPECT_TRUE(fs::exists(dir_ / "json.zqj"));  // ended before the load step

  Import(Workbook({{G("快递单号")}, {"B1"}}));
  ASSERT_EQ(results_.RowCount(), 1u);
  EXPECT_EQ(results_.Cell(0, kColNumber), "B1");
  EXPECT_FALSE(fs::exists(dir_ / "json.zqj"));
}

TEST_F(ExcelImportTest, TypedCellsArriveAsTheirTexts) {
  // Written by another writer: numbers, date-times and booleans as Excel types them.
  Import(DataFile("xlwt_import_sheet.xls"));
  ASSERT_EQ(results_.RowCount(), 4u);
  struct Expect {
    size_t row, column;
    std::string text;
  };
  const Expect expected[] = {
      {0, kColSerial, "1"},
      {0, kColNumber, "123456789012345"},  // a 15-digit number cell keeps every digit
      {0, kColQueryTime, G("2016年8月6日9时5分7秒")},
      {0, kColRemark, G("真")},
      {0, kColState, "ok"},
      {1, kColNumber, "123456789012345"},  // the same digits as text
      {1, kColQueryTime, G("2016年8月6日9时5分")},
      {1, kColRemark, G("假")},
      {2, kColNumber, "1234567890123"},
      {2, kColQueryTime, G("2016年8月6日9时")},
      {2, kColRemark, "12.5"},
      {3, kColSerial, "4"},
      {3, kColQueryTime, G("2016年8月6日")},
      {3, kColRemark, ""},
  };
  for (const Expect& e : expected) EXPECT_EQ(results_.Cell(e.row, e.column), e.text) << e.row << "," << e.column;
  EXPECT_EQ(state_.sheetName, G("导入"));
  EXPECT_EQ(view_.status.front(), G("打开的excel表格共4条记录"));
}

TEST_F(ExcelImportTest, ALongCellIsCutTo512Bytes) {
  Import(Workbook({{G("备注")}, {std::string(600, 'x')}}));
  ASSERT_EQ(results_.RowCount(), 1u);
  EXPECT_EQ(results_.Cell(0, kColRemark), std::string(512, 'x'));
}

TEST_F(ExcelImportTest, ImportAndQueryRequeriesAfterTheLoad) {
  Import(Workbook({{G("快递单号")}, {"A1"}}), ImportRoad::kImportAndQuery);
  EXPECT_EQ(view_.requeries, 1);
  EXPECT_EQ(results_.RowCount(), 1u);
}

TEST_F(ExcelImportTest, TheStagingFileHoldsEveryRecordInItsLayout) {
  // Titles in another order, one column the file lacks, texts of every kind
  // (Chinese, empty, longer than a field): the staging file, seen while the
  // load step still has it, is byte for byte what writing the header, the
  // descriptors and each whole record in one piece gives.
  const std::vector<std::string> titles = {G("备注"), "other", G("快递单号"), G("序号"), "state", G("延误")};
  std::vector<std::vector<std::string>> rows = {titles};
  for (int r = 0; r < 40; ++r) {
    rows.push_back({r % 3 == 0 ? std::string(600 + r, 'x') : G("已签收") + std::to_string(r), "skip",
                    "7531" + std::to_string(r), std::to_string(r + 1), r % 2 == 0 ? "" : "3", G("延误")});
  }
  std::string staged;
  view_.onRequery = [&] { staged = ReadWholeFile(dir_ / "json.zqj").value_or(std::string()); };
  Import(Workbook(rows), ImportRoad::kImportAndQuery);
  ASSERT_EQ(results_.RowCount(), 40u);

  std::string expected = ImportDatabase::TemplateBytes();
  const auto put32 = [](std::string& bytes, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
  };
  put32(expected, 16, 40);  // records
  put32(expected, 20, 41);  // next serial
  const std::vector<std::string> fields = ResultColumnTitles();
  for (int r = 0; r < 40; ++r) {
    std::string record(8708, '\0');
    put32(record, 0, r + 1);
    for (size_t c = 0; c < titles.size(); ++c) {
      size_t field = 0;
      while (field < fields.size() && !EqualsText(fields[field], titles[c], true)) ++field;
      if (field == fields.size()) continue;
      const std::string& text = rows[static_cast<size_t>(r) + 1][c];
      record.replace(4 + 512 * field, std::min<size_t>(text.size(), 512), text.substr(0, 512));
    }
    expected += record;
  }
  ASSERT_EQ(staged.size(), expected.size());
  EXPECT_TRUE(staged == expected) << "first difference at byte "
                                  << std::mismatch(staged.begin(), staged.end(), expected.begin()).first -
                                         staged.begin();
  EXPECT_FALSE(fs::exists(dir_ / "json.zqj"));
}

// A workbook that cannot be read at all ends the import with one message,
// the failure and the reader's reason: no question about its columns, no
// comparison of titles, and nothing of the workbook imported before it.
TEST_F(ExcelImportTest, AWorkbookThatCannotBeReadSaysWhyInOneMessage) {
  std::string good;
  ASSERT_TRUE(BuildXlsWorkbook({{"Sheet1", {{"a"}, {"1"}}}}, good).ok());
  // The first text cell moved to column 300: the workbook opens, its first sheet does not read.
  std::string badSheet = good;
  const size_t label = badSheet.find(std::string("\xFD\x00\x0A\x00", 4), 512);
  ASSERT_NE(label, std::string::npos);
  badSheet[label + 6] = '\x2C';
  badSheet[label + 7] = '\x01';
  ASSERT_TRUE(WriteWholeFile(dir_ / "text.xls", "快递单号\t备注\r\n123\tabc\r\n"));
  ASSERT_TRUE(WriteWholeFile(dir_ / "renamed-xlsx.xls", std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "[Content_Types].xml"));
  ASSERT_TRUE(WriteWholeFile(dir_ / "bad-sheet.xls", badSheet));
  const std::string connect = G("连接ODBC驱动失败：");
  const struct {
    fs::path workbook;
    std::string message;
  } cases[] = {
      {dir_ / "text.xls", connect + G("不是Excel 97-2003工作簿")},
      {dir_ / "renamed-xlsx.xls", connect + G("不是Excel 97-2003工作簿")},
      {dir_ / "missing.xls", connect + G("文件不存在")},
      {XlsFixture("encrypted.xls"), connect + G("工作簿已加密")},
      {XlsFixture("shared_strings_cut.xls"), connect + G("工作簿已损坏")},
      {dir_ / "bad-sheet.xls", G("打开Excel工作表[Sheet1$]失败：工作簿已损坏")},
  };
  for (const auto& c : cases) {
    // A good import first, whose titles differ from the staging fields in number.
    Import(Workbook({{G("快递单号"), "x"}, {"A1", "y"}}, "Named"));
    ASSERT_EQ(results_.Cell(0, kColNumber), "A1");
    view_.messages.clear();
    view_.questions.clear();
    view_.status.clear();
    Import(c.workbook);
    EXPECT_EQ(view_.messages, std::vector<std::string>{c.message}) << c.workbook;
    EXPECT_TRUE(view_.questions.empty()) << c.workbook;
    EXPECT_TRUE(view_.status.empty()) << c.workbook;  // status part 3 keeps what it held
    ASSERT_EQ(results_.RowCount(), 1u) << c.workbook;
    EXPECT_EQ(results_.Cell(0, kColNumber), "A1") << c.workbook;
    EXPECT_FALSE(fs::exists(dir_ / "json.zqj")) << c.workbook;
  }
}

// The same without any import before: the question is not asked either.
TEST_F(ExcelImportTest, AWorkbookThatCannotBeReadAsksNothingOnTheFirstImport) {
  results_.AppendRow({"keep"});
  ASSERT_TRUE(WriteWholeFile(dir_ / "text.xls", "not a workbook"));
  Import(dir_ / "text.xls");
  EXPECT_EQ(view_.messages, std::vector<std::string>{G("连接ODBC驱动失败：不是Excel 97-2003工作簿")});
  EXPECT_TRUE(view_.questions.empty());
  EXPECT_EQ(results_.Cell(0, 0), "keep");
  EXPECT_EQ(state_.sheetName, "");
}

// A workbook the user may not read (as root: read as the user nobody).
TEST_F(ExcelImportTest, AWorkbookThatMayNotBeReadSaysPermissionDenied) {
  const std::string denied = G("连接ODBC驱动失败：无法读取：没有权限");
  EXPECT_EQ(WorkbookFailureMessage(XlsReadError::kUnreadable, EACCES, ""), denied);
  const fs::path workbook = Workbook({{G("快递单号")}, {"A1"}});
  fs::permissions(workbook, fs::perms::none);
  const auto import = [&] {
    Import(workbook);
    // 0 when the one message says why and nothing else happened.
    return view_.messages == std::vector<std::string>{denied} && view_.questions.empty() && results_.RowCount() == 0
               ? 0
               : 1;
  };
  EXPECT_EQ(xls_test::RunUnprivileged(import), 0) << "1: another message or more; 256: could not become nobody";
}

TEST(ExcelImportMessages, ReasonsOfFailedFileOperations) {
  const struct {
    int error;
    const char* utf8;
  } cases[] = {
      {ENOSPC, "磁盘空间不足"}, {EDQUOT, "超出磁盘配额"}, {EFBIG, "文件超出允许的大小"},
      {EACCES, "没有权限"},     {EPERM, "没有权限"},     {EROFS, "文件系统只读"},
      {EIO, "读写设备出错"},    {ENOENT, "文件不存在"},  {EMFILE, "系统错误 EMFILE"},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemErrorReason(c.error), G(c.utf8)) << c.error;
}

// The disk fills up halfway through the copy (here: files may grow no
// further than 2 MiB, about 240 records): the import stops at the first
// failed write and says so; the list keeps its rows, the staging file goes,
// and the next import works.
TEST_F(ExcelImportTest, AFailedWriteStopsTheImportAndKeepsTheList) {
  std::vector<std::vector<std::string>> rows = {{G("快递单号"), G("备注")}};
  for (int r = 0; r < 600; ++r) rows.push_back({"N" + std::to_string(r), std::string(300, 'r')});
  const fs::path workbook = Workbook(rows);
  results_.AppendRow({"keep"});

  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  struct rlimit small = limit;
  small.rlim_cur = 2 << 20;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Import(workbook);
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, oldHandler);

  const std::string failed = G("写入数据库失败：文件超出允许的大小");
  EXPECT_EQ(view_.messages, std::vector<std::string>{failed});
  ASSERT_FALSE(view_.status.empty());
  EXPECT_EQ(view_.status.back(), failed);
  for (const std::string& status : view_.status) EXPECT_EQ(status.find(G("写入数据库成功")), std::string::npos) << status;
  EXPECT_EQ(view_.progress.back(), 0);
  EXPECT_EQ(view_.paused, 0);
  ASSERT_EQ(results_.RowCount(), 1u);
  EXPECT_EQ(results_.Cell(0, 0), "keep");
  EXPECT_FALSE(fs::exists(dir_ / "json.zqj"));

  view_.messages.clear();
  Import(workbook);
  EXPECT_TRUE(view_.messages.empty());
  ASSERT_EQ(results_.RowCount(), 600u);
  EXPECT_EQ(results_.Cell(599, kColNumber), "N599");
}

// The staging file cut to nothing while the copy writes it (another process,
// or a file system that gives up space): no write goes through a mapping of
// the file, so the program does not die of it; the load finds no staging
// file of its format and the list stays.
TEST_F(ExcelImportTest, AStagingFileCutDuringTheCopyFailsCleanly) {
  std::vector<std::vector<std::string>> rows = {{G("快递单号")}};
  for (int r = 0; r < 300; ++r) rows.push_back({"N" + std::to_string(r)});
  const fs::path workbook = Workbook(rows);
  results_.AppendRow({"keep"});
  view_.onProgress = [&](int position) {
    if (position == 10) {
      ASSERT_EQ(truncate((dir_ / "json.zqj").c_str(), 0), 0);
    }
  };
  Import(workbook);
  EXPECT_EQ(view_.status.back(), G("数据库打开失败"));
  ASSERT_EQ(results_.RowCount(), 1u);
  EXPECT_EQ(results_.Cell(0, 0), "keep");
  EXPECT_FALSE(fs::exists(dir_ / "json.zqj"));
}

TEST_F(ExcelImportTest, AFailedCopyStepIsFollowedByAGoodImport) {
  // The staging file cannot be opened for writing: a folder stands where it goes.
  fs::create_directories(dir_ / "json.zqj");
  results_.AppendRow({"keep"});
  Import(Workbook({{G("快递单号")}, {"A1"}}));
  EXPECT_EQ(view_.messages, (std::vector<std::string>{G("打开数据库失败"), G("预备写入数据库失败")}));
  EXPECT_EQ(results_.Cell(0, 0), "keep");
  fs::remove_all(dir_ / "json.zqj");
  view_.messages.clear();
  Import(Workbook({{G("快递单号")}, {"A2"}}));
  EXPECT_TRUE(view_.messages.empty());
  EXPECT_EQ(results_.Cell(0, kColNumber), "A2");
  EXPECT_FALSE(fs::exists(dir_ / "json.zqj"));
}

TEST_F(ExcelImportTest, TheTemplateWorkbookReadsBackWithItsTitles) {
  std::optional<std::string> status = WriteImportTemplate(dir_.path());
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, G("导入excel到列表框模板已经为您生成至软件运行目录，请查看！"));
  XlsSheetResult read = ReadXlsFirstSheet(ImportTemplatePath(dir_.path()));
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(read.sheet.Titles(), ResultColumnTitles());
  EXPECT_FALSE(WriteImportTemplate(dir_ / "missing-folder"));
}

// The load step takes the staging file as it finds it: a file changed after
// the copy step wrote it (another text in place, or fewer records) loads as
// it then stands.
TEST_F(ExcelImportTest, TheLoadTakesTheStagingFileAsItStandsThen) {
  const fs::path staging = dir_ / "json.zqj";
  const fs::path workbook = Workbook({{G("快递单号")}, {"A1"}, {"A2"}});
  struct Change {
    const char* what;
    std::function<void(std::string&)> change;
    std::vector<std::string> numbers;
  };
  const std::vector<Change> changes = {
      {"another text in place", [](std::string& bytes) { bytes.replace(1340 + 4 + 512 * 2, 3, std::string("Z9\0", 3)); },
       {"Z9", "A2"}},
      {"the last record cut off",
       [](std::string& bytes) {
         bytes.resize(1340 + 8708);
         bytes[16] = 1;
       },
       {"A1"}},
  };
  for (const Change& change : changes) {
    bool changed = false;
    view_.onPause = [&] {
      if (changed) return;
      changed = true;
      std::string bytes = ReadWholeFile(staging).value_or(std::string());
      ASSERT_EQ(bytes.size(), 1340u + 2 * 8708u) << change.what;
      change.change(bytes);
      // Written in place, its time set apart from the copy step's own.
      std::fstream file(staging, std::ios::in | std::ios::out | std::ios::binary);
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      file.close();
      fs::resize_file(staging, bytes.size());
      fs::last_write_time(staging, fs::last_write_time(staging) - std::chrono::hours(1));
    };
    Import(workbook);
    EXPECT_TRUE(changed) << change.what;
    std::vector<std::string> numbers;
    for (size_t r = 0; r < results_.RowCount(); ++r) numbers.push_back(results_.Cell(r, kColNumber));
    EXPECT_EQ(numbers, change.numbers) << change.what;
    EXPECT_FALSE(fs::exists(staging)) << change.what;
  }
  view_.onPause = nullptr;
  Import(workbook);
  EXPECT_EQ(results_.Cell(0, kColNumber), "A1");
  EXPECT_EQ(results_.RowCount(), 2u);
}

}  // namespace
}  // namespace zentrova
