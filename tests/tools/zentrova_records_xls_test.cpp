// zentrova-records export-xls and import-xls: the workbooks of both export
// roads, read back with xls-tool, and the import's messages, status texts
// and rows as JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/file_io.h"
#include "support/tool_folder.h"
#include "support/tool_process.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;
using ToolResult = testing::Finished;

// Both tool paths are relative to the build folder, as testing::RunTool expects.
const std::string kTool = "tools/zentrova-records/zentrova-records";
const std::string kXlsTool = "tools/xls-tool/xls-tool";

// These are the 17 titles of a result list, separated by TABs, which form the dumped title row.
const char kTitles[] =
    "序号\t查询时间\t快递单号\t快递公司\t发出物流时间\t发出物流信息\t最后更新时间\t最后更新物流\t最后状态\t备注\t"
    "时效丨分钟\t发出日期\t发出时间\t签收日期\t签收时间\tState\t延误";

class ZentrovaRecordsXlsTest : public testing::ToolFolderTest {
 protected:
  ToolResult Run(const std::vector<std::string>& args) { return testing::RunTool(kTool, args); }
  // The dump's stdout is each sheet as "sheet NAME" followed by its rows as TSV. A failed dump is
  // only recorded, and its output is still returned.
  std::string Dump(const std::string& path) {
    ToolResult dumped = testing::RunTool(kXlsTool, {"dump", path});
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    return dumped.out;
  }
};

// Two result rows, the second with quotes in its trace.
const std::string kResults =
    R"([["1","2016-08-06 09:00:00","YT1","圆通","","","","","","","","","","","","",""],)"
    R"(["2","","YT2","","","","","派件员'李'说\"到了\"","","","","","","","","3","是"]])";
// This is the dump of kResults under the titles. The JSON's \" comes out as a plain quote, and row
// 1's 13 empty cells end in 13 TABs.
const std::string kResultLines = std::string(kTitles) + "\n1\t2016-08-06 09:00:00\tYT1\t圆通\t\t\t\t\t\t\t\t\t\t\t\t\t\n" +
                                 "2\t\tYT2\t\t\t\t\t派件员'李'说\"到了\"\t\t\t\t\t\t\t\t3\t是\n";

TEST_F(ZentrovaRecordsXlsTest, DatabaseRoadWritesOneNamedSheet) {
  const std::string list = Write("list.json", kResults);
  const ToolResult done =
      Run({"export-xls", "--road", "db", "--list", "result", "--folder", dir_.string(), list, Path("out.xls")});
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_TRUE(fs::exists(dir_ / "Data" / "Data.dat"));
  EXPECT_EQ(Dump(Path("out.xls")), "sheet ZentrovaQQVantrel\n" + kResultLines);

  const std::string numbers = Write("numbers.json", R"([["YT1"],["YT2"]])");
  ASSERT_EQ(Run({"export-xls", "--road", "db", "--list", "numbers", "--folder", dir_.string(), numbers,
                 Path("numbers.xls")})
                .status,
            0);
  // A numbers list gives one column titled "快递单号", in a sheet named otherwise.
  EXPECT_EQ(Dump(Path("numbers.xls")), "sheet BYQQVantrel\n快递单号\nYT1\nYT2\n");

  const std::string subscriptions = Write("subs.json", R"([["1","t","SF1","顺丰","订阅成功"]])");
  ASSERT_EQ(Run({"export-xls", "--road", "db", "--list", "subscription", "--folder", dir_.string(), subscriptions,
                 Path("subs.xls")})
                .status,
            0);
  // A subscription list gives its own five titles.
  EXPECT_EQ(Dump(Path("subs.xls")), "sheet ZentrovaQQVantrel\n序号\t订阅时间\t快递单号\t快递公司\t返回状态\n1\tt\tSF1\t顺丰\t订阅成功\n");
}

TEST_F(ZentrovaRecordsXlsTest, TemplateRoadFillsSheet1AndKeepsTheOthers) {
  const std::string list = Write("list.json", kResults);
  // The "old file" already at the output path does not stop the export.
  ASSERT_TRUE(WriteWholeFile(dir_ / "out.xls", "old file"));
  const ToolResult done =
      Run({"export-xls", "--road", "template", "--list", "result", "--folder", dir_.string(), list, Path("out.xls")});
  ASSERT_EQ(done.status, 0) << done.err;
  // Sheet1 carries the rows, while Sheet2 and Sheet3 come out empty.
  EXPECT_EQ(Dump(Path("out.xls")), "sheet Sheet1\n" + kResultLines + "sheet Sheet2\nsheet Sheet3\n");
}

