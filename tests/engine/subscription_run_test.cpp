/*
 * Tests the subscription step, driven by RowRun, against a fake relay whose answer depends on a
 * number's first letter, a fake clock and a fresh program folder. A run fills in each row's time,
 * company and status once and shows progress and failure counts in the view. When it ends, it
 * writes the numbers to a record file in the folder's dingyue subfolder, named by the end time and
 * the search-list company. Further tests cover Stop, threads that cannot start, inputs changed
 * during a run, and the free functions that build rows from the number box, from a chosen file or
 * from an earlier list, and that build record names.
 */
#include "engine/subscription_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "engine/relay_protocol.h"
#include "foundation/clock.h"
#include "foundation/file_io.h"
#include "support/digests.h"
#include "support/fake_relay.h"
#include "support/recording_run_view.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;
using testing::FakeRelay;
using testing::G;
using testing::RecordingRunView;

// Numbers starting with "D" are already subscribed, "F" fail, "X" are refused
// for their key; the rest are taken.
std::string Answer(const std::string& number) {
  // rfind with position 0 can only match at the start, so each check is a prefix test, and the
  // first prefix that matches decides the answer.
  if (number.rfind("D", 0) == 0) return std::string(kAlreadySubscribedText);
  if (number.rfind("F", 0) == 0) return std::string(kSubscribeFailedText);
  // RunToEnd counts the "X" rows and expects exactly that many kKeyRefused failures in the closing
  // text.
  if (number.rfind("X", 0) == 0) return "Error-Key";
  return std::string(kSubscribedText);
}

std::string Numbers(int count, const std::string& prefix = "N") { return testing::NumberLines(count, prefix); }

