// zentrova-query, the headless query run, against relay-sim.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "relay_sim_fixture.h"
#include "support/tool_process.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;
using testing::Cells;
using testing::Finished;
using testing::Lines;

// All of the file's tests start the tool through this helper, with a path relative to the build
// folder as testing::RunTool takes it. The status in the result is -1 when the tool did not start
// or did not exit, so the checks below can tell a crash from an exit with 1 or 2.
Finished RunQueryTool(const std::vector<std::string>& args) {
  return testing::RunTool("tools/zentrova-query/zentrova-query", args);
}

// Each test gets a relay-sim process of its own in `relay`. SetUp stops the test at once when that
// process is not ok, so no case runs the tool against a relay that never came up.
class ZentrovaQueryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(relay.ok()) << relay.error(); }

  // The text is turned from UTF-8 into GBK before it is written, because the numbers, rules and
  // register files reach the tool in GBK. A failed write is only recorded, and the path is still
  // returned, so the test goes on and fails later at the tool's output.
  fs::path Write(const std::string& name, const std::string& utf8) {
    const fs::path path = relay.folder() / name;
    EXPECT_TRUE(WriteWholeFile(path, Utf8ToGbk(utf8)));
    return path;
  }

  test_support::RelaySimProcess relay;
};

TEST_F(ZentrovaQueryTest, PrintsEveryRowAndTheCounters) {
  // These are six lines, with an empty one before SIM-SIGNED-2 and no line end after the last.
  // They still give six rows, because the empty line becomes a row of its own with an empty
  // number.
  const fs::path numbers =
      Write("numbers.txt", "SIM-SIGNED-1\r\nSIM-TRANSIT-1\r\nSIM-NULL-1\r\nSIM-NOTPUSHED-1\r\n\r\nSIM-SIGNED-2");
  // The part after "----" is what row 1's remark cell shows. Here that part holds a TAB.
  const fs::path rules = Write("rules.txt", "签收----完\t成");
  // This register entry is what gives SIM-TRANSIT-1 the remark "[破损]" in row 2. It is also what
  // the counters report as registered=1.
  const fs::path reg = Write("yinan.txt", "%SIM-TRANSIT-1%2016-08-06[SIM-TRANSIT-1]：【破损】[SIM-TRANSIT-1]\r\n");
  // The relay's peak_in_flight is checked afterwards against --threads 3. --delay 12h decides the
  // text of the delay cell, column 16.
  const Finished f = RunQueryTool({"--folder", relay.folder().string(), "--code", "yuantong", "--name",
                                   "圆通速递", "--threads", "3", "--delay", "12h", "--rules",
                                   rules.string(), "--scope", "latest", "--register", reg.string(),
                                   numbers.string()});
  ASSERT_EQ(f.status, 0) << f.err;
  const auto lines = Lines(f.out);
  // The output is six rows plus the line of counters.
  ASSERT_EQ(lines.size(), 7u) << f.out;
  const struct {
    const char* number;
    const char* state;
  } rows[] = {
      {"SIM-SIGNED-1", "已签收"}, {"SIM-TRANSIT-1", "未签收"}, {"SIM-NULL-1", "无物流信息"},
      {"SIM-NOTPUSHED-1", "暂未推送"}, {"", "暂未推送"}, {"SIM-SIGNED-2", "已签收"},
  };
  // The checks cover column 0, which counts from 1, column 2, which holds the number as given, and
  // column 8, which holds the state. Every row must have 17 cells and no CR left over from the
  // CRLF input.
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(lines[i]);
    const auto cells = Cells(lines[i]);
    ASSERT_EQ(cells.size(), 17u);
    EXPECT_EQ(cells[0], std::to_string(i + 1));
    EXPECT_EQ(cells[2], rows[i].number);
    EXPECT_EQ(cells[8], rows[i].state);
    EXPECT_EQ(lines[i].find('\r'), std::string::npos);
  }
  EXPECT_EQ(Cells(lines[0])[3], "圆通速递");
  EXPECT_EQ(Cells(lines[0])[9], "完 成");  // the TAB inside the remark printed as a blank
  EXPECT_EQ(Cells(lines[1])[9], "[破损]");
  EXPECT_EQ(Cells(lines[2])[9], "无");
  const std::string delay = Cells(lines[1])[16];
  // The delay cell depends on the relay's dates compared with the time of the run, so either text
  // is accepted.
  EXPECT_TRUE(delay == "正常" || delay == "超12hh未更新") << delay;
  // The counters add up as 2 signed + 1 not signed + 3 failed = 6. The three failed rows are the
  // NULL row, the NOTPUSHED row and the empty line. elapsed_ms varies from run to run, hence the
  // regex.
  EXPECT_TRUE(std::regex_match(lines[6], std::regex("signed=2 not_signed=1 failed=3 registered=1 "
                                                    "total=6 elapsed_ms=[0-9]+")))
      << lines[6];
  const auto stats = relay.Stats();
  ASSERT_TRUE(stats);
  // The relay never seeing more than 3 requests at once shows that --threads bounds how many
  // requests are in flight together.
  EXPECT_LE(stats->peak_in_flight, 3);
}

