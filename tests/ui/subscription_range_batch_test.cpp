// The subscription windows' "输入首尾单号" and SubscribeWindow's "订阅" as a
// user reaches them: the range window fills the right box and closes, and the
// hundred-number subscription goes to relay-sim and answers with a message.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <filesystem>
#include <functional>

#include "relay_sim_fixture.h"
#include "support/fake_services.h"
#include "support/serve_until.h"
#include "support/while_modal.h"
#include "ui/batch_subscribe_command.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/popup_menu.h"
#include "ui/multi_subscribe_window.h"
#include "ui/program.h"
#include "ui/range_input_window.h"
#include "ui/subscribe_window.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

class SubscriptionRangeBatchTest : public ::testing::Test {
 protected:
  // The ProgramContext runs in the fresh folder with fake services and a fake courier source, and
  // InstallProgramWindows fills its window slots.
  SubscriptionRangeBatchTest() {
    folder = test_support::FreshTestFolder("zentrova-rangebatch-");
    program = std::make_unique<ProgramContext>(folder, fakes.Services(), std::make_shared<fakes::FakeCourierSource>());
    InstallProgramWindows(*program);
  }
  ~SubscriptionRangeBatchTest() override {
    // The program is destroyed before its folder is removed.
    program.reset();
    fs::remove_all(folder);
  }

  static void WhileRangeWindow(const std::function<void()>& open, const std::function<void(RangeInputWindow*)>& inside) {
    fakes::WhileModal<RangeInputWindow>(open, inside);
    // Once the modal wait returns, no modal widget may remain, so the range window must have
    // closed itself.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  bool WaitForMessages(std::size_t count) {
    // Serves events until the count is reached; the result is false if ServeUntil gives up first.
    return test_support::ServeUntil([&] { return fakes.messages->shown.size() >= count; });
  }

  fs::path folder;
  fakes::FakeServices fakes;
  std::unique_ptr<ProgramContext> program;
};

TEST_F(SubscriptionRangeBatchTest, MultiSubscribeWindowRangeFillsItsNumberBox) {
  program->windows.multiSubscribe.Load();
  auto* multi = program->windows.multiSubscribe.As<MultiSubscribeWindow>();
  ASSERT_NE(multi, nullptr);
  WhileRangeWindow([&] { MenuEntry(multi->Controls().numberMenu, "输入首尾单号")->trigger(); },
                   [&](RangeInputWindow* range) {
                     // The multi window's range window has its own object name and is parented to
                     // that window.
                     EXPECT_EQ(range->objectName(), QStringLiteral("MultiSubscribeRangeInputWindow"));
                     EXPECT_EQ(range->parentWidget(), multi);
                     // Leading zeros are dropped and both ends are included: "0012" to "0015"
                     // gives four lines, each ending in \r\n.
                     range->StartBox()->SetText("0012");
                     range->EndBox()->SetText("0015");
                     range->AddButton()->click();
                   });
  EXPECT_EQ(multi->Controls().numberBox->objectName(), QString::fromUtf8("编辑框4"));
  EXPECT_EQ(multi->Controls().numberBox->Text(), "12\r\n13\r\n14\r\n15\r\n");
}

TEST_F(SubscriptionRangeBatchTest, SubscribeWindowRangeFillsItsNumberBox) {
  program->windows.subscribe.Load();
  auto* single = program->windows.subscribe.As<SubscribeWindow>();
  ASSERT_NE(single, nullptr);
  WhileRangeWindow([&] { MenuEntry(single->Controls().numberMenu, "输入首尾单号")->trigger(); },
                   [&](RangeInputWindow* range) {
                     EXPECT_EQ(range->objectName(), QStringLiteral("RangeInputWindow"));
                     EXPECT_EQ(range->parentWidget(), single);
                     // Full-width digits are read as 100 and 102, giving three numbers.
                     range->StartBox()->SetText(Gbk("１００"));
                     range->EndBox()->SetText(Gbk("１０２"));
                     range->AddButton()->click();
                   });
  EXPECT_EQ(single->Controls().numberBox->objectName(), QString::fromUtf8("编辑框_快递单号"));
  EXPECT_EQ(single->Controls().numberBox->Text(), "100\r\n101\r\n102\r\n");
}

TEST_F(SubscriptionRangeBatchTest, SubscribeButtonSendsTheBoxToTheRelay) {
  test_support::RelaySimProcess relay;
  ASSERT_TRUE(relay.ok()) << relay.error();
  // The program folder receives the simulator's relay.cfg before the subscribe window is loaded.
  fs::copy_file(relay.folder() / "relay.cfg", folder / "relay.cfg");
  program->windows.subscribe.Load();
  auto* single = program->windows.subscribe.As<SubscribeWindow>();
  ASSERT_NE(single, nullptr);
  const SubscribeWindowControls& c = single->Controls();

  c.numberBox->SetText("R1\r\nR2\r\n");
  // With no courier code the click is refused with a message, synchronously, before anything is
  // sent.
  c.subscribeButton->click();
  ASSERT_EQ(fakes.messages->shown.size(), 1u);
  EXPECT_EQ(fakes.messages->shown[0].text, Gbk("请先选择快递公司！"));
  EXPECT_EQ(fakes.messages->shown[0].title, Gbk("温馨提示"));

  c.courierCodeBox->SetText("QINGWU");
  c.subscribeButton->click();
  // The answer arrives asynchronously, so events are served until the second message appears.
  ASSERT_TRUE(WaitForMessages(2));
  EXPECT_EQ(fakes.messages->shown[1].text, Gbk("订阅成功"));
  EXPECT_EQ(fakes.messages->shown[1].title, Gbk("信息："));
  EXPECT_FALSE(single->BatchSubscription().Busy());
  const auto stats = relay.Stats();
  ASSERT_TRUE(stats);
  // Both numbers go in one pushmany request, in box order.
  EXPECT_EQ(stats->requests.at("pushmany"), 1);
  EXPECT_EQ(stats->numbers, (std::vector<std::string>{"R1", "R2"}));
}

}  // namespace
}  // namespace zentrova
