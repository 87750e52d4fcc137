#pragma once

#include <QStringList>

namespace pagrove {

// Replaces the file with the lines, each ended by CR LF, in UTF-8 without a byte-order mark.
void writeLogFile(const QString& path, const QStringList& lines);

}  // namespace pagrove
