// zentrova-screenshot-run FOLDER ROWS OUTPUT.png
// zentrova-screenshot-run --subscribe FOLDER ROWS OUTPUT.png SINGLE.png
// FOLDER is the program folder (its relay.cfg names the relay). Opens the
// windows as the program does, answers the register prompt with its start
// choice, picks the first courier, types ROWS numbers, clicks "查询", waits
// for the run to finish and saves the screen area that holds the main window
// and the windows docked beside it. Exit 0 when the picture was saved.
// With --subscribe the run is a subscription instead: the main window's
// "多线程批量订阅(推荐)" opens the multi-thread window, which subscribes ROWS
// numbers; OUTPUT.png holds it with the main window, SINGLE.png the window
// that "批量订阅(每次不超过100个)" opens.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/controls/gbk_text.h"
#include "ui/controls/services.h"
#include "ui/main_window.h"
#include "ui/multi_subscribe_window.h"
#include "ui/program.h"
#include "ui/query_run_controller.h"
#include "ui/subscribe_window.h"
#include "ui/subscription_run_controller.h"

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

bool SubscriptionFinished(MultiSubscribeWindow* window, int rows) {
  const MultiSubscribeWindowControls& c = window->Controls();
  if (c.subscriptionList->RowCount() != rows || !c.subscribeButton->isEnabled()) return false;
  for (int row = 0; row < rows; ++row) {
    if (c.subscriptionList->CellText(row, 4).empty()) return false;
  }
  return !window->SubscriptionRuns().Busy();
}

// The screen area of `windows` that are visible, saved as PNG.
bool SaveArea(std::initializer_list<QWidget*> windows, const QString& output) {
  QRect area;
  for (QWidget* w : windows) {
    if (w && w->isVisible()) area = area.united(w->frameGeometry());
  }
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const bool saved = shot.save(output, "PNG");
  std::printf("screenshot: %s (%dx%d)\n", output.toLocal8Bit().constData(), area.width(), area.height());
  return saved;
}

// Picks the first company of a window's list as a click does.
void PickFirstCompany(ReportList* companies) {
  companies->SelectRow(0);
  emit companies->Clicked();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool subscribe = argc > 1 && std::string(argv[1]) == "--subscribe";
  if (subscribe) {
    --argc;
    ++argv;
  }
  if (argc != (subscribe ? 5 : 4)) {
    std::fprintf(stderr,
                 "usage: zentrova-screenshot-run FOLDER ROWS OUTPUT.png\n"
                 "       zentrova-screenshot-run --subscribe FOLDER ROWS OUTPUT.png SINGLE.png\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  const int rows = std::atoi(argv[2]);
  const QString output = QString::fromLocal8Bit(argv[3]);
  if (rows < 1) {
    std::fprintf(stderr, "ROWS must be 1 or more\n");
    return 2;
  }
  QDir::setCurrent(QString::fromStdString(folder.string()));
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
  int result = 1;
  QTimer poll;

  if (subscribe) {
    const QString single = QString::fromLocal8Bit(argv[4]);
    c.batchSubscribeButton->click();
    auto* singleWindow = program.windows.subscribe.As<SubscribeWindow>();
    c.multiThreadSubscribeButton->click();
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
    QObject::connect(&poll, &QTimer::timeout, [&, multi, singleWindow, single] {
      if (!SubscriptionFinished(multi, rows)) return;
      poll.stop();
      QTimer::singleShot(500, [&, multi, singleWindow, single] {
        result = SaveArea({main, multi}, output) && SaveArea({singleWindow}, single) ? 0 : 1;
        QCoreApplication::exit(result);
      });
    });
    poll.start(50);
    QTimer::singleShot(kTimeoutMs, [] {
      std::fprintf(stderr, "the subscription run did not finish\n");
      QCoreApplication::exit(1);
    });
    const int loop = app.exec();
    if (result != 0) std::fprintf(stderr, "no screenshot (loop ended with %d)\n", loop);
    return result;
  }

  c.numberBox->SetText(Numbers(rows));
  c.queryButton->click();
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!RunFinished(main, rows)) return;
    poll.stop();
    // Let the last coalesced refresh and the closing texts paint.
    QTimer::singleShot(500, [&] {
      QRect area = main->frameGeometry();
      for (WindowSlot* side : {&program.windows.statistics, &program.windows.import, &program.windows.registerWindow}) {
        if (Window* w = side->Get(); w && w->isVisible()) area = area.united(w->frameGeometry());
      }
      QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
      result = shot.save(output, "PNG") ? 0 : 1;
      std::printf("screenshot: %s (%dx%d)\n", argv[3], area.width(), area.height());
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
