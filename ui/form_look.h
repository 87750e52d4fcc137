#pragma once

#include <QFont>

class QWidget;

namespace pagrove {

// The font the main window and the options dialog are laid out for: Tahoma, 11 px.
QFont formFont();

// The look every Pagrove window shares: the given font, and a background in the colour of
// a button face.
void applyFormLook(QWidget* form, const QFont& font);

}  // namespace pagrove
