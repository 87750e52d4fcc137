/*
 * Records the calls a run makes on its host, so that a test can compare them afterwards. Most
 * calls become text lines in one shared event list, which keeps their relative order, while log
 * lines and stage progress go to lists of their own. The slots must be set before the run asks for
 * them. Two free functions filter connection lines out of a log.
 */
#include "tests/support/recording_host.h"

namespace pagrove::test {

RecordingHost::RecordingHost() = default;

void RecordingHost::setSlot(int num, const QString& url, const QString& saveFolder, const QString& fileName,
                            bool enabled, bool withImages) {
    // Slots count from 1 and the array from 0. A number out of range, 0 included, makes at() throw
    // std::out_of_range instead of touching other memory.
    m_slots.at(num - 1) = {url, saveFolder, fileName, enabled, withImages};
}

void RecordingHost::setSwitches(int num, bool enabled, bool withImages) {
    m_slots.at(num - 1).enabled = enabled;
    m_slots.at(num - 1).withImages = withImages;
}

QStringList RecordingHost::messageTexts() const {
    QStringList texts;
    for (const Message& message : messages) texts << message.text;
    return texts;
}

Slot RecordingHost::slot(int num) const { return m_slots.at(num - 1); }

void RecordingHost::appendLog(const QString& line) { log << line; }

void RecordingHost::showMessage(MessageKind kind, const QString& text) {
    messages.append({kind, text});
    const char* name = kind == MessageKind::Error ? "error" : kind == MessageKind::Warning ? "warning" : "information";
    events << QStringLiteral("%1: %2").arg(QLatin1String(name), text);
}

void RecordingHost::stageProgress(int done, int total) { progress << qMakePair(done, total); }

void RecordingHost::runStarted() {
    events << QStringLiteral("start");
    // The index of the first line logged after the start, since lines logged earlier stay in the
    // list.
    logAtStart = log.size();
}

void RecordingHost::stageStarted(const QString& label) { events << QStringLiteral("stage ") + label; }

void RecordingHost::overallRange(int stages) { events << QStringLiteral("overall of %1").arg(stages); }

void RecordingHost::overallDone(int stages) { events << QStringLiteral("overall %1").arg(stages); }

void RecordingHost::transferRange(int maximum) { events << QStringLiteral("transfer of %1").arg(maximum); }

void RecordingHost::transferDone(int value) {
    // Positions 10 and 20 in a row leave just "transfer at 20"; with another event between them
    // both stay.
    if (!events.isEmpty() && events.last().startsWith(QStringLiteral("transfer at "))) events.removeLast();
    events << QStringLiteral("transfer at %1").arg(value);
}

void RecordingHost::runEnded() {
    events << QStringLiteral("end");
    logAtEnd = log.size();
}

bool isConnectionLine(const QString& line) {
    return line.endsWith(QStringLiteral("と接続中。")) || line == QStringLiteral("接続。") ||
           line == QStringLiteral("切断中。") || line == QStringLiteral("切断されました。") ||
           line.startsWith(QStringLiteral("ホスト名 ")) || line == QStringLiteral("チャンク開始");
}

QStringList withoutConnectionLines(const QStringList& log) {
    QStringList lines;
    for (const QString& line : log)
        if (!isConnectionLine(line)) lines << line;
    return lines;
}

}  // namespace pagrove::test
