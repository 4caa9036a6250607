/*
 * Builds one sunken plain-text label per given width, followed by a stretch, and keeps the frame
 * along the bottom edge of its parent. It filters the parent's resize events and calls Dock on
 * each one. Text crosses the interface as GBK and is converted on the way in and out.
 */
#include "ui/controls/status_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "ui/controls/gbk_text.h"

namespace zentrova {

PartStatusBar::PartStatusBar(const std::vector<int>& widths, QWidget* parent) : QFrame(parent), widths_(widths) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 1, 2, 1);
  layout->setSpacing(2);
  for (int width : widths_) {
    auto* label = new QLabel(this);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setTextFormat(Qt::PlainText);
    // A negative width counts as 0; such a label stays hidden but still holds its text, so
    // PartText keeps working for it.
    label->setFixedWidth(std::max(width, 0));
    label->setVisible(width > 0);
    layout->addWidget(label);
    parts_.push_back(label);
  }
  layout->addStretch(1);
  // The height follows the font: a font 15 pixels high gives a 23-pixel bar.
  setFixedHeight(fontMetrics().height() + 8);
  // Without a parent there is no filter and Dock does nothing, so the caller places the bar.
  if (parent) parent->installEventFilter(this);
  Dock();
}

int PartStatusBar::PartWidth(int part) const {
  return part >= 0 && part < PartCount() ? widths_[static_cast<size_t>(part)] : 0;
}

std::string PartStatusBar::PartText(int part) const {
  return part >= 0 && part < PartCount() ? ToGbk(parts_[static_cast<size_t>(part)]->text()) : std::string();
}

void PartStatusBar::SetPartText(int part, std::string_view gbk) {
  if (part >= 0 && part < PartCount()) parts_[static_cast<size_t>(part)]->setText(FromGbk(gbk));
}

void PartStatusBar::Dock() {
  if (QWidget* window = parentWidget()) setGeometry(0, window->height() - height(), window->width(), height());
}

bool PartStatusBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) Dock();
  // The base result is returned, so the resize still reaches the parent.
  return QFrame::eventFilter(watched, event);
}

}  // namespace zentrova
