#pragma once

#include <QString>

namespace pagrove {

// What an unattended run ("-auto") reports, whichever front end runs it (the console without a
// display, the window on a display or on the offscreen platform): its log lines on standard
// output, the message boxes nobody sees on standard error, and from what it was told, the exit
// status (shell/exit_status.h).
class RunReport {
public:
    // A line of the activity log, printed; an image's failure line counts as a failure.
    void logLine(const QString& line);
    // A stage refused or failed and said so in a message box.
    void stageFailed() { m_somethingFailed = true; }
    // A message box that no window shows, as one line on standard error.
    void printMessage(const QString& title, const QString& text);
    // An error ended the run before it finished.
    void runEnded() { m_ended = true; }

    int exitStatus() const;

private:
    bool m_somethingFailed = false;
    bool m_ended = false;
};

}  // namespace pagrove
