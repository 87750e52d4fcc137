#pragma once

// Internal to the engine: what the client needs to speak https.

#include <QByteArray>
#include <QString>

#include "engine/net/curl_handle.h"

namespace pagrove {

// The trust store named by CURL_CA_BUNDLE, or else by SSL_CERT_FILE, as curl reads them;
// empty when neither is set, which leaves the system's store in place. Raises pagrove::Error
// naming the variable and the file when that is no regular, readable, non-empty file (a FIFO
// would hold the transfer beyond any limit).
QByteArray trustStoreFromEnvironment();

// A clear message for a failed secure connection to host: what failed and why, libcurl's
// text in parentheses. Empty when code is no TLS failure. verifyResult is OpenSSL's verdict on the certificate chain.
QString tlsFailureText(CURLcode code, long verifyResult, const QString& host, const QString& curlText);

}  // namespace pagrove
