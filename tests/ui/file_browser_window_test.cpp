/*
 * Drives the file-browser window over a temporary tree whose three folders are given by fake
 * services as fixed, removable and optical volumes. The fixture opens the window through the
 * program's window registry. Helpers make tree items current and read back the file list, path
 * label and status parts as UTF-8. Choosing a folder node adds its subfolders as child nodes on
 * the first visit only, but lists folders then files again on every visit. The computer node
 * empties the list. Double clicks on list rows move the tree to a subfolder's node or hand a
 * file's path to the fake desktop opener. Expected orders come from a plain directory read.
 */
#include "ui/file_browser_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "foundation/file_io.h"
#include "foundation/gbk.h"
#include "support/fake_services.h"
#include "tests/support/file_times.h"
#include "ui/controls/gbk_text.h"
#include "ui/program.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// A program whose volumes are three folders of a temporary tree.
class FileBrowserWindowTest : public ::testing::Test {
 protected:
  // The process id and test name keep runs and tests apart. A tree left by an earlier run of the
  // same test is removed first.
  FileBrowserWindowTest() {
    root = fs::temp_directory_path() /
           ("zentrova-browser-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    for (const char* volume : {"disk", "stick", "disc"}) fs::create_directories(root / volume);
    // Each volume root ends in "/", the same form GetTreeNodePath gives for volume nodes.
    fakes.volumes->volumes = {{VolumeKind::Fixed, (root / "disk").string() + "/"},
                              {VolumeKind::Removable, (root / "stick").string() + "/"},
                              {VolumeKind::Optical, (root / "disc").string() + "/"}};
    program = std::make_unique<ProgramContext>(root, fakes.Services(), std::make_shared<fakes::FakeCourierSource>());
    InstallProgramWindows(*program);
  }
  // The program is destroyed before the tree it lists is removed.
  ~FileBrowserWindowTest() override {
    program.reset();
    fs::remove_all(root);
  }
  FileBrowserWindow* Open() {
    // qobject_cast yields null if the loaded window is not a FileBrowserWindow, and the tests
    // assert on that.
    window = qobject_cast<FileBrowserWindow*>(program->windows.fileBrowser.Load());
    return window;
  }
  QTreeWidget* Tree() const { return window->Controls().folderTree; }
  ReportList* List() const { return window->Controls().fileList; }
  // The computer node is the only top-level item, and Disk is its first child, the fixed volume.
  QTreeWidgetItem* Computer() const { return Tree()->topLevelItem(0); }
  QTreeWidgetItem* Disk() const { return Computer()->child(0); }
  // The child of `node` shown as `name`.
  static QTreeWidgetItem* Child(QTreeWidgetItem* node, const char* name) {
    // Returns the first child whose column-0 text equals `name`, or nullptr when none matches.
    // Choose asserts on that null.
    for (int i = 0; i < node->childCount(); ++i) {
      if (node->child(i)->text(0) == QString::fromUtf8(name)) return node->child(i);
    }
    return nullptr;
  }
  static QStringList ChildTexts(const QTreeWidgetItem* node) {
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i) texts << node->child(i)->text(0);
    return texts;
  }
  void Choose(QTreeWidgetItem* node) {
    ASSERT_NE(node, nullptr);
    // Making the item current is what makes the window list the node's folder.
    Tree()->setCurrentItem(node);
  }
  std::vector<std::string> Row(int row) const {
    // File name, size text and modification text, each converted from the list's GBK text.
    return {GbkToUtf8(List()->CellText(row, 0)), GbkToUtf8(List()->CellText(row, 1)),
            GbkToUtf8(List()->CellText(row, 2))};
  }
  std::string PathLabel() const { return GbkToUtf8(window->Controls().pathLabel->Text()); }
  std::string StatusPart(int part) const { return GbkToUtf8(window->Controls().statusBar->PartText(part)); }
  // Names in the order a plain directory read gives them.
  static QStringList ReadOrder(const fs::path& folder, bool folders) {
    QStringList names;
    // Directory iteration order is unspecified, so expected orders come from the same kind of read
    // rather than from a sort. `folders` picks directories or all other entries.
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_directory() == folders) names << QString::fromStdString(entry.path().filename().string());
    }
    return names;
  }
  QStringList ListedNames() const {
    QStringList names;
    for (int row = 0; row < List()->RowCount(); ++row) names << QString::fromStdString(Row(row)[0]);
    return names;
  }
  // The disk volume with a trailing slash; it prefixes every folder path the window reports there.
  std::string DiskPath() const { return (root / "disk").string() + "/"; }

  fs::path root;
  fakes::FakeServices fakes;
  std::unique_ptr<ProgramContext> program;
  FileBrowserWindow* window = nullptr;
};