// An empty numbers file is not an error. The run exits 0 and prints only the counter line, with
// every count at zero.
TEST_F(ZentrovaQueryTest, EmptyNumbersFileFinishesWithNoRows) {
  const fs::path numbers = Write("numbers.txt", "");
  const Finished f = RunQueryTool({"--folder", relay.folder().string(), "--code", "yuantong", "--name",
                                   "YTO", numbers.string()});
  ASSERT_EQ(f.status, 0) << f.err;
  const auto lines = Lines(f.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("signed=0 not_signed=0 failed=0 registered=0 "
                                                    "total=0 elapsed_ms=[0-9]+")));
}

// The same arguments are run twice. The first time the relay is up and stderr stays empty. The
// second time the relay is stopped, so every row fails to connect, yet the tool still exits 0 and
// reports the count on stderr.
TEST_F(ZentrovaQueryTest, SaysOnStderrHowManyRowsCouldNotReachTheRelay) {
  const fs::path numbers = Write("numbers.txt", "SIM-SIGNED-1\r\nSIM-SIGNED-2\r\nSIM-SIGNED-3");
  const std::vector<std::string> args = {"--folder", relay.folder().string(), "--code", "yuantong", "--name",
                                         "YTO", numbers.string()};
  const Finished reached = RunQueryTool(args);
  ASSERT_EQ(reached.status, 0) << reached.err;
  EXPECT_EQ(reached.err, "");
  // Stopping the relay here is the only change between the two runs. It is what turns all three
  // rows into connection failures.
  relay.Stop();
  const Finished f = RunQueryTool(args);
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.err, "zentrova-query: 其中 3 个因无法连接服务器而查询失败！\n");
  const auto lines = Lines(f.out);
  ASSERT_EQ(lines.size(), 4u);
  // rfind at position 0 checks only the start of the counter line, because elapsed_ms changes from
  // run to run.
  EXPECT_EQ(lines[3].rfind("signed=0 not_signed=0 failed=3 ", 0), 0u) << lines[3];
}

// A wrong access key in relay.cfg: the rows show "暂未推送" as the relay's "Error-Key" always
// showed, and stderr says how many the relay refused for their key (the failed request of SIM-500
// not among them), as the window's closing text does.
TEST_F(ZentrovaQueryTest, SaysOnStderrHowManyRowsTheRelayRefusedForTheirKey) {
  const fs::path numbers = Write("numbers.txt", "SIM-SIGNED-1\r\nSIM-500-1\r\nSIM-SIGNED-3");
  // This writes a key that differs from the relay's. SIM-500-1's request fails for another reason,
  // so it shows "查询失败" and is left out of the refused count. That is why stderr says 2 while the
  // counters say failed=3.
  ASSERT_TRUE(relay.WriteRelayConfig("1234567890123456"));
  const Finished f = RunQueryTool({"--folder", relay.folder().string(), "--code", "yuantong", "--name", "YTO",
                                   numbers.string()});
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.err, "zentrova-query: 其中 2 个因访问密钥被拒绝而查询失败！\n");
  const auto lines = Lines(f.out);
  ASSERT_EQ(lines.size(), 4u);
  const char* states[] = {"暂未推送", "查询失败", "暂未推送"};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Cells(lines[i])[8], states[i]) << lines[i];
  EXPECT_EQ(lines[3].rfind("signed=0 not_signed=0 failed=3 ", 0), 0u) << lines[3];
  // The relay's own count of refused signatures matches the 2 reported on stderr.
  EXPECT_EQ(relay.Stats()->refused_signatures, 2);
}

// The numbers file is read as the window's "导入查询" reads it: the text ends at its first zero byte.
TEST_F(ZentrovaQueryTest, NumbersEndAtTheFirstZeroByteAsInTheWindow) {
  const fs::path numbers = relay.folder() / "numbers.txt";
  // The zero byte sits inside the second number. `sizeof kBytes - 1` drops only the literal's
  // terminating zero, so the file keeps the embedded one.
  static constexpr char kBytes[] = "SIM-SIGNED-1\r\nSIM-SIGN\0ED-2\r\nSIM-SIGNED-3\r\n";
  ASSERT_TRUE(WriteWholeFile(numbers, std::string(kBytes, sizeof kBytes - 1)));
  // One thread keeps the relay's list of received numbers in file order, which the exact vector
  // comparison below relies on.
  const Finished f = RunQueryTool({"--folder", relay.folder().string(), "--code", "yuantong", "--name", "YTO",
                                   "--threads", "1", numbers.string()});
  ASSERT_EQ(f.status, 0) << f.err;
  const auto lines = Lines(f.out);
  // The expected output is two rows and the counters. The second number is cut to "SIM-SIGN", and
  // SIM-SIGNED-3 never reaches the relay.
  ASSERT_EQ(lines.size(), 3u) << f.out;
  EXPECT_EQ(Cells(lines[0])[2], "SIM-SIGNED-1");
  EXPECT_EQ(Cells(lines[1])[2], "SIM-SIGN");
  EXPECT_EQ(relay.Stats()->numbers, (std::vector<std::string>{"SIM-SIGNED-1", "SIM-SIGN"}));
}

