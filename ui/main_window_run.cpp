// The window's side of the batch run: starting it on a worker thread and waiting for it.
#include <exception>
#include <memory>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include "engine/run/batch_run.h"
#include "shell/log_file.h"
#include "ui/main_window.h"
#include "ui/run_relay.h"
#include "ui/run_view.h"

namespace pagrove {

void MainWindow::runDownloads() {
    if (m_running) return;
    m_running = true;
    m_relay->takeSlots();
    QPointer<QWidget> focused = focusWidget();
    setRunControlsEnabled(false);
    showDownloadButtonRunning(true);

    std::exception_ptr failure;
    const BatchRun::LogWriter writeLog = logFileWriter(m_logToFile);
    std::unique_ptr<QThread> worker(QThread::create([this, &failure, &writeLog] {
        try {
            m_batch->run(writeLog);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // Every event loop leaves at once when the application quits; the run must still end
    // here, and its message boxes still need this thread.
    if (!worker->isFinished()) m_batch->requestCancel();
    while (!worker->isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker->wait();
    m_relay->deliverPending();

    showDownloadButtonRunning(false);
    setRunControlsEnabled(true);
    if (focused && focused->isEnabled()) focused->setFocus();
    m_running = false;
    if (!failure) tellOutcomeFromTray();
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    if (failure) std::rethrow_exception(failure);
}

void MainWindow::stopRun() {
    if (!m_running) return;
    m_batch->requestCancel();
    // Pressed once is enough: the button waits, disabled, for the run to reach its safe point.
    m_downloadButton->setEnabled(false);
}

void MainWindow::showDownloadButtonRunning(bool running) {
    m_downloadButton->setText(running ? QStringLiteral("中止") : QStringLiteral("ダウンロード"));
    m_downloadButton->setToolTip(running ? QStringLiteral("実行中のダウンロードを中止します。")
                                         : QStringLiteral("ダウンロードを実行します。"));
    m_downloadButton->setEnabled(true);
}

void MainWindow::tellOutcomeFromTray() {
    if (!m_trayMode || isVisible() || m_unattendedRun || m_batch->outcome().isEmpty()) return;
    m_tray->notify(m_batch->outcome());
}

// What the user could change a run with, or start a second one with. The log and the slot
// area still scroll; the download button stops the run.
void MainWindow::setRunControlsEnabled(bool enabled) {
    for (QWidget* control : {m_optionsButton, m_aboutButton}) control->setEnabled(enabled);
    m_slots->setEnabled(enabled);
    m_runView->detailsButton()->setEnabled(enabled);
}

}  // namespace pagrove
