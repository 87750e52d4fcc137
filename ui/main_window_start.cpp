// Start-up of the main window.
#include <QCoreApplication>

#include <QCheckBox>
#include <QLineEdit>

#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/run_view.h"

namespace pagrove {

bool MainWindow::start(const QStringList& arguments) {
    return guardHandler(this, [&] {
        loadSettings();
        if (m_trayMode) enterTrayMode(true);
        m_slots->synchroniseRows();
        clearLog();
        // Tray mode without a tray: the window shows, and says why.
        if (m_trayMode && m_showsAtStart) {
            appendLog(kNoTrayNotice);
            m_noTraySaid = true;
        }
        m_runView->emptyBars();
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

void MainWindow::focusFirstSlot() {
    QWidget* first = urlField(1)->isEnabled() ? static_cast<QWidget*>(urlField(1)) : mainSwitch(1);
    // As after Tab: the styles draw the focus frame (until the mouse is used, see eventFilter).
    setAttribute(Qt::WA_KeyboardFocusChange);
    first->setFocus(Qt::OtherFocusReason);
}

}  // namespace pagrove
