// The window's side of the batch run: starting it, and showing its progress.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>

#include "engine/batch_run.h"
#include "shell/log_file.h"
#include "ui/main_window.h"

namespace pagrove {

void MainWindow::runDownloads() { m_batch->run(logFileWriter(m_logToFile)); }

SlotState MainWindow::slot(int num) const {
    return {{num, urlField(num)->text(), saveFolderField(num)->text(), fileNameField(num)->text()},
            mainSwitch(num)->isChecked(),
            imageSwitch(num)->isChecked()};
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

void MainWindow::transferDone(int value) {
    m_transferProgress->setValue(value);
    // The transfer blocks the event loop: paint what is waiting to be painted, and take no
    // user input.
    if (isVisible()) QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

void MainWindow::runEnded() {
    m_transferProgress->setValue(m_transferProgress->maximum());
    m_overallProgress->setValue(m_overallProgress->maximum());
    QApplication::restoreOverrideCursor();
}

}  // namespace pagrove
