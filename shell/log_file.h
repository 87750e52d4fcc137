#pragma once

#include <QStringList>

namespace pagrove {

// Replaces the file in one step with the lines, each ended by CR LF, in UTF-8 without a
// byte-order mark; on failure the earlier file stays and the error names the file and the
// reason. Returns the notice to show when the file is not a regular file (it is then left
// alone), else an empty text.
QString writeLogFile(const QString& path, const QStringList& lines);

}  // namespace pagrove
