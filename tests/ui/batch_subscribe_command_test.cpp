// The "订阅" command over a window's boxes: its checks, the verdict shown on
// the UI thread, a click while a batch is out, and one reading of the box per
// batch; the relay verdicts through relay-sim.
#include "ui/batch_subscribe_command.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <mutex>

#include "relay_sim_fixture.h"
#include "support/serve_until.h"
#include "ui/controls/gbk_text.h"

namespace zentrova {
namespace {

// Records each message with its text, its title (DefaultTitle() when none is given), its parent
// and whether it ran on the thread owning the QCoreApplication, and answers Ok to every message.
class ThreadNotingMessages : public MessageBoxService {
 public:
  struct Shown {
    std::string text, title;
    QWidget* parent;
    bool onUiThread;
  };
  MessageAnswer Show(QWidget* parent, const std::string& text, const std::optional<std::string>& title,
                     MessageButtons, MessageIcon) override {
    shown.push_back({text, title.value_or(DefaultTitle()), parent,
                     QThread::currentThread() == QCoreApplication::instance()->thread()});
    return MessageAnswer::Ok;
  }
  std::vector<Shown> shown;
};

class BatchSubscribeCommandTest : public ::testing::Test {
 protected:
  // The controls are children of window, so window deletes them; the raw pointers do not own them.
  // The status bar has five parts, and part 3 is where the busy text is checked.
  BatchSubscribeCommandTest() {
    codeBox = new EditBox(&window);
    numberBox = new MultiLineEditBox(&window);
    statusBar = new PartStatusBar({100, 100, 100, 200, 100}, &window);
  }

  // Must run before any click; the sender receives the code and the number text of one batch and
  // returns the verdict to show.
  void Make(BatchSubscriber::Sender send) {
    command = std::make_unique<BatchSubscribeCommand>(
        BatchSubscribeCommand::Controls{&window, codeBox, numberBox, statusBar}, messages, background,
        std::move(send));
  }
  // Serves the UI thread's events until `count` messages were shown.
  bool WaitForMessages(std::size_t count) {
    return test_support::ServeUntil([&] { return messages->shown.size() >= count; });
  }
  static std::string Numbers(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "W" + std::to_string(i) + "\r\n";
    return text;
  }

  QWidget window;
  EditBox* codeBox = nullptr;
  MultiLineEditBox* numberBox = nullptr;
  PartStatusBar* statusBar = nullptr;
  std::shared_ptr<ThreadNotingMessages> messages = std::make_shared<ThreadNotingMessages>();
  // command is declared last so it is destroyed first, before background and the controls it
  // points to.
  BackgroundExecutor background;  // drained once the command is gone
  std::unique_ptr<BatchSubscribeCommand> command;
};

// The first click has numbers but no code, the second has a code but no numbers; each gives its
// own message and neither reaches the sender or leaves the command busy.
TEST_F(BatchSubscribeCommandTest, ChecksBeforeAnythingIsSent) {
  int sent = 0;
  Make([&](const std::string&, const std::string&) {
    ++sent;
    return std::string();
  });
  numberBox->SetText("1");
  command->SubscribeButton_Clicked();
  codeBox->SetText("QINGWU");
  numberBox->SetText("");
  command->SubscribeButton_Clicked();
  ASSERT_EQ(messages->shown.size(), 2u);
  EXPECT_EQ(messages->shown[0].text, Gbk("请先选择快递公司！"));
  EXPECT_EQ(messages->shown[1].text, Gbk("请先输入快递单号！"));
  for (const auto& shown : messages->shown) {
    EXPECT_EQ(shown.title, Gbk("温馨提示"));
    EXPECT_EQ(shown.parent, &window);
  }
  EXPECT_EQ(sent, 0);
  EXPECT_FALSE(command->Busy());
}

TEST_F(BatchSubscribeCommandTest, VerdictsOfTheRelayOnTheUiThread) {
  test_support::RelaySimProcess relay;
  ASSERT_TRUE(relay.ok()) << relay.error();
  Make(BatchSubscribeCommand::RelaySender(relay.folder()));
  codeBox->SetText("QINGWU");
  // The cases share one relay in order: the third repeats the first 100 numbers, so the relay
  // answers with failure, and the 101 numbers are refused before sending, which leaves 3 pushmany
  // requests for 4 clicks.
  const struct {
    std::string numbers;
    std::string message;
  } cases[] = {
      {Numbers(100), Gbk("订阅成功")},
      {Numbers(101), Gbk("每次订阅不能超过100个单号")},
      {Numbers(100), Gbk("订阅失败")},  // the same numbers again: already pushed
      {"\r\n", Gbk("订阅失败")},        // one empty number
  };
  std::size_t count = 0;
  for (const auto& c : cases) {
    numberBox->SetText(c.numbers);
    command->SubscribeButton_Clicked();
    ASSERT_TRUE(WaitForMessages(++count));
    EXPECT_EQ(messages->shown.back().text, c.message);
    // Relay verdicts carry a different title from the check messages, and each is shown on the UI
    // thread although the request ran in the background.
    EXPECT_EQ(messages->shown.back().title, Gbk("信息："));
    EXPECT_TRUE(messages->shown.back().onUiThread);
    EXPECT_EQ(numberBox->Text(), c.numbers);  // the box keeps its text
  }
  const auto stats = relay.Stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->requests.at("pushmany"), 3);
}

TEST_F(BatchSubscribeCommandTest, AClickWhileABatchIsOutIsRefused) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  std::vector<std::string> sent;
  // The sender blocks until release is set, keeping the batch out long enough to test a second
  // click; sent is written under the mutex because the sender runs off the UI thread.
  Make([&](const std::string& code, const std::string& numbers) {
    std::unique_lock lock(mutex);
    sent.push_back(code + "|" + numbers);
    changed.wait(lock, [&] { return release; });
    return Gbk("订阅成功");
  });
  codeBox->SetText("QINGWU");
  numberBox->SetText("A1\r\nA2");
  command->SubscribeButton_Clicked();
  EXPECT_TRUE(command->Busy());
  // An edit after the click does not reach the batch; a second click is refused.
  numberBox->SetText("B1");
  command->SubscribeButton_Clicked();
  // The refusal is written only to status part 3; no message box is shown for it.
  EXPECT_EQ(statusBar->PartText(3), Gbk("上一批订阅尚未返回，请稍候再试"));
  EXPECT_TRUE(messages->shown.empty());
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  ASSERT_TRUE(WaitForMessages(1));
  EXPECT_EQ(messages->shown[0].text, Gbk("订阅成功"));
  EXPECT_FALSE(command->Busy());
  std::lock_guard lock(mutex);
  // Only the text read at the first click was sent, so the box is read once per batch and the
  // later edit to "B1" never left the window.
  EXPECT_EQ(sent, (std::vector<std::string>{"QINGWU|A1\r\nA2"}));
}

}  // namespace
}  // namespace zentrova
