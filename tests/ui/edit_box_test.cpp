/*
 * Tests the GBK text helpers and the two edit boxes. FromGbk turns GBK bytes into widget text with
 * CRLF as LF, stopping at a zero byte, and ToGbk turns LF back into CRLF without doubling a CR.
 * EditBox and MultiLineEditBox emit Changed once for each program write, even one that repeats the
 * text, and once for each keystroke; the multi-line box holds LF inside the widget but gives CRLF
 * from Text(). Paste is checked for both boxes by key and by the menu's call, and inserts text
 * only when the clipboard holds text.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <functional>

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
  // A CR already in front of the LF is kept as it is, so "a\r\nb" comes back unchanged.
  EXPECT_EQ(ToGbk("a\r\nb"), "a\r\nb");  // no CR CR LF
  EXPECT_EQ(ToGbk(QString::fromUtf8("€")), "\x80");  // GBK's euro sign
}

// Three writes give three signals, including the repeated "8" and the write that empties the box.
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
  // The box is shown so key events are delivered; each Changed sees the text after that keystroke.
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
  // The window is made active so setFocus really moves focus; moving it to the other box fires
  // FocusLost exactly once.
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
  // The appended text follows the last character without a line break: "1\r\n2" plus "3\r\n4"
  // gives "1\r\n23\r\n4", with one Changed and the caret left at the end.
  box.AppendText("3\r\n4");
  EXPECT_EQ(box.Text(), "1\r\n23\r\n4");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(box.textCursor().position(), box.toPlainText().size());
}

TEST(MultiLineEditBoxTest, RightMouseDownIsReported) {
  MultiLineEditBox box;
  // The context menu is disabled so the right press reaches the box instead of opening a menu.
  box.setContextMenuPolicy(Qt::PreventContextMenu);
  box.resize(100, 100);
  box.show();
  QSignalSpy down(&box, &MultiLineEditBox::RightMouseDown);
  QTest::mousePress(box.viewport(), Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_EQ(down.count(), 1);
}

// A paste from a clipboard that holds no data, data without any format (its
// owner offers nothing) or data without text inserts nothing, by the keyboard
// or the menu's paste, in either kind of box; a text is pasted as before.
TEST(EditBoxPasteTest, OnlyDataWithTextIsPasted) {
  // setMimeData hands the QMimeData to the clipboard, which owns it from then on.
  QClipboard* clipboard = QGuiApplication::clipboard();
  const struct {
    const char* what;
    std::function<void()> fill;
    QString pasted;
  } clipboards[] = {
      {"no data", [clipboard] { clipboard->clear(); }, ""},
      {"data without formats", [clipboard] { clipboard->setMimeData(new QMimeData); }, ""},
      {"data without text",
       [clipboard] {
         auto* data = new QMimeData;
         data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG\r\n", 6));
         clipboard->setMimeData(data);
       },
       ""},
      {"a text", [clipboard] { clipboard->setText(QStringLiteral("YT1")); }, "YT1"},
  };
  MultiLineEditBox multiLine;
  EditBox singleLine;
  multiLine.show();
  singleLine.show();
  const struct {
    const char* what;
    std::function<void()> prepare;  // the box holds "A", the caret at its end
    std::function<void()> paste;
    std::function<QString()> text;
    QObject* box;
  } roads[] = {
      {"multi-line box, Ctrl+V", [&] { multiLine.SetText("A"), multiLine.moveCursor(QTextCursor::End); },
       [&] { QTest::keyClick(&multiLine, Qt::Key_V, Qt::ControlModifier); }, [&] { return multiLine.toPlainText(); },
       &multiLine},
      {"multi-line box, menu's paste", [&] { multiLine.SetText("A"), multiLine.moveCursor(QTextCursor::End); },
       [&] { multiLine.paste(); }, [&] { return multiLine.toPlainText(); }, &multiLine},
      {"single-line box, Ctrl+V", [&] { singleLine.SetText("A"), singleLine.end(false); },
       [&] { QTest::keyClick(&singleLine, Qt::Key_V, Qt::ControlModifier); }, [&] { return singleLine.text(); },
       &singleLine},
      {"single-line box, menu's paste", [&] { singleLine.SetText("A"), singleLine.end(false); },
       [&] { singleLine.paste(); }, [&] { return singleLine.text(); }, &singleLine},
  };
  for (const auto& road : roads) {
    for (const auto& held : clipboards) {
      SCOPED_TRACE(std::string(road.what) + ", " + held.what);
      road.prepare();
      held.fill();
      // The spy is made after prepare so the SetText of "A" is not counted; the string form of
      // SIGNAL is used because box is a QObject* that can be either class. An empty paste must
      // emit no Changed, a text paste exactly one.
      QSignalSpy changed(road.box, SIGNAL(Changed()));
      road.paste();
      EXPECT_EQ(road.text(), QStringLiteral("A") + held.pasted);
      EXPECT_EQ(changed.count(), held.pasted.isEmpty() ? 0 : 1);
    }
  }
}

}  // namespace
}  // namespace zentrova
