/*
 * Picks one sentence for a failed transfer in a fixed order: the stall watch's verdict on a
 * timeout, then the TLS texts, then a list of libcurl codes. The functions only read the facts
 * passed in, so the caller must have gathered host, errno and verdict beforehand.
 */
#include "engine/net/transfer_failure.h"

#include <cerrno>

#include <QRegularExpression>

#include "engine/common/error.h"
#include "engine/net/https_support.h"

namespace pagrove {

namespace {

const QString kTimeoutSetting = QStringLiteral("Pagrove.ini の [OPTION] timeout");

// Without a detail the cause stands alone, with no empty parentheses after it.
QString withDetail(const QString& cause, const QString& detail) {
    return detail.isEmpty() ? cause : cause + QStringLiteral("（%1）").arg(detail);
}

QString timedOutCause(const TransferFacts& facts) {
    // A trickle means that something did arrive, so it is told apart before the two cases of
    // silence, an unfinished lookup and a quiet connection.
    if (facts.verdict == StallWatch::Verdict::Trickling)
        return QStringLiteral("受信が遅すぎるため接続をあきらめました（%1 秒間の平均が毎秒 %2 バイト未満。%3）")
            .arg(facts.limitSeconds)
            .arg(StallWatch::kMinBytesPerSecond)
            .arg(kTimeoutSetting);
    if (facts.lookingUp)
        return QStringLiteral("ホスト名 %1 の解決が %2 秒以内に終わらなかったため、あきらめました（%3）")
            .arg(facts.host)
            .arg(facts.limitSeconds)
            .arg(kTimeoutSetting);
    return QStringLiteral("%1 秒間何も受信しなかったため接続をあきらめました（%2）")
        .arg(facts.limitSeconds)
        .arg(kTimeoutSetting);
}

}  // namespace

QString transferFailureCause(CURLcode code, const TransferFacts& facts) {
    // Both conditions are needed. A timeout while the verdict is Waiting did not come from the
    // stall watch and gets the general timeout text below; any other code keeps its own text
    // whatever the verdict.
    if (code == CURLE_OPERATION_TIMEDOUT && facts.verdict != StallWatch::Verdict::Waiting) return timedOutCause(facts);
    QString tlsText = tlsFailureText(code, facts.verifyResult, facts.host, facts.curlText);
    if (!tlsText.isEmpty()) return tlsText;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return withDetail(QStringLiteral("ホスト名 %1 が見つかりません").arg(facts.host), facts.curlText);
    case CURLE_COULDNT_CONNECT: {
        // libcurl's "after N ms" would make every such line differ from the last.
        static const QRegularExpression elapsed(QStringLiteral(" after \\d+ ms"));
        // Works on a copy: "port 80 after 12 ms: refused" becomes "port 80: refused", so repeated
        // failures read alike.
        QString detail = QString(facts.curlText).remove(elapsed);
        // A refusal has its own sentence, so the system's reason is not appended to it.
        if (facts.osError == ECONNREFUSED)
            return withDetail(QStringLiteral("%1 に接続を拒否されました").arg(facts.host), detail);
        // Zero means no errno is known, and then there is nothing to append.
        if (facts.osError != 0) detail += QStringLiteral(": ") + systemReason(int(facts.osError));
        return withDetail(QStringLiteral("%1 に接続できません").arg(facts.host), detail);
    }
    case CURLE_URL_MALFORMAT: return withDetail(QStringLiteral("アドレスの形式が正しくありません"), facts.curlText);
    case CURLE_GOT_NOTHING: return withDetail(QStringLiteral("サーバーが何も返さずに接続を閉じました"), facts.curlText);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return withDetail(QStringLiteral("通信中に接続が切れました"), facts.curlText);
    case CURLE_PARTIAL_FILE: return withDetail(QStringLiteral("本文の途中で接続が切れました"), facts.curlText);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        return withDetail(QStringLiteral("サーバーの応答を HTTP として読めません"), facts.curlText);
    case CURLE_OPERATION_TIMEDOUT: return withDetail(QStringLiteral("時間内に応答がありませんでした"), facts.curlText);
    // Codes without a sentence of their own still yield a message, with libcurl's text as the only
    // clue to the cause.
    default: return withDetail(QStringLiteral("通信に失敗しました"), facts.curlText);
    }
}

QString httpsOffCause() {
    return QStringLiteral(
        "IOHandler 値が無効です（https は設定で無効になっています。Pagrove.ini の [OPTION] で https=1 "
        "にすると有効になります）");
}

}  // namespace pagrove
