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
  // Pixels the longest line of the text takes in the label's face.
  int TextWidth() const;
  // Where the text would not fit in `width` pixels, the face is made a pixel
  // smaller at a time (down to 9 pixels), so that nothing beside the label
  // covers it and the window's edge does not cut it.
  void FitTextInto(int width);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace zentrova
