// Start-up of the main window.
#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "ui/main.h"
#include "ui/message_box.h"

// Settings load first, so that the tray choice and the rows follow them.
bool TF_main::FormCreate(const QStringList& arguments) {
    return pagrove::guardHandler(this, [&] {
        loadSettings();
        if (bAppStyle) traySetUp(true);
        synchroniseRows();
        clearLog();
        ProgressBar1->setValue(0);
        ProgressBar2->setValue(0);
        // Element 0 is the program itself; the switch counts only as the first argument after it.
        if (arguments.size() > 1 && arguments.at(1) == QStringLiteral("-auto")) {
            m_unattendedRun = true;
            try {
                StartClick();
            } catch (...) {
                // The program runs on as if started without the switch.
                m_unattendedRun = false;
                // Passing the error on lets guardHandler report it and skips the quit below.
                throw;
            }
            // Queued, because quit() has no effect before the event loop runs.
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    });
}
