/*
 * Paints text given as GBK, line by line on LF, with no background of its own. Lines are spaced by
 * the smaller of the font's line spacing and an equal share of the height. FitTextInto shrinks the
 * font until the widest line fits.
 */
#include "ui/controls/transparent_label.h"

#include <QPainter>
#include <QStringList>
#include <algorithm>

#include "ui/controls/gbk_text.h"

namespace zentrova {

TransparentLabel::TransparentLabel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
}

std::string TransparentLabel::Text() const { return ToGbk(text_); }

void TransparentLabel::SetText(std::string_view gbk) {
  text_ = FromGbk(gbk);
  update();
}

int TransparentLabel::TextWidth() const {
  const QFontMetrics metrics(font());
  int widest = 0;
  for (const QString& line : text_.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

void TransparentLabel::FitTextInto(int width) {
  constexpr int kSmallestFace = 9;
  QFont face = font();
  // A font set in points reports pixelSize -1; it is turned into its real pixel size so that
  // stepping down by one works.
  if (face.pixelSize() < 0) face.setPixelSize(QFontInfo(face).pixelSize());
  // Each step sets the font, so TextWidth measures the new face. Text that already fits leaves the
  // font untouched, and at 9 pixels the loop stops even if the text is still too wide.
  while (TextWidth() > width && face.pixelSize() > kSmallestFace) {
    face.setPixelSize(face.pixelSize() - 1);
    setFont(face);
  }
}

void TransparentLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const QStringList lines = text_.split(QLatin1Char('\n'));
  const QFontMetrics metrics(font());
  // A label 24 high with two lines and a spacing of 15 gets a step of 12. The step never drops
  // below 1.
  const int step = std::max(1, std::min(metrics.lineSpacing(), height() / static_cast<int>(lines.size())));
  // Center the block vertically; glyphs may reach a pixel into the next line's leading.
  int top = std::max(0, (height() - step * static_cast<int>(lines.size())) / 2);
  for (const QString& line : lines) {
    QRect row(0, top, width(), step);
    // TextDontClip lets glyphs spill past the step-high row into the next one.
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line);
    top += step;
  }
}

}  // namespace zentrova
