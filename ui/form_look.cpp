/*
 * Gives windows a common font and background, and builds labels that their parent widget owns and
 * deletes.
 */
#include "ui/form_look.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace pagrove {

QFont formFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    return font;
}

void applyFormLook(QWidget* form, const QFont& font) {
    form->setFont(font);
    form->setAutoFillBackground(true);
    QPalette pal = form->palette();
    // The colour is taken from the form's palette at this moment; a later palette change needs
    // another call.
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    form->setPalette(pal);
}

QLabel* addLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->adjustSize();
    return label;
}

}  // namespace pagrove
