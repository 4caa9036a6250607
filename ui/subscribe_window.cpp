/*
 * Lays out the hundred-number subscription window from design names and coordinates, then wires
 * its commands. BuildLayout creates every control into ui_. ConnectCommands then hands those
 * controls to a CompanyPicker, which handles the company choice and fills the hidden courier
 * boxes. It also hands them to a BatchSubscribeCommand, which reads the courier code box and the
 * number box when "订阅" is clicked. Created() fills the company list from the program's courier
 * list. Closing only hides the window.
 */
#include "ui/subscribe_window.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "engine/run_view.h"
#include "ui/controls/design_layout.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/popup_menu.h"
#include "ui/pictures.h"
#include "ui/batch_subscribe_command.h"
#include "ui/range_input_window.h"

namespace zentrova {

namespace {

// The client area: the design's outer 626 x 323 less the caption bar.
constexpr int kClientWidth = 626;
// The client height is 30 less than the design's 323.
constexpr int kClientHeight = 293;

}  // namespace

SubscribeWindow::SubscribeWindow(ProgramContext& program) : program_(program) {
  SetUpDesign("SubscribeWindow", QStringLiteral("Halvorn"), {50, 50}, {kClientWidth, kClientHeight});
  setWindowIcon(ProgramIcon());
  // The layout comes first, because ConnectCommands passes ui_'s controls to the picker and to the
  // batch command.
  BuildLayout();
  ConnectCommands();
}

SubscribeWindow::~SubscribeWindow() = default;

void SubscribeWindow::BuildLayout() {
  ui_.initialsLabel = Label(this, "透明标签2", "请输入首字母：\r\n（中文无效）", 8, 10, 88, 24);
  ui_.initialsBox = Place(new EditBox(this), "编辑框2", 97, 9, 112, 25);
  const CompanyPicker::Lists companies = CompanyPicker::PlaceLists(this, 11, 42, 198, 225);
  ui_.companyList = companies.companyList;
  ui_.companySearchList = companies.searchList;

  ui_.numberLabel = Label(this, "透明标签3", "请输入单号：", 216, 13, 80, 20);
  ui_.subscribeButton = Button(this, "按钮2", "订阅", 306, 8, 90, 26);
  ui_.numberBox = Place(new MultiLineEditBox(this), "编辑框_快递单号", 216, 42, 180, 225);
  // The right mouse button reaches NumberBox_RightMouseDown, which opens "菜单1" instead.
  ui_.numberBox->setContextMenuPolicy(Qt::PreventContextMenu);  // the window's own menu opens instead

  ui_.noteLabel = Label(this, "透明标签1",
                        "每次只能订阅100个单号，超过100个\r\n\r\n请使用多线程批量订阅\r\n\r\n说明：\r\n\r\n"
                        "该方式订阅\r\n\r\n如果100个中有1个失败，\r\n\r\n那100个都会订阅失败\r\n\r\n"
                        "如果100个中有1个已经订阅，\r\n\r\n那100个都会订阅失败\r\n\r\n"
                        "所以建议大家尽量不要使用这个方式\r\n\r\n用多线程批量订阅即可！",
                        405, 4, 215, 264);

  ui_.stagingBox = HiddenBox(this, "编辑框_订阅临时");
  ui_.courierCodeBox = HiddenBox(this, "编辑框_快递公司代码");
  ui_.courierNameBox = HiddenBox(this, "编辑框_快递公司名");
  ui_.hasChineseBox = HiddenBox(this, "编辑框_是否有中文");

  // The status bar is split into five parts by these widths. It receives the welcome text in
  // kMessagePart and a fixed caption in part 4.
  ui_.statusBar = new PartStatusBar({0, 0, 0, 450, 170}, this);
  ui_.statusBar->setObjectName(QString::fromUtf8("状态条1"));
  ui_.statusBar->SetPartText(kMessagePart, Gbk("欢迎使用Zentrova！Welcome to use！"));
  ui_.statusBar->SetPartText(4, Gbk("查询失败记录"));

  ui_.numberMenu = BuildPopupMenu(this, "菜单1",
                                  {{"输入首尾单号", [this] { RangeInputMenu_Selected(); }},
                                   {"清空单号", [this] { ClearNumbersMenu_Selected(); }},
                                   {"复制全部", [this] { CopyAllMenu_Selected(); }}});
}

void SubscribeWindow::ConnectCommands() {
  companyPicker_ = new CompanyPicker(this,
                                     {ui_.initialsBox, ui_.companyList, ui_.companySearchList, ui_.courierCodeBox,
                                      ui_.courierNameBox, ui_.hasChineseBox, ui_.statusBar},
                                     program_.services.messages, this);
  connect(ui_.numberBox, &MultiLineEditBox::RightMouseDown, this, &SubscribeWindow::NumberBox_RightMouseDown);
  batch_ = std::make_unique<BatchSubscribeCommand>(
      BatchSubscribeCommand::Controls{this, ui_.courierCodeBox, ui_.numberBox, ui_.statusBar},
      program_.services.messages, program_.background, BatchSubscribeCommand::RelaySender(program_.programFolder));
  connect(ui_.subscribeButton, &QPushButton::clicked, this, &SubscribeWindow::SubscribeButton_Clicked);
}

void SubscribeWindow::Created() {
  // Without a courier list the company table stays as it was, but the list is still refreshed.
  if (program_.courierList) program_.courierList->LoadInto(ui_.companyList->Table());
  ui_.companyList->Model().RefreshNow();
}

bool SubscribeWindow::CanBeClosed() {
  // Hiding and refusing keeps the window and its number box alive, so reopening shows the same
  // contents.
  hide();
  return false;
}

void SubscribeWindow::SubscribeButton_Clicked() { batch_->SubscribeButton_Clicked(); }
void SubscribeWindow::NumberBox_RightMouseDown() { PopupAtPointer(ui_.numberMenu); }
void SubscribeWindow::RangeInputMenu_Selected() {
  // Opens a modal range window that is given the number box to write into.
  RangeInputWindow::OpenModal(this, ui_.numberBox, program_.services.messages, program_.background,
                             QStringLiteral("RangeInputWindow"));
}
void SubscribeWindow::ClearNumbersMenu_Selected() { ui_.numberBox->SetText(""); }
void SubscribeWindow::CopyAllMenu_Selected() { program_.services.clipboard->SetText(ui_.numberBox->Text()); }

}  // namespace zentrova
