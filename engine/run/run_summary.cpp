/*
 * Turns the events of a batch run into result lines and a total. pageStageStarted() opens an entry
 * and the calls after it write to the last one, so stages must report in the order they run. While
 * there is no entry, the note and mark calls do nothing. Without clear() before a new run, its
 * slots would join the earlier ones.
 */
#include "engine/run/run_summary.h"

#include "engine/run/image_download.h"

namespace pagrove {

namespace {

// The first line of a box or a log line, without its closing full stop.
QString firstSentence(const QString& text) {
    QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    while (line.endsWith(u'。') || line.endsWith(u'．') || line.endsWith(u'.')) line.chop(1);
    return line;
}

}  // namespace

RunSummary::SlotResult RunSummary::resultFor(int num) {
    SlotResult result;
    result.num = num;
    return result;
}

void RunSummary::clear() {
    m_slots.clear();
    m_stopped = false;
}

void RunSummary::pageStageStarted(int num) { m_slots.push_back(resultFor(num)); }

void RunSummary::pageSaved() {
    if (!m_slots.empty()) m_slots.back().pageSaved = true;
}

void RunSummary::imageStageStarted() {
    if (!m_slots.empty()) m_slots.back().imageStage = true;
}

// Lines count only once the page is saved and the image stage has begun, so the page stage's log
// can't alter the image counts.
void RunSummary::noteLine(const QString& line) {
    if (m_slots.empty() || !m_slots.back().pageSaved) return;
    SlotResult& slot = m_slots.back();
    if (!slot.imageStage) return;
    if (line.startsWith(QStringLiteral("[成功]"))) {
        ++slot.imagesSaved;
    } else if (line.startsWith(QStringLiteral("[失敗]"))) {
        ++slot.imagesFailed;
    } else if (isImageFailureLine(line) && slot.problem.isEmpty()) {
        slot.problem = firstSentence(line);  // the images could not be looked for
    }
}

// The first problem stays: a later box can't replace the cause already noted.
void RunSummary::noteMessage(const QString& text) {
    if (m_slots.empty() || !m_slots.back().problem.isEmpty()) return;
    m_slots.back().problem = firstSentence(text);
}

void RunSummary::stoppedAt(int num) {
    // Between slots the last entry belongs to a finished one: with 3 last, stoppedAt(4) adds an
    // entry for 4 and leaves 3 as it was.
    if (m_slots.empty() || m_slots.back().num != num) m_slots.push_back(resultFor(num));
    m_slots.back().stopped = true;
    m_stopped = true;
}

QString RunSummary::lineOf(const SlotResult& slot) const {
    const QString head = QStringLiteral("[%1] ").arg(slot.num);
    // Checked first, so a stopped slot shows neither its problem nor its image counts.
    if (slot.stopped)
        return head + (slot.pageSaved ? QStringLiteral("ページ保存・画像の取得を中止しました")
                                      : QStringLiteral("中止しました"));
    if (!slot.pageSaved) return head + (slot.problem.isEmpty() ? QStringLiteral("保存できませんでした") : slot.problem);
    if (!slot.imageStage) return head + QStringLiteral("ページ保存");
    if (!slot.problem.isEmpty())
        return head + QStringLiteral("ページ保存・画像を取得できませんでした（%1）").arg(slot.problem);
    QString line = head + QStringLiteral("ページ保存・画像 %1 件").arg(slot.imagesSaved);
    if (slot.imagesFailed > 0) line += QStringLiteral("（失敗 %1 件）").arg(slot.imagesFailed);
    return line;
}

QStringList RunSummary::lines() const {
    QStringList lines;
    for (const SlotResult& slot : m_slots) lines.append(lineOf(slot));
    return lines;
}

QString RunSummary::total() const {
    int saved = 0;
    int failed = 0;
    for (const SlotResult& slot : m_slots) {
        if (slot.pageSaved) {
            ++saved;
        } else if (!slot.stopped) {
            // A slot stopped before its page was saved counts as neither; failed images don't make
            // a slot fail.
            ++failed;
        }
    }
    return QStringLiteral("%1：保存 %2 件、失敗 %3 件")
        .arg(m_stopped ? QStringLiteral("中止") : QStringLiteral("完了"))
        .arg(saved)
        .arg(failed);
}

}  // namespace pagrove