// The access key in a relay.cfg that others may read is pointed out on stderr; the run still goes.
TEST_F(ZentrovaQueryTest, SaysSoWhenOthersMayReadRelayCfg) {
  const fs::path numbers = Write("numbers.txt", "SIM-SIGNED-1");
  const std::vector<std::string> args = {"--folder", relay.folder().string(), "--code", "yuantong", "--name",
                                         "YTO", numbers.string()};
  Finished f = RunQueryTool(args);
  ASSERT_EQ(f.status, 0) << f.err;
  // relay.cfg as the fixture wrote it draws no warning.
  EXPECT_EQ(f.err.find("relay.cfg"), std::string::npos) << f.err;
  // Adding the group-read and other-read bits is the only change before the second run.
  fs::permissions(relay.folder() / "relay.cfg", fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::add);
  f = RunQueryTool(args);
  ASSERT_EQ(f.status, 0) << f.err;
  EXPECT_NE(f.err.find("relay.cfg can be read by other users"), std::string::npos) << f.err;
  // The warning names the file but must not print the key itself.
  EXPECT_EQ(f.err.find(relay.key()), std::string::npos);
  // The run still goes on to give its one row and the counters.
  EXPECT_EQ(Lines(f.out).size(), 2u);
}

TEST_F(ZentrovaQueryTest, NumbersFilesWithLfOrCrLinesGiveOneRowPerNumber) {
  const fs::path reg = Write("yinan.txt", "%SIM-TRANSIT-7%2016-08-06[SIM-TRANSIT-7]：【破损】[SIM-TRANSIT-7]\n");
  // For LF, CR and CRLF alike, the blank line becomes an empty row, while the line end after the
  // last number adds no row. That gives four rows plus the counters.
  for (const char* end : {"\n", "\r", "\r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(end)));
    const std::string e = end;
    const fs::path numbers = Write("numbers.txt", "SIM-SIGNED-7" + e + "SIM-TRANSIT-7" + e + e + "SIM-NULL-7" + e);
    const Finished f = RunQueryTool({"--folder", relay.folder().string(), "--code", "yuantong", "--name", "YTO",
                                     "--register", reg.string(), numbers.string()});
    ASSERT_EQ(f.status, 0) << f.err;
    const auto lines = Lines(f.out);
    ASSERT_EQ(lines.size(), 5u) << f.out;
    EXPECT_EQ(Cells(lines[0])[2], "SIM-SIGNED-7");
    EXPECT_EQ(Cells(lines[1])[2], "SIM-TRANSIT-7");
    EXPECT_EQ(Cells(lines[1])[9], "[破损]");
    EXPECT_EQ(Cells(lines[2])[2], "");
    EXPECT_EQ(Cells(lines[3])[2], "SIM-NULL-7");
    // failed=2 covers the empty row and SIM-NULL-7.
    EXPECT_EQ(lines[4].rfind("signed=1 not_signed=1 failed=2 registered=1 total=4 ", 0), 0u) << lines[4];
  }
}

TEST_F(ZentrovaQueryTest, BadArgumentsExitWithTwoAndAMessage) {
  const fs::path numbers = Write("numbers.txt", "SIM-SIGNED-1");
  const std::string folder = relay.folder().string();
  // This folder has no relay.cfg, which the last case below uses to be refused.
  const fs::path empty = relay.folder() / "no-config";
  fs::create_directory(empty);
  // The cases leave out --folder, --code, --name or the numbers file in turn. The rest give two
  // numbers files, an unknown --scope value, an unknown option, --threads without a value, a
  // missing numbers file, a missing rules file, and a folder without a config.
  const std::vector<std::vector<std::string>> cases = {
      {"--code", "yt", "--name", "YTO", numbers.string()},
      {"--folder", folder, "--name", "YTO", numbers.string()},
      {"--folder", folder, "--code", "yt", numbers.string()},
      {"--folder", folder, "--code", "yt", "--name", "YTO"},
      {"--folder", folder, "--code", "yt", "--name", "YTO", numbers.string(), numbers.string()},
      {"--folder", folder, "--code", "yt", "--name", "YTO", "--scope", "first", numbers.string()},
      {"--folder", folder, "--code", "yt", "--name", "YTO", "--colour", "red", numbers.string()},
      {"--folder", folder, "--code", "yt", "--name", "YTO", "--threads"},
      {"--folder", folder, "--code", "yt", "--name", "YTO", (relay.folder() / "missing.txt").string()},
      {"--folder", folder, "--code", "yt", "--name", "YTO", "--rules", "/nonexistent/rules",
       numbers.string()},
      {"--folder", empty.string(), "--code", "yt", "--name", "YTO", numbers.string()},
  };
  testing::ExpectEachRefused("tools/zentrova-query/zentrova-query", "zentrova-query", cases);
  // The count() guard keeps at() from throwing when the relay saw no search request at all. It
  // shows that no refused run ever reached the relay.
  EXPECT_EQ(relay.Stats()->requests.count("search") ? relay.Stats()->requests.at("search") : 0, 0);
}

}  // namespace
}  // namespace zentrova
