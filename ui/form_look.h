#pragma once

#include <QFont>

class QLabel;
class QWidget;

namespace pagrove {

// The font the main window and the options dialog are laid out for: Tahoma, 11 px.
QFont formFont();

// The look every Pagrove window shares: the given font, and a background in the colour of
// a button face.
void applyFormLook(QWidget* form, const QFont& font);

// A label of the form, sized to its text.
QLabel* addLabel(QWidget* parent, const QString& text);

}  // namespace pagrove
