#pragma once

#include <QDateTime>
#include <QString>

#include "engine/run_host.h"

namespace pagrove {

class HttpClient;

// Fetches the slot's page into its save folder. False when it refused the slot or found no
// page (it has told the user); errors of the encoder, the client and the file pass out.
bool downloadPage(const SlotValues& slot, HttpClient& http, StageHost& host);

// GET of the address into a temporary file that replaces path only when the body is complete.
void fetchIntoFile(HttpClient& http, const QString& address, const QString& path);

// Probe with HEAD and its one retry after a 302; true when the address answered.
// firstAttemptSucceeded receives whether "ServerResponseCode:" is to be logged, failure (when
// given) the first HEAD's error when the probe failed.
bool probeAddress(HttpClient& http, const QString& address, bool* firstAttemptSucceeded, QString* failure = nullptr);

// Leading and trailing blanks and control characters removed.
QString trimControls(const QString& text);
// Folder and file name joined with exactly one "/" between them.
QString joinSavePath(const QString& folder, const QString& fileName);
// The local short date and long time, the time left out at midnight.
QString logTimestamp(const QDateTime& now);

}  // namespace pagrove
