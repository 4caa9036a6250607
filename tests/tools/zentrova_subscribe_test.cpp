// zentrova-subscribe, the headless subscription run, against relay-sim.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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

// Records lists the entries of the folder's dingyue subfolder; the error_code overload makes a
// missing subfolder yield an empty list instead of throwing.
class ZentrovaSubscribeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(relay.ok()) << relay.error(); }

  Finished Run(const std::vector<std::string>& args) {
    return testing::RunTool("tools/zentrova-subscribe/zentrova-subscribe", args);
  }
  // Returns the written path so it can be passed to the tool; a failed write is recorded without
  // stopping the test.
  fs::path Write(const std::string& name, const std::string& gbk) {
    const fs::path path = relay.folder() / name;
    EXPECT_TRUE(WriteWholeFile(path, gbk));
    return path;
  }
  std::vector<fs::path> Records() const {
    std::vector<fs::path> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(relay.folder() / "dingyue", ec)) names.push_back(entry.path());
    return names;
  }

  test_support::RelaySimProcess relay;
};

// The input has four lines: a number, a number the relay fails, an empty line, and the first
// number again. One thread keeps the rows in input order.
TEST_F(ZentrovaSubscribeTest, PrintsEveryRowTheCountsAndTheRecord) {
  const fs::path numbers = Write("numbers.txt", "YT1\r\nSIM-500-1\r\n\r\nYT1\r\n");
  const Finished f = Run({"--folder", relay.folder().string(), "--code", "yuantong", "--name", "圆通速递",
                          "--search-name", "圆通/速递", "--threads", "1", numbers.string()});
  ASSERT_EQ(f.status, 0) << f.err;
  const auto lines = Lines(f.out);
  ASSERT_EQ(lines.size(), 5u) << f.out;
  const struct {
    const char* number;
    const char* status;
  } rows[] = {{"YT1", "订阅成功"}, {"SIM-500-1", "订阅失败"}, {"", "订阅失败"}, {"YT1", "重复订阅"}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(lines[i]);
    // Each row has five cells: the 1-based row index, a timestamp, the number, the --name value
    // and the status.
    const auto cells = Cells(lines[i]);
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0], std::to_string(i + 1));
    EXPECT_TRUE(std::regex_match(cells[1], std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << cells[1];
    EXPECT_EQ(cells[2], rows[i].number);
    EXPECT_EQ(cells[3], "圆通速递");
    EXPECT_EQ(cells[4], rows[i].status);
  }
  std::smatch m;
  // failed=3 counts every row that did not end in success, the repeated number included; the
  // captured group is the record's file name.
  ASSERT_TRUE(std::regex_match(lines[4], m,
                               std::regex("processed=4 failed=3 total=4 elapsed_ms=[0-9]+ record=(.+)")))
      << lines[4];
  const std::string record = m[1];
  // The record name is the date and time in Chinese units followed by the --search-name value with
  // '/' turned into '_'.
  EXPECT_TRUE(std::regex_match(record, std::regex("[0-9]{4}年[0-9]{2}月[0-9]{2}日 [0-9]{2}时[0-9]{2}分[0-9]{2}秒 "
                                                  "圆通_速递\\.txt")))
      << record;
  // The record keeps the input bytes unchanged, empty line and repeat included; all four rows,
  // even the empty and the repeated one, produced a push request.
  EXPECT_EQ(ReadWholeFile(relay.folder() / "dingyue" / record), "YT1\r\nSIM-500-1\r\n\r\nYT1\r\n");
  EXPECT_TRUE(fs::is_directory(relay.folder() / "Data"));
  EXPECT_EQ(relay.Stats()->requests.at("push"), 4);
}

