/*
 * Shows a fixed-size browser with two panes: a tree whose computer node holds one child per
 * mounted volume, and a three-column list of the folder chosen in that tree. Each tree node stores
 * its on-disk path step under kPathRole, so a node's path is rebuilt by walking up to its volume.
 * Choosing a node stores that path in the program-wide texts, adds its sub-folders as child nodes
 * while it has none, and refills the list from disk. listed_ backs both the list rows and the icon
 * delegate. A double click on a folder row selects its node in the tree; on a file row it hands
 * the file's path to the opener service.
 */
#include "ui/file_browser_window.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "foundation/gbk.h"
#include "ui/controls/design_layout.h"
#include "ui/controls/gbk_text.h"
#include "ui/program.h"

namespace zentrova {

namespace {

constexpr int kClientWidth = 688;
constexpr int kPanesBottom = 403;  // the tree and the list end here; the status bar lies below
constexpr int kStatusPart = 1;

// Each node keeps the bytes of its path step: a volume its mount point, a
// folder its name on disk (the text shown is the GBK form of it).
constexpr int kPathRole = Qt::UserRole;

// Converts the on-disk bytes to GBK and then to display text; the raw bytes stay under kPathRole
// for building paths.
QString NameText(const std::string& onDisk) { return FromGbk(Utf8ToGbk(onDisk)); }

// Counts the node and its ancestors: null gives 0, the computer node 1, a volume 2, and a folder
// directly on a volume 3.
int Depth(const QTreeWidgetItem* node) {
  int depth = 0;
  for (; node; node = node->parent()) ++depth;
  return depth;
}

// The computer node stores no bytes under kPathRole, so its step is empty.
std::string PathStep(const QTreeWidgetItem* node) { return node->data(0, kPathRole).toByteArray().toStdString(); }

QIcon StandardIcon(QStyle::StandardPixmap which) { return QApplication::style()->standardIcon(which); }

// The pictures of the name column: a folder for a sub-folder, a page for a file.
class NameColumnPictures : public QStyledItemDelegate {
 public:
  // Holds a reference to the window's listed_, so each refill changes the pictures without a new
  // delegate; the delegate is parented to the window's list, so it does not outlive that vector.
  NameColumnPictures(const std::vector<FolderEntry>& entries, QObject* parent)
      : QStyledItemDelegate(parent), entries_(entries),
        folder_(StandardIcon(QStyle::SP_DirIcon)), file_(StandardIcon(QStyle::SP_FileIcon)) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const auto row = static_cast<size_t>(index.row());
    // Rows are built in listed_ order, so the row number indexes it directly; a row past its end
    // keeps the default look.
    if (row >= entries_.size()) return;
    option->icon = entries_[row].isFolder ? folder_ : file_;
    option->decorationSize = QSize(16, 16);
    option->features |= QStyleOptionViewItem::HasDecoration;
  }

 private:
  const std::vector<FolderEntry>& entries_;
  QIcon folder_;
  QIcon file_;
};

}  // namespace

FileBrowserWindow::FileBrowserWindow(std::shared_ptr<VolumeListService> volumes,
                                     std::shared_ptr<OpenerService> opener, QWidget* parent)
    : Window(parent), volumes_(std::move(volumes)), opener_(std::move(opener)) {
  setObjectName(QStringLiteral("FileBrowserWindow"));
  setWindowTitle(QString::fromUtf8("资源管理器 Zentrova"));
  UseDesignFont();
  BuildLayout();
  move(50, 50);
}

