// zentrova-screenshot-tray FOLDER MENU.png BROWSER.png [BROWSE_PATH]
// FOLDER is the program folder. Opens the windows as the program does and
// answers the register prompt with its start choice; then opens the tray menu
// (as a right click on the tray icon does) at a point beside the main window,
// saves the screen area around it, chooses "资源管理器", walks the file-browser
// window's tree down to BROWSE_PATH (default: the program folder), makes its
// first file current and saves the window. Exit 0 when both pictures were saved.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ui/controls/services.h"
#include "ui/file_browser_window.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/tray_commands.h"

namespace {

using namespace zentrova;

// No relay is needed for these windows: the company list stays empty.
class NoCouriers : public CourierListSource {
 public:
  bool LoadInto(TextTable&) override { return true; }
};

void Settle(int ms) {
  QEventLoop wait;
  QTimer::singleShot(ms, &wait, &QEventLoop::quit);
  wait.exec();
}

bool SaveArea(const QRect& area, const QString& path) {
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const bool saved = shot.save(path, "PNG");
  std::printf("screenshot: %s (%dx%d)\n", qPrintable(path), area.width(), area.height());
  return saved;
}

// Selects, below the volume whose mount point holds `path`, the node of each
// folder on the way down to it.
bool BrowseTo(FileBrowserWindow& window, const std::string& path) {
  QTreeWidget* tree = window.Controls().folderTree;
  QTreeWidgetItem* computer = tree->topLevelItem(0);
  QTreeWidgetItem* node = nullptr;
  std::string mount;
  for (int i = 0; i < computer->childCount(); ++i) {
    const std::string point = window.GetTreeNodePath(computer->child(i));
    if ((path + "/").starts_with(point) && point.size() > mount.size()) {
      mount = point;
      node = computer->child(i);
    }
  }
  if (!node) return false;
  tree->setCurrentItem(node);
  std::string rest = path.size() > mount.size() ? path.substr(mount.size()) : "";
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string name = rest.substr(0, slash);
    rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
    if (name.empty()) continue;
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < node->childCount(); ++i) {
      if (window.GetTreeNodePath(node->child(i)) == window.GetTreeNodePath(node) + name + "/") next = node->child(i);
    }
    if (!next) return false;
    node = next;
    tree->setCurrentItem(node);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: zentrova-screenshot-tray FOLDER MENU.png BROWSER.png [BROWSE_PATH]\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  const QString menuPicture = QString::fromLocal8Bit(argv[2]);
  const QString browserPicture = QString::fromLocal8Bit(argv[3]);
  const std::string browsePath = argc == 5 ? std::filesystem::absolute(argv[4]).string() : folder.string();
  QDir::setCurrent(QString::fromStdString(folder.string()));

  ProgramContext program(folder, MakeQtServices(), std::make_shared<NoCouriers>());
  InstallProgramWindows(program);
  OpenMainWindows(program);
  auto* main = program.windows.main.As<MainWindow>();
  if (!main || !main->Tray()) {
    std::fprintf(stderr, "the main window did not open\n");
    return 1;
  }
  if (Window* prompt = program.windows.registerWindow.Get()) {
    if (auto* confirm = prompt->findChild<QPushButton*>(QString::fromUtf8("按钮4"))) confirm->click();
  }
  Settle(300);

  // The menu opens where a tray would be: right of the main window's top.
  bool menuSaved = false;
  main->Tray()->SetChooser([&](QMenu& menu, const QPoint&) -> QAction* {
    const QPoint at = main->frameGeometry().topLeft() + QPoint(420, 60);
    menu.popup(at);
    Settle(400);
    menuSaved = SaveArea(menu.geometry().adjusted(-40, -30, 40, 30), menuPicture);
    menu.hide();
    for (QAction* action : menu.actions()) {
      if (action->data().isValid() && action->data().toInt() == TrayCommands::kFileBrowser) return action;
    }
    return nullptr;
  });
  main->Tray()->TrayIcon_Event(TrayCommands::kContextMenu);

  auto* browser = program.windows.fileBrowser.As<FileBrowserWindow>();
  if (!menuSaved || !browser) {
    std::fprintf(stderr, "the tray menu did not open the file browser\n");
    return 1;
  }
  if (!BrowseTo(*browser, browsePath)) {
    std::fprintf(stderr, "no volume holds %s\n", browsePath.c_str());
    return 1;
  }
  ReportList* list = browser->Controls().fileList;
  for (int row = 0; row < static_cast<int>(browser->ListedEntries().size()); ++row) {
    if (!browser->ListedEntries()[static_cast<size_t>(row)].isFolder) {
      list->SelectRow(row);
      break;
    }
  }
  browser->raise();
  Settle(500);
  return SaveArea(browser->frameGeometry(), browserPicture) ? 0 : 1;
}
