/*
 * Wraps Qt's single-line and multi-line edit widgets so that texts cross in GBK through FromGbk
 * and ToGbk. Each box raises Changed for every user edit and exactly once per program write, and
 * raises FocusLost on any focus loss except one caused by a popup. The single-line box listens to
 * textEdited, which Qt does not raise for setText, so SetText emits Changed itself. The multi-line
 * box listens to textChanged and mutes it with programWrite_ while the program writes, then emits
 * once on its own. Its mime-data overrides keep data without text away from the base class.
 */
#include "ui/controls/edit_box.h"

#include <QFocusEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>

#include "ui/controls/gbk_text.h"

namespace zentrova {

namespace {
// A menu popping up does not take the focus from an edit box on the platform
// the windows were designed for, so it is not a lost focus here either.
bool CountsAsLostFocus(const QFocusEvent* event) { return event->reason() != Qt::PopupFocusReason; }
}  // namespace

EditBox::EditBox(QWidget* parent) : QLineEdit(parent) {
  // textEdited fires for the user's changes only; program writes raise Changed themselves.
  connect(this, &QLineEdit::textEdited, this, [this] { emit Changed(); });
}

std::string EditBox::Text() const { return ToGbk(text()); }

void EditBox::SetText(std::string_view gbk) {
  // setText raises no textEdited, so the emit below is the only Changed for this write, even when
  // the new text equals the old one.
  setText(FromGbk(gbk));
  emit Changed();
}

void EditBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (CountsAsLostFocus(event)) emit FocusLost();
}

MultiLineEditBox::MultiLineEditBox(QWidget* parent) : QPlainTextEdit(parent) {
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!programWrite_) emit Changed();
  });
}

std::string MultiLineEditBox::Text() const { return ToGbk(toPlainText()); }

void MultiLineEditBox::SetText(std::string_view gbk) { SetWidgetText(FromGbk(gbk)); }

void MultiLineEditBox::SetWidgetText(const QString& text) {
  // The flag silences the textChanged handler during setPlainText, so that the single emit below
  // is the only Changed, however many signals the write raises.
  programWrite_ = true;
  setPlainText(text);
  programWrite_ = false;
  emit Changed();
}

void MultiLineEditBox::AppendText(std::string_view gbk) {
  // Raised for the whole append so that the insert's textChanged adds no second Changed.
  programWrite_ = true;
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(FromGbk(gbk));
  // Setting the cursor is what moves the caret to the end; ensureCursorVisible then scrolls that
  // caret into view.
  setTextCursor(cursor);
  ensureCursorVisible();
  programWrite_ = false;
  emit Changed();
}

void MultiLineEditBox::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  if (CountsAsLostFocus(event)) emit FocusLost();
}

void MultiLineEditBox::mousePressEvent(QMouseEvent* event) {
  // Emitted before the base class handles the press, with the point in the box's own coordinates.
  if (event->button() == Qt::RightButton) emit RightMouseDown(event->position().toPoint());
  QPlainTextEdit::mousePressEvent(event);
}

bool MultiLineEditBox::canInsertFromMimeData(const QMimeData* source) const {
  // The null and hasText checks run first, so the base's own check never sees missing data or data
  // without text.
  return source != nullptr && source->hasText() && QPlainTextEdit::canInsertFromMimeData(source);
}

void MultiLineEditBox::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText()) return;
  QPlainTextEdit::insertFromMimeData(source);
}

// A negative value is taken as 0; the other three viewport margins are set to 0 by the same call.
void MultiLineEditBox::KeepBottomFree(int pixels) { setViewportMargins(0, 0, 0, std::max(pixels, 0)); }

}  // namespace zentrova
