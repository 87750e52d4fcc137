#pragma once

#include <QString>

namespace pagrove {

class HttpClient;

// Probe with HEAD and its one retry after a 302 (never after a chain that reached the redirect
// limit); true when the address answered. firstAttemptSucceeded receives whether
// "ServerResponseCode:" is to be logged; failure, when given, why the first attempt failed
// (the cause alone, without the address).
bool probeAddress(HttpClient& http, const QString& address, bool* firstAttemptSucceeded, QString* failure = nullptr);

}  // namespace pagrove
