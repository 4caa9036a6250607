// The main window's tray icon: its events (a double click shows or hides the
// main window with its side windows, a right click opens the tray menu) and
// the tray menu, built anew for each right click, with its commands.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace zentrova {

struct ProgramContext;

class TrayCommands : public QObject {
  Q_OBJECT
 public:
  // The events of the icon.
  enum EventKind { kLeftButtonUp = 1, kDoubleClick = 2, kContextMenu = 3 };
  // The menu's commands, kept as each item's data; separators have none.
  enum Command { kShowHide = 0, kCalculator = 1, kTextEditor = 2, kFileBrowser = 3, kExit = 5 };

  // Listens to `icon`, which stays in place from the main window's creation
  // to the end of the program; `owner` (the main window) owns the menu.
  TrayCommands(ProgramContext& program, QSystemTrayIcon* icon, QWidget* owner);

  void TrayIcon_Event(int kind);
  // Shows or hides MainWindow, RegisterWindow, ImportWindow and
  // StatisticsWindow together: all hidden when the main window is visible,
  // else all shown. A window not loaded yet opens that way when it loads.
  void ToggleMainWindowsVisible();
  // Builds the tray menu, lets the user choose and runs the choice.
  void ShowTrayMenu();
  // Whether the icon can bring a hidden main window back: it stands in a tray
  // that the desktop shows.
  bool CanRestore() const;

  // Shows the built menu at a screen point and returns the item chosen, or
  // nullptr when the menu was dismissed. The default runs the menu modally;
  // tests answer for the user.
  using Chooser = std::function<QAction*(QMenu& menu, const QPoint& at)>;
  void SetChooser(Chooser chooser) { chooser_ = std::move(chooser); }

 private:
  void BuildMenu(QMenu& menu) const;
  void RunCommand(int command);
  // A double click's second step: a visible main window goes to the normal
  // state (a hidden one stays hidden).
  void ShowMainWindowNormal();

  ProgramContext& program_;
  QSystemTrayIcon* icon_;
  QWidget* owner_;
  Chooser chooser_;
};

}  // namespace zentrova
