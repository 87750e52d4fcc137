// The window's side of the batch run: starting it, and showing its progress.
#include <exception>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>

#include "engine/batch_run.h"
#include "shell/log_file.h"
#include "ui/main_window.h"
#include "ui/run_relay.h"

namespace pagrove {

void MainWindow::runDownloads() {
    if (m_running) return;
    m_running = true;
    m_relay->takeSlots();
    QPointer<QWidget> focused = focusWidget();
    setRunControlsEnabled(false);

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

    setRunControlsEnabled(true);
    if (focused && focused->isEnabled()) focused->setFocus();
    m_running = false;
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    if (failure) std::rethrow_exception(failure);
}

// What the user could change a run with, or start a second one with. The log and the slot
// area still scroll.
void MainWindow::setRunControlsEnabled(bool enabled) {
    for (QWidget* control : std::initializer_list<QWidget*>{m_downloadButton, m_optionsButton, m_aboutButton,
                                                            m_switchBox, m_slotArea->widget(), m_detailsButton})
        control->setEnabled(enabled);
}

Slot MainWindow::slot(int num) const {
    return {urlField(num)->text(), saveFolderField(num)->text(), fileNameField(num)->text(),
            mainSwitch(num)->isChecked(), imageSwitch(num)->isChecked()};
}

void MainWindow::runStarted() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    clearLog();
    m_transferProgress->setValue(0);
    m_overallProgress->setValue(0);
}

void MainWindow::stageStarted(const QString& label) { setStageLabel(label); }

void MainWindow::overallRange(int stages) { m_overallProgress->setMaximum(stages); }

void MainWindow::overallDone(int stages) { m_overallProgress->setValue(stages); }

void MainWindow::transferRange(int maximum) {
    // Qt shows an empty range as a moving busy bar; an unknown size stays an empty bar instead.
    m_transferProgress->setMaximum(qMax(1, maximum));
}

void MainWindow::transferDone(int value) { m_transferProgress->setValue(value); }

void MainWindow::runEnded() {
    m_transferProgress->setValue(m_transferProgress->maximum());
    m_overallProgress->setValue(m_overallProgress->maximum());
    QApplication::restoreOverrideCursor();
}

}  // namespace pagrove
