#pragma once

#include <QDateTime>
#include <QString>

namespace pagrove {

// Text from the network made safe for a log line, a terminal or a message: every control
// character (C0, DEL, C1) becomes its percent-encoded UTF-8 bytes ("%0D", "%1B", "%C2%9B"),
// so no server can start a forged line or send an escape sequence. Everything else stays.
QString escapeControls(const QString& text);

// The local short date and long time, the time left out at midnight: the time stamp of a
// slot's lines in the log.
QString logTimestamp(const QDateTime& now);

}  // namespace pagrove
