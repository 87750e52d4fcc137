#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

#include "engine/run/slot.h"
#include "engine/run/stage_host.h"

namespace pagrove {

class HttpClient;

// Fetches the page of slot num into its save folder and answers the address its images are
// resolved against: the slot's URL as entered, or where redirects led when they led elsewhere.
// Nothing when it refused the slot or found no page (it has told the user); errors of the
// encoder, the client and the file pass out.
std::optional<QString> downloadPage(int num, const Slot& slot, HttpClient& http, StageHost& host);

// GET of the address into a temporary file that replaces path only when the body is complete.
void fetchIntoFile(HttpClient& http, const QString& address, const QString& path);

// Probe with HEAD and its one retry after a 302 (never after a chain that reached the redirect
// limit); true when the address answered. firstAttemptSucceeded receives whether
// "ServerResponseCode:" is to be logged; failure, when given, why the first attempt failed
// (the cause alone, without the address).
bool probeAddress(HttpClient& http, const QString& address, bool* firstAttemptSucceeded, QString* failure = nullptr);

// Leading and trailing blanks and control characters removed.
QString trimControls(const QString& text);
// Folder and file name joined with exactly one "/" between them.
QString joinSavePath(const QString& folder, const QString& fileName);
// The local short date and long time, the time left out at midnight.
QString logTimestamp(const QDateTime& now);

}  // namespace pagrove
