#include "shell/headless_run.h"

#include <QCoreApplication>

#include "engine/batch_run.h"
#include "engine/curl_global.h"
#include "engine/image_download.h"
#include "shell/app_paths.h"
#include "shell/console.h"
#include "shell/exit_status.h"
#include "shell/log_file.h"
#include "shell/message_text.h"
#include "shell/settings.h"

namespace pagrove {

namespace {

// Runs the batch for the slots of Pagrove.ini, printing what it reports and remembering
// whether anything failed; there is nothing to show progress on.
class ConsoleHost : public RunHost {
public:
    explicit ConsoleHost(const Settings& settings) : m_settings(settings) {}

    void appendLog(const QString& line) override {
        if (isImageFailureLine(line)) m_somethingFailed = true;
        printLogLine(line);
    }
    void showMessage(MessageKind kind, const QString& text) override {
        m_somethingFailed = true;
        printMessageLine(messageTitle(kind), text);
    }
    SlotState slot(int num) const override {
        const SlotSettings& slot = m_settings.downloadSlots.at(num - 1);
        return {{num, slot.url, slot.saveFolder, slot.fileName}, slot.enabled, slot.getImage};
    }
    void runStarted() override {}
    void stageStarted(const QString&) override {}
    void overallRange(int) override {}
    void overallDone(int) override {}
    void transferRange(int) override {}
    void transferDone(int) override {}
    void runEnded() override {}

    bool somethingFailed() const { return m_somethingFailed; }

private:
    const Settings& m_settings;
    bool m_somethingFailed = false;
};

}  // namespace

int runHeadless(int& argc, char** argv) {
    CurlGlobal curl;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pagrove"));
    LoadedSettings loaded;
    ConsoleHost host(loaded.values);
    try {
        loaded = readSettings(settingsFilePath());
        if (!loaded.notice.isEmpty()) host.showMessage(MessageKind::Warning, loaded.notice);
        BatchRun batch(host);
        applyConnectionSettings(loaded.values, batch.http());
        batch.run(logFileWriter(loaded.values.logOutput));
    } catch (...) {
        printMessageLine(defaultErrorTitle(), defaultErrorText(currentErrorText()));
        return kExitRunEnded;
    }
    return host.somethingFailed() ? kExitSomethingFailed : kExitAllSaved;
}

}  // namespace pagrove
