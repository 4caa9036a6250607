/*
 * Tests PeriodTimer and PartStatusBar. A period of zero stops the ticks. The bar's parts keep
 * their given widths and texts and ignore indexes out of range. The bar stays on the window's
 * bottom edge across resizes.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include "ui/controls/gbk_text.h"
#include "ui/controls/period_timer.h"
#include "ui/controls/status_bar.h"

namespace zentrova {
namespace {

TEST(PeriodTimerTest, PeriodZeroStops) {
  PeriodTimer timer;
  EXPECT_FALSE(timer.Running());
  timer.SetPeriod(10);
  EXPECT_TRUE(timer.Running());
  QSignalSpy ticks(&timer, &PeriodTimer::Tick);
  ASSERT_TRUE(ticks.wait(2000));
  timer.SetPeriod(0);
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(timer.Period(), 0);
  int seen = ticks.count();
  // A 50 ms wait with no tick is five missed periods of the old 10 ms timer.
  EXPECT_FALSE(ticks.wait(50));
  EXPECT_EQ(ticks.count(), seen);
}

TEST(PartStatusBarTest, NumberedPartsWithWidthsAndTexts) {
  QWidget window;
  window.resize(600, 300);
  PartStatusBar bar({158, 0, 0, 300, 100}, &window);
  window.show();
  ASSERT_EQ(bar.PartCount(), 5);
  EXPECT_EQ(bar.PartWidth(0), 158);
  EXPECT_EQ(bar.PartWidth(3), 300);
  bar.SetPartText(3, Gbk("欢迎\r\n"));
  EXPECT_EQ(bar.PartText(3), Gbk("欢迎\r\n"));
  bar.SetPartText(1, "hidden");  // a part of width 0 keeps its text
  EXPECT_EQ(bar.PartText(1), "hidden");
  // Index 5 is one past the five parts, so it reads as empty.
  EXPECT_EQ(bar.PartText(5), "");
  bar.SetPartText(-1, "x");  // nowhere
  // bottom() is inclusive, height - 1. At a height of 400 that gives 399.
  EXPECT_EQ(bar.geometry().bottom(), window.height() - 1);
  window.resize(800, 400);
  EXPECT_EQ(bar.geometry().bottom(), 399);
  EXPECT_EQ(bar.width(), 800);
}

}  // namespace
}  // namespace zentrova
