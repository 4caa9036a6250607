/*
 * Draws the program's pictures with QPainter at run time and cuts the tray menu's images out of a
 * strip compiled in from resources/. ParcelPicture paints one parcel at any size, and ProgramIcon
 * gathers it at several sizes into one icon. PictureStrip fills a horizontal gradient.
 * TrayStripPicture converts the strip once, on its first call, and hands out square copies of it.
 */
#include "ui/pictures.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "resources/tray_strip.xpm"

namespace zentrova {

QPixmap ParcelPicture(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Every point and pen width is a fraction of the side, so the same drawing scales to each size;
  // e.g. at 32 pixels the outline pen is 1 pixel wide and the tape is 32 / 12, about 2.7 pixels.
  const qreal s = size;
  // Box front and lid in two browns, a tape across the lid and down the front.
  QPolygonF lid({{s * 0.10, s * 0.32}, {s * 0.50, s * 0.14}, {s * 0.90, s * 0.32}, {s * 0.50, s * 0.50}});
  QPolygonF left({{s * 0.10, s * 0.32}, {s * 0.50, s * 0.50}, {s * 0.50, s * 0.92}, {s * 0.10, s * 0.74}});
  QPolygonF right({{s * 0.50, s * 0.50}, {s * 0.90, s * 0.32}, {s * 0.90, s * 0.74}, {s * 0.50, s * 0.92}});
  painter.setPen(QPen(QColor(0x6b, 0x42, 0x1c), s / 32.0));
  painter.setBrush(QColor(0xe0, 0xa8, 0x60));
  painter.drawPolygon(lid);
  painter.setBrush(QColor(0xc8, 0x8a, 0x45));
  painter.drawPolygon(left);
  painter.setBrush(QColor(0xb0, 0x74, 0x36));
  painter.drawPolygon(right);
  painter.setPen(QPen(QColor(0x2f, 0x6f, 0xc0), s / 12.0, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(QPointF(s * 0.30, s * 0.23), QPointF(s * 0.70, s * 0.41));
  painter.drawLine(QPointF(s * 0.70, s * 0.41), QPointF(s * 0.70, s * 0.83));
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  // The icon holds one pixmap per size, so Qt can pick a drawn size for each place it shows the
  // icon instead of scaling a single image.
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(ParcelPicture(size));
  return icon;
}

QPixmap PictureStrip(int width, int height) {
  // A zero or negative size is raised to 1, so the painter always gets a pixmap of at least 1 x 1.
  QPixmap pixmap(std::max(width, 1), std::max(height, 1));
  QPainter painter(&pixmap);
  QLinearGradient gradient(0, 0, pixmap.width(), 0);
  gradient.setColorAt(0.0, QColor(0x2f, 0x6f, 0xc0));
  gradient.setColorAt(1.0, QColor(0xe0, 0xa8, 0x60));
  painter.fillRect(pixmap.rect(), gradient);
  return pixmap;
}

QPixmap TrayStripPicture(int index) {
  if (index < 0 || index >= kTrayStripImages) return {};
  // An image, not a pixmap: it may outlive the application object.
  static const QImage strip = [] {
    QImage image = QImage(kTrayStripXpm).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        // Any pixel whose colour is magenta becomes fully transparent, whatever its alpha.
        if ((line[x] & 0xFFFFFF) == 0xFF00FF) line[x] = qRgba(0, 0, 0, 0);
      }
    }
    return image;
  }();
  // Each image is as wide as the strip is tall, so image i starts at x = i * height; e.g. with
  // 16-pixel images, index 2 is the square at x 32. An empty strip, or one narrower than six
  // squares, gives a null pixmap.
  const int size = strip.height();
  if (size == 0 || strip.width() < size * kTrayStripImages) return {};
  return QPixmap::fromImage(strip.copy(index * size, 0, size, size));
}

}  // namespace zentrova
