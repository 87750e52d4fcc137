/*
 * Drives the enabled slots in order through a page stage and an optional image stage, then reports
 * the result. What the stages and the HTTP client log goes through one relay, which keeps each
 * line for the log file, shows it to the summary and passes it to the host. Cancellation travels
 * as an exception from the stages up to run(), which turns it into a normal ending with a summary;
 * other errors end the run and pass out.
 */
#include "engine/run/batch_run.h"

#include <limits>

#include "engine/run/image_download.h"
#include "engine/run/page_download.h"

namespace pagrove {

namespace {

const QString kSummaryRule =
    QStringLiteral("------------------結果-------------------------------------------------------");

}  // namespace

void BatchRun::StageRelay::appendLog(const QString& line) {
    m_run.m_logLines.append(line);
    m_run.m_summary.noteLine(line);
    m_run.m_host.appendLog(line);
}

void BatchRun::StageRelay::showMessage(MessageKind kind, const QString& text) {
    m_run.m_summary.noteMessage(text);
    m_run.m_host.showMessage(kind, text);
}

void BatchRun::StageRelay::stageProgress(int done, int total) {
    m_run.m_host.transferRange(total);
    m_run.m_host.transferDone(done);
}

BatchRun::BatchRun(RunHost& host) : m_host(host) {
    m_http.setCancelFlag(&m_cancel);
    m_http.workBegins = [this](qint64 total) { transferBegins(total); };
    m_http.workAdvanced = [this](qint64 done) { transferAdvanced(done); };
    m_http.statusChanged = [this](const QString& text) { m_relay.appendLog(text); };
}

void BatchRun::run(const LogWriter& writeLog) {
    m_logLines.clear();
    m_savedPages.clear();
    m_summary.clear();
    m_currentSlot = 0;
    m_outcome.clear();
    m_stopped = false;
    m_host.runStarted();
    m_host.stageStarted(QStringLiteral("ダウンロード"));
    try {
        try {
            runStages();
        } catch (const RunCancelled&) {
            // Stopped on request: the earlier copy of the file under way is kept.
            m_stopped = true;
            m_summary.stoppedAt(m_currentSlot);
        }
        // Cleared here and not at the start of the run, so a request made while idle still reaches
        // the first enabled slot. With no slot enabled, the request is dropped here.
        m_cancel = false;
        finish(writeLog);
    } catch (...) {
        m_cancel = false;
        // finish() may have set the outcome before the log writer threw.
        m_outcome.clear();
        m_host.runEnded();
        m_http.disconnect();
        throw;
    }
    m_host.runEnded();
    m_http.disconnect();
}

void BatchRun::runStages() {
    // A slot with images counts twice: three enabled slots, two of them with images, make a range
    // of 5.
    int stages = 0;
    for (int num = 1; num <= kSlotCount; ++num) {
        const Slot slot = m_host.slot(num);
        if (!slot.enabled) continue;
        ++stages;
        if (slot.withImages) ++stages;
    }
    if (stages == 0) return;

    m_host.overallRange(stages);
    int done = 0;
    for (int num = 1; num <= kSlotCount; ++num) {
        if (!m_host.slot(num).enabled) continue;
        throwIfCancelled(num);
        m_summary.pageStageStarted(num);
        m_host.stageStarted(QStringLiteral("[%1]HTMLダウンロード").arg(num));
        m_host.transferDone(0);
        const std::optional<QString> pageAddress = pageStage(num);
        if (pageAddress) m_summary.pageSaved();
        m_host.overallDone(++done);
        if (!pageAddress || !m_host.slot(num).withImages) continue;
        throwIfCancelled(num);
        m_summary.imageStageStarted();
        m_host.stageStarted(QStringLiteral("[%1]Imageダウンロード").arg(num));
        m_host.transferDone(0);
        runImageStage(num, *pageAddress);
        m_host.overallDone(++done);
    }
}

void BatchRun::finish(const LogWriter& writeLog) {
    if (m_summary.empty()) return;
    m_outcome = m_summary.total();
    QStringList lines{QString(), kSummaryRule};
    lines << m_summary.lines() << m_outcome;
    for (const QString& line : std::as_const(lines)) {
        // Appended directly, not through the relay, so the summary does not read its own lines.
        // This comes before writeLog, so the log file holds them too.
        m_logLines.append(line);
        m_host.appendLog(line);
    }
    m_host.stageStarted(m_outcome);
    if (writeLog) {
        const QString notice = writeLog(m_logLines);
        if (!notice.isEmpty()) m_host.showMessage(MessageKind::Warning, notice);
    }
}

void BatchRun::throwIfCancelled(int num) {
    // Set before the flag is tested, so a stop between slots is reported at the slot about to
    // begin.
    m_currentSlot = num;
    if (m_cancel) throw RunCancelled();
}

std::optional<QString> BatchRun::pageStage(int num) {
    const Slot slot = m_host.slot(num);
    std::optional<QString> pageAddress = downloadPage(num, slot, m_http, m_relay);
    if (pageAddress) m_savedPages.append({num, joinSavePath(slot.saveFolder, trimControls(slot.fileName))});
    return pageAddress;
}

bool BatchRun::runPageStage(int num) { return pageStage(num).has_value(); }

void BatchRun::runImageStage(int num, const QString& pageAddress) {
    const Slot slot = m_host.slot(num);
    downloadImages(num, slot, pageAddress.isEmpty() ? slot.url : pageAddress, m_http, m_relay, m_offlineImages,
                   m_savedPages);
}

void BatchRun::transferBegins(qint64 total) {
    // The smallest shift that fits total into an int: 3 GiB (3221225472) gives shift 1 and a range
    // of 1610612736. transferAdvanced() uses the same shift, so both values stay in one unit.
    m_progressShift = 0;
    while ((total >> m_progressShift) > std::numeric_limits<int>::max()) ++m_progressShift;
    m_host.transferRange(static_cast<int>(total >> m_progressShift));
}

void BatchRun::transferAdvanced(qint64 done) {
    const qint64 scaled = done >> m_progressShift;
    // The clamp covers a transfer that outgrows its announced total: with total 0 the shift is 0,
    // and 3 GiB done would overflow an int.
    m_host.transferDone(static_cast<int>(qMin<qint64>(scaled, std::numeric_limits<int>::max())));
}

}  // namespace pagrove
