#pragma once

#include "engine/run/run_host.h"

class QWidget;

namespace pagrove {

class RunReport;
class RunView;
class SlotPanel;

// The main window as a batch run's host, on the window's thread (RunRelay brings the calls
// there): the slots as the slot panel shows them, log lines and bars to the run view, message
// boxes over the window, and for an unattended run, what its report needs.
class WindowRunHost : public RunHost {
public:
    WindowRunHost(QWidget& window, const SlotPanel& panel, RunView& view);

    // An unattended run hands every log line and every failure shown in a box to its report
    // (none: an ordinary start).
    void setRunReport(RunReport* report) { m_runReport = report; }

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
    QWidget& m_window;
    const SlotPanel& m_slots;
    RunView& m_view;
    RunReport* m_runReport = nullptr;
};

}  // namespace pagrove
