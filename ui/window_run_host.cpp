/*
 * Forwards a batch run's calls to the run view, the slot panel and the message box, and copies log
 * lines and failures to the report when one is set. The run's only state here is the
 * application-wide wait cursor, which runStarted puts up and runEnded takes down.
 */
#include "ui/window_run_host.h"

#include <QApplication>

#include "shell/run_report.h"
#include "ui/message_box.h"
#include "ui/run_view.h"
#include "ui/slot_panel.h"

namespace pagrove {

WindowRunHost::WindowRunHost(QWidget& window, const SlotPanel& panel, RunView& view)
    : m_window(window), m_slots(panel), m_view(view) {}

void WindowRunHost::appendLog(const QString& line) {
    m_view.appendLog(line);
    if (m_runReport) m_runReport->logLine(line);
}

void WindowRunHost::showMessage(MessageKind kind, const QString& text) {
    // Runs for whatever kind is passed, and before the box is shown.
    if (m_runReport) m_runReport->stageFailed();
    showMessageBox(&m_window, kind, text);
}

Slot WindowRunHost::slot(int num) const { return m_slots.slot(num); }

void WindowRunHost::runStarted() {
    // Qt stacks override cursors, so each runStarted needs exactly one runEnded.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_view.clearLog();
    m_view.emptyBars();
}

void WindowRunHost::stageStarted(const QString& label) { m_view.setStageLabel(label); }
void WindowRunHost::overallRange(int stages) { m_view.setOverallRange(stages); }
void WindowRunHost::overallDone(int stages) { m_view.setOverallDone(stages); }
void WindowRunHost::transferRange(int maximum) { m_view.setTransferRange(maximum); }
void WindowRunHost::transferDone(int value) { m_view.setTransferDone(value); }

void WindowRunHost::runEnded() {
    m_view.fillBars();
    QApplication::restoreOverrideCursor();
}

}  // namespace pagrove
