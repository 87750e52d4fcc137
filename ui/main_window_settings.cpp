// Loading the main window from Pagrove.ini and saving it back at close.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "engine/batch_run.h"
#include "shell/app_paths.h"
#include "shell/settings.h"
#include "ui/main_window.h"

namespace pagrove {

void MainWindow::loadSettings() {
    const LoadedSettings loaded = readSettings(settingsFilePath());
    if (!loaded.notice.isEmpty()) showMessage(MessageKind::Warning, loaded.notice);
    const Settings& settings = loaded.values;
    setOuterSize(settings.width, settings.height);
    m_log->setVisible(settings.logShown);
    m_detailsButton->setText(settings.logButtonCaption);

    for (int index = 0; index < kSlotCount; ++index) {
        QCheckBox* box = m_rows[index].mainSwitch;
        const bool on = settings.downloadSlots[index].enabled;
        if (box->isChecked() != on) {
            box->setChecked(on);
            applyRowState(index);
        }
    }
    for (int index = 0; index < kSlotCount; ++index) {
        const Slot& slot = settings.downloadSlots[index];
        const SlotRow& row = m_rows[index];
        row.url->setText(slot.url);
        row.saveFolder->setText(slot.saveFolder);
        row.fileName->setText(slot.fileName);
        row.imageSwitch->setChecked(slot.withImages);
    }
    m_logToFile = settings.options.logToFile;
    m_trayMode = settings.options.trayMode;
    applyConnectionSettings(settings, m_batch->http());
    m_batch->setOfflineImages(settings.options.offlineImages);
}

void MainWindow::saveSettings() {
    // An unattended run leaves the file as it was, however the window comes to close.
    if (m_unattendedRun) return;
    Settings settings;
    const QSize outer = outerSize();
    settings.height = outer.height();
    settings.width = outer.width();
    settings.logShown = !m_log->isHidden();
    settings.logButtonCaption = m_detailsButton->text();
    for (int num = 1; num <= kSlotCount; ++num) settings.downloadSlots[num - 1] = slot(num);
    const QString notice = writeSettings(settingsFilePath(), settings, SettingsWriter::Close);
    if (!notice.isEmpty()) showMessage(MessageKind::Warning, notice);
}

}  // namespace pagrove
