#include "ui/main.h"

TF_main::TF_main(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Pagrove"));
}