class SubscriptionRunTest : public ::testing::Test {
 protected:
  // The courier code "yt" set here is what every request carries, unless a test changes it while a
  // run is going.
  SubscriptionRunTest() : list(SubscriptionColumnTitles()), relay(Answer) {
    inputs.SetCourier("yt", G("圆通速递"));
    // The fresh folder serves as the program folder, so records go under folder/dingyue. The
    // destructor removes it and ignores any error.
    folder = test_support::FreshTestFolder("zentrova-subscribe-");
  }
  ~SubscriptionRunTest() override {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // The starter is handed on to RowRun, so a test can make thread starts fail or stall.
  std::unique_ptr<RowRun> MakeRun(ThreadStarter starter = {}) {
    return std::make_unique<RowRun>(
        list, view, clock,
        std::make_unique<SubscriptionStep>(
            inputs, [this](const std::string& code, const std::string& number) { return relay(code, number); },
            folder),
        std::move(starter));
  }
  // WorkAs gives the held work as a SubscriptionStep; a run holding another kind of work would
  // throw bad_cast.
  static const SubscriptionStep& Step(const RowRun& run) { return run.WorkAs<SubscriptionStep>(); }

  void Fill(std::string_view numbers) { list.ReplaceAll(SubscriptionRowsForNumbers(numbers)); }

  // Runs to the end and checks what every finished run must show.
  void RunToEnd(RowRun& run, const std::string& threads) {
    ASSERT_TRUE(run.Start(threads));
    run.Wait();
    const int rows = static_cast<int>(list.RowCount());
    EXPECT_EQ(Step(run).Processed(), rows);
    EXPECT_TRUE(view.ControlsEnabled());
    EXPECT_FALSE(view.ProgressVisible());
    EXPECT_FALSE(view.TimerRunning());
    // The rows the relay refused for their key ("X") are said apart.
    int refused = 0;
    // starts_with gives a bool, which adds 0 or 1 to the count.
    for (size_t row = 0; row < list.RowCount(); ++row) refused += list.Cell(row, kSubColNumber).starts_with("X");
    EXPECT_EQ(run.FailedRows(RowFailure::kKeyRefused), refused);
    // The refused clause appears only when at least one row was refused. For example, one "X" row
    // among 8 appends "其中 1 个因访问密钥被拒绝而订阅失败！".
    EXPECT_EQ(view.Status(kMessagePart),
              G("本次线程订阅完毕，本次共订阅 ") + std::to_string(rows) + G(" 个，谢谢使用！") +
                  (refused ? G("其中 ") + std::to_string(refused) + G(" 个因访问密钥被拒绝而订阅失败！") : ""));
    EXPECT_EQ(run.ElapsedMs(), 0);
    EXPECT_FALSE(run.Running());
    // Every run that reaches its end writes a record, even an empty one.
    EXPECT_TRUE(Step(run).RecordWritten());
  }

  std::vector<fs::path> Records() const {
    std::vector<fs::path> names;
    std::error_code ec;
    // The error_code overload turns a missing dingyue folder into an empty list instead of
    // throwing; sorting makes comparisons stable.
    for (const auto& entry : fs::directory_iterator(folder / "dingyue", ec)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
  }

  TextTable list;
  SubscriptionInputsStore inputs;
  RecordingRunView view;
  // The fixed time 09:05:07 appears in every row's time cell and in every record name, so runs in
  // one test all end in the same second.
  FakeClock clock{{2016, 8, 3, 9, 5, 7}, 1000};
  FakeRelay relay;
  fs::path folder;
};

TEST_F(SubscriptionRunTest, EveryRowGetsItsTimeCompanyAndStatusOnce) {
  auto run = MakeRun();
  // 3 "N", 2 "D", 2 "F" and 1 "X" make 8 rows.
  Fill(Numbers(3) + Numbers(2, "D") + Numbers(2, "F") + Numbers(1, "X"));
  std::atomic<int> writes{0};
  list.SetChangeCallback([&] { ++writes; });
  RunToEnd(*run, "4");
  // The time, company and status of a row arrive in a single table change.
  EXPECT_EQ(writes.load(), 8);  // one write per row
  // 5 failures are the two "D", two "F" and one "X" rows: an already-subscribed row counts here
  // even though its status text differs.
  EXPECT_EQ(Step(*run).Failures(), 5);
  EXPECT_EQ(view.Status(kFailurePart), G("失败:5"));
  // Before any row fails, the failure part shows its title text.
  EXPECT_EQ(view.StatusHistory(kFailurePart).front(), G("订阅失败记录"));
  for (size_t row = 0; row < list.RowCount(); ++row) {
    const std::string number = list.Cell(row, kSubColNumber);
    SCOPED_TRACE(number);
    EXPECT_EQ(list.Cell(row, kSubColSerial), std::to_string(row + 1));
    EXPECT_EQ(list.Cell(row, kSubColTime), "2016-08-03 09:05:07");
    EXPECT_EQ(list.Cell(row, kSubColCompany), G("圆通速递"));
    const std::string expected = number[0] == 'N'   ? G("订阅成功")
                                 : number[0] == 'D' ? G("重复订阅")
                                                    : G("订阅失败");
    EXPECT_EQ(list.Cell(row, kSubColStatus), expected);
  }
  for (const std::string& code : relay.Codes()) EXPECT_EQ(code, "yt");
  // Controls go off and back on, and the timer on and off, exactly once each per run.
  EXPECT_EQ(view.ControlsHistory(), (std::vector<bool>{false, true}));
  EXPECT_EQ(view.TimerHistory(), (std::vector<bool>{true, false}));
  EXPECT_EQ(view.ProgressMaximum(), 8);
  EXPECT_EQ(view.ProgressPosition(), 8);
}

TEST_F(SubscriptionRunTest, ProgressAndFailureTextsOfEachRow) {
  auto run = MakeRun();
  Fill("N1\r\nD2\r\nN3\r\nF4\r\n");
  RunToEnd(*run, "1");
  const auto texts = view.StatusHistory(kMessagePart);
  // With one worker the texts follow list order. The remaining count is rows minus position: 4-1=3
  // for N1 and 4-4=0 for F4.
  ASSERT_EQ(texts.size(), 5u);  // one per row, then the closing text
  EXPECT_EQ(texts[0], G("本次导入4个，正在订阅第 1个，单号：N1剩余： 3 个，请勿操作！"));
  EXPECT_EQ(texts[3], G("本次导入4个，正在订阅第 4个，单号：F4剩余： 0 个，请勿操作！"));
  EXPECT_EQ(texts[4], G("本次线程订阅完毕，本次共订阅 4 个，谢谢使用！"));
  // The failure part changes only when a row fails: D2 brings 1 and F4 brings 2.
  EXPECT_EQ(view.StatusHistory(kFailurePart),
            (std::vector<std::string>{G("订阅失败记录"), G("失败:1"), G("失败:2")}));
  // The progress bar starts at 0 and moves one step per finished row.
  EXPECT_EQ(view.ProgressPositions(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(relay.Numbers(), (std::vector<std::string>{"N1", "D2", "N3", "F4"}));
}

// With no rows at all, the run still shows its closing text and writes an empty record.
TEST_F(SubscriptionRunTest, EmptyListRunsToItsClosingTextAndAnEmptyRecord) {
  auto run = MakeRun();
  RunToEnd(*run, "2");
  EXPECT_TRUE(relay.Numbers().empty());
  EXPECT_EQ(view.Status(kMessagePart), G("本次线程订阅完毕，本次共订阅 0 个，谢谢使用！"));
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(ReadWholeFile(records[0]), "");
}

TEST_F(SubscriptionRunTest, EmptyLineIsSentAsAnEmptyNumber) {
  auto run = MakeRun();
  // The empty middle line becomes a row with an empty number, and that number is still sent.
  Fill("111\r\n\r\n222\r\n");
  RunToEnd(*run, "1");
  EXPECT_EQ(relay.Numbers(), (std::vector<std::string>{"111", "", "222"}));
  EXPECT_EQ(list.Cell(1, kSubColStatus), G("订阅成功"));  // whatever the reply says
}

TEST_F(SubscriptionRunTest, RecordFileNamedByEndTimeAndSearchListCompany) {
  const struct {
    const char* searchName;  // UTF-8
    const char* fileName;    // UTF-8, as on disk
  } cases[] = {
      {"圆通速递", "2016年08月03日 09时05分07秒 圆通速递.txt"},
      {"", "2016年08月03日 09时05分07秒 .txt"},
      {"a/../b", "2016年08月03日 09时05分07秒 a_.._b.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    // Each case starts without dingyue, so Records lists only the file that case wrote.
    fs::remove_all(folder / "dingyue");
    inputs.SetSearchListName(G(c.searchName));
    auto run = MakeRun();
    // The record holds the numbers as the rows carry them, each followed by CRLF, with the empty
    // one included.
    Fill("111\r\n\r\n" + G("单号") + "\r\n");
    RunToEnd(*run, "2");
    EXPECT_EQ(Step(*run).RecordFileName(), c.fileName);
    EXPECT_EQ(Step(*run).RecordPath(), folder / "dingyue" / c.fileName);
    EXPECT_EQ(Records(), std::vector<fs::path>{folder / "dingyue" / c.fileName});
    EXPECT_EQ(ReadWholeFile(folder / "dingyue" / c.fileName), "111\r\n\r\n" + G("单号") + "\r\n");
  }
}

TEST_F(SubscriptionRunTest, SameSecondSameCompanyKeepsEveryRecord) {
  // With and without a search-list company: one blank before "(n)".
  const struct {
    const char* searchName;  // UTF-8
    const char* base;        // UTF-8, the name before ".txt"
    const char* second;      // UTF-8, the name before " (2).txt" or "(2).txt"
  } cases[] = {
      {"韵达", "2016年08月03日 09时05分07秒 韵达", "2016年08月03日 09时05分07秒 韵达 "},
      {"", "2016年08月03日 09时05分07秒 ", "2016年08月03日 09时05分07秒 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    fs::remove_all(folder / "dingyue");
    inputs.SetSearchListName(G(c.searchName));
    auto run = MakeRun();
    // The fixed clock makes all three runs end in the same second with the same company, so the
    // names collide.
    for (int i = 1; i <= 3; ++i) {
      Fill("R" + std::to_string(i) + "\r\n");
      RunToEnd(*run, "2");
    }
    // The first record gets the plain name, later ones add "(2)", "(3)" and so on after one blank.
    // An empty company already leaves the base ending in a blank, so no second blank is added.
    const std::string first = std::string(c.base) + ".txt";
    const std::string second = std::string(c.second) + "(2).txt";
    const std::string third = std::string(c.second) + "(3).txt";
    EXPECT_EQ(ReadWholeFile(folder / "dingyue" / first), "R1\r\n");
    EXPECT_EQ(ReadWholeFile(folder / "dingyue" / second), "R2\r\n");
    EXPECT_EQ(ReadWholeFile(folder / "dingyue" / third), "R3\r\n");
    EXPECT_EQ(Step(*run).RecordFileName(), third);
    EXPECT_EQ(Records().size(), 3u);
  }
}

TEST_F(SubscriptionRunTest, RecordThatCannotBeWrittenIsSaid) {
  // A plain file at dingyue's path blocks the folder. The closing text then reports the unsaved
  // record instead of the thanks, and the blocking file keeps its content.
  ASSERT_TRUE(WriteWholeFile(folder / "dingyue", "not a folder"));
  auto run = MakeRun();
  Fill(Numbers(2));
  ASSERT_TRUE(run->Start("2"));
  run->Wait();
  EXPECT_FALSE(Step(*run).RecordWritten());
  EXPECT_EQ(view.Status(kMessagePart), G("本次线程订阅完毕，本次共订阅 2 个，订阅记录未能保存！"));
  EXPECT_TRUE(view.ControlsEnabled());
  EXPECT_EQ(ReadWholeFile(folder / "dingyue"), "not a folder");
}

TEST_F(SubscriptionRunTest, ResubscribeKeepsOrderAndClearsTheWorkersColumns) {
  auto run = MakeRun();
  Fill("N1\r\n\r\nD3\r\n");
  RunToEnd(*run, "2");
  // After the removal, the rows for resubscribing are numbered from 1 again and keep only their
  // numbers; the empty number stays empty.
  list.RemoveRowAt(0);  // positions renumber from 1
  const auto rows = SubscriptionRowsForResubscribe(list);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (TextTable::Row{"1", "", "", "", ""}));
  EXPECT_EQ(rows[1], (TextTable::Row{"2", "", "D3", "", ""}));
  TextTable empty(SubscriptionColumnTitles());
  EXPECT_TRUE(SubscriptionRowsForResubscribe(empty).empty());
}

// With one worker, row 1's request is held while the courier changes. Row 1 was sent with "yt" and
// row 2 with "sf", but both rows show the new company because it is read after the reply.
TEST_F(SubscriptionRunTest, WorkersReadCodeAndNameAfreshForEveryRow) {
  relay.HoldAll();
  auto run = MakeRun();
  Fill(Numbers(2));
  ASSERT_TRUE(run->Start("1"));
  ASSERT_TRUE(relay.WaitForInFlight(1));
  inputs.SetCourier("sf", G("顺丰速运"));
  relay.Release();
  run->Wait();
  EXPECT_EQ(relay.Codes(), (std::vector<std::string>{"yt", "sf"}));
  EXPECT_EQ(list.Cell(0, kSubColCompany), G("顺丰速运"));  // read after its reply came
  EXPECT_EQ(list.Cell(1, kSubColCompany), G("顺丰速运"));
}

// The starter always throws, so no worker exists: every row fails without being sent, and the run
// still ends with the controls enabled again.
TEST_F(SubscriptionRunTest, NoWorkerAtAllFailsEveryRowAndTheRunStillEnds) {
  auto run = MakeRun([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  Fill(Numbers(3));
  RunToEnd(*run, "2");
  EXPECT_EQ(Step(*run).Failures(), 3);
  EXPECT_TRUE(relay.Numbers().empty());
  for (size_t row = 0; row < 3; ++row) EXPECT_EQ(list.Cell(row, kSubColStatus), G("订阅失败"));
}

TEST_F(SubscriptionRunTest, StopHandsOutNoFurtherRowAndLeavesUnfinishedRowsAsTheyWere) {
  relay.HoldAll();
  auto run = MakeRun();
  Fill(Numbers(40));
  ASSERT_TRUE(run->Start("2"));
  ASSERT_TRUE(relay.WaitForInFlight(2));
  // After Stop no new row is handed out. The two held rows get their replies after the stop and
  // still leave their status empty.
  run->Stop();
  relay.Release();
  run->Wait();
  // The two requests in flight reach the relay in either order.
  std::vector<std::string> sent = relay.Numbers();
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"N1", "N2"}));
  for (size_t row = 0; row < list.RowCount(); ++row) EXPECT_EQ(list.Cell(row, kSubColStatus), "");
  EXPECT_TRUE(view.ControlsEnabled());
  // The next run is not stopped.
  Fill(Numbers(2));
  RunToEnd(*run, "2");
  EXPECT_EQ(list.Cell(1, kSubColStatus), G("订阅成功"));
}

TEST_F(SubscriptionRunTest, StopCutsTheWaitBeforeTheRequestShort) {
  auto run = MakeRun();
  Fill(Numbers(5));
  // Five threads for five rows would let every row be sent at once; the empty relay log shows that
  // Stop reached each worker before its request went out.
  ASSERT_TRUE(run->Start("5"));
  run->Stop();  // the workers are in their 500 ms wait, or not begun
  run->Wait();
  EXPECT_TRUE(relay.Numbers().empty());
}

TEST(SubscriptionRows, NumberBoxLinesEndInCrLfOnly) {
  const struct {
    const char* text;
    std::vector<std::string> numbers;
  } cases[] = {
      {"111\r\n\r\n222\r\n", {"111", "", "222"}},
      {"a\r\nb", {"a", "b"}},
      {"\r\n", {""}},
      {"a\nb\rc", {"a\nb\rc"}},
      {" a \r\n", {" a "}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Only CRLF ends a line, so a lone LF or CR stays inside the number. A final CRLF adds no
    // empty row, an empty text gives no rows, and spaces are kept.
    const auto rows = SubscriptionRowsForNumbers(c.text);
    ASSERT_EQ(rows.size(), c.numbers.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      // Serials count from 1, the number sits in the third cell, and the other cells are empty.
      EXPECT_EQ(rows[i], (TextTable::Row{std::to_string(i + 1), "", c.numbers[i], "", ""}));
    }
  }
}

TEST(SubscriptionRows, ChosenFilesSplitAtEveryKindOfLineEnd) {
  const struct {
    std::string bytes;
    std::vector<std::string> numbers;
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\n\nb\r\rc", {"a", "", "b", "", "c"}},
      {"a\n\nb", {"a", "", "b"}},
      {std::string("a\nb\0c\n", 6), {"a", "b"}},
      {"", {}},
      {"\n", {""}},
      // Split by characters as the number import splits them: a CR after a
      // lead byte belongs to that character, the LF after it ends the line.
      {"A\x81\r\nB", {"A\x81\r", "B"}},
      {G("圆通") + "\n" + G("中通"), {G("圆通"), G("中通")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // LF, CR and CRLF each end a line, so "\r\n\n" and "\r\r" each leave one empty line between
    // their neighbours. A zero byte ends the content, so "c" after it is dropped.
    const auto rows = SubscriptionRowsForFile(c.bytes);
    ASSERT_EQ(rows.size(), c.numbers.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][kSubColNumber], c.numbers[i]);
  }
}

TEST(SubscriptionRecordName, NameBytesThatWouldLeaveTheFolderBecomeUnderscores) {
  const DateTime end{2026, 1, 2, 3, 4, 5};
  const std::string head = G("2026年01月02日 03时04分05秒 ");
  const struct {
    std::string company;
    std::string expected;  // after the head
  } cases[] = {
      {G("圆通速递"), G("圆通速递")},
      {"", ""},
      {"a/b\\c", "a_b_c"},
      {std::string("x\x01y\x7Fz\n", 6), "x_y_z_"},
      {"..", ".."},
      {"\xB1\x5C", "\xB1\x5C"},  // a two-byte character whose second byte is "\"
      // A lead byte without a second byte keeps no "/" or control byte with it.
      {"\x81/..\x81/x", "\x81_..\x81_x"},
      {std::string("\xB1\x00z", 3), "\xB1_z"},
      {"\xB1\n", "\xB1_"},
      {"\xB1", "\xB1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.company);
    // Control bytes, DEL, "/" and "\" become "_", while ".." alone stays. A "\" that is the second
    // byte of a two-byte character is kept. A lead byte directly before "/", a zero byte or a
    // newline does not take it in, so that byte is still replaced; a lead byte at the end stays as
    // it is.
    EXPECT_EQ(SubscriptionRecordName(end, c.company), head + c.expected + ".txt");
  }
}

TEST_F(SubscriptionRunTest, LongCompanyNameIsCutToWhatTheFileSystemTakes) {
  std::string longName;
  // 120 copies of one two-byte character make a company name longer than the limit allows once the
  // head and ".txt" are added.
  for (int i = 0; i < 120; ++i) longName += G("圆");
  inputs.SetSearchListName(longName);
  auto run = MakeRun();
  RunToEnd(*run, "2");
  const std::string name = Step(*run).RecordFileName();
  // The name is cut to at most 240 bytes, still ends in ".txt", begins with the time head and the
  // company, and only one record is written.
  EXPECT_LE(name.size(), 240u);
  EXPECT_EQ(name.substr(name.size() - 4), ".txt");
  EXPECT_EQ(name.rfind("2016年08月03日 09时05分07秒 圆圆", 0), 0u);
  EXPECT_EQ(Records().size(), 1u);
}

}  // namespace
}  // namespace zentrova
