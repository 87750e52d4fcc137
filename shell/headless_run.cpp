#include "shell/headless_run.h"

#include <QCoreApplication>
#include <QFileDevice>

#include "engine/curl_global.h"
#include "engine/http_client.h"
#include "engine/image_download.h"
#include "engine/page_download.h"
#include "engine/run_host.h"
#include "shell/app_paths.h"
#include "shell/console.h"
#include "shell/exit_status.h"
#include "shell/log_file.h"
#include "shell/message_text.h"
#include "shell/settings.h"

namespace pagrove {

namespace {

// Prints what the run reports and remembers whether anything failed.
class ConsoleHost : public RunHost {
public:
    void appendLog(const QString& line) override {
        if (line.startsWith(QStringLiteral("[失敗]"))) m_somethingFailed = true;
        m_logLines.append(line);
        printLogLine(line);
    }
    void showMessage(MessageKind kind, const QString& text) override {
        m_somethingFailed = true;
        printMessageLine(messageTitle(kind), text);
    }
    void repaintNow() override {}

    bool somethingFailed() const { return m_somethingFailed; }
    const QStringList& logLines() const { return m_logLines; }

private:
    bool m_somethingFailed = false;
    QStringList m_logLines;
};

// The slots in order, each page then its images when the page was saved, the log file once
// every slot is done; the connection is closed on every path.
void runSlots(const Settings& settings, HttpClient& http, ConsoleHost& host) {
    QFileDevice* openFile = nullptr;
    bool anySlot = false;
    try {
        for (int num = 1; num <= Settings::kSlotCount; ++num) {
            const SlotSettings& slot = settings.downloadSlots[num - 1];
            if (!slot.enabled) continue;
            anySlot = true;
            const SlotValues values{num, slot.url, slot.saveFolder, slot.fileName};
            if (downloadPage(values, http, host, openFile) && slot.getImage)
                downloadImages(values, http, host, openFile);
        }
        if (anySlot && settings.logOutput) {
            const QString notice = writeLogFile(logFilePath(), host.logLines());
            if (!notice.isEmpty()) host.showMessage(MessageKind::Warning, notice);
        }
    } catch (...) {
        http.Disconnect();
        throw;
    }
    http.Disconnect();
}

}  // namespace

int runHeadless(int& argc, char** argv) {
    CurlGlobal curl;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pagrove"));
    ConsoleHost host;
    try {
        HttpClient http;
        http.OnStatus = [&host](const QString& line) { host.appendLog(line); };
        const LoadedSettings loaded = readSettings(settingsFilePath());
        if (!loaded.notice.isEmpty()) host.showMessage(MessageKind::Warning, loaded.notice);
        http.setStallTimeout(loaded.values.stallTimeout);
        http.setHttpsEnabled(loaded.values.httpsEnabled);
        runSlots(loaded.values, http, host);
    } catch (...) {
        printMessageLine(defaultErrorTitle(), defaultErrorText(currentErrorText()));
        return kExitRunEnded;
    }
    return host.somethingFailed() ? kExitSomethingFailed : kExitAllSaved;
}

}  // namespace pagrove
