#include "engine/run/page_download.h"

#include <QFileInfo>

#include "engine/common/error.h"
#include "engine/common/log_text.h"
#include "engine/net/address_probe.h"
#include "engine/net/http_address.h"
#include "engine/net/http_client.h"
#include "engine/page/uri_parts.h"
#include "engine/run/slot.h"
#include "engine/run/stage_host.h"
#include "engine/save/replacing_file.h"
#include "engine/save/save_guard.h"

namespace pagrove {

namespace {

const QString kHeaderRule =
    QStringLiteral("------------------HTMLDownLoad-----------------------------------------------");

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

QString joinSavePath(const QString& folder, const QString& fileName) {
    return folder.endsWith(QLatin1Char('/')) ? folder + fileName : folder + QLatin1Char('/') + fileName;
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
