#pragma once

#include <array>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "engine/run/run_host.h"

namespace pagrove::test {

// Stands in for the window or the console, so that a stage or a whole run can be tested on
// the engine alone: it hands out the slots set on it and records every call.
class RecordingHost : public RunHost {
public:
    struct Message {
        MessageKind kind;
        QString text;
    };

    RecordingHost();

    // Slot num (1 to kSlotCount) as its row would show it at the run.
    void setSlot(int num, const QString& url, const QString& saveFolder, const QString& fileName, bool enabled = true,
                 bool withImages = false);
    void setSwitches(int num, bool enabled, bool withImages);

    QStringList log;                  // every line, the client's connection lines included
    QList<Message> messages;          // every box, in order
    QList<QPair<int, int>> progress;  // stage progress: done of total
    // The run's calls in order, the log apart ("start", "stage <label>", "overall of <n>",
    // "overall <n>", "transfer of <n>", "transfer at <n>", "<kind>: <text>" for a box, "end").
    // Consecutive transfer positions count as their last one: how many pieces a body comes
    // in is up to the network.
    QStringList events;
    qsizetype logAtStart = -1;  // the log's size when the run started, and when it ended
    qsizetype logAtEnd = -1;

    QStringList messageTexts() const;

    Slot slot(int num) const override;
    void appendLog(const QString& line) override;
    void showMessage(MessageKind kind, const QString& text) override;
    void stageProgress(int done, int total) override;
    void runStarted() override;
    void stageStarted(const QString& label) override;
    void overallRange(int stages) override;
    void overallDone(int stages) override;
    void transferRange(int maximum) override;
    void transferDone(int value) override;
    void runEnded() override;

private:
    std::array<Slot, kSlotCount> m_slots;
};

// The lines the client logs about its connection ("… と接続中。", "接続。", "チャンク開始", the
// closing lines): whether and where they come is the client's business, not a stage's.
bool isConnectionLine(const QString& line);
QStringList withoutConnectionLines(const QStringList& log);

}  // namespace pagrove::test
