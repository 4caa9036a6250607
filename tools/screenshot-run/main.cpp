// zentrova-screenshot-run FOLDER ROWS OUTPUT.png [WINDOWS_DIR]
// FOLDER is the program folder (its relay.cfg names the relay). Opens the
// windows as the program does, answers the register prompt with its start
// choice, picks the first courier, types ROWS numbers, clicks "查询", waits
// for the run to finish and saves the screen area that holds the main window
// and the windows docked beside it. Exit 0 when the picture was saved.
// With WINDOWS_DIR, the register prompt is answered with "开启" instead, and
// after the run every window is saved there as well, each through the
// command that opens it: statistics.png, register.png, detail.png,
// remark.png, range.png (the "添加单号" window over the main window),
// message-box.png, file-dialog.png, and main-large.png (the main window made
// larger, with its docked windows).
//
// zentrova-screenshot-run --requery FOLDER ROWS OUTPUT.png
// After the run and OUTPUT.png, the pointer folds the operation panel away
// (OUTPUT-run.png), then the result list's menu entries "只看查询失败",
// "重新查询" (waiting for its run) and "显示所有" are chosen in turn, and the
// main window is saved after each as OUTPUT-filtered.png,
// OUTPUT-requeried.png and OUTPUT-all.png.
//
// zentrova-screenshot-run --subscribe FOLDER ROWS OUTPUT.png SINGLE.png
// The run is a subscription instead: the main window's "多线程批量订阅(推荐)"
// opens the multi-thread window, which subscribes ROWS numbers; OUTPUT.png
// holds it with the main window, SINGLE.png the window that
// "批量订阅(每次不超过100个)" opens, and OUTPUT-record-menu.png the multi-thread
// window after a right click on its record list, with the menu that opened.
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/run_inputs.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/services.h"
#include "ui/list_records_commands.h"
#include "ui/main_window.h"
#include "ui/multi_subscribe_window.h"
#include "ui/range_input_window.h"
#include "ui/program.h"
#include "ui/run_controller.h"
#include "ui/subscribe_window.h"
#include "ui/run_controller.h"

namespace {

using namespace zentrova;

constexpr int kTimeoutMs = 120000;

// Numbers of every kind the relay-sim answers, in turn.
std::string Numbers(int rows) {
  const char* kinds[] = {"SIM-SIGNED", "SIM-TRANSIT", "SIM-DELIVERY", "SIM-STALE", "SIM-PROBLEM",
                         "SIM-COLLECTED", "SIM-NULL", "SIM-NOTPUSHED", "ZT", "YT"};
  std::string text;
  for (int i = 1; i <= rows; ++i) {
    char number[48];
    std::snprintf(number, sizeof number, "%s%04d", kinds[(i - 1) % std::size(kinds)], i);
    if (i > 1) text += "\r\n";
    text += number;
  }
  return text;
}

bool RunFinished(MainWindow* main, int rows) {
  const MainWindowControls& c = main->Controls();
  if (c.resultList->RowCount() != rows || !c.queryButton->isEnabled()) return false;
  for (int row = 0; row < rows; ++row) {
    if (c.resultList->CellText(row, 1).empty()) return false;
  }
  return !main->QueryRuns().Busy();
}

// The screen area of the main window and the visible windows docked beside it.
bool SaveMainArea(ProgramContext& program, const QString& path) {
  auto* main = program.windows.main.As<MainWindow>();
  QRect area = main->frameGeometry();
  for (WindowSlot* side : {&program.windows.statistics, &program.windows.import, &program.windows.registerWindow}) {
    if (Window* w = side->Get(); w && w->isVisible()) area = area.united(w->frameGeometry());
  }
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  std::printf("screenshot: %s (%dx%d)\n", path.toLocal8Bit().constData(), area.width(), area.height());
  return shot.save(path, "PNG");
}

// Lets what was just shown paint.
void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs `open`, which shows a modal window (a message box or a dialog returns
// when it has closed; a window of the program's own returns at once): as soon
// as `find` gives the window, it is saved to `path` and closed.
bool SaveModal(const std::function<void()>& open, const std::function<QWidget*()>& find, const QString& path) {
  bool saved = false;
  bool closed = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* shown = find();
    if (!shown || !shown->isVisible()) return;
    poll.stop();
    QTimer::singleShot(400, shown, [&, shown] {
      saved = shown->grab().save(path, "PNG");
      std::printf("screenshot: %s (%dx%d)\n", path.toLocal8Bit().constData(), shown->width(), shown->height());
      shown->close();
      closed = true;
    });
  });
  poll.start(50);
  open();
  QElapsedTimer waited;
  waited.start();
  while (!closed && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  poll.stop();
  return saved;
}

QWidget* TopLevelNamed(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
  }
  return nullptr;
}