// A scratch database damaged past its first page opens as a database and
// fails at the export's drop: the tool sets it aside and exports all the same.
TEST_F(ZentrovaRecordsXlsTest, DatabaseRoadSetsADamagedDatabaseAside) {
  std::string rows = "[";
  // 500 rows make the database longer than three pages, as asserted below.
  for (int r = 0; r < 500; ++r) rows += std::string(r ? "," : "") + "[\"YT" + std::to_string(r) + "\"]";
  const std::string numbers = Write("numbers.json", rows + "]");
  ASSERT_EQ(Run({"export-xls", "--road", "db", "--list", "numbers", "--folder", dir_.string(), numbers,
                 Path("first.xls")})
                .status,
            0);
  const fs::path database = dir_ / "Data" / "Data.dat";
  std::optional<std::string> bytes = ReadWholeFile(database);
  ASSERT_TRUE(bytes.has_value());
  // Bytes 16 and 17 are read as a big-endian page size, so 0x10 0x00 gives 4096.
  const size_t page = (static_cast<unsigned char>((*bytes)[16]) << 8) | static_cast<unsigned char>((*bytes)[17]);
  ASSERT_GT(bytes->size(), 3 * page);
  // This overwrites the second page with 0x5A bytes and leaves the first page whole, so the file
  // still opens.
  bytes->replace(page, page, std::string(page, '\x5A'));  // page 2
  ASSERT_TRUE(WriteWholeFile(database, *bytes));

  const ToolResult done = Run({"export-xls", "--road", "db", "--list", "numbers", "--folder", dir_.string(),
                               Write("two.json", R"([["YT1"],["YT2"]])"), Path("second.xls")});
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(Dump(Path("second.xls")), "sheet BYQQVantrel\n快递单号\nYT1\nYT2\n");
  // Data.dat.bad must equal the damaged bytes exactly. That shows the file was moved aside and not
  // rewritten.
  EXPECT_TRUE(ReadWholeFile(dir_ / "Data" / "Data.dat.bad") == bytes) << "the damaged file is not the one set aside";
}

TEST_F(ZentrovaRecordsXlsTest, ExportRefusalsAndFailures) {
  const std::string numbers = Write("numbers.json", R"([["YT1"]])");
  // Status 2 is given for the template road with a numbers list, and for an unknown road.
  EXPECT_EQ(Run({"export-xls", "--road", "template", "--list", "numbers", "--folder", dir_.string(), numbers,
                 Path("x.xls")})
                .status,
            2);
  EXPECT_EQ(Run({"export-xls", "--road", "jet", "--list", "numbers", "--folder", dir_.string(), numbers,
                 Path("x.xls")})
                .status,
            2);
  const ToolResult empty = Run({"export-xls", "--road", "db", "--list", "result", "--folder", dir_.string(),
                                Write("empty.json", "[]"), Path("e.xls")});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "当前列表没有可导出的数据。\n");
  // A program folder that does not exist yet is made, with its "Data".
  const ToolResult made = Run({"export-xls", "--road", "db", "--list", "numbers", "--folder",
                               Path("no/such/folder"), numbers, Path("m.xls")});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(fs::exists(dir_ / "no/such/folder/Data/Data.dat"));
  EXPECT_TRUE(fs::exists(dir_ / "m.xls"));
  // One where "Data" cannot be made: under a file.
  ASSERT_TRUE(WriteWholeFile(dir_ / "plain-file", "x"));
  // A folder under a plain file cannot be made. The tool exits 1 with the connect message, and no
  // workbook is written.
  const ToolResult unconnected = Run({"export-xls", "--road", "db", "--list", "numbers", "--folder",
                                      Path("plain-file/folder"), numbers, Path("n.xls")});
  EXPECT_EQ(unconnected.status, 1);
  EXPECT_EQ(unconnected.err, "连接临时数据库文件失败！\n");
  EXPECT_FALSE(fs::exists(dir_ / "n.xls"));
}

