#pragma once

// Internal to the engine: what the client says when a transfer fails.

#include <QString>

#include "engine/net/curl_handle.h"
#include "engine/net/stall_watch.h"

namespace pagrove {

// What is known about a failed transfer besides libcurl's code.
struct TransferFacts {
    QString host;
    QString curlText;       // libcurl's own text for the failure
    long osError = 0;       // errno of a failed connect
    long verifyResult = 0;  // OpenSSL's verdict on the certificate chain
    StallWatch::Verdict verdict = StallWatch::Verdict::Waiting;
    long long limitSeconds = 0;  // the stall limit
    bool lookingUp = false;      // the host name was still being looked up
};

// The cause in the user's words, libcurl's text in parentheses where it adds detail.
QString transferFailureCause(CURLcode code, const TransferFacts& facts);

// The hint for an https address while https is off.
QString httpsOffCause();

}  // namespace pagrove
