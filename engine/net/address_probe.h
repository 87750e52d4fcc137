#pragma once

#include <functional>

#include <QString>

namespace pagrove {

class HttpClient;
class HttpRequest;

// What may travel beside a probe's first HEAD (the page's GET on a stream of its own): sent is
// called once that HEAD is on its way, firstFailed as soon as it has failed, before the retry.
struct ProbeCompanion {
    std::function<void(HttpRequest& head)> sent;
    std::function<void()> firstFailed;
};

// Probe with HEAD and its one retry after a 302 (never after a chain that reached the redirect
// limit); true when the address answered. firstAttemptSucceeded receives whether
// "ServerResponseCode:" is to be logged; failure, when given, why the first attempt failed
// (the cause alone, without the address).
bool probeAddress(HttpClient& http, const QString& address, bool* firstAttemptSucceeded, QString* failure = nullptr,
                  const ProbeCompanion& companion = {});

}  // namespace pagrove