template <class W>
QWidget* TopLevelOfType() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && qobject_cast<W*>(w)) return w;
  }
  return nullptr;
}

// Every window after the run, each opened by its own command.
bool SaveEveryWindow(ProgramContext& program, const QDir& dir) {
  auto* main = program.windows.main.As<MainWindow>();
  const MainWindowControls& c = main->Controls();
  bool ok = true;
  auto save = [&](Window* w, const char* file) {
    if (!w) {
      std::fprintf(stderr, "no window for %s\n", file);
      ok = false;
      return;
    }
    ok = w->grab().save(dir.filePath(QString::fromLatin1(file)), "PNG") && ok;
    std::printf("screenshot: %s (%dx%d)\n", dir.filePath(QString::fromLatin1(file)).toLocal8Bit().constData(),
                w->width(), w->height());
  };
  save(program.windows.statistics.Get(), "statistics.png");
  save(program.windows.registerWindow.Get(), "register.png");

  c.resultList->SelectRow(0);
  ok = SaveModal([&] { main->ShowTrackingDetails(); }, [] { return TopLevelNamed("TrackingDetailWindow"); },
                 dir.filePath(QStringLiteral("detail.png"))) && ok;
  c.resultList->SelectRow(1);
  ok = SaveModal([&] { main->RemarkMenu_Selected(); }, [] { return TopLevelNamed("RemarkWindow"); },
                 dir.filePath(QStringLiteral("remark.png"))) && ok;
  // The range window, filled in, over the main window's operation panel.
  ok = SaveModal(
           [&] {
             QTimer::singleShot(0, [] {
               if (auto* range = qobject_cast<RangeInputWindow*>(TopLevelNamed("MainRangeInputWindow"))) {
                 range->StartBox()->SetText("123456789012345");
                 range->EndBox()->SetText("123456789012349");
               }
             });
             main->RangeInputMenu_Selected();
           },
           [] { return TopLevelNamed("MainRangeInputWindow"); }, dir.filePath(QStringLiteral("range.png"))) && ok;
  ok = SaveModal(
           [&] {
             program.services.messages->Show(main, Gbk("请问：是否保存？ By：Ostrel"), std::nullopt,
                                             MessageButtons::OkCancel, MessageIcon::Question);
           },
           [] { return TopLevelOfType<QMessageBox>(); }, dir.filePath(QStringLiteral("message-box.png"))) && ok;
  ok = SaveModal(
           [&] {
             FileDialogRequest request;
             request.filter = Gbk("文本文件(*.txt)|*.txt");
             request.initialPath = program.programFolder;
             program.services.fileDialogs->AskOpenFile(main, request);
           },
           [] { return TopLevelOfType<QFileDialog>(); }, dir.filePath(QStringLiteral("file-dialog.png"))) && ok;

  // The main window made larger: the list and the status bar grow with it,
  // the docked windows follow its new edges.
  main->move(10, 10);  // room on the screen for the larger window and its docked windows
  main->resize(main->width() + 300, main->height() + 200);
  Settle(800);
  ok = SaveMainArea(program, dir.filePath(QStringLiteral("main-large.png"))) && ok;
  return ok;
}

// OUTPUT with "-NAME" before its ".png".
QString BesideOutput(const QString& output, const char* name) {
  QString path = output;
  path.replace(QRegularExpression(QStringLiteral("\\.png$")), QString());
  return path + QStringLiteral("-") + QString::fromLatin1(name) + QStringLiteral(".png");
}

