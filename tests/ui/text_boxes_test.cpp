// Every text box of every window is one of the program's edit boxes, whose
// paste takes only data that holds text (edit_box.h): a raw Qt text box in a
// window would bring back the crash of a paste from an empty clipboard.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_services.h"
#include "tests/support/test_folder.h"
#include "ui/controls/edit_box.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/range_input_window.h"
#include "ui/remark_window.h"
#include "ui/tracking_detail_window.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// The text boxes of a window (itself and every widget in it) that are not
// the program's edit boxes, by class and object name.
std::vector<std::string> RawTextBoxes(QWidget* window, int& boxes) {
  std::vector<std::string> raw;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* widget : widgets) {
    const bool multiLine = qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget);
    const bool singleLine = qobject_cast<QLineEdit*>(widget) != nullptr;
    if (!multiLine && !singleLine) continue;
    ++boxes;
    const bool ours = multiLine ? qobject_cast<MultiLineEditBox*>(widget) != nullptr
                                : qobject_cast<EditBox*>(widget) != nullptr;
    if (!ours) {
      raw.push_back(window->objectName().toStdString() + ": " + widget->metaObject()->className() + " \"" +
                    widget->objectName().toStdString() + "\"");
    }
  }
  return raw;
}

TEST(TextBoxesTest, EveryWindowsTextBoxesAreTheProgramsEditBoxes) {
  const fs::path folder = test_support::FreshTestFolder("zentrova-text-boxes-");
  {
    fakes::FakeServices fakes;
    ProgramContext program(folder, fakes.Services(), nullptr);
    InstallProgramWindows(program);
    std::vector<QWidget*> windows;
    for (WindowSlot* slot : {&program.windows.main, &program.windows.registerWindow, &program.windows.import,
                             &program.windows.statistics, &program.windows.subscribe,
                             &program.windows.multiSubscribe, &program.windows.fileBrowser}) {
      windows.push_back(slot->Load());
      ASSERT_NE(windows.back(), nullptr);
    }
    // The windows a command opens over the main window.
    auto* main = program.windows.main.As<MainWindow>();
    const TextTable::RowId row = main->ResultTable()->AppendRow(TextTable::Row(17, "1"));
    auto remark = std::make_unique<RemarkWindow>(main->ResultTable(), row, fakes.messages, main);
    auto detail = std::make_unique<TrackingDetailWindow>("detail", "YT1", fakes.clipboard, main);
    auto range = std::make_unique<RangeInputWindow>(main->Controls().numberBox, fakes.messages, program.background,
                                                    main, QStringLiteral("MainRangeInputWindow"));
    windows.insert(windows.end(), {remark.get(), detail.get(), range.get()});

    int boxes = 0;
    for (QWidget* window : windows) {
      SCOPED_TRACE(window->objectName().toStdString());
      EXPECT_EQ(RawTextBoxes(window, boxes), std::vector<std::string>{});
    }
    EXPECT_GT(boxes, 0);  // the walk saw the windows' boxes at all
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zentrova