TEST_F(FileBrowserWindowTest, CaptionPlaceAndControls) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("资源管理器 Zentrova"));
  EXPECT_EQ(window->pos(), QPoint(50, 50));
  EXPECT_EQ(window->width(), 688);
  struct Control {
    const char* name;
    QRect place;
  };
  // Each rectangle is the control's geometry relative to the window.
  for (const Control& c : {Control{"透明标签1", {9, 5, 663, 17}}, Control{"透明标签2", {7, 26, 64, 24}},
                           Control{"树型框1", {1, 47, 216, 356}}, Control{"本地文件框", {219, 26, 462, 377}}}) {
    QWidget* control = window->findChild<QWidget*>(QString::fromUtf8(c.name));
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->geometry(), c.place) << c.name;
    EXPECT_TRUE(control->isVisible()) << c.name;
  }
  EXPECT_EQ(GbkToUtf8(window->Controls().folderLabel->Text()), "文件夹");
  EXPECT_EQ(PathLabel(), "");
  const QHeaderView* header = List()->horizontalHeader();
  const char* titles[] = {"文件名", "尺寸", "修改时间"};
  const int widths[] = {170, 90, 180};
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(List()->model()->headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(titles[column]));
    EXPECT_EQ(header->sectionSize(column), widths[column]);
  }
  PartStatusBar* status = window->Controls().statusBar;
  EXPECT_EQ(status->objectName(), QString::fromUtf8("状态条1"));
  ASSERT_EQ(status->PartCount(), 2);
  EXPECT_EQ(status->PartWidth(0), 220);
  EXPECT_EQ(status->PartWidth(1), 463);
  EXPECT_EQ(StatusPart(0), "状态");
  EXPECT_EQ(StatusPart(1), "项目数：");
  // The status bar lies under the two panes, inside the window.
  EXPECT_GE(status->geometry().top(), 403);
  // QRect::bottom() is top plus height minus 1, so the bar's last row is the window's last pixel
  // row.
  EXPECT_EQ(status->geometry().bottom(), window->height() - 1);
}

// The volume labels show the kind and the path without a trailing slash. Volumes are read once
// when the window opens. The list stays empty until a node is chosen.
TEST_F(FileBrowserWindowTest, ComputerAndVolumeNodes) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(Computer()->text(0), QString::fromUtf8("我的电脑"));
  const QString disk = QString::fromStdString((root / "disk").string());
  const QString stick = QString::fromStdString((root / "stick").string());
  const QString disc = QString::fromStdString((root / "disc").string());
  EXPECT_EQ(ChildTexts(Computer()), (QStringList{QString::fromUtf8("硬盘(") + disk + ")",
                                                 QString::fromUtf8("软盘(") + stick + ")",
                                                 QString::fromUtf8("光盘(") + disc + ")"}));
  EXPECT_EQ(window->GetTreeNodePath(Computer()), "cpt");
  // A null node maps to "cpt", the same as the computer node.
  EXPECT_EQ(window->GetTreeNodePath(nullptr), "cpt");
  EXPECT_EQ(window->GetTreeNodePath(Computer()->child(1)), (root / "stick").string() + "/");
  EXPECT_EQ(fakes.volumes->reads, 1);
  EXPECT_EQ(List()->RowCount(), 0);
}

