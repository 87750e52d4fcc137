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
#include "ui/main.h"

void TF_main::StartClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    clearLog();
    ProgressBar1->setValue(0);
    ProgressBar2->setValue(0);
    setStageLabel(QStringLiteral("ダウンロード"));

    // Shared by the normal and the failing path, so both bars end full even after an error.
    // Override cursors stack up in Qt, so the one set above must be taken off exactly once.
    const auto cleanUp = [this] {
        ProgressBar1->setValue(ProgressBar1->maximum());
        ProgressBar2->setValue(ProgressBar2->maximum());
        QApplication::restoreOverrideCursor();
        IdHTTP1->Disconnect();
    };
    try {
        // Counts the steps of the overall bar first: one for each switched-on slot and one more if
        // it also fetches images. Three slots on, two of them with images, give 5.
        int stages = 0;
        for (int num = 1; num <= kSlotCount; ++num) {
            if (!mainSwitch(num)->isChecked()) continue;
            ++stages;
            if (imageSwitch(num)->isChecked()) ++stages;
        }
        // With no slot on, the bar keeps its old maximum, since a range of 0 to 0 would show as
        // busy, and no log file is written.
        if (stages > 0) {
            ProgressBar2->setMaximum(stages);
            for (int num = 1; num <= kSlotCount; ++num) {
                if (!mainSwitch(num)->isChecked()) continue;
                setStageLabel(QStringLiteral("[%1]HTMLダウンロード").arg(num));
                ProgressBar1->setValue(0);
                repaintNow();
                const bool saved = HTMLDownLoad(num);
                ProgressBar2->setValue(ProgressBar2->value() + 1);
                // Images are fetched only for a page that was saved. Otherwise their step is left
                // out, and one slot with images stops at 1 of 2 until cleanUp fills the bar.
                if (saved && imageSwitch(num)->isChecked()) imageStage(num);
            }
            if (bLogOutput) {
                const QString notice = pagrove::writeLogFile(pagrove::logFilePath(), m_logLines);
                if (!notice.isEmpty()) showMessage(pagrove::MessageKind::Warning, notice);
            }
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}

bool TF_main::HTMLDownLoad(int Num) {
    const pagrove::SlotValues slot{Num, urlField(Num)->text(), saveFolderField(Num)->text(), fileNameField(Num)->text()};
    return pagrove::downloadPage(slot, *IdHTTP1, *this, AStream);
}

void TF_main::imageStage(int num) {
    setStageLabel(QStringLiteral("[%1]Imageダウンロード").arg(num));
    ProgressBar1->setValue(0);
    repaintNow();
    ImgDownLoad(num);
    ProgressBar2->setValue(ProgressBar2->value() + 1);
}

void TF_main::ImgDownLoad(int Num) {
    const pagrove::SlotValues slot{Num, urlField(Num)->text(), saveFolderField(Num)->text(), fileNameField(Num)->text()};
    pagrove::downloadImages(slot, *IdHTTP1, *this, AStream);
}

void TF_main::IdHTTP1WorkBegin(qint64 AWorkCountMax) {
    // Sizes beyond the range of int are halved until they fit: 3,000,000,000 needs a shift of 1
    // and gives a maximum of 1,500,000,000.
    m_progressShift = 0;
    while ((AWorkCountMax >> m_progressShift) > std::numeric_limits<int>::max()) ++m_progressShift;
    // Qt shows an empty range as a moving busy bar; an unknown size stays an empty bar instead.
    ProgressBar1->setMaximum(qMax(1, static_cast<int>(AWorkCountMax >> m_progressShift)));
}

void TF_main::IdHTTP1Work(qint64 AWorkCount) {
    // Uses the shift chosen in IdHTTP1WorkBegin, so value and maximum stay on one scale. The cap
    // keeps the cast in range if the count outgrows the announced size.
    const qint64 scaled = AWorkCount >> m_progressShift;
    ProgressBar1->setValue(static_cast<int>(qMin<qint64>(scaled, std::numeric_limits<int>::max())));
    repaintNow();
}

void TF_main::IdHTTP1Status(const QString& AStatusText) { appendLog(AStatusText); }
