// zentrova-records, the headless records commands: each subcommand once, and
// the exit statuses of a failure and of bad arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "support/tool_folder.h"
#include "support/tool_process.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;
using testing::Finished;

const char* const kTool = "tools/zentrova-records/zentrova-records";

class ZentrovaRecordsTest : public testing::ToolFolderTest {
 protected:
  Finished Run(const std::vector<std::string>& args) { return testing::RunTool(kTool, args); }
};

// Two subscription rows: one succeeded, one failed.
const std::string kSubscriptions =
    R"([["1","2016-08-06 09:00:00","SF1","顺丰","订阅成功"],["2","","SF2","","重复订阅"]])";

TEST_F(ZentrovaRecordsTest, SnapshotSaveThenLoadGivesTheRowsBack) {
  const std::string list = Write("list.json", kSubscriptions);
  const Finished saved = Run({"snapshot-save", "--list", "subscription", list, Path("snap.qbx")});
  ASSERT_EQ(saved.status, 0) << saved.err;
  // 2 rows of 1 row record and 4 cell records, 19 bytes each, and the GBK
  // texts: 35 bytes in the first row, 12 in the second.
  EXPECT_EQ(ReadWholeFile(dir_ / "snap.qbx").value_or("").size(), 2u * 5 * 19 + 35 + 12);
  const Finished loaded = Run({"snapshot-load", "--list", "subscription", Path("snap.qbx")});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out, kSubscriptions + "\n");
}

TEST_F(ZentrovaRecordsTest, SnapshotLoadOfMissingFileFails) {
  const Finished loaded = Run({"snapshot-load", "--list", "result", Path("none.qbx")});
  EXPECT_EQ(loaded.status, 1);
  EXPECT_NE(loaded.err.find("列表快照"), std::string::npos) << loaded.err;
}

TEST_F(ZentrovaRecordsTest, FilterPrintsTheRowsTheEntryKeeps) {
  const std::string list = Write("list.json", kSubscriptions);
  const Finished kept = Run({"filter", "--list", "subscription", "--by", "只看订阅失败", list});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.out, R"([["2","","SF2","","重复订阅"]])" "\n");
}

TEST_F(ZentrovaRecordsTest, ExportTxtWritesTheWindowsTextFile) {
  const std::string list = Write("list.json", kSubscriptions);
  const Finished done = Run({"export-txt", "--list", "subscription", list, Path("out.txt")});
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(ReadWholeFile(dir_ / "out.txt"),
            Utf8ToGbk("1  2016-08-06 09:00:00  SF1  顺丰  订阅成功  \r\n2    SF2    重复订阅  \r\n"));
  const Finished empty = Run({"export-txt", "--list", "result", Write("empty.json", "[]"), Path("e.txt")});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "请查询后再保存！\n");
  EXPECT_FALSE(fs::exists(dir_ / "e.txt"));
}

TEST_F(ZentrovaRecordsTest, ExportHtmlWritesTheTableFile) {
  const std::string list = Write("list.json", R"([["1","<b>&"]])");
  const Finished done = Run({"export-html", "--list", "result", list, Path("out.html")});
  ASSERT_EQ(done.status, 0) << done.err;
  const std::string html = ReadWholeFile(dir_ / "out.html").value_or("");
  EXPECT_EQ(html.rfind("<html>  \r\n<head>  \r\n<title>", 0), 0u);
  EXPECT_NE(html.find("    <th>" + Utf8ToGbk("延误") + "</th>\r\n  </tr>\r\n"), std::string::npos);
  EXPECT_NE(html.find("    <td>&lt;b&gt;&amp;</td>\r\n"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 13), "</html>  \r\n\r\n");
  const Finished empty = Run({"export-html", "--list", "numbers", Write("empty.json", "[]"), Path("e.html")});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "当前列表没有可导出的数据。\n");
}

TEST_F(ZentrovaRecordsTest, LibrarySaveAppendsAndLibraryLoadReadsBack) {
  const std::string list =
      Write("list.json", R"([["1","","1001","","","","","","","无"],["2","","1002","","","","","","","[退回]"]])");
  for (int i = 0; i < 2; ++i) ASSERT_EQ(Run({"library-save", list, Path("Library.txt")}).status, 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "Library.txt"), Utf8ToGbk("1001&无\r\n1002&[退回]\r\n1001&无\r\n1002&[退回]\r\n"));
  ASSERT_TRUE(WriteWholeFile(dir_ / "Library.txt", "1003\r\n1004&a&b\r\n"));
  const Finished loaded = Run({"library-load", Path("Library.txt")});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out, R"([["1","","1003","","","","","","","","","","","","","",""],)"
                        R"(["2","","1004","","","","","","","a","","","","","","",""]])"
                        "\n");
  EXPECT_EQ(Run({"library-load", Path("missing.txt")}).out, "[]\n");
  const Finished failed = Run({"library-save", list, Path("no-folder/Library.txt")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "保存单号库失败，请重试！\n");
}

TEST_F(ZentrovaRecordsTest, AMalformedListIsRefusedWithWhereItWentWrong) {
  const std::string list = Write("bad.json", "[[\"1\"],[\"2\",3]]");
  const Finished filtered = Run({"filter", "--list", "subscription", "--by", "只看订阅失败", list});
  EXPECT_EQ(filtered.status, 1);
  EXPECT_EQ(filtered.err, list + ": byte 12, row 2: a cell is a text in double quotes, not '3'\n");
  EXPECT_EQ(filtered.out, "");
  const Finished missing = Run({"export-txt", "--list", "result", Path("none.json"), Path("out.txt")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "cannot read " + Path("none.json") + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

TEST_F(ZentrovaRecordsTest, BadArgumentsExitWithTwo) {
  const std::string list = Write("list.json", "[]");
  testing::ExpectEachRefused(kTool, "zentrova-records",
                             {
                                 {},
                                 {"no-such-command"},
                                 {"snapshot-save", list, Path("x")},
                                 {"snapshot-save", "--list", "result", list},
                                 {"snapshot-load", "--list", "ledger", list},
                                 {"export-txt", "--list", "numbers", list, Path("x")},
                                 {"library-load", "--list", "result", list},
                                 {"filter", "--list", "result", list},
                                 {"filter", "--list", "subscription", "--by", "只看未签收", list},
                             });
  EXPECT_EQ(Run({"snapshot-save", "--list", "result", Write("bad.json", "{}"), Path("x")}).status, 1);
}

}  // namespace
}  // namespace zentrova
