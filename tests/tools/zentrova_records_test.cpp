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

// This path is relative to the build folder, as testing::RunTool expects.
const char* const kTool = "tools/zentrova-records/zentrova-records";

// dir_, Write and Path, as used below, come from ToolFolderTest. Run is RunTool bound to this
// tool.
class ZentrovaRecordsTest : public testing::ToolFolderTest {
 protected:
  Finished Run(const std::vector<std::string>& args) { return testing::RunTool(kTool, args); }
};

// Two subscription rows: one succeeded, one failed.
const std::string kSubscriptions =
    R"([["1","2016-08-06 09:00:00","SF1","顺丰","订阅成功"],["2","","SF2","","重复订阅"]])";

TEST_F(ZentrovaRecordsTest, SnapshotSaveThenLoadGivesTheRowsBack) {
  const std::string list = Write("list.json", kSubscriptions);
  // snapshot-save takes the kind of list, the JSON list file and the path of the snapshot to
  // write.
  const Finished saved = Run({"snapshot-save", "--list", "subscription", list, Path("snap.qbx")});
  ASSERT_EQ(saved.status, 0) << saved.err;
  // 2 rows of 1 row record and 4 cell records, 19 bytes each, and the GBK
  // texts: 35 bytes in the first row, 12 in the second.
  EXPECT_EQ(ReadWholeFile(dir_ / "snap.qbx").value_or("").size(), 2u * 5 * 19 + 35 + 12);
  // Loading prints the same JSON text, byte for byte, followed by a line end.
  const Finished loaded = Run({"snapshot-load", "--list", "subscription", Path("snap.qbx")});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out, kSubscriptions + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "snap.qbx"));  // gone once restored, as "显示所有" deletes it
}

// snapshot-load reads as "显示所有" does: a snapshot that is not as long as its
// filter wrote it is refused with the missing-snapshot text and kept.
TEST_F(ZentrovaRecordsTest, SnapshotLoadRefusesALengthOtherThanTheOneWritten) {
  const std::string list = Write("list.json", kSubscriptions);
  ASSERT_EQ(Run({"snapshot-save", "--list", "subscription", list, Path("snap.qbx")}).status, 0);
  const std::string written = ReadWholeFile(dir_ / "snap.qbx").value_or("");
  // The length as written is what --size names below.
  const std::string size = std::to_string(written.size());
  ASSERT_TRUE(WriteWholeFile(dir_ / "snap.qbx", written + written));  // readable, twice as long
  // With --size naming the written length, a file twice as long is refused. The tool exits 1,
  // prints the missing-snapshot text and nothing on stdout, and leaves the file where it is.
  const Finished grown = Run({"snapshot-load", "--list", "subscription", "--size", size, Path("snap.qbx")});
  EXPECT_EQ(grown.status, 1);
  EXPECT_EQ(grown.err, "列表快照不存在或无法读取，已保留当前列表！\n");
  EXPECT_EQ(grown.out, "");
  EXPECT_TRUE(fs::exists(dir_ / "snap.qbx"));

  // Once the original bytes are back, the same --size loads them, prints the rows and deletes the
  // file.
  ASSERT_TRUE(WriteWholeFile(dir_ / "snap.qbx", written));
  const Finished loaded = Run({"snapshot-load", "--list", "subscription", "--size", size, Path("snap.qbx")});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out, kSubscriptions + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "snap.qbx"));
  // Garbage of any length is unreadable.
  ASSERT_TRUE(WriteWholeFile(dir_ / "junk.qbx", std::string(64, '\x07')));
  // There is no --size here, so the 64 bytes are refused for their content and not for their
  // length.
  EXPECT_EQ(Run({"snapshot-load", "--list", "result", Path("junk.qbx")}).status, 1);
}

