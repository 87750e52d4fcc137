// Loading the main window from Pagrove.ini and saving it back at close.
#include "engine/run/batch_run.h"
#include "shell/app_paths.h"
#include "shell/settings.h"
#include "ui/main_window.h"
#include "ui/run_view.h"
#include "ui/slot_panel.h"

namespace pagrove {

// Values are applied even when reading brought a notice: the warning is shown first, then the
// window, the slots and the batch take whatever came back. start() calls this before it looks at
// m_trayMode, which is set here.
void MainWindow::loadSettings() {
    const LoadedSettings loaded = readSettings(settingsFilePath());
    if (!loaded.notice.isEmpty()) showMessage(MessageKind::Warning, loaded.notice);
    const Settings& settings = loaded.values;
    setOuterSize(settings.width, settings.height);
    m_runView->setLogShown(settings.logShown);
    m_runView->setDetailsCaption(settings.logButtonCaption);

    for (int index = 0; index < kSlotCount; ++index)
        m_slots->setSwitchedOn(index, settings.downloadSlots[index].enabled);
    for (int index = 0; index < kSlotCount; ++index) m_slots->showValues(index, settings.downloadSlots[index]);
    m_logToFile = settings.options.logToFile;
    m_trayMode = settings.options.trayMode;
    applyConnectionSettings(settings, m_batch->http());
    m_batch->setOfflineImages(settings.options.offlineImages);
}

void MainWindow::saveSettings() {
    // An unattended run leaves the file as it was, however the window comes to close.
    if (m_unattendedRun) return;
    // The size, the log display and the slots are filled in below; the options keep their
    // defaults, and SettingsWriter::Close tells writeSettings() which save this is.
    Settings settings;
    const QSize outer = outerSize();
    settings.height = outer.height();
    settings.width = outer.width();
    settings.logShown = m_runView->logShown();
    settings.logButtonCaption = m_runView->detailsCaption();
    // slot() counts from 1 and the array from 0, so slot(1) goes to downloadSlots[0]; the loading
    // loops pass the index from 0.
    for (int num = 1; num <= kSlotCount; ++num) settings.downloadSlots[num - 1] = m_slots->slot(num);
    const QString notice = writeSettings(settingsFilePath(), settings, SettingsWriter::Close);
    if (!notice.isEmpty()) showMessage(MessageKind::Warning, notice);
}

}  // namespace pagrove
