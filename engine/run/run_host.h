#pragma once

#include <QString>

#include "engine/run/slot.h"
#include "engine/run/stage_host.h"

namespace pagrove {

// What the batch run needs from the window (or a headless runner) it runs for. All calls come
// from inside BatchRun's calls, on the thread that made them. A host must give the slots and
// take the log lines and messages (StageHost); the run's progress it may ignore: those calls
// do nothing unless overridden.
// (Nothing inline: the type's one home is the core library.)
class RunHost : public StageHost {
public:
    ~RunHost() override;
    // Slot num (1 to kSlotCount) as it is now.
    virtual Slot slot(int num) const = 0;
    // A run begins: the log is cleared, both bars are empty, the user waits.
    virtual void runStarted();
    // The text that says what the run is doing ("ダウンロード", "[3]HTMLダウンロード", ...).
    virtual void stageStarted(const QString& label);
    // The overall bar: the run's stage count (given only when there is a stage), then the
    // stages done so far.
    virtual void overallRange(int stages);
    virtual void overallDone(int stages);
    // The transfer bar, already scaled to int: its maximum when a body begins (0 when the
    // size is unknown), then the part of it taken so far.
    virtual void transferRange(int maximum);
    virtual void transferDone(int value);
    // The run is over, whether it ended normally or by an error: both bars are full and the
    // user no longer waits. Closing the connection may still log afterwards.
    virtual void runEnded();
};

}  // namespace pagrove
