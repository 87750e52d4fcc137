/*
 * Chooses a certificate store from the environment and words TLS failures for the user.
 * trustStoreFromEnvironment() opens and inspects the named file before returning its path, so a
 * bad setting raises an Error up front. tlsFailureText() sorts libcurl's codes and, for a rejected
 * certificate, has certificateReason() turn OpenSSL's verdict into a short reason.
 */
#include "engine/net/https_support.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "engine/common/error.h"

namespace pagrove {

namespace {

// OpenSSL's certificate verdicts (X509_V_ERR_*) that a user meets in practice.
QString certificateReason(long verifyResult, const QString& curlText) {
    switch (verifyResult) {
    case 9:  // X509_V_ERR_CERT_NOT_YET_VALID
        return QStringLiteral("有効期間がまだ始まっていません");
    case 10:  // X509_V_ERR_CERT_HAS_EXPIRED
        return QStringLiteral("有効期限が切れています");
    case 18:  // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
        return QStringLiteral("自己署名の証明書です");
    case 19:  // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
        return QStringLiteral("信頼されていない自己署名の証明書で終わっています");
    case 2:   // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
    case 20:  // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
    case 21:  // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
        return QStringLiteral("発行した認証局が不明です");
    case 23:  // X509_V_ERR_CERT_REVOKED
        return QStringLiteral("失効しています");
    case 62:  // X509_V_ERR_HOSTNAME_MISMATCH
        return QStringLiteral("別のホスト名に発行されたものです");
    default: break;
    }
    // libcurl checks the host name itself, after OpenSSL has accepted the chain.
    if (curlText.contains(QStringLiteral("host name"))) return QStringLiteral("別のホスト名に発行されたものです");
    // Reached for verdicts not listed above; the message still carries libcurl's text in
    // parentheses, so the detail is not lost.
    return QStringLiteral("検証できません");
}

// Why the file cannot serve as a trust store; empty when it can.
QString unusableReason(const QByteArray& path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return QStringLiteral("読めません（%1）").arg(systemReason(errno));
    struct stat info {};
    // Asking the open descriptor rather than the path makes the answer describe the very file that
    // was opened.
    const bool known = ::fstat(fd, &info) == 0;
    // Saved before close(), which may overwrite errno.
    const int statError = errno;
    ::close(fd);
    if (!known) return QStringLiteral("読めません（%1）").arg(systemReason(statError));
    // A folder can be opened read-only without an error, so its type has to be tested separately.
    if (S_ISDIR(info.st_mode)) return QStringLiteral("フォルダです");
    if (!S_ISREG(info.st_mode)) return QStringLiteral("通常のファイルではありません");
    if (info.st_size == 0) return QStringLiteral("空のファイルです");
    return {};
}

}  // namespace

QByteArray trustStoreFromEnvironment() {
    // The order is the precedence. An unusable file in CURL_CA_BUNDLE raises at once;
    // SSL_CERT_FILE is not tried in its place.
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        QByteArray value = qgetenv(name);
        // A variable set to an empty value is treated like an unset one.
        if (value.isEmpty()) continue;
        const QString reason = unusableReason(value);
        if (!reason.isEmpty())
            throw Error(QStringLiteral("環境変数 %1 が指す %2 は証明書ストアとして使えません：%3")
                            .arg(QString::fromLatin1(name), QFile::decodeName(value), reason));
        // The raw bytes go back as they were read; decoding serves the error message only.
        return value;
    }
    return {};
}

QString tlsFailureText(CURLcode code, long verifyResult, const QString& host, const QString& curlText) {
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
        // The three texts go into one arg() call, which replaces all places in a single pass, so a
        // "%1" inside libcurl's text stays as it is. Verdict 10, for example, puts 有効期限が切れています
        // before the parentheses.
        return QStringLiteral("%1 の証明書を拒否しました：%2（%3）")
            .arg(host, certificateReason(verifyResult, curlText), curlText);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("%1 との TLS ハンドシェイクに失敗しました（%2）").arg(host, curlText);
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("%1 の証明書を確かめる証明書ストアを読めません（%2）").arg(host, curlText);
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
    case CURLE_SSL_CLIENTCERT: return QStringLiteral("%1 との TLS 接続に失敗しました（%2）").arg(host, curlText);
    // The empty text lets transferFailureCause() go on to its own list of codes.
    default: return {};
    }
}

}  // namespace pagrove
