// The program's own pictures, drawn at run time: the window and tray icon and
// the thin strip under the query button.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace zentrova {

QPixmap ParcelPicture(int size);  // a parcel with its tape, `size` pixels square
QIcon ProgramIcon();
QPixmap PictureStrip(int width, int height);

}  // namespace zentrova
