// The options and information dialogs, opened from the main window.
#include "engine/run/batch_run.h"
#include "shell/app_paths.h"
#include "shell/settings.h"
#include "ui/about_dialog.h"
#include "ui/main_window.h"
#include "ui/modal.h"
#include "ui/options_dialog.h"
#include "ui/tray_controller.h"
#include "ui/version_line.h"

namespace pagrove {

// The dialog shows what the settings file says, not the running flags.
void MainWindow::openOptions() {
    OptionsDialog dialog(readSettings(settingsFilePath()).values.options, this);
    dialog.setTrayAvailable(m_tray->trayAvailable());
    connect(&dialog, &OptionsDialog::optionsApplied, this, &MainWindow::applyOptions);
    runModal(dialog);
}

void MainWindow::applyOptions(const OptionValues& values) {
    m_logToFile = values.logToFile;
    m_trayMode = values.trayMode;
    // Said once: a close will end the program after all.
    if (m_trayMode && !m_tray->trayAvailable() && !m_noTraySaid) {
        m_noTraySaid = true;
        appendLog(OptionsDialog::kNoTrayWarning);
    }
    m_batch->http().setHttpsEnabled(values.https);
    m_batch->setOfflineImages(values.offlineImages);
}

void MainWindow::openAbout() {
    AboutDialog dialog(this);
    dialog.setVersionLine(versionLine(buildVersion()));
    runModal(dialog);
}

}  // namespace pagrove
