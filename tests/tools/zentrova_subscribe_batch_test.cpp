// zentrova-subscribe --batch, the hundred-number subscription without windows,
// against relay-sim: the message for each kind of batch, what reached the
// relay, and bad arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file_io.h"
#include "relay_sim_fixture.h"
#include "support/tool_process.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;
using testing::Finished;

// Each test gets its own relay-sim process as a fixture member, and SetUp stops the test,
// reporting relay.error(), when that process did not start, so no case runs without a relay.
class ZentrovaSubscribeBatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(relay.ok()) << relay.error(); }

  Finished Run(const std::vector<std::string>& args) {
    return testing::RunTool("tools/zentrova-subscribe/zentrova-subscribe", args);
  }
  // Writes the given bytes into a file in the relay's folder and runs the tool in batch mode with
  // the fixed code and that file as the only positional argument; a failed write is recorded but
  // the tool still runs.
  Finished Batch(const std::string& fileName, const std::string& gbk) {
    const fs::path path = relay.folder() / fileName;
    EXPECT_TRUE(WriteWholeFile(path, gbk));
    return Run({"--batch", "--folder", relay.folder().string(), "--code", "QINGWU", path.string()});
  }
  // Returns -1 when the relay gives no stats and 0 when it has seen no pushmany request yet, so a
  // count can be compared even before the first batch.
  std::int64_t PushManyRequests() {
    const auto stats = relay.Stats();
    if (!stats) return -1;
    const auto found = stats->requests.find("pushmany");
    return found == stats->requests.end() ? 0 : found->second;
  }
  // Builds CRLF-ended lines numbered from 1; Numbers(3, "TB") gives "TB1\r\nTB2\r\nTB3\r\n".
  static std::string Numbers(int count, const std::string& prefix) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + "\r\n";
    return text;
  }

  test_support::RelaySimProcess relay;
};

TEST_F(ZentrovaSubscribeBatchTest, PrintsTheMessageTheWindowShows) {
  const struct {
    const char* name;
    std::string numbers;
    const char* printed;
    std::int64_t requestsAfter;
  } cases[] = {
      {"one hundred numbers", Numbers(100, "TB"), "订阅成功\n", 1},
      {"the same again: already pushed", Numbers(100, "TB"), "订阅失败\n", 2},
      {"one hundred and one numbers", Numbers(101, "TC"), "每次订阅不能超过100个单号\n", 2},
      {"an empty inner line", "TD1\r\n\r\nTD3", "订阅失败\n", 3},
      {"lines ended by LF alone", "TF1\nTF2\n", "订阅成功\n", 4},
      {"an empty file", "", "请先输入快递单号！\n", 4},
  };
  // The cases share one relay, so requestsAfter is a running total: the 101-number file and the
  // empty file leave it unchanged (refused before any request), while the repeated TB batch is
  // still sent (total 2) and only the relay's answer makes it fail. Each case gets its own file,
  // numbers1.txt to numbers6.txt.
  int file = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Finished f = Batch("numbers" + std::to_string(++file) + ".txt", c.numbers);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, c.printed);
    EXPECT_EQ(PushManyRequests(), c.requestsAfter);
  }
  // Expected order of what reached the relay: both TB batches, then TD1, the empty inner line kept
  // as an empty number, TD3 without a line end, and the LF-only file split into TF1 and TF2.
  std::vector<std::string> sent;
  for (int round = 0; round < 2; ++round) {
    for (int i = 1; i <= 100; ++i) sent.push_back("TB" + std::to_string(i));
  }
  sent.insert(sent.end(), {"TD1", "", "TD3", "TF1", "TF2"});
  EXPECT_EQ(relay.Stats()->numbers, sent);
  EXPECT_FALSE(fs::exists(relay.folder() / "dingyue"));  // a batch keeps no record
}

// Even when the relay answers this number with an http500 fault, the tool exits with status 0 and
// prints the failure message; the fault counter confirms exactly one such fault was produced.
TEST_F(ZentrovaSubscribeBatchTest, AFailedRequestIsAMessageToo) {
  const Finished f = Batch("numbers.txt", "SIM-500-7\r\n");
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.out, "订阅失败\n");
  EXPECT_EQ(relay.Stats()->faults.at("http500"), 1);
}

// Refused lists: no folder, no code, an empty code, no file, two files, a repeated --batch,
// options batch mode does not take (--name, --threads, --search-name), a file that does not exist,
// and an empty folder; afterwards no pushmany request may have reached the relay.
TEST_F(ZentrovaSubscribeBatchTest, BadArguments) {
  const fs::path numbers = relay.folder() / "numbers.txt";
  ASSERT_TRUE(WriteWholeFile(numbers, "TE1\r\n"));
  const fs::path empty = relay.folder() / "empty-folder";
  fs::create_directory(empty);
  const std::string folder = relay.folder().string();
  const std::vector<std::vector<std::string>> cases = {
      {"--batch", "--code", "QINGWU", numbers.string()},
      {"--batch", "--folder", folder, numbers.string()},
      {"--batch", "--folder", folder, "--code", "", numbers.string()},
      {"--batch", "--folder", folder, "--code", "QINGWU"},
      {"--batch", "--folder", folder, "--code", "QINGWU", numbers.string(), numbers.string()},
      {"--batch", "--batch", "--folder", folder, "--code", "QINGWU", numbers.string()},
      {"--batch", "--folder", folder, "--code", "QINGWU", "--name", "X", numbers.string()},
      {"--batch", "--folder", folder, "--code", "QINGWU", "--threads", "3", numbers.string()},
      {"--batch", "--folder", folder, "--code", "QINGWU", "--search-name", "X", numbers.string()},
      {"--batch", "--folder", folder, "--code", "QINGWU", (relay.folder() / "missing.txt").string()},
      {"--batch", "--folder", empty.string(), "--code", "QINGWU", numbers.string()},
  };
  testing::ExpectEachRefused("tools/zentrova-subscribe/zentrova-subscribe", "zentrova-subscribe", cases);
  EXPECT_EQ(relay.Stats()->requests.count("pushmany"), 0u);
}

}  // namespace
}  // namespace zentrova