TEST_F(ZentrovaRecordsTest, SnapshotLoadOfMissingFileFails) {
  const Finished loaded = Run({"snapshot-load", "--list", "result", Path("none.qbx")});
  EXPECT_EQ(loaded.status, 1);
  // A missing snapshot gets status 1 and the same missing-snapshot wording.
  EXPECT_NE(loaded.err.find("列表快照"), std::string::npos) << loaded.err;
}

TEST_F(ZentrovaRecordsTest, FilterPrintsTheRowsTheEntryKeeps) {
  const std::string list = Write("list.json", kSubscriptions);
  // "只看订阅失败" keeps only row 2, whose status is "重复订阅" and not "订阅成功".
  const Finished kept = Run({"filter", "--list", "subscription", "--by", "只看订阅失败", list});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.out, R"([["2","","SF2","","重复订阅"]])" "\n");
}

// A list row as LIST text: `cells` and then empty cells up to `width`.
std::string JsonRow(std::vector<std::string> cells, size_t width) {
  // resize pads the row with empty strings up to `width`, or cuts it down to `width`. For example,
  // JsonRow({"1","A"}, 3) gives ["1","A",""].
  cells.resize(width);
  std::string row = "[";
  // Cells are put in as they are, with no escaping. Only texts without quotes or backslashes
  // therefore give valid JSON.
  for (size_t i = 0; i < cells.size(); ++i) row += (i ? ",\"" : "\"") + cells[i] + "\"";
  return row + "]";
}

// rerun: the filter, the re-run of the rows it left, the run's cells and
// "显示所有" give every row back in its place, the re-run ones (an equal
// number and an empty one among them) with their new cells and old positions.
TEST_F(ZentrovaRecordsTest, RerunOfAFilteredListBringsEveryRowBackInItsPlace) {
  // Rows 2 ("查询失败") and 3 ("暂未推送", with an empty number) are the ones this filter leaves for the
  // re-run. Row 2's number "A" equals row 1's.
  const std::string list =
      Write("list.json", "[" + JsonRow({"1", "", "A", "", "", "", "", "", "已签收"}, 9) + "," +
                             JsonRow({"2", "", "A", "", "", "", "", "", "查询失败"}, 9) + "," +
                             JsonRow({"3", "", "", "", "", "", "", "", "暂未推送"}, 9) + "," +
                             JsonRow({"4", "", "B", "", "", "", "", "", "未签收"}, 9) + "]");
  // ANSWERS holds one row per re-run row, in order, with 10 and 9 cells. Their first cells, "1"
  // and "2", are not kept.
  const std::string answers =
      Write("answers.json", "[" + JsonRow({"1", "t1", "A", "c", "", "", "", "", "已签收", "无"}, 10) + "," +
                                JsonRow({"2", "t2", "", "c", "", "", "", "", "暂未推送"}, 9) + "]");
  const Finished done = Run({"rerun", "--list", "result", "--by", "只看查询失败", "--snapshot", Path("linshi.qbx"),
                             list, answers});
  ASSERT_EQ(done.status, 0) << done.err;
  // Rows 1 and 4 come back unchanged, padded to 17 cells. Row 2 takes the first answer's cells but
  // keeps its own "2", and row 3 takes the second answer's cells and keeps "3".
  EXPECT_EQ(done.out, "[" + JsonRow({"1", "", "A", "", "", "", "", "", "已签收"}, 17) + "," +
                          JsonRow({"2", "t1", "A", "c", "", "", "", "", "已签收", "无"}, 17) + "," +
                          JsonRow({"3", "t2", "", "c", "", "", "", "", "暂未推送"}, 17) + "," +
                          JsonRow({"4", "", "B", "", "", "", "", "", "未签收"}, 17) + "]\n");
  // The snapshot used during the re-run is deleted at the end.
  EXPECT_FALSE(fs::exists(dir_ / "linshi.qbx"));

  // For the subscription list, only row 2 is re-run. The answer's "9" is replaced by the old
  // position "2", and the row stays at 5 cells.
  const Finished subscriptions =
      Run({"rerun", "--list", "subscription", "--by", "只看订阅失败", "--snapshot", Path("sub.qbx"),
           Write("subs.json", kSubscriptions), Write("sub-answers.json", R"([["9","t","SF2","c","订阅成功"]])")});
  ASSERT_EQ(subscriptions.status, 0) << subscriptions.err;
  EXPECT_EQ(subscriptions.out,
            R"([["1","2016-08-06 09:00:00","SF1","顺丰","订阅成功"],["2","t","SF2","c","订阅成功"]])" "\n");

  // ANSWERS must give one row per re-run row.
  const Finished short_ = Run({"rerun", "--list", "result", "--by", "只看查询失败", "--snapshot", Path("linshi.qbx"),
                               list, Write("one.json", "[[]]")});
  // One answer row for two re-run rows is a failure. The tool names the file and both counts, and
  // prints no list.
  EXPECT_EQ(short_.status, 1);
  EXPECT_EQ(short_.err, Path("one.json") + ": 1 rows for 2 re-run rows\n");
  EXPECT_EQ(short_.out, "");
}

