// The main window's courier choice and its side statistics window, as the
// program wires them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>

#include "support/fake_services.h"
#include "ui/controls/gbk_text.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/statistics_window.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// Fixture whose courier source holds three code and name pairs, with names in GBK as the controls
// compare them; it builds the program on that source, installs the windows and loads only the main
// window.
class MainWindowCompaniesTest : public ::testing::Test {
 protected:
  MainWindowCompaniesTest() {
    folder = test_support::FreshTestFolder("zentrova-maincomp-");
    auto couriers = std::make_shared<fakes::FakeCourierSource>();
    // The rows must be in place before Load, because loading the main window is what fills its
    // company list from this source.
    couriers->rows = {{"yuantong", Gbk("圆通速递")}, {"shunfeng", Gbk("顺丰速运")}, {"ems", Gbk("中国邮政EMS")}};
    program = std::make_unique<ProgramContext>(folder, fakes.Services(), couriers);
    InstallProgramWindows(*program);
    program->windows.main.Load();
    main = program->windows.main.As<MainWindow>();
  }
  // The program goes first so its windows let go of the folder's files; the error_code form of
  // remove_all keeps a failed removal from throwing out of the destructor.
  ~MainWindowCompaniesTest() override {
    program.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  fs::path folder;
  fakes::FakeServices fakes;
  std::unique_ptr<ProgramContext> program;
  MainWindow* main = nullptr;
};

// "YT" matches one row, so the search list shows over the company list with that row alone;
// clicking it sends the choice to the two hidden boxes, status-bar part 3 and the shared run
// inputs.
TEST_F(MainWindowCompaniesTest, SearchAndChoosePublishesTheCourier) {
  ASSERT_NE(main, nullptr);
  const auto& ui = main->Controls();
  ui.initialsBox->SetText("YT");
  ASSERT_FALSE(ui.companySearchList->isHidden());
  ASSERT_EQ(ui.companySearchList->RowCount(), 1);
  ui.companySearchList->SelectRow(0);
  main->Companies().CompanySearchList_Clicked();

  EXPECT_EQ(ui.courierCodeBox->Text(), "yuantong");
  EXPECT_EQ(ui.courierNameBox->Text(), Gbk("圆通速递"));
  EXPECT_EQ(ui.statusBar->PartText(3), Gbk("当前您选择的快递公司为：圆通速递"));
  const auto inputs = program->runInputs->Get();
  EXPECT_EQ(inputs->courierCode, "yuantong");
  EXPECT_EQ(inputs->courierName, Gbk("圆通速递"));

  // Text with a Chinese character hides the search list and empties the initials box, but the
  // courier already chosen stays in the run inputs.
  ui.initialsBox->SetText(Gbk("中"));
  EXPECT_TRUE(ui.companySearchList->isHidden());
  EXPECT_EQ(ui.initialsBox->Text(), "");
  EXPECT_EQ(program->runInputs->Get()->courierCode, "yuantong");
}

TEST_F(MainWindowCompaniesTest, StatisticsWindowDocksBesideTheMainWindowAndFollowsIt) {
  program->windows.statistics.Load();
  auto* stats = program->windows.statistics.As<StatisticsWindow>();
  ASSERT_NE(stats, nullptr);
  // The dock place is the frame's right edge and 84 pixels below its top: a frame at left 250,
  // width 1065 and top 150 gives (1315, 234).
  auto dockedAt = [&] {
    const QRect frame = main->frameGeometry();
    return QPoint(frame.left() + frame.width(), frame.top() + 84);
  };
  EXPECT_EQ(stats->pos(), dockedAt());
  main->move(main->pos() + QPoint(40, 30));
  // The statistics window follows through events, so the test serves them for up to 20 seconds
  // instead of checking at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return stats->pos() == dockedAt(); }, 20000));
  EXPECT_EQ(stats->pos(), dockedAt());

  // Its numbers view reads the main window's result list.
  main->ResultTable()->AppendRow({"1", "", "YT100"});
  // The row's third cell is the number column, so the list holds just "YT100".
  stats->ShowNumbersButton_Clicked();
  EXPECT_EQ(stats->NumbersList()->Table().Rows(), std::vector<TextTable::Row>{{"YT100"}});
}

}  // namespace
}  // namespace zentrova