// Serves events until `done` or the time-out; false after the time-out.
bool ServeUntilDone(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > kTimeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// "只看查询失败", "重新查询" and "显示所有" after the run, the main window saved
// after each; says how many rows each step showed.
bool FilterRequeryShowAll(ProgramContext& program, int rows, const QString& output) {
  auto* main = program.windows.main.As<MainWindow>();
  const MainWindowControls& c = main->Controls();
  ListRecordsCommands& records = main->ResultRecords();
  auto choose = [&](const char* entry) {
    QAction* action = MainWindow::MenuEntry(c.resultMenu, entry);
    if (!action || !action->isEnabled()) {
      std::fprintf(stderr, "the menu entry %s is not offered\n", entry);
      return false;
    }
    action->trigger();
    return true;
  };
  auto saveAfter = [&](const char* step, const char* name) {
    Settle(500);  // the last refresh and the texts paint
    std::printf("%s: %d rows shown\n", step, c.resultList->RowCount());
    return SaveMainArea(program, BesideOutput(output, name));
  };
  // The pointer rests on "<": the panel folds away and uncovers the list's
  // first columns, its position numbers among them.
  QCursor::setPos(c.foldButton->mapToGlobal(c.foldButton->rect().center()));
  if (!ServeUntilDone([&] { return c.unfoldButton->isVisible(); }) || !saveAfter("查询", "run")) return false;
  if (!choose("只看查询失败") || !ServeUntilDone([&] { return !records.Working(); }) ||
      !saveAfter("只看查询失败", "filtered")) {
    return false;
  }
  const int shown = c.resultList->RowCount();
  if (!choose("重新查询") || !ServeUntilDone([&] { return RunFinished(main, shown); }) ||
      !saveAfter("重新查询", "requeried")) {
    return false;
  }
  return choose("显示所有") &&
         ServeUntilDone([&] { return !records.Working() && c.resultList->RowCount() == rows; }) &&
         saveAfter("显示所有", "all");
}

bool SubscriptionFinished(MultiSubscribeWindow* window, int rows) {
  const MultiSubscribeWindowControls& c = window->Controls();
  if (c.subscriptionList->RowCount() != rows || !c.subscribeButton->isEnabled()) return false;
  for (int row = 0; row < rows; ++row) {
    if (c.subscriptionList->CellText(row, 4).empty()) return false;
  }
  return !window->SubscriptionRuns().Busy();
}

// The screen area of the visible `windows`, saved as PNG.
bool SaveArea(std::initializer_list<QWidget*> windows, const QString& path) {
  QRect area;
  for (QWidget* w : windows) {
    if (w && w->isVisible()) area = area.united(w->frameGeometry());
  }
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  std::printf("screenshot: %s (%dx%d)\n", path.toLocal8Bit().constData(), area.width(), area.height());
  return shot.save(path, "PNG");
}

// Picks the first company of a window's list as a click does.
void PickFirstCompany(ReportList* companies) {
  companies->SelectRow(0);
  emit companies->Clicked();
}

// A right click on the first entry of the record list, delivered through the
// window as the platform delivers it; the window with the menu it opens is
// saved beside OUTPUT as NAME-record-menu.png. The entry must stay unchosen:
// the main window's number box keeps what it held.
bool RecordListRightClick(MainWindow* main, MultiSubscribeWindow* multi, const QString& output) {
  const MultiSubscribeWindowControls& m = multi->Controls();
  multi->RecordFilesTimer_Tick();
  if (m.recordList->count() == 0) {
    std::fprintf(stderr, "the record list is empty\n");
    return false;
  }
  main->Controls().numberBox->SetText("typed before the right click");
  const QPoint inWindow = m.recordList->viewport()->mapTo(multi, m.recordList->visualItemRect(m.recordList->item(0)).center());
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, inWindow, multi->mapToGlobal(inWindow), Qt::RightButton,
                      type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(multi->windowHandle(), &click);
  }
  Settle(500);
  const bool menuShown = m.recordMenu->isVisible();
  const bool loaded = main->Controls().numberBox->Text() != "typed before the right click";
  std::printf("record list right click: menu %s, %d entries selected, main number box %s\n",
              menuShown ? "shown" : "not shown", static_cast<int>(m.recordList->selectedItems().size()),
              loaded ? "replaced" : "unchanged");
  const bool saved = SaveArea({multi, m.recordMenu}, BesideOutput(output, "record-menu"));
  m.recordMenu->hide();
  return saved && menuShown && !loaded;
}

