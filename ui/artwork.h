#pragma once

#include <QIcon>
#include <QPixmap>

namespace pagrove {

// Pictures drawn by the program itself.
QPixmap titleBanner();     // 310 x 40, transparent
QPixmap downloadGlyph();   // 31 x 31
QIcon programIcon();

}  // namespace pagrove
