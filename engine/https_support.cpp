/*
 * Turns libcurl's TLS error codes into messages that name the host, and picks a trust store file
 * from the environment. tlsFailureText chooses the sentence by the curl code and consults
 * certificateReason, which reads OpenSSL's verdict, only when the peer failed verification. An
 * empty text means the code is not among the TLS failures listed here.
 */
#include "engine/https_support.h"

namespace pagrove {

namespace {

// OpenSSL's certificate verdicts (X509_V_ERR_*) that a user meets in practice.
QString certificateReason(long verifyResult, const QString& curlText) {
    // A listed verdict wins over curlText. With 0 (chain accepted) or an unlisted number, the
    // wording of curlText decides, and it is passed on unchanged unless it mentions the host name.
    switch (verifyResult) {
    case 9:  // X509_V_ERR_CERT_NOT_YET_VALID
        return QStringLiteral("it is not valid yet");
    case 10:  // X509_V_ERR_CERT_HAS_EXPIRED
        return QStringLiteral("it has expired");
    case 18:  // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
        return QStringLiteral("it is self-signed");
    case 19:  // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
        return QStringLiteral("its chain ends in a self-signed certificate that is not trusted");
    case 2:   // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
    case 20:  // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
    case 21:  // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
        return QStringLiteral("it is issued by an unknown certificate authority");
    case 23:  // X509_V_ERR_CERT_REVOKED
        return QStringLiteral("it has been revoked");
    case 62:  // X509_V_ERR_HOSTNAME_MISMATCH
        return QStringLiteral("it is issued for another host name");
    default: break;
    }
    // libcurl checks the host name itself, after OpenSSL has accepted the chain.
    if (curlText.contains(QStringLiteral("host name")))
        return QStringLiteral("it is issued for another host name (%1)").arg(curlText);
    return curlText;
}

}  // namespace

QByteArray trustStoreFromEnvironment() {
    // The order sets the precedence: CURL_CA_BUNDLE wins when both are set. A variable set to
    // nothing counts as unset, so the next one is tried.
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty()) return value;
    }
    return {};
}

QString tlsFailureText(CURLcode code, long verifyResult, const QString& host, const QString& curlText) {
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
        // One arg() call fills both places in a single pass, so a "%2" inside host is not
        // replaced. With verifyResult 10 the text ends in "refused: it has expired".
        return QStringLiteral("Certificate of %1 refused: %2").arg(host, certificateReason(verifyResult, curlText));
    case CURLE_SSL_CONNECT_ERROR: return QStringLiteral("TLS handshake with %1 failed: %2").arg(host, curlText);
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("Trust store for %1 could not be read: %2").arg(host, curlText);
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT: return QStringLiteral("TLS connection to %1 failed: %2").arg(host, curlText);
    default: return {};
    }
}

}  // namespace pagrove
