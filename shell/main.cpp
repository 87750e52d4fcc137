#include <QApplication>

#include "ui/main.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TF_main window;
    window.show();
    return app.exec();
}
