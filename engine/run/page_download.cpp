#include "engine/run/page_download.h"

#include <functional>
#include <memory>

#include <QFileInfo>

#include "engine/common/error.h"
#include "engine/common/log_text.h"
#include "engine/net/address_probe.h"
#include "engine/net/http_address.h"
#include "engine/net/http_client.h"
#include "engine/page/uri_parts.h"
#include "engine/run/page_get_ahead.h"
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

// Runs the GET of address into the file at path; a body that cannot be written says where.
void saveBody(const QString& path, const QString& address, const std::function<void()>& fetch) {
    try {
        fetch();
    } catch (const StreamWriteError& failed) {
        throw Error(QStringLiteral("ファイル %1 に書き込めません。%2（%3）").arg(path, failed.reason(), address));
    }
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
    const QString path = joinSavePath(slot.saveFolder, fileName);

    // Over HTTP/2 the page's GET goes out beside its probe, one round trip sooner; it is used
    // only where it is the very request that would have followed the probe.
    std::unique_ptr<PageGetAhead> ahead = PageGetAhead::prepare(http, requestAddress, path);
    ProbeCompanion companion;
    if (ahead) {
        companion.sent = [&](HttpRequest& head) { ahead->send(head); };
        companion.firstFailed = [&] { ahead.reset(); };
    }
    bool firstAttempt = false;
    QString failure;
    const bool found = probeAddress(http, requestAddress, &firstAttempt, &failure, companion);
    // A redirect, or a cookie the probe's answer set, changes what the GET would have asked.
    if (ahead &&
        !(found && firstAttempt && !http.redirected() && !http.response().setsCookie && ahead->standsFor(http.url())))
        ahead.reset();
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

    if (ahead && !ahead->takeTurn()) ahead.reset();
    if (ahead)
        saveBody(path, finalAddress, [&] { ahead->complete(); });
    else
        fetchIntoFile(http, finalAddress, path);
    // A page's relative images belong to where it was fetched from, as a browser resolves them;
    // without a redirect the URL keeps its spelling as entered (unencoded) in the image lines.
    if (http.url() != shownAddress(requestAddress)) return http.url();
    return slot.url;
}

void fetchIntoFile(HttpClient& http, const QString& address, const QString& path) {
    ReplacingFile file(path);
    saveBody(path, address, [&] {
        http.get(address, file.device());
        file.commit();
    });
}

}  // namespace pagrove
