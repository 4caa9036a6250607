// The "添加单号" window on its own: its layout, each outcome of an expansion
// as the bound box and the messages show it, one write per expansion, and a
// second click while one runs.
#include "ui/range_input_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "support/fake_services.h"
#include "support/serve_until.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/transparent_label.h"

namespace zentrova {
namespace {

class RangeInputWindowTest : public ::testing::Test {
 protected:
  RangeInputWindowTest() {
    owner.resize(300, 300);
    numberBox = new MultiLineEditBox(&owner);
    QObject::connect(numberBox, &MultiLineEditBox::Changed, [this] { ++boxWrites; });
    window = new RangeInputWindow(numberBox, messages, background, &owner, QStringLiteral("RangeInputWindow"));
    window->show();
  }
  ~RangeInputWindowTest() override { delete window.data(); }

  // A window closes by deleting itself.
  bool Closed() const { return !window || !window->isVisible(); }

  // Clicks "添加" with these texts and waits until the expansion's outcome is applied.
  void Add(const std::string& start, const std::string& end) {
    window->StartBox()->SetText(start);
    window->EndBox()->SetText(end);
    boxWrites = 0;
    window->AddButton()->click();
    WaitUntilDone();
  }
  void WaitUntilDone() {
    test_support::ServeUntil([&] { return !(window && window->Expanding()); });
    EXPECT_FALSE(window && window->Expanding());
  }
  // Every expansion under way has ended and handed its outcome to the UI
  // thread, which has taken it: nothing is left to arrive later.
  void SettleBackground() {
    ASSERT_TRUE(background.WaitIdleFor(std::chrono::seconds(20))) << "an expansion did not end within 20 s";
    QCoreApplication::processEvents();
  }

  BackgroundExecutor background;  // drained after the window has gone
  QWidget owner;
  std::shared_ptr<fakes::FakeMessageBoxes> messages = std::make_shared<fakes::FakeMessageBoxes>();
  MultiLineEditBox* numberBox = nullptr;
  QPointer<RangeInputWindow> window;
  int boxWrites = 0;
};

TEST_F(RangeInputWindowTest, Layout) {
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("添加单号"));
  EXPECT_EQ(window->size(), QSize(259, 123));
  auto* startLabel = window->findChild<TransparentLabel*>(QString::fromUtf8("透明标签1"));
  auto* endLabel = window->findChild<TransparentLabel*>(QString::fromUtf8("透明标签2"));
  ASSERT_NE(startLabel, nullptr);
  ASSERT_NE(endLabel, nullptr);
  EXPECT_EQ(startLabel->Text(), Gbk("请输入开始单号："));
  EXPECT_EQ(endLabel->Text(), Gbk("请输入结束单号："));
  EXPECT_EQ(window->findChild<EditBox*>(QString::fromUtf8("编辑框1")), window->StartBox());
  EXPECT_EQ(window->findChild<EditBox*>(QString::fromUtf8("编辑框2")), window->EndBox());
  EXPECT_EQ(window->findChild<QPushButton*>(QString::fromUtf8("按钮1")), window->AddButton());
  EXPECT_EQ(window->AddButton()->text(), QString::fromUtf8("添加"));
  EXPECT_EQ(window->StartBox()->Text(), "");
  EXPECT_EQ(window->EndBox()->Text(), "");
  for (QWidget* control : {static_cast<QWidget*>(startLabel), static_cast<QWidget*>(endLabel),
                           static_cast<QWidget*>(window->StartBox()), static_cast<QWidget*>(window->EndBox()),
                           static_cast<QWidget*>(window->AddButton())}) {
    EXPECT_TRUE(window->rect().contains(control->geometry())) << control->objectName().toStdString();
  }
}

TEST_F(RangeInputWindowTest, FilledInOneWriteAndClosed) {
  numberBox->SetText("old");
  Add("0012", "0015");
  EXPECT_EQ(numberBox->Text(), "12\r\n13\r\n14\r\n15\r\n");
  EXPECT_EQ(boxWrites, 1);
  EXPECT_TRUE(Closed());
  EXPECT_TRUE(messages->shown.empty());
}

TEST_F(RangeInputWindowTest, EqualTextsPutTheStartAsTyped) {
  Add("SF123", "SF125");
  EXPECT_EQ(numberBox->Text(), "SF123");
  EXPECT_TRUE(Closed());
}

TEST_F(RangeInputWindowTest, LengthMismatchLeavesTheBoxAndTheWindow) {
  numberBox->SetText("kept");
  Add("12", "123");
  EXPECT_EQ(numberBox->Text(), "kept");
  EXPECT_EQ(boxWrites, 0);
  EXPECT_FALSE(Closed());
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, Gbk("单号长度不一致，请重新输入！"));
  EXPECT_EQ(messages->shown[0].title, Gbk("信息："));
  EXPECT_EQ(messages->shown[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(messages->shown[0].icon, MessageIcon::None);
}

TEST_F(RangeInputWindowTest, StartAfterEndEmptiesTheBox) {
  numberBox->SetText("old");
  Add("105", "100");
  EXPECT_EQ(numberBox->Text(), "");
  EXPECT_FALSE(Closed());
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, Gbk("开始单号必须小于结束单号，请重新输入！"));
  // A new try in the same window works.
  Add("105", "106");
  EXPECT_EQ(numberBox->Text(), "105\r\n106\r\n");
  EXPECT_TRUE(Closed());
}

TEST_F(RangeInputWindowTest, TooLongARangeIsRefusedBeforeTheBoxIsTouched) {
  numberBox->SetText("kept");
  Add("1000000", "1100000");
  EXPECT_EQ(numberBox->Text(), "kept");
  EXPECT_EQ(boxWrites, 0);
  EXPECT_FALSE(Closed());
  ASSERT_EQ(messages->shown.size(), 1u);
  EXPECT_EQ(messages->shown[0].text, Gbk("一次最多添加100000个单号，请重新输入！"));
}

TEST_F(RangeInputWindowTest, ASecondClickWhileExpandingIsIgnored) {
  window->StartBox()->SetText("100000");
  window->EndBox()->SetText("199999");
  boxWrites = 0;
  window->AddButton()->click();
  EXPECT_TRUE(window->Expanding());
  window->EndBox()->SetText("100001");
  window->AddButton()->click();  // ignored: the first expansion's lines stay whole
  WaitUntilDone();
  SettleBackground();  // a second outcome, were one under way, has arrived
  EXPECT_EQ(boxWrites, 1);
  const std::string text = numberBox->Text();
  EXPECT_EQ(text.size(), 100000u * 8u);
  EXPECT_EQ(text.substr(0, 16), "100000\r\n100001\r\n");
  EXPECT_EQ(text.substr(text.size() - 8), "199999\r\n");
}

TEST_F(RangeInputWindowTest, AnOutcomeAfterTheWindowIsGoneWritesNothing) {
  numberBox->SetText("kept");
  window->StartBox()->SetText("100000");
  window->EndBox()->SetText("199999");
  window->AddButton()->click();
  delete window.data();
  SettleBackground();
  EXPECT_EQ(numberBox->Text(), "kept");
}

}  // namespace
}  // namespace zentrova