void FileBrowserWindow::BuildLayout() {
  ui_.pathLabel = Place(new TransparentLabel(this), "透明标签1", 9, 5, 663, 17);
  ui_.folderLabel = Place(new TransparentLabel(this), "透明标签2", 7, 26, 64, 24);
  ui_.folderLabel->SetText(Gbk("文件夹"));

  ui_.folderTree = Place(new QTreeWidget(this), "树型框1", 1, 47, 216, 356);
  ui_.folderTree->setHeaderHidden(true);
  ui_.folderTree->setColumnCount(1);
  ui_.folderTree->setIconSize(QSize(16, 16));
  // Long names scroll sideways instead of being cut short.
  ui_.folderTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  ui_.folderTree->header()->setStretchLastSection(false);
  // Any change of the current node, whether by a click or by setCurrentItem, shows that node's
  // folder.
  connect(ui_.folderTree, &QTreeWidget::currentItemChanged, this, &FileBrowserWindow::FolderTree_SelectionChanged);

  ui_.fileList = Place(new ReportList(std::make_shared<TextTable>(), this), "本地文件框", 219, 26, 462, 377);
  ui_.fileList->SetColumns({Gbk("文件名"), Gbk("尺寸"), Gbk("修改时间")}, {170, 90, 180});
  ui_.fileList->setItemDelegateForColumn(0, new NameColumnPictures(listed_, ui_.fileList));
  connect(ui_.fileList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &FileBrowserWindow::FileList_SelectionChanged);
  connect(ui_.fileList, &ReportList::DoubleClicked, this, &FileBrowserWindow::FileList_DoubleClicked);

  ui_.statusBar = new PartStatusBar({220, 463}, this);
  ui_.statusBar->setObjectName(QString::fromUtf8("状态条1"));
  ui_.statusBar->SetPartText(0, Gbk("状态"));
  ui_.statusBar->SetPartText(kStatusPart, Gbk("项目数："));
  // The status bar docks along the bottom edge, right under the two panes.
  setFixedSize(kClientWidth, kPanesBottom + ui_.statusBar->height());
}

void FileBrowserWindow::Created() { FillDriveTree(); }

// The folder lives in the program-wide texts rather than in the window, so other code reading
// fileBrowserCurrentFolder sees the folder last shown.
std::string FileBrowserWindow::CurrentFolder() const { return ProgramGlobalTexts().fileBrowserCurrentFolder; }

void FileBrowserWindow::SetCurrentFolder(const std::string& folder) {
  ProgramGlobalTexts().fileBrowserCurrentFolder = folder;
}

void FileBrowserWindow::FillDriveTree() {
  auto* computer = new QTreeWidgetItem(ui_.folderTree, {QString::fromUtf8("我的电脑")});
  computer->setIcon(0, StandardIcon(QStyle::SP_ComputerIcon));
  // Without a volume service, the tree holds only the computer node.
  const std::vector<MountedVolume> volumes = volumes_ ? volumes_->Volumes() : std::vector<MountedVolume>{};
  for (const MountedVolume& volume : volumes) {
    auto* node = new QTreeWidgetItem(computer, {FromGbk(VolumeNodeText(volume))});
    node->setData(0, kPathRole, QByteArray::fromStdString(volume.mountPoint));
    switch (volume.kind) {
      case VolumeKind::Removable: node->setIcon(0, StandardIcon(QStyle::SP_DriveFDIcon)); break;
      case VolumeKind::Fixed: node->setIcon(0, StandardIcon(QStyle::SP_DriveHDIcon)); break;
      case VolumeKind::Optical: node->setIcon(0, StandardIcon(QStyle::SP_DriveCDIcon)); break;
    }
  }
  computer->setExpanded(true);
}

void FileBrowserWindow::FolderTree_SelectionChanged() { ShowTreeNodeFolder(); }

// Builds the path from the node upward to its volume. Example: folder b under folder a under a
// volume mounted at /mnt/x/ has depth 4; the loop gives below = b/ and then a/b/, stops at the
// volume, and returns /mnt/x/a/b/.
std::string FileBrowserWindow::GetTreeNodePath(const QTreeWidgetItem* node) const {
  const int depth = Depth(node);
  if (depth < 2) return kComputerFolder;
  std::string below;
  for (; Depth(node) > 2; node = node->parent()) below = PathStep(node) + "/" + below;
  std::string path = PathStep(node);  // the volume's mount point, ending with "/"
  // A mount point without a trailing slash, such as /mnt/x, gets one so that the steps below join
  // correctly.
  if (!path.ends_with('/')) path += '/';
  return path + below;
}

