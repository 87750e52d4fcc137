#include "engine/run/page_download.h"

#include <QFileInfo>
#include <QLocale>

#include "engine/common/error.h"
#include "engine/net/http_address.h"
#include "engine/net/http_client.h"
#include "engine/common/log_text.h"
#include "engine/save/replacing_file.h"
#include "engine/save/save_guard.h"
#include "engine/run/slot.h"
#include "engine/run/stage_host.h"
#include "engine/page/uri_parts.h"

namespace pagrove {

namespace {

const QString kHeaderRule =
    QStringLiteral("------------------HTMLDownLoad-----------------------------------------------");

// The long time format without a time-zone name: hours, minutes and seconds only.
QString longTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

}  // namespace

QString trimControls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20) ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20) --end;
    return text.mid(begin, end - begin);
}

QString joinSavePath(const QString& folder, const QString& fileName) {
    return folder.endsWith(QLatin1Char('/')) ? folder + fileName : folder + QLatin1Char('/') + fileName;
}

QString logTimestamp(const QDateTime& now) {
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(now.date(), QLocale::ShortFormat);
    const QTime time = now.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0) return date;
    return date + QLatin1Char(' ') + locale.toString(time, longTimeFormat(locale));
}

bool probeAddress(HttpClient& http, const QString& address, bool* firstAttemptSucceeded, QString* failure) {
    *firstAttemptSucceeded = false;
    try {
        http.head(address);
        *firstAttemptSucceeded = true;
        return true;
    } catch (const std::exception& error) {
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

std::optional<QString> downloadPage(int num, const Slot& slot, HttpClient& http, StageHost& host) {
    const QString fileName = trimControls(slot.fileName);
    const QString inputAddress = trimControls(slot.url);

    if (slot.saveFolder.isEmpty() || !QFileInfo(slot.saveFolder).isDir()) {
        host.showMessage(MessageKind::Error, QStringLiteral("保存フォルダが見つかりません。"));
        return std::nullopt;
    }
    if (fileName.isEmpty()) {
        host.showMessage(MessageKind::Error, QStringLiteral("保存ファイル名が指定されていません。"));
        return std::nullopt;
    }
    if (const QString refusal = ownFileRefusal(joinSavePath(slot.saveFolder, fileName)); !refusal.isEmpty()) {
        host.showMessage(MessageKind::Error, refusal);
        return std::nullopt;
    }

    host.appendLog(QString());
    host.appendLog(QString());
    host.appendLog(kHeaderRule);
    host.appendLog(logTimestamp(QDateTime::currentDateTime()));
    host.appendLog(QStringLiteral("[ %1 ]を処理").arg(num));

    const QString requestAddress = UriParts::urlEncode(inputAddress);

    bool firstAttempt = false;
    QString failure;
    const bool found = probeAddress(http, requestAddress, &firstAttempt, &failure);
    if (firstAttempt) host.appendLog(QStringLiteral("ServerResponseCode:%1").arg(http.responseCode()));
    if (!found) {
        const QString cause = escapeControls(http.url()) + QStringLiteral(": ") + failure;
        host.appendLog(QStringLiteral("[失敗] ") + cause);
        host.showMessage(MessageKind::Information,
                         QStringLiteral("指定したページまたはファイルが見つかりませんでした．\r\n") + cause);
        return std::nullopt;
    }

    const QString finalAddress = http.url();
    host.appendLog(QStringLiteral("入力URL：") + inputAddress);
    host.appendLog(QStringLiteral("実行URL：") + escapeControls(UriParts::urlDecode(finalAddress)));

    fetchIntoFile(http, finalAddress, joinSavePath(slot.saveFolder, fileName));
    // A page's relative images belong to where it was fetched from, as a browser resolves them;
    // without a redirect the URL keeps its spelling as entered (unencoded) in the image lines.
    if (http.url() != shownAddress(requestAddress)) return http.url();
    return slot.url;
}

void fetchIntoFile(HttpClient& http, const QString& address, const QString& path) {
    ReplacingFile file(path);
    try {
        http.get(address, file.device());
    } catch (const StreamWriteError& failed) {
        throw Error(QStringLiteral("ファイル %1 に書き込めません。%2（%3）").arg(path, failed.reason(), address));
    }
    file.commit();
}

}  // namespace pagrove
