// Start-up of the main window.
#include <QApplication>
#include <QProgressBar>

#include "ui/main_window.h"
#include "ui/message_box.h"

namespace pagrove {

const QString MainWindow::kNoTrayNotice =
    QStringLiteral("システムトレイが見つからないため、メイン画面を表示しています（システムトレイで起動する）。");

bool MainWindow::start(const QStringList& arguments) {
    return guardHandler(this, [&] {
        loadSettings();
        if (m_trayMode) enterTrayMode(true);
        synchroniseRows();
        clearLog();
        // Tray mode without a tray: the window shows, and says why.
        if (m_trayMode && m_showsAtStart) appendLog(kNoTrayNotice);
        m_transferProgress->setValue(0);
        m_overallProgress->setValue(0);
        if (arguments.size() > 1 && arguments.at(1) == QStringLiteral("-auto")) {
            m_unattendedRun = true;
            try {
                runDownloads();
            } catch (...) {
                // The program runs on as if started without the switch.
                m_unattendedRun = false;
                throw;
            }
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    });
}

}  // namespace pagrove
