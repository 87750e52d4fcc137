#include "engine/page_download.h"

#include <QFileInfo>
#include <QLocale>

#include "engine/error.h"
#include "engine/http_address.h"
#include "engine/http_client.h"
#include "engine/log_text.h"
#include "engine/replacing_file.h"
#include "engine/save_guard.h"
#include "engine/slot.h"
#include "engine/stage_host.h"
#include "engine/uri_parts.h"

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

// A refusal's second line: which slot, and the value it refused.
QString slotLine(int num, const QString& value) {
    return QStringLiteral("\r\n[%1] %2")
        .arg(num)
        .arg(value.isEmpty() ? QStringLiteral("（空欄）") : escapeControls(value));
}

bool hasWebScheme(const QString& address) {
    return address.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
           address.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

}  // namespace

const QString kWebSchemeNeeded = QStringLiteral("http:// または https:// で始まるアドレスを入力してください");

QString saveFolderRefusal(int num, const QString& folder) {
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return {};
    return QStringLiteral("保存フォルダが見つかりません。") + slotLine(num, folder);
}

QString fileNameRefusal(int num, const QString& folder, const QString& fileName) {
    if (!fileName.isEmpty()) return {};
    return QStringLiteral("保存ファイル名が指定されていません。") + slotLine(num, joinSavePath(folder, QString()));
}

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

    for (const QString& refusal :
         {saveFolderRefusal(num, slot.saveFolder), fileNameRefusal(num, slot.saveFolder, fileName)}) {
        if (refusal.isEmpty()) continue;
        host.showMessage(MessageKind::Error, refusal);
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

    // Without its scheme an address is no slot's business of guessing; the other slots go on.
    if (!hasWebScheme(inputAddress)) {
        host.appendLog(QStringLiteral("[失敗] ") + escapeControls(inputAddress) + QStringLiteral(": ") +
                       kWebSchemeNeeded);
        host.showMessage(MessageKind::Error, kWebSchemeNeeded + slotLine(num, inputAddress));
        return std::nullopt;
    }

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
