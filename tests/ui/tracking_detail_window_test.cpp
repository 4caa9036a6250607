// The detail window's layout at the font the program uses.
#include "ui/tracking_detail_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>

#include "support/fake_services.h"
#include "ui/controls/gbk_text.h"

namespace zentrova {
namespace {

TEST(TrackingDetailWindowLayout, TheButtonsNeverCoverTheLastTraceLine) {
  std::string detail = Gbk("快递单号：N1\r\n\r\n");
  for (int i = 0; i < 30; ++i) {
    detail += "2016-08-0" + std::to_string(i % 9 + 1) + " 10:00:00\r\n" + Gbk("    快件已到达【杭州转运中心】") + "\r\n";
  }
  detail += Gbk("最后一行");
  auto clipboard = std::make_shared<fakes::FakeClipboard>();
  WindowSlot slot([&] { return std::make_unique<TrackingDetailWindow>(detail, "N1", clipboard); });
  auto* window = qobject_cast<TrackingDetailWindow*>(slot.Load());
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  MultiLineEditBox* box = window->DetailBox();
  box->moveCursor(QTextCursor::End);
  box->ensureCursorVisible();
  QApplication::processEvents();
  ASSERT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
  const int buttonsTop = std::min(window->CopyButton()->geometry().top(), window->CloseButton()->geometry().top());
  // The last line, scrolled as far as it goes, and the whole text area end
  // above the buttons.
  const QRect lastLine = box->cursorRect();
  EXPECT_LE(box->viewport()->mapTo(window, lastLine.bottomLeft()).y(), buttonsTop);
  EXPECT_LE(box->viewport()->mapTo(window, QPoint(0, box->viewport()->height())).y(), buttonsTop);
  // The buttons keep their places over the box's lower right corner.
  EXPECT_EQ(window->CopyButton()->geometry(), QRect(421, 274, 54, 24));
  EXPECT_EQ(window->CloseButton()->geometry(), QRect(480, 274, 54, 24));
  EXPECT_EQ(box->geometry(), QRect(0, 0, 560, 304));
  slot.Unload();
}

}  // namespace
}  // namespace zentrova
