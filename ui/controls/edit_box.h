// Edit boxes with the events the windows rely on: the changed event runs for
// every change a user makes and exactly once for every text the program writes
// (also when that text equals the old one), and a lost-focus event.
// Texts in and out are GBK; a multi-line box keeps CR LF line ends.
// Every text box of the windows is one of these two (a test walks them all):
// a multi-line box takes only data that holds text from a paste or a drop.
// A single-line box pastes through QClipboard::text, which gives an empty
// text for missing data or data without text, and inserts nothing then.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <string>
#include <string_view>

namespace zentrova {

class EditBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit EditBox(QWidget* parent = nullptr);

  std::string Text() const;
  // Writes the text and runs the changed event once.
  void SetText(std::string_view gbk);

 signals:
  void Changed();
  void FocusLost();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};

class MultiLineEditBox : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit MultiLineEditBox(QWidget* parent = nullptr);

  std::string Text() const;  // CR LF line ends
  void SetText(std::string_view gbk);
  // The same write of a text already in the widget's form (FromGbk of the
  // program's text), which a worker may build off the UI thread.
  void SetWidgetText(const QString& text);
  // Puts the text after the last character, moves the caret to the end and
  // scrolls it into view; runs the changed event once.
  void AppendText(std::string_view gbk);
  // Keeps the lowest `pixels` of the box free of text, for controls that lie
  // over its lower edge: the text scrolls above them, never under them.
  void KeepBottomFree(int pixels);

 signals:
  void Changed();
  void FocusLost();
  // The right button went down over the box (before any menu of its own).
  void RightMouseDown(QPoint position);

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // Qt 6.4 reads the first format of pasted data without looking whether it
  // has one, and crashes on a clipboard whose owner has gone or offers
  // nothing: data without text (or no data) inserts nothing here.
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  bool programWrite_ = false;
};

}  // namespace zentrova