// Opens both subscription windows through the main window's buttons, runs a
// subscription of `rows` numbers in the multi-thread one and saves them once
// it has finished. Returns the exit status.
int SubscriptionScreenshots(ProgramContext& program, int rows, const QString& output, const QString& single) {
  auto* main = program.windows.main.As<MainWindow>();
  main->Controls().batchSubscribeButton->click();
  auto* singleWindow = program.windows.subscribe.As<SubscribeWindow>();
  main->Controls().multiThreadSubscribeButton->click();
  auto* multi = program.windows.multiSubscribe.As<MultiSubscribeWindow>();
  if (!multi || !singleWindow) {
    std::fprintf(stderr, "the subscription windows did not open\n");
    return 1;
  }
  // Below the main window's right half, where nothing covers it on a 1600 x 900 screen.
  singleWindow->move(960, 600);
  singleWindow->Controls().numberBox->SetText(Numbers(3));
  const MultiSubscribeWindowControls& m = multi->Controls();
  PickFirstCompany(m.companyList);
  m.threadCountBox->SetText("8");
  m.numberBox->SetText(Numbers(rows));
  m.subscribeButton->click();

  int result = 1;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!SubscriptionFinished(multi, rows)) return;
    poll.stop();
    // Let the last coalesced refresh and the closing texts paint.
    QTimer::singleShot(500, [&] {
      result = SaveArea({main, multi}, output) && SaveArea({singleWindow}, single) ? 0 : 1;
      if (result == 0) result = RecordListRightClick(main, multi, output) ? 0 : 1;
      QCoreApplication::exit(result);
    });
  });
  poll.start(50);
  QTimer::singleShot(kTimeoutMs, [] {
    std::fprintf(stderr, "the subscription run did not finish\n");
    QCoreApplication::exit(1);
  });
  const int loop = QApplication::exec();
  if (result != 0) std::fprintf(stderr, "no screenshot (loop ended with %d)\n", loop);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  UseChineseLocale();  // as the program starts
  QApplication app(argc, argv);
  const bool subscribe = argc > 1 && std::string(argv[1]) == "--subscribe";
  const bool requery = argc > 1 && std::string(argv[1]) == "--requery";
  if (subscribe || requery) {
    --argc;
    ++argv;
  }
  if (subscribe ? argc != 5 : requery ? argc != 4 : (argc != 4 && argc != 5)) {
    std::fprintf(stderr,
                 "usage: zentrova-screenshot-run FOLDER ROWS OUTPUT.png [WINDOWS_DIR]\n"
                 "       zentrova-screenshot-run --requery FOLDER ROWS OUTPUT.png\n"
                 "       zentrova-screenshot-run --subscribe FOLDER ROWS OUTPUT.png SINGLE.png\n");
    return 2;
  }
  const QString windowsDir = !subscribe && argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString();
  const std::filesystem::path folder(argv[1]);
  const int rows = std::atoi(argv[2]);
  const QString output = QString::fromLocal8Bit(argv[3]);
  if (rows < 1) {
    std::fprintf(stderr, "ROWS must be 1 or more\n");
    return 2;
  }
  QDir::setCurrent(QString::fromStdString(folder.string()));
  LoadQtChineseTexts();
  ProgramContext program(folder, MakeQtServices(), MakeRelayCourierListSource(folder));
  InstallProgramWindows(program);
  OpenMainWindows(program);
  auto* main = program.windows.main.As<MainWindow>();
  if (!main) {
    std::fprintf(stderr, "the main window did not open\n");
    return 1;
  }

  // The register prompt with its start choice loads the side windows.
  if (Window* prompt = program.windows.registerWindow.Get()) {
    if (!windowsDir.isEmpty()) {
      if (auto* choice = prompt->findChild<QComboBox*>(QString::fromUtf8("组合框2"))) {
        choice->setCurrentText(FromGbk(std::string(kRegisterOnChoice)));
      }
    }
    if (auto* confirm = prompt->findChild<QPushButton*>(QString::fromUtf8("按钮4"))) confirm->click();
  }
  const MainWindowControls& c = main->Controls();
  if (c.companyList->RowCount() == 0) {
    std::fprintf(stderr, "no courier list: is the relay in relay.cfg running?\n");
    return 1;
  }
  // The program's messages (the courier chosen, the run's closing count) are
  // answered as a user would, with OK.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  });
  answer.start(100);
  PickFirstCompany(c.companyList);
  if (subscribe) return SubscriptionScreenshots(program, rows, output, QString::fromLocal8Bit(argv[4]));
  c.numberBox->SetText(Numbers(rows));
  c.queryButton->click();

  int result = 1;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!RunFinished(main, rows)) return;
    poll.stop();
    // Let the last coalesced refresh and the closing texts paint.
    QTimer::singleShot(500, [&] {
      result = SaveMainArea(program, output) ? 0 : 1;
      if (result == 0 && requery) result = FilterRequeryShowAll(program, rows, output) ? 0 : 1;
      if (result == 0 && !windowsDir.isEmpty()) {
        answer.stop();  // the message box is saved, not answered
        QDir().mkpath(windowsDir);
        result = SaveEveryWindow(program, QDir(windowsDir)) ? 0 : 1;
      }
      QCoreApplication::exit(result);
    });
  });
  poll.start(50);
  QTimer::singleShot(kTimeoutMs, [] {
    std::fprintf(stderr, "the query run did not finish\n");
    QCoreApplication::exit(1);
  });
  const int loop = app.exec();
  if (result != 0) std::fprintf(stderr, "no screenshot (loop ended with %d)\n", loop);
  return result;
}
