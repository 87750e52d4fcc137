#include "engine/image_download.h"

#include <QFileInfo>

#include "engine/charset_detector.h"
#include "engine/error.h"
#include "engine/http_client.h"
#include "engine/image_fetcher.h"
#include "engine/image_refs.h"
#include "engine/mapped_file.h"
#include "engine/page_download.h"
#include "engine/page_text.h"
#include "engine/run_host.h"
#include "engine/uri_parts.h"

namespace pagrove {

namespace {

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

}  // namespace

void downloadImages(const SlotValues& slot, HttpClient& http, StageHost& host) {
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

    fetchImages(imgSrcList, slot.saveFolder, http, host);
}

bool isImageFailureLine(const QString& line) { return line.startsWith(QStringLiteral("[失敗]")); }

}  // namespace pagrove
