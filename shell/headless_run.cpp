/*
 * Runs the batch on a QtCore application and turns its outcome into an exit status. The settings
 * read from the file feed both the batch and the host that hands out its slots. Log lines,
 * messages and a final error all go to one run report, which gives the status.
 */
#include "shell/headless_run.h"

#include <QCoreApplication>

#include "engine/net/curl_global.h"
#include "engine/run/batch_run.h"
#include "shell/app_paths.h"
#include "shell/log_file.h"
#include "shell/message_text.h"
#include "shell/run_report.h"
#include "shell/settings.h"

namespace pagrove {

namespace {

// Runs the batch for the slots of Pagrove.ini and hands what it says to the run report; there
// is nothing to show progress on.
class ConsoleHost : public RunHost {
public:
    ConsoleHost(const Settings& settings, RunReport& report) : m_settings(settings), m_report(report) {}

    void appendLog(const QString& line) override { m_report.logLine(line); }
    void showMessage(MessageKind kind, const QString& text) override {
        // Warnings count too: a notice from reading the settings marks a failed stage, though the
        // batch still starts.
        m_report.stageFailed();
        m_report.printMessage(messageTitle(kind), text);
    }
    // Slot numbers start at 1, so slot 1 is element 0.
    Slot slot(int num) const override { return m_settings.downloadSlots.at(num - 1); }

private:
    const Settings& m_settings;
    RunReport& m_report;
};

}  // namespace

int runHeadless(int& argc, char** argv) {
    CurlGlobal curl;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pagrove"));
    LoadedSettings loaded;
    RunReport report;
    // The host refers to loaded.values, so the assignment inside the try block reaches it; a copy
    // would keep the defaults.
    ConsoleHost host(loaded.values, report);
    try {
        loaded = readSettings(settingsFilePath());
        if (!loaded.notice.isEmpty()) host.showMessage(MessageKind::Warning, loaded.notice);
        BatchRun batch(host);
        applyConnectionSettings(loaded.values, batch.http());
        batch.setOfflineImages(loaded.values.options.offlineImages);
        batch.run(logFileWriter(loaded.values.options.logToFile));
    } catch (...) {
        report.printMessage(defaultErrorTitle(), defaultErrorText(currentErrorText()));
        report.runEnded();
    }
    return report.exitStatus();
}

}  // namespace pagrove
