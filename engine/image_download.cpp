#include "engine/image_download.h"

#include <QFileInfo>

#include "engine/charset_detector.h"
#include "engine/error.h"
#include "engine/http_client.h"
#include "engine/image_refs.h"
#include "engine/log_text.h"
#include "engine/mapped_file.h"
#include "engine/offline_page.h"
#include "engine/offline_page_file.h"
#include "engine/page_download.h"
#include "engine/page_text.h"
#include "engine/run_host.h"
#include "engine/save_guard.h"
#include "engine/uri_parts.h"

namespace pagrove {

namespace {

const QChar kIdeographicSpace(0x3000);

// The analysis of the saved page: detected, decoded into UTF-8, searched. Throws on unreadable
// files and decoding errors.
QStringList findTagsInFile(const QString& pageFile, StageHost& host) {
    MappedFile page(pageFile);
    const int codePage = detectCodePage(page.bytes(), kDetectHtml);
    if (codePage == -1) {
        host.appendLog(QStringLiteral("文字コード判定に失敗しました。画像をダウンロードできません。"));
        host.appendLog(QStringLiteral("HTMLが英数字だけ、または文書文字数が少ない可能性があります。"));
        return {};
    }
    // Each piece a conversion is done with leaves memory: the page and its converted text are
    // never held whole side by side.
    qsizetype released = 0;
    const QStringList tags = findPageImageTags(page.bytes(), codePage, [&](qsizetype consumed) {
        page.release(released, consumed);
        released = consumed;
    });
    if (tags.isEmpty()) host.appendLog(QStringLiteral("取得できませんでした"));
    return tags;
}

// Points the kept page's image tags at the saved files; a failure leaves the page as fetched.
void keepOffline(const QString& pageFile, const QStringList& savedNames, StageHost& host) {
    try {
        if (const int named = keepPageOffline(pageFile, savedNames); named > 0)
            host.appendLog(
                QStringLiteral("オフライン表示用に %1 個の画像の参照を保存ファイルに書き換えました。").arg(named));
    } catch (const std::exception& error) {
        host.appendLog(QStringLiteral("[失敗] オフライン表示用にページを書き換えられません。") +
                       QString::fromUtf8(error.what()) + kIdeographicSpace + escapeControls(pageFile));
    }
}

}  // namespace

void downloadImages(const SlotValues& slot, HttpClient& http, StageHost& host, bool offline) {
    const QString fileName = trimControls(slot.fileName);
    if (slot.saveFolder.isEmpty() || !QFileInfo(slot.saveFolder).isDir()) {
        host.showMessage(MessageKind::Error, QStringLiteral("保存フォルダが見つかりません。"));
        return;
    }
    if (fileName.isEmpty()) {
        host.showMessage(MessageKind::Error, QStringLiteral("保存ファイル名が指定されていません。"));
        return;
    }
    const QString pageFile = slot.saveFolder + QLatin1Char('/') + fileName;
    if (!QFileInfo::exists(pageFile)) {
        host.showMessage(MessageKind::Error, QStringLiteral("抽出ファイルがありません！\r\n") + pageFile);
        return;
    }

    const SiteAddress site = siteAddressFromUrl(slot.url);
    QStringList imgSrcList;
    try {
        imgSrcList = findTagsInFile(pageFile, host);
    } catch (const std::exception& error) {
        host.appendLog(QStringLiteral("失敗しました．") + QString::fromUtf8(error.what()));
        return;
    }
    if (imgSrcList.isEmpty()) return;

    // With https on, "//host/x.png" takes the page's own scheme; otherwise it is always http.
    const bool secureSite = UriParts(slot.url).protocol().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    const QString protocolRelativeScheme =
        http.httpsEnabled() && secureSite ? QStringLiteral("https") : QStringLiteral("http");
    for (QString& entry : imgSrcList)
        entry = resolveImageAddress(entry, site.siteRoot, site.pagePath, protocolRelativeScheme);

    host.appendLog(QString());
    host.appendLog(
        QStringLiteral("------------------Image DownLoad[ %1 ]--------------------------------------").arg(slot.num));

    // Kept for offline reading, two different images of one name are both kept.
    QStringList imageNames;
    for (const QString& address : std::as_const(imgSrcList)) imageNames.append(UriParts(address).document());
    if (offline) imageNames = distinctImageNames(imgSrcList, imageNames);
    QStringList savedNames(imgSrcList.size());

    for (qsizetype i = 0; i < imgSrcList.size(); ++i) {
        const QString& address = imgSrcList[i];
        const QString& imageName = imageNames[i];
        if (const QString refusal = imageNameRefusal(slot.saveFolder, imageName); !refusal.isEmpty()) {
            host.appendLog(QStringLiteral("[失敗] ") + refusal + kIdeographicSpace + escapeControls(address));
            continue;
        }
        QString request = UriParts::urlEncode(address);
        bool firstAttempt = false;
        if (!probeAddress(http, request, &firstAttempt)) {
            host.appendLog(QStringLiteral("[失敗] ファイルが見つかりません。[%1]").arg(http.responseCode()) +
                           kIdeographicSpace + escapeControls(address));
            continue;
        }
        request = http.url();
        if (imageName.isEmpty()) {
            host.appendLog(QStringLiteral("[失敗] URLが見つかりません。[%1]").arg(http.responseCode()) +
                           kIdeographicSpace + escapeControls(address));
            continue;
        }
        fetchIntoFile(http, request, slot.saveFolder + QLatin1Char('/') + imageName);
        savedNames[i] = imageName;
        const bool renamed = imageName != UriParts(address).document();
        host.appendLog(QStringLiteral("[成功] ") + escapeControls(address) +
                       (renamed ? QStringLiteral("（保存名：%1）").arg(imageName) : QString()));
    }
    if (offline) keepOffline(pageFile, savedNames, host);
}

bool isImageFailureLine(const QString& line) { return line.startsWith(QStringLiteral("[失敗]")); }

}  // namespace pagrove
