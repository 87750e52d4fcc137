#pragma once

#include <QIcon>
#include <QPixmap>

namespace pagrove {

// Pictures drawn by the program itself.
QPixmap titleBanner();    // 310 x 40, transparent
QPixmap downloadGlyph();  // 31 x 31
QIcon programIcon();
QPixmap makerBanner();  // 100 x 30: the maker's small banner

}  // namespace pagrove
