// Start-up of the main window and the batch run.
#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "ui/main.h"
#include "ui/message_box.h"

bool TF_main::FormCreate(const QStringList& arguments) {
    return pagrove::guardHandler(this, [&] {
        loadSettings();
        if (bAppStyle) traySetUp(true);
        synchroniseRows();
        Memo1->clear();
        ProgressBar1->setValue(0);
        ProgressBar2->setValue(0);
        if (arguments.size() > 1 && arguments.at(1) == QStringLiteral("-auto")) {
            StartClick();
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    });
}

void TF_main::StartClick() {}
