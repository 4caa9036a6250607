/*
 * Tests the UI service helpers and how file dialogs start. The message box's default title, the
 * conversion of a pipe-separated filter into Qt's form, and the lists of Linux calculators and
 * text editors are each checked by what the helper returns. FindFirstProgram is checked against
 * executables the test writes itself. File dialog start points are checked through the pure
 * FileDialogStartOf function, and then through real Qt services opening a non-native QFileDialog.
 * The last test checks that the process locale the program set makes the dialog's date column read
 * Chinese.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "foundation/file_io.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTreeView>

#include "support/fake_services.h"
#include "support/while_modal.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/services.h"

namespace zentrova {
namespace {

TEST(ServicesTest, DefaultMessageTitle) {
  fakes::FakeServices fakes;
  UiServices services = fakes.Services();
  // Show without a title uses the default title, while the second call's explicit title is kept as
  // given.
  services.messages->Show(nullptr, Gbk("完成"));
  services.messages->Show(nullptr, Gbk("请选择一条！"), Gbk("提示："));
  ASSERT_EQ(fakes.messages->shown.size(), 2u);
  EXPECT_EQ(fakes.messages->shown[0].title, Gbk("信息："));
  EXPECT_EQ(fakes.messages->shown[1].title, Gbk("提示："));
}

// Each description|pattern pair becomes "description (patterns)", with ';' between patterns turned
// into a space and pairs joined by ";;".
TEST(ServicesTest, FileFilterInQtForm) {
  EXPECT_EQ(QtFileFilter(Gbk("文本文件|*.txt|Excel|*.xls;*.xlsx")),
            QString::fromUtf8("文本文件 (*.txt);;Excel (*.xls *.xlsx)"));
  EXPECT_EQ(QtFileFilter(""), "");
  // A trailing description with no pattern after it is dropped, so "odd|*.a|alone" gives only "odd
  // (*.a)".
  EXPECT_EQ(QtFileFilter("odd|*.a|alone"), "odd (*.a)");
  // The description names its pattern already: it is not repeated.
  EXPECT_EQ(QtFileFilter(Gbk("文本文件(*.txt)|*.txt")), QString::fromUtf8("文本文件(*.txt)"));
  // Here the parenthesis in the description holds only *.xls, while the patterns give "(*.xls
  // *.xlsx)". The two differ, so the pattern part is still appended.
  EXPECT_EQ(QtFileFilter(Gbk("表格(*.xls)|*.xls;*.xlsx")), QString::fromUtf8("表格(*.xls) (*.xls *.xlsx)"));
}

// Only membership is checked, not the order of the names or whether the lists hold other names.
TEST(ServicesTest, DesktopProgramsAreTheUsualLinuxOnes) {
  const auto& calculators = DesktopProgramNames(DesktopProgram::Calculator);
  const auto& editors = DesktopProgramNames(DesktopProgram::TextEditor);
  for (const char* name : {"gnome-calculator", "kcalc", "galculator", "qalculate-gtk", "xcalc"}) {
    EXPECT_NE(std::find(calculators.begin(), calculators.end(), name), calculators.end()) << name;
  }
  for (const char* name : {"gedit", "gnome-text-editor", "kate", "kwrite", "mousepad", "pluma", "xed", "leafpad",
                           "featherpad", "xedit"}) {
    EXPECT_NE(std::find(editors.begin(), editors.end(), name), editors.end()) << name;
  }
}

TEST(ServicesTest, FirstProgramFoundIsAnExecutableByNameOrderThenFolderOrder) {
  namespace fs = std::filesystem;
  // The folder name carries the process id so parallel runs don't share it, and remove_all clears
  // anything left by an earlier run.
  const fs::path root = fs::temp_directory_path() / ("zentrova-programs-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "a");
  fs::create_directories(root / "b");
  auto put = [](const fs::path& path, bool executable) {
    ASSERT_TRUE(WriteWholeFile(path, "#!/bin/sh\n"));
    // owner_all includes the execute bit; the other choice grants only read and write, which makes
    // the file no program.
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  };
  put(root / "a" / "kcalc", false);  // not executable: passed over
  put(root / "b" / "kcalc", true);
  put(root / "a" / "galculator", true);
  fs::create_directories(root / "a" / "gnome-calculator");  // a folder is no program

  const std::vector<std::string> names = {"gnome-calculator", "kcalc", "galculator"};
  // Names are tried in list order, each across all folders. gnome-calculator is a folder in a and
  // absent in b, and kcalc in a is not executable, so b/kcalc wins even though a/galculator
  // exists.
  EXPECT_EQ(FindFirstProgram(names, {root / "a", root / "b"}), root / "b" / "kcalc");
  // With galculator first in the name list, it is found in folder a before kcalc is tried.
  EXPECT_EQ(FindFirstProgram({"galculator", "kcalc"}, {root / "a", root / "b"}), root / "a" / "galculator");
  EXPECT_EQ(FindFirstProgram({"xcalc"}, {root / "a", root / "b"}), std::nullopt);
  EXPECT_EQ(FindFirstProgram({}, {root / "a"}), std::nullopt);
  // With no folder list the search runs over PATH, and the result is an absolute path.
  const auto found = FindFirstProgram({"sh"});  // on PATH
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->is_absolute());
  fs::remove_all(root);
}

}  // namespace
}  // namespace zentrova

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// Each test gets a per-process root folder holding only an Excel subfolder, and the destructor
// removes the root.
class FileDialogStartTest : public ::testing::Test {
 protected:
  FileDialogStartTest() : root(fs::temp_directory_path() / ("zentrova-dialog-" + std::to_string(::getpid()))) {
    fs::remove_all(root);
    fs::create_directories(root / "Excel");
  }
  ~FileDialogStartTest() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(FileDialogStartTest, AMissingFolderIsNeverTakenForAFileName) {
  const struct {
    const char* what;
    fs::path initial;
    bool proposesName;
    fs::path folder, fileName;
  } cases[] = {
      {"open in a folder", root / "Excel", false, root / "Excel", ""},
      {"open in a missing desktop", root / "Desktop", false, root, ""},
      {"open two levels missing", root / "a" / "b", false, root, ""},
      {"save a name in a folder", root / "Excel" / "x.xls", true, root / "Excel", "x.xls"},
      {"save a name in a missing folder", root / "gone" / "x.xls", true, root, "x.xls"},
      {"save in a folder", root / "Excel", true, root / "Excel", ""},
      {"save a bare name", "x.txt", true, "", "x.txt"},
      {"nothing given", "", false, "", ""},
  };
  // Per the table, a missing folder is never kept: the start folder climbs to the nearest existing
  // ancestor, so root/a/b gives root. Only a save proposes the last component as a file name, and
  // only when it is not an existing folder.
  for (const auto& c : cases) {
    const FileDialogStart start = FileDialogStartOf(c.initial, c.proposesName);
    EXPECT_EQ(start.folder, c.folder) << c.what;
    EXPECT_EQ(start.fileName, c.fileName) << c.what;
  }
}

// The program's open dialog when the desktop folder was never made: it starts
// in the folder above it (the home folder) with an empty file name.
TEST_F(FileDialogStartTest, TheOpenDialogStartsAboveAMissingDesktopWithNoFileName) {
  // These are real Qt services rather than fakes, so an actual QFileDialog is opened.
  const UiServices services = MakeQtServices();
  FileDialogRequest request;
  request.filter = Gbk("文本文件(*.txt)|*.txt");
  request.initialPath = root / "Desktop";
  // The first lambda blocks inside the modal dialog while the second inspects it. Rejecting ends
  // AskOpenFile with no value.
  fakes::WhileModal<QFileDialog>(
      [&] { EXPECT_FALSE(services.fileDialogs->AskOpenFile(nullptr, request).has_value()); },
      [&](QFileDialog* dialog) {
        EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), root);
        // The test relies on "fileNameEdit" being the object name of the name field in Qt's own
        // dialog.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QString());
        dialog->reject();
      });
}

// The program's texts are Chinese whatever the environment says (the test
// run starts as the program does): Qt's default and system locales, and so the
// dates a file dialog shows.
TEST_F(FileDialogStartTest, FileDialogDatesReadChinese) {
  EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
  EXPECT_EQ(QLocale::system().name(), QStringLiteral("zh_CN"));
  EXPECT_NE(qgetenv("LC_ALL"), QByteArray("zh_CN.UTF-8"));  // the environment was put back
  ASSERT_TRUE(WriteWholeFile(root / "Excel" / "a.xls", "x"));
  QFileDialog dialog(nullptr, QString(), QString::fromStdString((root / "Excel").string()));
  // The non-native dialog is needed so its tree view is a Qt widget that findChild can reach.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.show();
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(view, nullptr);
  QModelIndex file;
  QElapsedTimer waited;
  waited.start();
  // The dialog's file model fills in asynchronously, so events are served in 20 ms slices until
  // the file appears or 10 s pass.
  while (!file.isValid() && waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QModelIndex top = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(top); ++row) {
      const QModelIndex name = view->model()->index(row, 0, top);
      if (name.data().toString() == QStringLiteral("a.xls")) file = name;
    }
  }
  ASSERT_TRUE(file.isValid()) << "the dialog did not list the file within 10 s";
  // Column 3 of the detail view holds the modification date.
  const QString shown = file.siblingAtColumn(3).data().toString();
  const QDateTime modified = QFileInfo(QString::fromStdString((root / "Excel" / "a.xls").string())).lastModified();
  EXPECT_EQ(shown, QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
  // The Chinese short format puts the year first, so the shown text must begin with the file's
  // year.
  EXPECT_TRUE(shown.startsWith(QString::number(modified.date().year()))) << shown.toStdString();
}

}  // namespace
}  // namespace zentrova
