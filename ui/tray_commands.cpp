/*
 * Turns tray icon activations into actions: the constructor maps Qt activation reasons to
 * EventKind values for TrayIcon_Event. A right click builds a fresh QMenu from kMenuItems, lets
 * chooser_ pick an action, reads the command from that action's data and runs it only after the
 * menu is gone. Show and hide act on four window slots of ProgramContext together, keyed on the
 * main window's visibility.
 */
#include "ui/tray_commands.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <optional>

#include "ui/pictures.h"
#include "ui/program_context.h"
#include "ui/program_end.h"

namespace zentrova {

namespace {

struct MenuItem {
  const char* text;  // UTF-8; nullptr for a separator
  int command;
  int picture;  // index in the tray picture strip
};

// Top to bottom. Picture 4 of the strip belongs to no item.
const MenuItem kMenuItems[] = {
    {"显示/隐藏", TrayCommands::kShowHide, 0},
    {nullptr, 0, -1},
    {"计算器", TrayCommands::kCalculator, 1},
    {"记事本", TrayCommands::kTextEditor, 2},
    {"资源管理器", TrayCommands::kFileBrowser, 3},
    {nullptr, 0, -1},
    {"退出", TrayCommands::kExit, 5},
};

}  // namespace

TrayCommands::TrayCommands(ProgramContext& program, QSystemTrayIcon* icon, QWidget* owner)
    : QObject(owner), program_(program), icon_(icon), owner_(owner) {
  // Set here so that ShowTrayMenu has a chooser even when SetChooser is never called.
  chooser_ = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      // Trigger becomes kLeftButtonUp, which TrayIcon_Event ignores; reasons not listed are
      // dropped.
      case QSystemTrayIcon::Trigger: TrayIcon_Event(kLeftButtonUp); break;
      case QSystemTrayIcon::DoubleClick: TrayIcon_Event(kDoubleClick); break;
      case QSystemTrayIcon::Context: TrayIcon_Event(kContextMenu); break;
      default: break;
    }
  });
}

void TrayCommands::TrayIcon_Event(int kind) {
  if (kind == kDoubleClick) {
    ToggleMainWindowsVisible();
    ShowMainWindowNormal();
  } else if (kind == kContextMenu) {
    ShowTrayMenu();
  }
}

void TrayCommands::ToggleMainWindowsVisible() {
  const Window* main = program_.windows.main.Get();
  // A main window not loaded yet (Get gives null) counts as hidden, so the toggle shows all four
  // slots; a visible one makes every slot hidden.
  const bool visible = main && main->isVisible();
  for (WindowSlot* slot : {&program_.windows.main, &program_.windows.registerWindow, &program_.windows.import,
                           &program_.windows.statistics}) {
    slot->SetVisible(!visible);
  }
}

void TrayCommands::ShowMainWindowNormal() {
  Window* main = program_.windows.main.Get();
  if (!main || !main->isVisible()) return;
  // Clears only the minimized, maximized and full-screen bits and keeps the other state bits, so a
  // minimized main window comes back at normal size.
  main->setWindowState(main->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

bool TrayCommands::CanRestore() const {
  return icon_ && icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayCommands::BuildMenu(QMenu& menu) const {
  // Index 0 is the calculator and 1 the text editor; without a desktopPrograms service both count
  // as absent.
  const bool hasProgram[] = {
      program_.services.desktopPrograms && program_.services.desktopPrograms->Has(DesktopProgram::Calculator),
      program_.services.desktopPrograms && program_.services.desktopPrograms->Has(DesktopProgram::TextEditor)};
  for (const MenuItem& item : kMenuItems) {
    if (!item.text) {
      menu.addSeparator();
      continue;
    }
    // The desktop may have no calculator or text editor: then no item for it.
    if (item.command == kCalculator && !hasProgram[0]) continue;
    if (item.command == kTextEditor && !hasProgram[1]) continue;
    QAction* action = menu.addAction(QString::fromUtf8(item.text));
    action->setData(item.command);
    // A picture that cannot be had leaves its item without one.
    const QPixmap picture = TrayStripPicture(item.picture);
    if (!picture.isNull()) action->setIcon(QIcon(picture));
  }
}

void TrayCommands::ShowTrayMenu() {
  std::optional<int> choice;
  {
    QMenu menu(owner_);
    menu.setObjectName(QStringLiteral("TrayMenu"));
    BuildMenu(menu);
    // A dismissed menu gives nullptr; an action without data is ignored, and BuildMenu gives data
    // to every action it adds.
    if (const QAction* chosen = chooser_(menu, QCursor::pos()); chosen && chosen->data().isValid()) {
      choice = chosen->data().toInt();
    }
  }
  // Runs whether or not a choice was made, before the command, so the main window has focus when
  // the command starts.
  if (Window* main = program_.windows.main.Get(); main && main->isVisible()) {
    main->raise();
    main->activateWindow();
  }
  if (choice) RunCommand(*choice);
}

void TrayCommands::RunCommand(int command) {
  switch (command) {
    case kShowHide:
      ToggleMainWindowsVisible();
      ShowMainWindowNormal();
      break;
    case kCalculator:
      // A program that cannot start gives no message.
      if (program_.services.desktopPrograms) program_.services.desktopPrograms->Start(DesktopProgram::Calculator);
      break;
    case kTextEditor:
      if (program_.services.desktopPrograms) program_.services.desktopPrograms->Start(DesktopProgram::TextEditor);
      break;
    case kFileBrowser:
      program_.windows.fileBrowser.Load();
      break;
    case kExit:
      EndProgramNow(program_);
      break;
    default:
      break;
  }
}

}  // namespace zentrova
