#include "ui/form_look.h"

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
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    form->setPalette(pal);
}

}  // namespace pagrove
