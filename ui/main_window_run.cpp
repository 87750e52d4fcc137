// The batch run over the ten slots, its progress display and the client's events.
#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "engine/http_client.h"
#include "engine/image_download.h"
#include "engine/page_download.h"
#include "shell/app_paths.h"
#include "shell/log_file.h"
#include "ui/main_window.h"

namespace pagrove {

void MainWindow::runDownloads() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    clearLog();
    m_transferProgress->setValue(0);
    m_overallProgress->setValue(0);
    setStageLabel(QStringLiteral("ダウンロード"));

    const auto cleanUp = [this] {
        m_transferProgress->setValue(m_transferProgress->maximum());
        m_overallProgress->setValue(m_overallProgress->maximum());
        QApplication::restoreOverrideCursor();
        m_http->Disconnect();
    };
    try {
        int stages = 0;
        for (const SlotRow& row : m_rows) {
            if (!row.mainSwitch->isChecked()) continue;
            ++stages;
            if (row.imageSwitch->isChecked()) ++stages;
        }
        if (stages > 0) {
            m_overallProgress->setMaximum(stages);
            for (int num = 1; num <= kSlotCount; ++num) {
                if (!mainSwitch(num)->isChecked()) continue;
                setStageLabel(QStringLiteral("[%1]HTMLダウンロード").arg(num));
                m_transferProgress->setValue(0);
                repaintNow();
                const bool saved = downloadPage(num);
                m_overallProgress->setValue(m_overallProgress->value() + 1);
                if (saved && imageSwitch(num)->isChecked()) imageStage(num);
            }
            if (m_logToFile) {
                const QString notice = writeLogFile(logFilePath(), m_logLines);
                if (!notice.isEmpty()) showMessage(MessageKind::Warning, notice);
            }
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}

bool MainWindow::downloadPage(int num) {
    const SlotValues slot{num, urlField(num)->text(), saveFolderField(num)->text(), fileNameField(num)->text()};
    return pagrove::downloadPage(slot, *m_http, *this, m_openFile);
}

void MainWindow::imageStage(int num) {
    setStageLabel(QStringLiteral("[%1]Imageダウンロード").arg(num));
    m_transferProgress->setValue(0);
    repaintNow();
    downloadImages(num);
    m_overallProgress->setValue(m_overallProgress->value() + 1);
}

void MainWindow::downloadImages(int num) {
    const SlotValues slot{num, urlField(num)->text(), saveFolderField(num)->text(), fileNameField(num)->text()};
    pagrove::downloadImages(slot, *m_http, *this, m_openFile);
}

void MainWindow::onWorkBegin(qint64 total) {
    m_progressShift = 0;
    while ((total >> m_progressShift) > std::numeric_limits<int>::max()) ++m_progressShift;
    // Qt shows an empty range as a moving busy bar; an unknown size stays an empty bar instead.
    m_transferProgress->setMaximum(qMax(1, static_cast<int>(total >> m_progressShift)));
}

void MainWindow::onWork(qint64 done) {
    const qint64 scaled = done >> m_progressShift;
    m_transferProgress->setValue(static_cast<int>(qMin<qint64>(scaled, std::numeric_limits<int>::max())));
    repaintNow();
}

}  // namespace pagrove
