// The small fixed pictures of the shared forms, drawn at run time so that
// no image files need to ship with the programs: the suite's logo, the
// earth-and-moon picture of the About box, the test-build mark and the
// icon that the tray shows.
#pragma once
#include <QIcon>
#include <QPixmap>

namespace forms {
QPixmap LogoPicture(int size);
QPixmap EarthMoonPicture(int size);
QPixmap GlobePicture(int size);
// Marks a test build (a version whose first letter is lower case).
QPixmap TestBuildPicture(int size);
QIcon ApplicationIcon();
}  // namespace forms
