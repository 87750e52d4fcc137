#include "engine/net/address_probe.h"

#include "engine/net/http_client.h"

namespace pagrove {

bool probeAddress(HttpClient& http, const QString& address, bool* firstAttemptSucceeded, QString* failure,
                  const ProbeCompanion& companion) {
    *firstAttemptSucceeded = false;
    try {
        http.head(address, companion.sent);
        *firstAttemptSucceeded = true;
        return true;
    } catch (const std::exception& error) {
        if (companion.firstFailed) companion.firstFailed();
        const auto* requestError = dynamic_cast<const RequestError*>(&error);
        if (failure) *failure = requestError ? requestError->cause() : QString::fromUtf8(error.what());
        // A chain that reached the limit has said all it will: no request to where it pointed.
        if (http.responseCode() != 302 || http.redirectLimitReached()) return false;
    }
    // Where the 302 pointed, resolved against the address that answered with it: a bare
    // "host/path" is never left for libcurl to guess a scheme for.
    const QString target = http.response().locationAddress;
    if (target.isEmpty()) return false;
    http.head(target);
    return true;
}

}  // namespace pagrove
