#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "ui/controls/edit_box.h"
#include "ui/controls/gbk_text.h"

namespace zentrova {
namespace {

TEST(GbkTextTest, LineEndsAndZeroByte) {
  struct Case {
    std::string gbk;
    QString shown;
  };
  const Case cases[] = {
      {"", ""},
      {"a\r\nb", "a\nb"},
      {Gbk("快递\r\n单号\r\n"), QString::fromUtf8("快递\n单号\n")},
      {std::string("ab\0cd", 5), "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromGbk(c.gbk), c.shown) << c.gbk;
  }
  EXPECT_EQ(ToGbk(QString::fromUtf8("快递\n单号")), Gbk("快递\r\n单号"));
  EXPECT_EQ(ToGbk("a\r\nb"), "a\r\nb");  // no CR CR LF
  EXPECT_EQ(ToGbk(QString::fromUtf8("€")), "\x80");  // GBK's euro sign
}

TEST(EditBoxTest, ProgramWriteRunsChangedOnceEvenWhenUnchanged) {
  EditBox box;
  QSignalSpy changed(&box, &EditBox::Changed);
  box.SetText("8");
  EXPECT_EQ(changed.count(), 1);
  box.SetText("8");
  EXPECT_EQ(changed.count(), 2);
  box.SetText("");
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(box.Text(), "");
}

TEST(EditBoxTest, EveryUserKeystrokeRunsChanged) {
  EditBox box;
  box.show();
  std::vector<std::string> seen;
  QObject::connect(&box, &EditBox::Changed, [&] { seen.push_back(box.Text()); });
  QTest::keyClicks(&box, "12");
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "12"}));
}

TEST(EditBoxTest, LostFocusFiresWhenFocusMovesOn) {
  QWidget window;
  auto* box = new EditBox(&window);
  auto* other = new EditBox(&window);
  window.show();
  QApplication::setActiveWindow(&window);
  box->setFocus(Qt::OtherFocusReason);
  QSignalSpy lost(box, &EditBox::FocusLost);
  other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(lost.count(), 1);
}

TEST(MultiLineEditBoxTest, KeepsCrLfAndRunsChangedOncePerWrite) {
  MultiLineEditBox box;
  QSignalSpy changed(&box, &MultiLineEditBox::Changed);
  const std::string text = Gbk("123\r\n456\r\n");
  box.SetText(text);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(box.toPlainText(), "123\n456\n");
  EXPECT_EQ(box.Text(), text);
  box.SetText(text);
  EXPECT_EQ(changed.count(), 2);
  // The same write from a text already in the widget's form.
  box.SetWidgetText(FromGbk(Gbk("7\r\n8")));
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(box.Text(), "7\r\n8");
}

TEST(MultiLineEditBoxTest, AppendGoesAfterTheLastCharacter) {
  MultiLineEditBox box;
  box.SetText("1\r\n2");
  QSignalSpy changed(&box, &MultiLineEditBox::Changed);
  box.AppendText("3\r\n4");
  EXPECT_EQ(box.Text(), "1\r\n23\r\n4");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(box.textCursor().position(), box.toPlainText().size());
}

TEST(MultiLineEditBoxTest, RightMouseDownIsReported) {
  MultiLineEditBox box;
  box.setContextMenuPolicy(Qt::PreventContextMenu);
  box.resize(100, 100);
  box.show();
  QSignalSpy down(&box, &MultiLineEditBox::RightMouseDown);
  QTest::mousePress(box.viewport(), Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_EQ(down.count(), 1);
}

}  // namespace
}  // namespace zentrova
