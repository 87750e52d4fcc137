#pragma once

#include <functional>
#include <optional>

#include <QStringList>

#include "engine/net/http_client.h"
#include "engine/run/run_host.h"
#include "engine/run/run_summary.h"
#include "engine/save/save_guard.h"

namespace pagrove {

// The batch run over the switched-on slots, in slot order: each slot's page, then its images
// when its image switch is on and the page was saved. Owns the HTTP client, whose events it
// passes to the host (log lines, the transfer bar) for as long as it lives, runs or not.
class BatchRun {
public:
    // Writes the run's log lines to the log file; returns a notice to show as a warning when it
    // left the file alone, else an empty text. Errors pass out.
    using LogWriter = std::function<QString(const QStringList& lines)>;

    explicit BatchRun(RunHost& host);
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    HttpClient& http() { return m_http; }

    // Asks the run under way (or the next one, if none is) to stop at its next safe point:
    // between stages, before a request, or inside a transfer. Callable from any thread. The
    // stopped run keeps the earlier copies of its files, says in its summary where it stopped,
    // writes the log file as a finished run does and raises nothing.
    void requestCancel() {
        m_cancel = true;
        m_http.wakeUp();
    }
    // How the last run ended ("完了：保存 4 件、失敗 1 件", "中止：…"); empty when no slot was on or
    // an error ended it.
    const QString& outcome() const { return m_outcome; }
    bool lastRunStopped() const { return m_stopped; }

    // Saved pages are to show their images offline (OPTION/offline): handed to the image stage.
    void setOfflineImages(bool on) { m_offlineImages = on; }
    bool offlineImages() const { return m_offlineImages; }

    // The whole run. With a writer, the log is written once the last slot is done (not when
    // no slot is on). The host ends the run on every path; the connection is closed after
    // that; an error then passes out.
    void run(const LogWriter& writeLog = {});

    // The two stages of slot num on their own, with the slot's values as the host gives them
    // now: false when the page stage refused the slot or found no page. The image stage
    // resolves against pageAddress, by default the slot's URL. No image is saved over a page
    // saved since the run began (or, outside a run, since this object was made).
    bool runPageStage(int num);
    void runImageStage(int num, const QString& pageAddress = QString());

private:
    // Passes a stage's lines and messages on to the host, keeping the lines.
    class StageRelay : public StageHost {
    public:
        explicit StageRelay(BatchRun& run) : m_run(run) {}
        void appendLog(const QString& line) override;
        void showMessage(MessageKind kind, const QString& text) override;
        void stageProgress(int done, int total) override;

    private:
        BatchRun& m_run;
    };

    void runStages();
    // The summary's lines, the outcome on the stage label, then the log file.
    void finish(const LogWriter& writeLog);
    std::optional<QString> pageStage(int num);
    void throwIfCancelled(int num);
    void transferBegins(qint64 total);
    void transferAdvanced(qint64 done);

    RunHost& m_host;
    QStringList m_logLines;         // since the current or last run began
    QList<SavedPage> m_savedPages;  // likewise
    int m_progressShift = 0;        // keeps transfers of 2 GiB and more within an int
    CancelFlag m_cancel{false};
    RunSummary m_summary;
    int m_currentSlot = 0;  // the slot under way, or the next to begin
    QString m_outcome;
    bool m_stopped = false;
    bool m_offlineImages = false;
    StageRelay m_relay{*this};
    HttpClient m_http;  // last: its events reach the members above
};

}  // namespace pagrove