TEST_F(ZentrovaRecordsTest, ExportTxtWritesTheWindowsTextFile) {
  const std::string list = Write("list.json", kSubscriptions);
  const Finished done = Run({"export-txt", "--list", "subscription", list, Path("out.txt")});
  ASSERT_EQ(done.status, 0) << done.err;
  // Each cell is followed by two spaces and each row ends in CRLF, all in GBK. Empty cells leave
  // only their two spaces, so row 2 becomes "2" followed by four spaces, then "SF2".
  EXPECT_EQ(ReadWholeFile(dir_ / "out.txt"),
            Utf8ToGbk("1  2016-08-06 09:00:00  SF1  顺丰  订阅成功  \r\n2    SF2    重复订阅  \r\n"));
  const Finished empty = Run({"export-txt", "--list", "result", Write("empty.json", "[]"), Path("e.txt")});
  // An empty list fails with status 1, and no file is written.
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "请查询后再保存！\n");
  EXPECT_FALSE(fs::exists(dir_ / "e.txt"));
}

TEST_F(ZentrovaRecordsTest, ExportHtmlWritesTheTableFile) {
  const std::string list = Write("list.json", R"([["1","<b>&"]])");
  const Finished done = Run({"export-html", "--list", "result", list, Path("out.html")});
  ASSERT_EQ(done.status, 0) << done.err;
  const std::string html = ReadWholeFile(dir_ / "out.html").value_or("");
  // The page starts with the html, head and title tags, each line ending in two spaces and CRLF.
  EXPECT_EQ(html.rfind("<html>  \r\n<head>  \r\n<title>", 0), 0u);
  EXPECT_NE(html.find("    <th>" + Utf8ToGbk("延误") + "</th>\r\n  </tr>\r\n"), std::string::npos);
  // Cell text is escaped, so "<b>&" becomes "&lt;b&gt;&amp;".
  EXPECT_NE(html.find("    <td>&lt;b&gt;&amp;</td>\r\n"), std::string::npos);
  // The 13 bytes are "</html>", two spaces and two CRLFs.
  EXPECT_EQ(html.substr(html.size() - 13), "</html>  \r\n\r\n");
  const Finished empty = Run({"export-html", "--list", "numbers", Write("empty.json", "[]"), Path("e.html")});
  EXPECT_EQ(empty.status, 1);
  // For the numbers list, an empty list gets a wording other than export-txt's.
  EXPECT_EQ(empty.err, "当前列表没有可导出的数据。\n");
}