// With an empty file there are no rows, only a zeroed summary; without --search-name the record
// name ends with the time, a space and ".txt", and that empty record is the only file in dingyue.
TEST_F(ZentrovaSubscribeTest, EmptyNumbersFileWritesAnEmptyRecordWithoutSearchName) {
  const fs::path numbers = Write("numbers.txt", "");
  const Finished f =
      Run({"--folder", relay.folder().string(), "--code", "yuantong", "--name", "YTO", numbers.string()});
  ASSERT_EQ(f.status, 0) << f.err;
  const auto lines = Lines(f.out);
  ASSERT_EQ(lines.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, std::regex("processed=0 failed=0 total=0 elapsed_ms=[0-9]+ record=(.+)")))
      << lines[0];
  const std::string record = m[1];
  EXPECT_EQ(record.substr(record.size() - 8), "秒 .txt");
  EXPECT_EQ(ReadWholeFile(relay.folder() / "dingyue" / record), "");
  EXPECT_EQ(Records().size(), 1u);
}

// Rows that failed for a cause the user can mend are said on stderr with their count, as the
// window's closing text says them: a relay that cannot be reached, and a wrong access key in
// relay.cfg (the failed request of SIM-500 is a failure of another kind). Every row shows "订阅失败".
TEST_F(ZentrovaSubscribeTest, SaysOnStderrHowManyRowsFailedForACauseTheUserCanMend) {
  // The cases run in this order on purpose: stopping the relay cannot be undone within the test,
  // so the wrong-key case must come first. Of the three rows, the key refusal counts 2 because the
  // SIM-500 row is counted as the other kind, while with the relay stopped all 3 fail to connect.
  const struct {
    const char* cause;
    std::function<void()> bringAbout;
    const char* err;
  } cases[] = {
      {"wrong key", [this] { ASSERT_TRUE(relay.WriteRelayConfig("1234567890123456")); },
       "zentrova-subscribe: 其中 2 个因访问密钥被拒绝而订阅失败！\n"},
      {"relay gone", [this] { relay.Stop(); }, "zentrova-subscribe: 其中 3 个因无法连接服务器而订阅失败！\n"},
  };
  const fs::path numbers = Write("numbers.txt", "YT1\r\nSIM-500-1\r\nYT2");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    c.bringAbout();
    const Finished f =
        Run({"--folder", relay.folder().string(), "--code", "yuantong", "--name", "YTO", numbers.string()});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, c.err);
    const auto lines = Lines(f.out);
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Cells(lines[i])[4], "订阅失败") << lines[i];
    // rfind(prefix, 0) == 0 is a starts-with check, leaving elapsed_ms and the record name
    // unchecked.
    EXPECT_EQ(lines[3].rfind("processed=3 failed=3 total=3 ", 0), 0u) << lines[3];
  }
}

// Refused lists: no folder, no code, no name, an empty code, no file, two files, an unknown
// --delay, --search-name without a value, a repeated --code, a missing file, and a folder holding
// no config; none may send a push or write a record.
TEST_F(ZentrovaSubscribeTest, BadArgumentsExitWithTwoAndAMessage) {
  const fs::path numbers = Write("numbers.txt", "YT1");
  const std::string folder = relay.folder().string();
  const fs::path empty = relay.folder() / "no-config";
  fs::create_directory(empty);
  const std::vector<std::vector<std::string>> cases = {
      {"--code", "yt", "--name", "YTO", numbers.string()},
      {"--folder", folder, "--name", "YTO", numbers.string()},
      {"--folder", folder, "--code", "yt", numbers.string()},
      {"--folder", folder, "--code", "", "--name", "YTO", numbers.string()},
      {"--folder", folder, "--code", "yt", "--name", "YTO"},
      {"--folder", folder, "--code", "yt", "--name", "YTO", numbers.string(), numbers.string()},
      {"--folder", folder, "--code", "yt", "--name", "YTO", "--delay", "3", numbers.string()},
      {"--folder", folder, "--code", "yt", "--name", "YTO", "--search-name"},
      {"--folder", folder, "--code", "yt", "--code", "yt", "--name", "YTO", numbers.string()},
      {"--folder", folder, "--code", "yt", "--name", "YTO", (relay.folder() / "missing.txt").string()},
      {"--folder", empty.string(), "--code", "yt", "--name", "YTO", numbers.string()},
  };
  testing::ExpectEachRefused("tools/zentrova-subscribe/zentrova-subscribe", "zentrova-subscribe", cases);
  EXPECT_EQ(relay.Stats()->requests.count("push"), 0u);
  EXPECT_TRUE(Records().empty());
}

}  // namespace
}  // namespace zentrova
