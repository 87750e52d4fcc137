// Loading the main window from Pagrove.ini and saving it back at close.
#include <QCheckBox>
#include <QLineEdit>

#include "engine/batch_run.h"
#include "shell/app_paths.h"
#include "shell/settings.h"
#include "ui/main_window.h"
#include "ui/run_view.h"

namespace pagrove {

void MainWindow::loadSettings() {
    const LoadedSettings loaded = readSettings(settingsFilePath());
    if (!loaded.notice.isEmpty()) showMessage(MessageKind::Warning, loaded.notice);
    const Settings& settings = loaded.values;
    setOuterSize(settings.width, settings.height);
    m_runView->setLogShown(settings.logShown);
    m_runView->setDetailsCaption(settings.logButtonCaption);

    for (int index = 0; index < kSlotCount; ++index)
        m_slots->setSwitchedOn(index, settings.downloadSlots[index].enabled);
    for (int num = 1; num <= kSlotCount; ++num) {
        const SlotSettings& slot = settings.downloadSlots[num - 1];
        urlField(num)->setText(slot.url);
        saveFolderField(num)->setText(slot.saveFolder);
        fileNameField(num)->setText(slot.fileName);
        imageSwitch(num)->setChecked(slot.getImage);
    }
    m_logToFile = settings.logOutput;
    m_trayMode = settings.appStyle;
    applyConnectionSettings(settings, m_batch->http());
    m_batch->setOfflineImages(settings.offlineImages);
}

void MainWindow::saveSettings() {
    // An unattended run leaves the file as it was, however the window comes to close.
    if (m_unattendedRun) return;
    Settings settings;
    const QSize outer = outerSize();
    settings.height = outer.height();
    settings.width = outer.width();
    settings.logShown = m_runView->logShown();
    settings.logButtonCaption = m_runView->detailsCaption();
    for (int num = 1; num <= kSlotCount; ++num) {
        SlotSettings& slot = settings.downloadSlots[num - 1];
        slot.enabled = mainSwitch(num)->isChecked();
        slot.url = urlField(num)->text();
        slot.saveFolder = saveFolderField(num)->text();
        slot.fileName = fileNameField(num)->text();
        slot.getImage = imageSwitch(num)->isChecked();
    }
    const QString notice = writeSettings(settingsFilePath(), settings, SettingsWriter::Close);
    if (!notice.isEmpty()) showMessage(MessageKind::Warning, notice);
}

}  // namespace pagrove