TEST_F(ZentrovaRecordsXlsTest, ImportPrintsMessagesStatusAndRows) {
  const std::string list = Write("list.json", kResults);
  ASSERT_EQ(Run({"export-xls", "--road", "template", "--list", "result", "--folder", dir_.string(), list,
                 Path("in.xls")})
                .status,
            0);
  // The import prints one JSON object with "messages", "status" and "rows".
  const ToolResult imported = Run({"import-xls", "--folder", dir_.string(), Path("in.xls")});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const nlohmann::json document = nlohmann::json::parse(imported.out);
  EXPECT_EQ(document["messages"], nlohmann::json::array());
  // The status texts come in this order. The 2 is from the sheet, and the 0 is from the database
  // before the copy.
  EXPECT_EQ(document["status"],
            nlohmann::json({"打开的excel表格共2条记录", "当前数据库共0条记录", "正在导入数据，请稍等……",
                            "写入数据库成功，共2条记录", "导入超级列表框成功，共2条记录"}));
  EXPECT_EQ(document["rows"], nlohmann::json::parse(kResults));
  // The staging file json.zqj is gone after the import.
  EXPECT_FALSE(fs::exists(dir_ / "json.zqj"));
}

TEST_F(ZentrovaRecordsXlsTest, ImportByTitleAndOfAFileThatIsNoWorkbook) {
  // xls-tool write makes a sheet with two of the list's titles in another order.
  const fs::path tsv = dir_ / "in.tsv";
  ASSERT_TRUE(WriteWholeFile(tsv, "快递公司\t快递单号\n顺丰\tSF1\n"));
  // Paths are quoted in single quotes for the shell, and std::system returns 0 when the write
  // succeeded.
  const std::string command = "'" + std::string(ZENTROVA_BUILD_DIR) + "/" + kXlsTool + "' write '" +
                              Path("swapped.xls") + "' Sheet1 < '" + tsv.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ToolResult imported = Run({"import-xls", "--folder", dir_.string(), Path("swapped.xls")});
  ASSERT_EQ(imported.status, 0) << imported.err;
  nlohmann::json document = nlohmann::json::parse(imported.out);
  EXPECT_EQ(document["messages"], nlohmann::json::array());  // 2 titles against 17 fields: not compared
  ASSERT_EQ(document["rows"].size(), 1u);
  // Columns are matched by title, so "快递单号" lands in cell 2 and "快递公司" in cell 3 despite the
  // swapped order.
  EXPECT_EQ(document["rows"][0][2], "SF1");
  EXPECT_EQ(document["rows"][0][3], "顺丰");

  // A file that is not a workbook still exits 0, with one message and no rows.
  imported = Run({"import-xls", "--folder", dir_.string(), Write("text.xls", "plain text")});
  ASSERT_EQ(imported.status, 0) << imported.err;
  document = nlohmann::json::parse(imported.out);
  // No question about its columns: one message with the reader's reason.
  EXPECT_EQ(document["messages"], nlohmann::json({"连接ODBC驱动失败：不是Excel 97-2003工作簿"}));
  EXPECT_EQ(document["rows"], nlohmann::json::array());
}

// A disk that fills up during the copy, here files limited to 2 MiB (about
// 240 staging records) for a sheet of 1,000 rows: the failure is said, no row
// is loaded and the staging file is gone.
TEST_F(ZentrovaRecordsXlsTest, ImportStopsAtTheFirstFailedWrite) {
  std::string tsv = "快递单号\n";
  for (int r = 0; r < 1000; ++r) tsv += "N" + std::to_string(r) + "\n";
  ASSERT_TRUE(WriteWholeFile(dir_ / "many.tsv", tsv));
  const std::string command = "'" + std::string(ZENTROVA_BUILD_DIR) + "/" + kXlsTool + "' write '" +
                              Path("many.xls") + "' Sheet1 < '" + (dir_ / "many.tsv").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Sizes in blocks of 512 bytes (dash) or 1,024 (bash): 2 or 4 MiB, either far below the 8.7 MB needed.
  const ToolResult imported = testing::RunCommand(
      {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 4096; exec \"$0\" \"$@\"",
       std::string(ZENTROVA_BUILD_DIR) + "/" + kTool, "import-xls", "--folder", dir_.string(), Path("many.xls")},
      std::chrono::minutes(5));
  // The failed write is reported in the JSON and not by the exit status.
  ASSERT_EQ(imported.status, 0) << imported.err;
  const nlohmann::json document = nlohmann::json::parse(imported.out);
  // The failure is the only message and also the last status text. No row is loaded and the
  // staging file is removed.
  EXPECT_EQ(document["messages"], nlohmann::json({"写入数据库失败：文件超出允许的大小"}));
  EXPECT_EQ(document["status"].back(), "写入数据库失败：文件超出允许的大小");
  EXPECT_EQ(document["rows"], nlohmann::json::array());
  EXPECT_FALSE(fs::exists(dir_ / "json.zqj"));
}

}  // namespace
}  // namespace zentrova
