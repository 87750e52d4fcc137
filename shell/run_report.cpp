/*
 * Prints an unattended run's lines and derives its exit status from two flags that nothing here
 * clears; an error that ended the run outranks any failure.
 */
#include "shell/run_report.h"

#include "engine/run/image_download.h"
#include "shell/console.h"
#include "shell/exit_status.h"

namespace pagrove {

void RunReport::logLine(const QString& line) {
    if (isImageFailureLine(line)) m_somethingFailed = true;
    printLogLine(line);
}

void RunReport::printMessage(const QString& title, const QString& text) { printMessageLine(title, text); }

int RunReport::exitStatus() const {
    if (m_ended) return kExitRunEnded;
    return m_somethingFailed ? kExitSomethingFailed : kExitAllSaved;
}

}  // namespace pagrove
