// A label without a background of its own. Its lines are packed to fit its
// height, as the small fonts of the window designs do: a two-line label 24
// pixels high shows both lines. Text in and out is GBK.
#pragma once

#include <QWidget>
#include <string>
#include <string_view>

namespace zentrova {

class TransparentLabel : public QWidget {
  Q_OBJECT
 public:
  explicit TransparentLabel(QWidget* parent = nullptr);

  std::string Text() const;
  void SetText(std::string_view gbk);
  QString text() const { return text_; }  // as shown (LF line ends)

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace zentrova