// Choosing a node adds its subfolders in read order. It also sets the window's current folder, a
// program-wide text and the path label, all to the folder path with a trailing slash.
TEST_F(FileBrowserWindowTest, VisitedFoldersBecomeNodesWithTheirPaths) {
  for (const char* folder : {"a/b/deep", "c", "a/x"}) fs::create_directories(root / "disk" / folder);
  ASSERT_TRUE(WriteWholeFile(root / "disk" / "file.txt", "x"));
  ASSERT_NE(Open(), nullptr);

  Choose(Disk());
  EXPECT_EQ(ChildTexts(Disk()), ReadOrder(root / "disk", true));
  EXPECT_EQ(window->CurrentFolder(), DiskPath());
  EXPECT_EQ(ProgramGlobalTexts().fileBrowserCurrentFolder, DiskPath());
  EXPECT_EQ(PathLabel(), DiskPath());

  // Child nodes appear only after their parent is chosen, so "a" is chosen before "b" can be
  // found.
  Choose(Child(Disk(), "a"));
  EXPECT_EQ(ChildTexts(Child(Disk(), "a")), ReadOrder(root / "disk" / "a", true));
  QTreeWidgetItem* b = Child(Child(Disk(), "a"), "b");
  Choose(b);
  EXPECT_EQ(window->GetTreeNodePath(b), DiskPath() + "a/b/");
  EXPECT_EQ(window->CurrentFolder(), DiskPath() + "a/b/");
  EXPECT_EQ(PathLabel(), DiskPath() + "a/b/");
  EXPECT_EQ(ListedNames(), QStringList{"deep"});
  EXPECT_EQ(Row(0)[1], "子目录");
}

// File i gets i*100 bytes. So "a", at i=4, shows 400字节, and 中文.txt, at i=7, shows 700字节. Three
// folders plus nine files, counting the hidden one, make the 12 objects.
TEST_F(FileBrowserWindowTest, ListingOrderTextsAndCount) {
  const fs::path folder = root / "disk" / "box";
  for (const char* name : {"s1", "s3", "s2"}) fs::create_directories(folder / name);
  const char* files[] = {"zero.bin", "ten.txt", "secs.txt", "b", "a", ".hidden", "Big.DAT", "中文.txt", "k"};
  for (size_t i = 0; i < std::size(files); ++i) {
    ASSERT_TRUE(WriteWholeFile(folder / files[i], std::string(i * 100, 'x')));
  }
  // Zero parts are dropped from the end of each time text. 10:00:00 shows the hour only, 9:05:03
  // runs to seconds, midnight shows the date only, and 3:04:00 stops at minutes. Months and days
  // carry no leading zero.
  ASSERT_TRUE(testing::SetLocalModificationTime(folder / "ten.txt", {2016, 8, 6, 10, 0, 0}));
  ASSERT_TRUE(testing::SetLocalModificationTime(folder / "secs.txt", {2016, 8, 6, 9, 5, 3}));
  ASSERT_TRUE(testing::SetLocalModificationTime(folder / "b", {2016, 12, 31, 0, 0, 0}));
  ASSERT_TRUE(testing::SetLocalModificationTime(folder / "s3", {2015, 1, 2, 3, 4, 0}));
  ASSERT_NE(Open(), nullptr);
  Choose(Disk());
  Choose(Child(Disk(), "box"));

  // Folders come first, then files, each group in read order.
  QStringList expected = ReadOrder(folder, true);
  expected << ReadOrder(folder, false);
  EXPECT_EQ(ListedNames(), expected);
  EXPECT_EQ(StatusPart(1), "共12个对象");
  struct Cell {
    const char* name;
    int column;
    const char* text;
  };
  const Cell cells[] = {{"zero.bin", 1, "0字节"},
                        {"a", 1, "400字节"},
                        {"中文.txt", 1, "700字节"},
                        {"s1", 1, "子目录"},
                        {"s3", 1, "子目录"},
                        {"ten.txt", 2, "2016年8月6日10时"},
                        {"secs.txt", 2, "2016年8月6日9时5分3秒"},
                        {"b", 2, "2016年12月31日"},
                        {"s3", 2, "2015年1月2日3时4分"}};
  for (const Cell& cell : cells) {
    // A missing name gives index -1, which the next assertion catches.
    const int row = static_cast<int>(ListedNames().indexOf(QString::fromUtf8(cell.name)));
    ASSERT_GE(row, 0) << cell.name;
    EXPECT_EQ(Row(row)[static_cast<size_t>(cell.column)], cell.text) << cell.name;
  }
}

