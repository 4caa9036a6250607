#include "ui/import_window.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <chrono>
#include <future>
#include <thread>

#include "ui/controls/design_layout.h"
#include "ui/controls/gbk_text.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/run_controller.h"

namespace zentrova {
namespace {

// Runs `ask` on the UI thread and waits for its answer (never call it there).
// When the window goes before the work ran, the posted work dies unrun and
// with it the promise: the answer is then `dropped`.
template <typename Ask>
bool AskOnUiThread(const UiPoster::Handle& poster, Ask ask, bool dropped) {
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> reply = answer->get_future();
  if (!poster.Post([answer = std::move(answer), ask] { answer->set_value(ask()); })) return dropped;
  try {
    return reply.get();
  } catch (const std::future_error&) {
    return dropped;
  }
}

// The import's view on its worker thread: every change goes to the main
// window on the UI thread; message boxes and the question wait for the user.
class PostedImportView : public ExcelImportView {
 public:
  PostedImportView(ProgramContext& program, QWidget* parent, UiPoster::Handle poster, bool pausesTaken)
      : program_(program), parent_(parent), poster_(std::move(poster)), pausesTaken_(pausesTaken) {}

  void ShowMessage(const std::string& text) override {
    AskOnUiThread(
        poster_,
        [this, text] {
          program_.services.messages->Show(parent_, text);
          return true;
        },
        false);
  }
  bool AskOkCancel(const std::string& text) override {
    return AskOnUiThread(
        poster_,
        [this, text] {
          return program_.services.messages->Show(parent_, text, std::nullopt, MessageButtons::OkCancel) ==
                 MessageAnswer::Ok;
        },
        false);
  }
  void SetStatus(const std::string& text) override {
    poster_.Post([&program = program_, text] {
      if (auto* main = program.windows.main.As<MainWindow>()) main->Controls().statusBar->SetPartText(kMessagePart, text);
    });
  }
  void SetProgress(int position) override {
    poster_.Post([&program = program_, position] {
      if (auto* main = program.windows.main.As<MainWindow>()) {
        QProgressBar* bar = main->Controls().queryProgress;
        bar->setMaximum(100);
        bar->setValue(position);
        bar->setVisible(true);
      }
    });
  }
  void Pause(int milliseconds) override {
    if (pausesTaken_) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  void Requery() override {
    // The rows are in the list by now: the re-query is the import's own run.
    poster_.Post([&program = program_] {
      if (auto* main = program.windows.main.As<MainWindow>()) {
        main->QueryRuns().EndListLoad();
        main->QueryRuns().RerunMenu_Selected();
      }
    });
  }

 private:
  ProgramContext& program_;
  QWidget* parent_;
  UiPoster::Handle poster_;
  bool pausesTaken_;
};

}  // namespace

QPoint ImportWindow::DockPlace(const QRect& mainFrame) {
  return {mainFrame.left() + mainFrame.width(), mainFrame.top()};
}

ImportWindow::ImportWindow(ProgramContext& program) : program_(program) {
  setObjectName(QStringLiteral("ImportWindow"));
  SetUserMovable(false);
  UseDesignFont();
  setWindowTitle(FromGbk(Gbk("导入Excel数据到超级列表框")));
  setFixedSize(kSize);
  setAttribute(Qt::WA_QuitOnClose, false);
  SetRefuseClose(true);

  importAndQuery_ = Button(this, "按钮_导入查询", "导入查询", 8, 8, 82, 30);
  importOnly_ = Button(this, "按钮_导入不查询", "导入不查询", 97, 8, 82, 30);
  templateLabel_ = Place(new QLabel(QString::fromUtf8("模板"), this), "标签1", 8, 48, 40, 20);
  templateLabel_->setCursor(Qt::PointingHandCursor);
  templateLabel_->installEventFilter(this);

  connect(importAndQuery_, &QPushButton::clicked, this, &ImportWindow::ImportAndQueryButton_Clicked);
  connect(importOnly_, &QPushButton::clicked, this, &ImportWindow::ImportOnlyButton_Clicked);
}

ImportWindow::~ImportWindow() = default;

void ImportWindow::Created() {
  if (QWidget* main = program_.windows.main.Get()) DockBeside(main->frameGeometry());
}

void ImportWindow::DockBeside(const QRect& mainFrame) { KeepAt(DockPlace(mainFrame)); }

bool ImportWindow::CanBeClosed() {
  program_.services.messages->Show(this, Gbk("此窗口禁止关闭！"), std::nullopt, MessageButtons::Ok,
                                   MessageIcon::Information);
  return false;
}

bool ImportWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == templateLabel_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    TemplateLabel_LeftMouseDown();
    return true;
  }
  return Window::eventFilter(watched, event);
}

void ImportWindow::TemplateLabel_LeftMouseDown() {
  // A template that could not be written is not announced as written.
  std::optional<std::string> status = WriteImportTemplate(program_.programFolder);
  if (!status) return;
  if (auto* main = program_.windows.main.As<MainWindow>()) main->Controls().statusBar->SetPartText(kMessagePart, *status);
}

void ImportWindow::ImportAndQueryButton_Clicked() {
  auto* main = program_.windows.main.As<MainWindow>();
  if (main == nullptr) return;
  if (main->Controls().courierCodeBox->Text().empty()) {
    program_.services.messages->Show(this, Gbk("请先选择快递公司！"), Gbk("温馨提示"));
    return;
  }
  StartImport(ImportRoad::kImportAndQuery);
}

void ImportWindow::ImportOnlyButton_Clicked() { StartImport(ImportRoad::kImportOnly); }

void ImportWindow::StartImport(ImportRoad road) {
  auto* main = program_.windows.main.As<MainWindow>();
  if (main == nullptr || importing_) return;
  if (main->QueryRuns().RefuseWhenBusy()) return;
  FileDialogRequest request;
  request.filter = Gbk("Excel文件(*.xls)|*.xls");
  request.initialPath = program_.programFolder / "Excel";
  std::optional<std::filesystem::path> chosen = program_.services.fileDialogs->AskOpenFile(this, request);
  if (!chosen) return;

  importing_ = true;
  // The load replaces the list's rows: until it is over, nothing else may
  // start a run over them or change them.
  main->QueryRuns().BeginListLoad();
  importAndQuery_->setEnabled(false);
  importOnly_->setEnabled(false);
  const bool started = RunThenCallback(
      program_.background, Poster(),
      [this, folder = program_.programFolder, workbook = *chosen, road, state = state_,
       results = main->ResultTable(), poster = Poster(), &program = program_,
       pauses = pausesTaken_]() mutable {
        // `this` and `program` are used only in work posted to the UI thread,
        // which the poster drops once this window is gone.
        PostedImportView view(program, this, poster, pauses);
        ImportExcelWorkbook(folder, workbook, road, state, *results, view);
        return std::make_shared<ExcelImportState>(std::move(state));
      },
      [this](std::shared_ptr<ExcelImportState> state) { Finish(std::move(*state)); });
  if (!started) Finish(state_);  // the program is ending: nothing was imported
}

void ImportWindow::Finish(ExcelImportState state) {
  state_ = std::move(state);
  ProgramGlobalTexts().importDatabasePath = state_.databasePath.string();
  importing_ = false;
  auto* main = program_.windows.main.As<MainWindow>();
  if (main != nullptr) main->QueryRuns().EndListLoad();
  const bool runGoing = main != nullptr && main->QueryRuns().Busy();
  importAndQuery_->setEnabled(!runGoing);
  importOnly_->setEnabled(!runGoing);
}

}  // namespace zentrova
