#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTimer>
#include <atomic>
#include <future>
#include <thread>

#include "support/serve_until.h"
#include "ui/controls/input_pause.h"

#include "ui/controls/report_list.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/ui_poster.h"

namespace zentrova {
namespace {

// Workers write table cells and post status texts while the UI thread sits in
// a modal dialog: every write arrives, nothing deadlocks.
TEST(UiPosterTest, WorkersWriteWhileTheUiThreadIsInAModalDialog) {
  constexpr int kThreads = 8;
  constexpr int kCellsEach = 1000;
  auto table = std::make_shared<TextTable>(std::vector<std::string>{"a", "b", "c", "d"});
  std::vector<std::vector<TextTable::RowId>> ids(kThreads);
  for (int t = 0; t < kThreads; ++t)
    for (int r = 0; r < kCellsEach / 4; ++r) ids[t].push_back(table->AppendRow({}));

  QWidget window;
  ReportList list(table, &window);
  PartStatusBar status({100, 100}, &window);
  auto poster = std::make_unique<UiPoster>();
  std::atomic<int> posted{0};
  std::atomic<int> delivered{0};
  std::atomic<int> done{0};

  QDialog dialog;
  dialog.setModal(true);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (done == kThreads && delivered == posted) dialog.accept();
  });
  std::vector<std::thread> workers;
  QTimer::singleShot(0, [&] {
    watch.start(5);
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&, t, handle = poster->GetHandle()] {
        for (int i = 0; i < kCellsEach; ++i) {
          table->SetCell(ids[t][static_cast<size_t>(i / 4)], static_cast<size_t>(i % 4),
                         std::to_string(t) + ":" + std::to_string(i));
          if (i % 50 == 0) {
            ++posted;
            handle.Post([&, t, i] {
              status.SetPartText(t % 2, std::to_string(i));
              ++delivered;
            });
          }
        }
        ++done;
      });
    }
  });
  dialog.exec();
  for (auto& worker : workers) worker.join();

  EXPECT_EQ(delivered.load(), kThreads * kCellsEach / 50);
  list.Model().RefreshNow();
  ASSERT_EQ(list.RowCount(), kThreads * kCellsEach / 4);
  int wrong = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kCellsEach; ++i) {
      int row = list.Model().AnnouncedIndex(ids[t][static_cast<size_t>(i / 4)]);
      auto shown = list.model()->data(list.model()->index(row, i % 4)).toString().toStdString();
      if (shown != std::to_string(t) + ":" + std::to_string(i)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(UiPosterTest, WorkPostedAfterTheOwnerIsGoneIsDropped) {
  auto poster = std::make_unique<UiPoster>();
  UiPoster::Handle handle = poster->GetHandle();
  bool ran = false;
  EXPECT_TRUE(handle.Post([&] { ran = true; }));
  poster.reset();  // the queued work dies with its receiver
  EXPECT_FALSE(handle.Post([&] { ran = true; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(UiPoster::Handle().Post([] {}));
}

TEST(UiPosterTest, WorkRunsOnTheUiThreadInOrder) {
  UiPoster poster;
  std::vector<int> order;
  std::thread::id ranOn;
  std::thread worker([&, handle = poster.GetHandle()] {
    for (int i = 0; i < 3; ++i) handle.Post([&, i] {
        order.push_back(i);
        ranOn = std::this_thread::get_id();
      });
  });
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// Background work and its follow-on: the work off the UI thread, the
// follow-on on it with the work's result.
TEST(RunThenCallbackTest, FollowOnRunsOnTheUiThreadWithTheResult) {
  BackgroundExecutor background;
  UiPoster poster;
  std::thread::id workOn;
  std::thread::id followOn;
  int result = 0;
  ASSERT_TRUE(RunThenCallback(
      background, poster.GetHandle(),
      [&] {
        workOn = std::this_thread::get_id();
        return 41 + 1;
      },
      [&](int answer) {
        followOn = std::this_thread::get_id();
        result = answer;
      }));
  ASSERT_TRUE(test_support::ServeUntil([&] { return result != 0; })) << "the follow-on never ran";
  EXPECT_EQ(result, 42);
  EXPECT_NE(workOn, std::this_thread::get_id());
  EXPECT_EQ(followOn, std::this_thread::get_id());
  bool voidFollowOn = false;
  ASSERT_TRUE(RunThenCallback(background, poster.GetHandle(), [] {}, [&] { voidFollowOn = true; }));
  EXPECT_TRUE(test_support::ServeUntil([&] { return voidFollowOn; }));
}

// The one who asked goes while the work runs: the work ends, the follow-on is
// dropped, and the executor drains.
TEST(RunThenCallbackTest, FollowOnIsDroppedWhenItsContextIsGone) {
  BackgroundExecutor background;
  auto poster = std::make_unique<UiPoster>();
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::atomic<bool> workEnded{false};
  bool followedOn = false;
  ASSERT_TRUE(RunThenCallback(
      background, poster->GetHandle(),
      [open, &workEnded] {
        open.wait();
        workEnded = true;
      },
      [&] { followedOn = true; }));
  poster.reset();  // the window goes
  gate.set_value();
  ASSERT_TRUE(background.WaitIdleFor(std::chrono::seconds(20))) << "the work never ended";
  QCoreApplication::processEvents();
  EXPECT_TRUE(workEnded);
  EXPECT_FALSE(followedOn);
  background.Drain();
  // A drained executor runs nothing, neither the work nor its follow-on.
  UiPoster live;
  bool ran = false;
  EXPECT_FALSE(RunThenCallback(background, live.GetHandle(), [&] { ran = true; }, [&] { ran = true; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

// While a pause is in force the windows take no click or key, and a close the
// user asks for waits until the last pause ends.
TEST(InputPauseTest, DropsInputAndDefersAClose) {
  QWidget window;
  auto* button = new QPushButton(QStringLiteral("b"), &window);
  window.show();
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  {
    InputPause outer;
    {
      InputPause inner;
      EXPECT_TRUE(InputPause::Active());
      QTest::mouseClick(button, Qt::LeftButton);
      QTest::keyClick(button, Qt::Key_Space);
    }
    EXPECT_TRUE(InputPause::Active());
    QCloseEvent userClose;  // as the window manager's close box sends it
    QSpontaneKeyEvent::setSpontaneous(&userClose);
    qApp->notify(&window, &userClose);  // as QTest delivers spontaneous events
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(clicks, 0);
  }
  EXPECT_FALSE(InputPause::Active());
  EXPECT_FALSE(window.isVisible()) << "the close asked for during the pause was not carried out";
  window.show();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace zentrova
