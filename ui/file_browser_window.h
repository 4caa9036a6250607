// The file-browser window: a folder tree (the computer, its volumes and the
// folders visited so far) beside the listing of the folder chosen there. A
// double click in the listing opens a sub-folder in the tree, or a file with
// the program the desktop associates with it. It writes nothing to disk.
// The tree grows as folders are visited and is never re-read; the listing is
// read from the disk every time a folder is shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "records/folder_listing.h"
#include "ui/controls/report_list.h"
#include "ui/controls/services.h"
#include "ui/controls/status_bar.h"
#include "ui/controls/transparent_label.h"
#include "ui/controls/window.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace zentrova {

// The window's controls, by their layout names.
struct FileBrowserControls {
  TransparentLabel* pathLabel = nullptr;    // "透明标签1": the folder, or folder and file chosen
  TransparentLabel* folderLabel = nullptr;  // "透明标签2": "文件夹"
  QTreeWidget* folderTree = nullptr;        // "树型框1"
  ReportList* fileList = nullptr;           // "本地文件框"
  PartStatusBar* statusBar = nullptr;       // "状态条1"
};

class FileBrowserWindow : public Window {
  Q_OBJECT
 public:
  FileBrowserWindow(std::shared_ptr<VolumeListService> volumes, std::shared_ptr<OpenerService> opener,
                    QWidget* parent = nullptr);

  const FileBrowserControls& Controls() const { return ui_; }

  // The folder of the computer node, which has no path of its own.
  static constexpr const char* kComputerFolder = "cpt";
  // The folder shown (on-disk bytes ending with "/"), or kComputerFolder.
  std::string CurrentFolder() const;
  QTreeWidgetItem* CurrentNode() const { return currentNode_; }
  // The entries listed, in the list's row order.
  const std::vector<FolderEntry>& ListedEntries() const { return listed_; }

  // Adds the computer node and its volumes.
  void FillDriveTree();
  void FolderTree_SelectionChanged();
  // Shows the folder of the tree's selected node; its sub-folders become its
  // child nodes on its first visit.
  void ShowTreeNodeFolder();
  // The folder of a node: the mount point for a volume, the volume's mount
  // point and the folder names joined by "/" below it, always ending with "/";
  // kComputerFolder for the computer node or no node.
  std::string GetTreeNodePath(const QTreeWidgetItem* node) const;
  void ListFolderContents();
  void FileList_SelectionChanged();
  void FileList_DoubleClicked();
  // Selects the tree node of the sub-folder chosen in the list.
  void OpenSubfolderFromList();
  // Opens the file `name` of the tree's selected folder with its program.
  void OpenFileWithAssociatedProgram(const std::string& name);

 protected:
  void Created() override;

 private:
  void BuildLayout();
  void SetCurrentFolder(const std::string& folder);
  // Refills the list; a refill leaves no row current and the path label as it was.
  void ShowListRows(std::vector<FolderEntry> entries);

  std::shared_ptr<VolumeListService> volumes_;
  std::shared_ptr<OpenerService> opener_;
  FileBrowserControls ui_;
  QTreeWidgetItem* currentNode_ = nullptr;
  std::vector<FolderEntry> listed_;
};

}  // namespace zentrova
