/*
 * Carries a run's reports to the window's thread, whichever thread they come from. The reporting
 * methods wrap their arguments in an Update and pass it to relay(), which applies it at once on
 * the window's thread or queues it under m_mutex elsewhere. deliverPending() empties that queue,
 * and apply() turns each entry back into a call on the window. Messages and slots take their own
 * paths, since one must wait for the user and the other returns a value.
 */
#include "ui/run_relay.h"

#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace pagrove {

RunRelay::RunRelay(RunHost& window, QObject* context) : m_window(window), m_context(context) {}

void RunRelay::takeSlots() {
    // Slots are numbered from 1, the array from 0. slot() reads this array without a lock, so it
    // must be filled before the worker starts.
    for (int num = 1; num <= kSlotCount; ++num) m_slots[num - 1] = m_window.slot(num);
}

bool RunRelay::onWindowThread() const { return QThread::currentThread() == m_context->thread(); }

void RunRelay::relay(Update update) {
    if (onWindowThread()) {
        // Reports still queued by the worker are older, so they go first.
        deliverPending();
        apply(update);
        return;
    }
    std::lock_guard lock(m_mutex);
    const bool wasEmpty = m_pending.empty();
    if (!wasEmpty) {
        Update& last = m_pending.back();
        // Merging only with the last entry keeps the order: Log A, Log B, TransferDone 10,
        // TransferDone 40, Log C becomes Log A+B, TransferDone 40, Log C.
        if (last.kind == update.kind && update.kind == Update::Kind::Log) {
            last.lines += update.lines;
            return;
        }
        if (last.kind == update.kind && update.kind == Update::Kind::TransferDone) {
            last.value = update.value;
            return;
        }
    }
    m_pending.push_back(std::move(update));
    // A queue that already held entries has a delivery posted, so three updates queued before the
    // window's thread gets to run cost one posted call.
    if (wasEmpty)
        QMetaObject::invokeMethod(
            m_context, [this] { deliverPending(); }, Qt::QueuedConnection);
}

void RunRelay::deliverPending() {
    std::vector<Update> updates;
    {
        std::lock_guard lock(m_mutex);
        // The swap keeps the lock short. Updates are applied after it is released, so the worker
        // can go on queuing and window code may call back into the relay without deadlock.
        updates.swap(m_pending);
    }
    for (const Update& update : updates) apply(update);
}

void RunRelay::apply(const Update& update) {
    switch (update.kind) {
    case Update::Kind::Log:
        for (const QString& line : update.lines) m_window.appendLog(line);
        break;
    case Update::Kind::RunStarted: m_window.runStarted(); break;
    case Update::Kind::Stage: m_window.stageStarted(update.lines.value(0)); break;
    case Update::Kind::OverallRange: m_window.overallRange(update.value); break;
    case Update::Kind::OverallDone: m_window.overallDone(update.value); break;
    case Update::Kind::TransferRange: m_window.transferRange(update.value); break;
    case Update::Kind::TransferDone: m_window.transferDone(update.value); break;
    case Update::Kind::RunEnded: m_window.runEnded(); break;
    }
}

void RunRelay::appendLog(const QString& line) { relay({Update::Kind::Log, 0, {line}}); }

void RunRelay::showMessage(MessageKind kind, const QString& text) {
    // A blocking queued call to one's own thread would deadlock, hence the direct path here.
    if (onWindowThread()) {
        deliverPending();
        m_window.showMessage(kind, text);
        return;
    }
    // The box is modal for the run as well: the worker waits until the user has closed it.
    QMetaObject::invokeMethod(
        m_context,
        [this, kind, &text] {
            // The log lines and progress that came before the message are shown first. Capturing
            // text by reference works because the caller is blocked until this lambda has
            // returned.
            deliverPending();
            m_window.showMessage(kind, text);
        },
        Qt::BlockingQueuedConnection);
}

Slot RunRelay::slot(int num) const {
    if (onWindowThread()) return m_window.slot(num);
    // at() throws std::out_of_range for a number outside 1 to kSlotCount.
    return m_slots.at(num - 1);
}

void RunRelay::runStarted() { relay({Update::Kind::RunStarted, 0, {}}); }
void RunRelay::stageStarted(const QString& label) { relay({Update::Kind::Stage, 0, {label}}); }
void RunRelay::overallRange(int stages) { relay({Update::Kind::OverallRange, stages, {}}); }
void RunRelay::overallDone(int stages) { relay({Update::Kind::OverallDone, stages, {}}); }
void RunRelay::transferRange(int maximum) { relay({Update::Kind::TransferRange, maximum, {}}); }
void RunRelay::transferDone(int value) { relay({Update::Kind::TransferDone, value, {}}); }
void RunRelay::runEnded() { relay({Update::Kind::RunEnded, 0, {}}); }

}  // namespace pagrove
