#include "engine/page_download.h"

#include <QFileInfo>
#include <QLocale>

#include "engine/error.h"
#include "engine/http_client.h"
#include "engine/log_text.h"
#include "engine/replacing_file.h"
#include "engine/run_host.h"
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
        if (failure) *failure = QString::fromUtf8(error.what());
        if (http.responseCode() != 302) return false;
    }
    http.head(http.response().location);
    return true;
}

bool downloadPage(const SlotValues& slot, HttpClient& http, StageHost& host) {
    const QString fileName = trimControls(slot.fileName);
    const QString inputAddress = trimControls(slot.url);

    if (slot.saveFolder.isEmpty() || !QFileInfo(slot.saveFolder).isDir()) {
        host.showMessage(MessageKind::Error, QStringLiteral("保存フォルダが見つかりません。"));
        return false;
    }
    if (fileName.isEmpty()) {
        host.showMessage(MessageKind::Error, QStringLiteral("保存ファイル名が指定されていません。"));
        return false;
    }

    host.appendLog(QString());
    host.appendLog(QString());
    host.appendLog(kHeaderRule);
    host.appendLog(logTimestamp(QDateTime::currentDateTime()));
    host.appendLog(QStringLiteral("[ %1 ]を処理").arg(slot.num));

    const QString requestAddress = UriParts::urlEncode(inputAddress);

    bool firstAttempt = false;
    const bool found = probeAddress(http, requestAddress, &firstAttempt);
    if (firstAttempt) host.appendLog(QStringLiteral("ServerResponseCode:%1").arg(http.responseCode()));
    if (!found) {
        host.showMessage(MessageKind::Information,
                         QStringLiteral("指定したページまたはファイルが見つかりませんでした．"));
        return false;
    }

    const QString finalAddress = http.url();
    host.appendLog(QStringLiteral("入力URL：") + inputAddress);
    host.appendLog(QStringLiteral("実行URL：") + escapeControls(UriParts::urlDecode(finalAddress)));

    fetchIntoFile(http, finalAddress, joinSavePath(slot.saveFolder, fileName));
    return true;
}

void fetchIntoFile(HttpClient& http, const QString& address, const QString& path) {
    ReplacingFile file(path);
    http.get(address, file.device());
    file.commit();
}

}  // namespace pagrove