TEST_F(ZentrovaRecordsTest, LibrarySaveAppendsAndLibraryLoadReadsBack) {
  const std::string list =
      Write("list.json", R"([["1","","1001","","","","","","","无"],["2","","1002","","","","","","","[退回]"]])");
  // Each save appends cell 2 and cell 9, joined by "&", as GBK lines ending in CRLF. Two runs
  // therefore leave four lines.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(Run({"library-save", list, Path("Library.txt")}).status, 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "Library.txt"), Utf8ToGbk("1001&无\r\n1002&[退回]\r\n1001&无\r\n1002&[退回]\r\n"));
  ASSERT_TRUE(WriteWholeFile(dir_ / "Library.txt", "1003\r\n1004&a&b\r\n"));
  const Finished loaded = Run({"library-load", Path("Library.txt")});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  // "1003", which has no "&", gives an empty remark. "1004&a&b" gives "a", only the part up to the
  // second "&". Rows are numbered from 1 and have 17 cells.
  EXPECT_EQ(loaded.out, R"([["1","","1003","","","","","","","","","","","","","",""],)"
                        R"(["2","","1004","","","","","","","a","","","","","","",""]])"
                        "\n");
  // A missing library loads as an empty list and not as an error.
  EXPECT_EQ(Run({"library-load", Path("missing.txt")}).out, "[]\n");
  // When the folder does not exist, the save fails with status 1.
  const Finished failed = Run({"library-save", list, Path("no-folder/Library.txt")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "保存单号库失败，请重试！\n");
}

TEST_F(ZentrovaRecordsTest, AMalformedListIsRefusedWithWhereItWentWrong) {
  const std::string list = Write("bad.json", "[[\"1\"],[\"2\",3]]");
  const Finished filtered = Run({"filter", "--list", "subscription", "--by", "只看订阅失败", list});
  EXPECT_EQ(filtered.status, 1);
  // Byte 12 is counted from 0, so it is the 3 in [["1"],["2",3]]. The row is counted from 1.
  EXPECT_EQ(filtered.err, list + ": byte 12, row 2: a cell is a text in double quotes, not '3'\n");
  EXPECT_EQ(filtered.out, "");
  const Finished missing = Run({"export-txt", "--list", "result", Path("none.json"), Path("out.txt")});
  EXPECT_EQ(missing.status, 1);
  // A list file that cannot be read stops the export before any output file is made.
  EXPECT_EQ(missing.err, "cannot read " + Path("none.json") + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

TEST_F(ZentrovaRecordsTest, BadArgumentsExitWithTwo) {
  const std::string list = Write("list.json", "[]");
  // The cases are: no arguments, an unknown command, and snapshot-save without --list or without
  // its path. Then snapshot-load with a list kind called "ledger", or with a --size of -1 or
  // "12k", and export-txt of a numbers list. Then library-load given --list, and filter without
  // --by or with an entry that does not fit the list. Last come rerun without --snapshot, rerun on
  // a numbers list, and rerun with one file.
  testing::ExpectEachRefused(kTool, "zentrova-records",
                             {
                                 {},
                                 {"no-such-command"},
                                 {"snapshot-save", list, Path("x")},
                                 {"snapshot-save", "--list", "result", list},
                                 {"snapshot-load", "--list", "ledger", list},
                                 {"snapshot-load", "--list", "result", "--size", "-1", list},
                                 {"snapshot-load", "--list", "result", "--size", "12k", list},
                                 {"export-txt", "--list", "numbers", list, Path("x")},
                                 {"library-load", "--list", "result", list},
                                 {"filter", "--list", "result", list},
                                 {"filter", "--list", "subscription", "--by", "只看未签收", list},
                                 {"rerun", "--list", "result", "--by", "只看查询失败", list, list},
                                 {"rerun", "--list", "numbers", "--by", "只看查询失败", "--snapshot", Path("s"), list, list},
                                 {"rerun", "--list", "result", "--by", "只看查询失败", "--snapshot", Path("s"), list},
                             });
  // The arguments are well formed here but the list is not an array. That is a failure with status
  // 1, not the 2 of bad arguments.
  EXPECT_EQ(Run({"snapshot-save", "--list", "result", Write("bad.json", "{}"), Path("x")}).status, 1);
}

}  // namespace
}  // namespace zentrova