void FileBrowserWindow::ShowTreeNodeFolder() {
  QTreeWidgetItem* node = ui_.folderTree->currentItem();
  currentNode_ = node;
  const std::string folder = GetTreeNodePath(node);
  SetCurrentFolder(folder);
  if (folder == kComputerFolder) {
    // The computer has no listing; the path label and the status bar stay.
    ShowListRows({});
    return;
  }
  // A node with no children is read from disk: on its first visit, and on every visit when the
  // folder has no sub-folders.
  if (node->childCount() == 0) {
    ui_.pathLabel->SetText(Utf8ToGbk(folder));
    const QIcon folderIcon = [] {
      QIcon icon = StandardIcon(QStyle::SP_DirClosedIcon);
      icon.addPixmap(StandardIcon(QStyle::SP_DirOpenIcon).pixmap(16, 16), QIcon::Selected);
      return icon;
    }();
    for (const std::string& name : ReadSubfolderNames(folder)) {
      auto* child = new QTreeWidgetItem(node, {NameText(name)});
      child->setData(0, kPathRole, QByteArray::fromStdString(name));
      child->setIcon(0, folderIcon);
    }
    node->setExpanded(true);
  }
  ListFolderContents();
}

void FileBrowserWindow::ShowListRows(std::vector<FolderEntry> entries) {
  // listed_ changes before the table does, so when the model refreshes, the delegate and the
  // selection handlers read entries that match the new rows.
  listed_ = std::move(entries);
  std::vector<TextTable::Row> rows;
  rows.reserve(listed_.size());
  for (const FolderEntry& entry : listed_) {
    rows.push_back({Utf8ToGbk(entry.name), FolderEntrySizeText(entry), FolderEntryTimeText(entry)});
  }
  ui_.fileList->Table().ReplaceAll(std::move(rows));
  ui_.fileList->Model().RefreshNow();
}

void FileBrowserWindow::ListFolderContents() {
  ShowListRows(ReadFolderEntries(CurrentFolder()));
  ui_.statusBar->SetPartText(kStatusPart, FolderObjectCountText(listed_.size()));
}

void FileBrowserWindow::FileList_SelectionChanged() {
  const std::string folder = CurrentFolder();
  const int row = ui_.fileList->FirstSelectedRow();
  // row is negative when nothing is selected. A file row shows the folder plus the name, which
  // relies on the folder's trailing slash; a folder row or no selection shows the folder alone.
  if (row >= 0 && static_cast<size_t>(row) < listed_.size() && !listed_[static_cast<size_t>(row)].isFolder) {
    ui_.pathLabel->SetText(Utf8ToGbk(folder + listed_[static_cast<size_t>(row)].name));
  } else {
    ui_.pathLabel->SetText(Utf8ToGbk(folder));
  }
}

void FileBrowserWindow::FileList_DoubleClicked() {
  // Works on the first selected row; a missing row, or one past the end of listed_, does nothing.
  const int row = ui_.fileList->FirstSelectedRow();
  if (row < 0 || static_cast<size_t>(row) >= listed_.size()) return;
  const FolderEntry& entry = listed_[static_cast<size_t>(row)];
  if (entry.isFolder) {
    OpenSubfolderFromList();
  } else {
    OpenFileWithAssociatedProgram(entry.name);
  }
}

void FileBrowserWindow::OpenSubfolderFromList() {
  const int row = ui_.fileList->FirstSelectedRow();
  // A node without child nodes has nothing to match, so the double click does nothing.
  if (!currentNode_ || currentNode_->childCount() == 0) return;
  if (row < 0 || static_cast<size_t>(row) >= listed_.size()) return;
  const std::string& name = listed_[static_cast<size_t>(row)].name;
  for (int i = 0; i < currentNode_->childCount(); ++i) {
    QTreeWidgetItem* child = currentNode_->child(i);
    // Matches the stored on-disk name, not the displayed GBK text.
    if (PathStep(child) != name) continue;
    // Selecting the node shows its folder through the tree's selection change.
    if (ui_.folderTree->currentItem() != child) {
      ui_.folderTree->setCurrentItem(child);
    } else {
      ShowTreeNodeFolder();
    }
    return;
  }
  // A sub-folder made after the node's first visit has no node: nothing happens.
}

void FileBrowserWindow::OpenFileWithAssociatedProgram(const std::string& name) {
  // The path comes from the tree's current node. Because it ends with a slash, folder /mnt/x/a/
  // and name r.txt give /mnt/x/a/r.txt.
  const std::string folder = GetTreeNodePath(ui_.folderTree->currentItem());
  if (folder == kComputerFolder || !opener_) return;
  // One path handed to the desktop, never a command line; a file without a
  // program of its own opens nothing and says nothing.
  opener_->OpenFile(std::filesystem::path(folder + name));
}

}  // namespace zentrova
