#include <QApplication>

#include "engine/curl_global.h"
#include "ui/main.h"

int main(int argc, char* argv[]) {
    pagrove::CurlGlobal curl;
    QApplication app(argc, argv);
    TF_main window;
    window.show();
    return app.exec();
}
