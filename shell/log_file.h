#pragma once

#include <QStringList>

#include "engine/run/batch_run.h"

namespace pagrove {

// Replaces the file in one step with the lines, each ended by CR LF, in UTF-8 without a
// byte-order mark; on failure the earlier file stays and the error names the file and the
// reason. Returns the notice to show when the file is not a regular file (it is then left
// alone), else an empty text.
QString writeLogFile(const QString& path, const QStringList& lines);

// The batch run's log writer: into the log file beside the settings when logging is on,
// else none.
BatchRun::LogWriter logFileWriter(bool logToFile);

}  // namespace pagrove
