#pragma once

#include <array>
#include <mutex>
#include <vector>

#include <QPointer>
#include <QStringList>

#include "engine/run/run_host.h"

class QObject;

namespace pagrove {

// Stands between a batch run and the window it runs for. Called on the window's thread it
// passes every call straight on. Called on a worker thread it hands the window's thread what
// the run reports, in order: log lines and progress are queued (consecutive log lines go
// together, a bar's positions in a row keep only the last), a message box blocks the run until
// the user has closed it, and the slots are the ones taken when the run began.
class RunRelay : public RunHost {
public:
    // The window's widgets live in context's thread; window is called there.
    RunRelay(RunHost& window, QObject* context);

    // The slots as the window shows them now, kept for a run on another thread.
    void takeSlots();
    // Passes on whatever the worker reported and the window's thread has not shown yet.
    void deliverPending();

    void appendLog(const QString& line) override;
    void showMessage(MessageKind kind, const QString& text) override;
    Slot slot(int num) const override;
    void runStarted() override;
    void stageStarted(const QString& label) override;
    void overallRange(int stages) override;
    void overallDone(int stages) override;
    void transferRange(int maximum) override;
    void transferDone(int value) override;
    void runEnded() override;

private:
    struct Update {
        enum class Kind { Log, RunStarted, Stage, OverallRange, OverallDone, TransferRange, TransferDone, RunEnded };
        Kind kind;
        int value = 0;
        QStringList lines;  // Log: the lines; Stage: the label
    };

    bool onWindowThread() const;
    // On the window's thread: applies at once. Elsewhere: queues, merging with the update before.
    void relay(Update update);
    void apply(const Update& update);

    RunHost& m_window;
    QPointer<QObject> m_context;
    std::array<Slot, kSlotCount> m_slots;

    std::mutex m_mutex;
    std::vector<Update> m_pending;  // guarded by m_mutex
};

}  // namespace pagrove
