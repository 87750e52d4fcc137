#include <QApplication>

#include "ui/main.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pagrove"));
    QApplication::setQuitOnLastWindowClosed(false);
    TF_main window;
    window.FormCreate(QApplication::arguments());
    if (window.showMainWindowFlag()) window.show();
    return app.exec();
}
