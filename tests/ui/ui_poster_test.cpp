#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <atomic>
#include <thread>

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

}  // namespace
}  // namespace zentrova