// The computer node sets the current folder to "cpt" and empties the list. It leaves the label and
// the object count from the last folder as they were.
TEST_F(FileBrowserWindowTest, ComputerNodeEmptiesTheListAndKeepsLabelAndStatus) {
  ASSERT_TRUE(WriteWholeFile(root / "disk" / "one.txt", "1"));
  ASSERT_NE(Open(), nullptr);
  Choose(Disk());
  List()->SelectRow(0);
  // Selecting a file row sets the label to the folder path plus that row's name.
  ASSERT_EQ(PathLabel(), DiskPath() + "one.txt");
  ASSERT_EQ(StatusPart(1), "共1个对象");

  Choose(Computer());
  EXPECT_EQ(List()->RowCount(), 0);
  EXPECT_EQ(window->CurrentFolder(), "cpt");
  EXPECT_EQ(PathLabel(), DiskPath() + "one.txt");
  EXPECT_EQ(StatusPart(1), "共1个对象");
}

// A second visit lists the folder from disk again but does not re-read its child nodes.
TEST_F(FileBrowserWindowTest, FolderVisitedAgainKeepsItsNodesAndRereadsItsListing) {
  fs::create_directories(root / "disk" / "a");
  ASSERT_TRUE(WriteWholeFile(root / "disk" / "a" / "f.txt", "12345"));
  ASSERT_NE(Open(), nullptr);
  Choose(Disk());
  Choose(Child(Disk(), "a"));
  List()->SelectRow(0);
  ASSERT_EQ(PathLabel(), DiskPath() + "a/f.txt");

  // These are made after the disk's first visit, so only the listing can see them.
  fs::create_directories(root / "disk" / "late");
  ASSERT_TRUE(WriteWholeFile(root / "disk" / "new.txt", ""));
  Choose(Disk());
  EXPECT_EQ(ChildTexts(Disk()), QStringList{"a"}) << "the tree is not read again";
  EXPECT_TRUE(ListedNames().contains("late"));
  EXPECT_TRUE(ListedNames().contains("new.txt"));
  EXPECT_EQ(StatusPart(1), "共3个对象");
  EXPECT_EQ(PathLabel(), DiskPath() + "a/f.txt") << "the label waits for a row to become current";

  // A folder made after the first visit has no node: double-clicking it does nothing.
  List()->SelectRow(static_cast<int>(ListedNames().indexOf("late")));
  // A folder row sets the label to the containing folder's path alone.
  EXPECT_EQ(PathLabel(), DiskPath());
  emit List()->DoubleClicked();
  EXPECT_EQ(Tree()->currentItem(), Disk());
  EXPECT_TRUE(fakes.opener->opened.empty());
}

TEST_F(FileBrowserWindowTest, ListSelectionSetsThePathLabel) {
  fs::create_directories(root / "disk" / "sub");
  ASSERT_TRUE(WriteWholeFile(root / "disk" / "中文.txt", "x"));
  ASSERT_NE(Open(), nullptr);
  Choose(Disk());
  List()->SelectRow(1);
  EXPECT_EQ(window->Controls().pathLabel->Text(), Utf8ToGbk(DiskPath() + "中文.txt"));
  List()->SelectRow(0);
  EXPECT_EQ(PathLabel(), DiskPath());
}

