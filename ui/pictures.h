// The program's own pictures: the window and tray icon and the thin strip
// under the query button, drawn at run time, and the tray menu's pictures,
// compiled in from resources/.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace zentrova {

QPixmap ParcelPicture(int size);  // a parcel with its tape, `size` pixels square
QIcon ProgramIcon();
QPixmap PictureStrip(int width, int height);

// The tray menu's picture strip holds six 16 x 16 images, magenta transparent.
inline constexpr int kTrayStripImages = 6;
// Image `index` (0 to 5) of the strip; a null pixmap for another index.
QPixmap TrayStripPicture(int index);

}  // namespace zentrova
