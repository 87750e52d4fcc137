#pragma once

#include <QString>

namespace pagrove {

// What an unattended run says on the terminal: log lines on standard output, message boxes
// and fatal errors on standard error, each line flushed at once. After a failed write (the
// reader closed the pipe; SIGPIPE is ignored) the stream gets no further lines.

// The log line as it is, then a line feed.
void printLogLine(const QString& line);

// A message box as one line: "<title>: <text>", the text's line breaks turned into blanks
// and its control characters escaped.
void printMessageLine(const QString& title, const QString& text);

// An error that ended the program before any box could show: "pagrove: <text>.".
void printFatalError(const QString& message);

// Drops the toolkit's own warnings (a missing XDG_RUNTIME_DIR, a tray the platform lacks)
// so standard error keeps only the program's lines; only a fatal one is said.
void keepToolkitQuiet();

// Drops the toolkit's warnings that say nothing to the user; the rest goes where it went.
void dropKnownToolkitNoise();

}  // namespace pagrove