// Double-clicking a folder row makes that folder's node current, which lists it and adds its
// children. A second double-click from the disk, after a sibling was opened, must still reach its
// node.
TEST_F(FileBrowserWindowTest, DoubleClickOpensSubfoldersEvenAfterASiblingWasOpened) {
  for (const char* folder : {"a/inner", "b", "c/deeper"}) fs::create_directories(root / "disk" / folder);
  ASSERT_NE(Open(), nullptr);
  Choose(Disk());
  List()->SelectRow(static_cast<int>(ListedNames().indexOf("a")));
  emit List()->DoubleClicked();
  QTreeWidgetItem* a = Child(Disk(), "a");
  EXPECT_EQ(Tree()->currentItem(), a);
  EXPECT_EQ(window->CurrentNode(), a);
  EXPECT_EQ(ListedNames(), QStringList{"inner"});
  EXPECT_EQ(ChildTexts(a), QStringList{"inner"});

  Choose(Disk());
  List()->SelectRow(static_cast<int>(ListedNames().indexOf("c")));
  emit List()->DoubleClicked();
  EXPECT_EQ(Tree()->currentItem(), Child(Disk(), "c"));
  EXPECT_EQ(window->CurrentFolder(), DiskPath() + "c/");
  EXPECT_EQ(ListedNames(), QStringList{"deeper"});
  EXPECT_TRUE(fakes.opener->opened.empty());
}

// A real mouse double click on the first cell passes the full file path, space and non-ASCII name
// intact, to the desktop opener.
TEST_F(FileBrowserWindowTest, DoubleClickOnAFileOpensItsPathWithTheDesktop) {
  fs::create_directories(root / "disk" / "docs");
  ASSERT_TRUE(WriteWholeFile(root / "disk" / "docs" / "报告 1.txt", "x"));
  ASSERT_NE(Open(), nullptr);
  Choose(Disk());
  Choose(Child(Disk(), "docs"));
  // The window is shown so the list has real geometry for visualRect and the mouse events.
  window->show();
  const QRect cell = List()->visualRect(List()->model()->index(0, 0));
  QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_EQ(fakes.opener->opened.size(), 1u);
  EXPECT_EQ(fakes.opener->opened[0], root / "disk" / "docs" / "报告 1.txt");
  EXPECT_EQ(fakes.opener->opened[0].string(), DiskPath() + "docs/报告 1.txt");

  // A double click beside the rows opens nothing.
  fakes.opener->opened.clear();
  // A single click on empty viewport space comes before the emitted double-click signal.
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, QPoint(5, List()->viewport()->height() - 5));
  emit List()->DoubleClicked();
  EXPECT_TRUE(fakes.opener->opened.empty());
}

// The folder is removed after its node exists. Choosing it lists nothing, adds no children and
// counts 0 objects.
TEST_F(FileBrowserWindowTest, FolderThatCannotBeReadListsNothing) {
  fs::create_directories(root / "disk" / "gone");
  ASSERT_NE(Open(), nullptr);
  Choose(Disk());
  fs::remove_all(root / "disk" / "gone");
  Choose(Child(Disk(), "gone"));
  EXPECT_EQ(List()->RowCount(), 0);
  EXPECT_EQ(Child(Disk(), "gone")->childCount(), 0);
  EXPECT_EQ(StatusPart(1), "共0个对象");
}

// Closing deletes the window later, so posted DeferredDelete events must be delivered before the
// registry reports it unloaded. Reopening builds a tree with unread nodes and reads the volumes a
// second time.
TEST_F(FileBrowserWindowTest, ClosedAndOpenedAgainBuildsANewTree) {
  fs::create_directories(root / "disk" / "a");
  ASSERT_NE(Open(), nullptr);
  Choose(Disk());
  ASSERT_EQ(Disk()->childCount(), 1);
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(program->windows.fileBrowser.IsLoaded());
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Disk()->childCount(), 0);
  EXPECT_EQ(fakes.volumes->reads, 2);
}

}  // namespace
}  // namespace zentrova
