#include "engine/run/image_download.h"

#include <optional>

#include <QFileInfo>

#include "engine/common/error.h"
#include "engine/common/log_text.h"
#include "engine/common/mapped_file.h"
#include "engine/net/http_client.h"
#include "engine/page/charset_detector.h"
#include "engine/page/image_refs.h"
#include "engine/page/offline_page.h"
#include "engine/page/page_text.h"
#include "engine/page/srcset_pick.h"
#include "engine/page/uri_parts.h"
#include "engine/run/image_fetcher.h"
#include "engine/run/offline_page_file.h"
#include "engine/run/offline_resources.h"
#include "engine/run/page_download.h"
#include "engine/run/slot.h"
#include "engine/run/stage_host.h"

namespace pagrove {

namespace {

const QChar kIdeographicSpace(0x3000);

// The analysis of the saved page: detected, decoded into UTF-8, searched; nothing when the
// detection failed (logged). Throws on unreadable files and decoding errors.
std::optional<PageTags> findTagsInFile(const QString& pageFile, StageHost& host) {
    MappedFile page(pageFile);
    const int codePage = detectCodePage(page.bytes(), kDetectHtml);
    if (codePage == -1) {
        host.appendLog(QStringLiteral("文字コード判定に失敗しました。画像をダウンロードできません。"));
        host.appendLog(QStringLiteral("HTMLが英数字だけ、または文書文字数が少ない可能性があります。"));
        return std::nullopt;
    }
    // Each piece a conversion is done with leaves memory: the page and its converted text are
    // never held whole side by side.
    qsizetype released = 0;
    return findPageTags(page.bytes(), codePage, [&](qsizetype consumed) {
        page.release(released, consumed);
        released = consumed;
    });
}

// The scheme "//host/x.png" takes: the base's own with https on, else always http.
QString schemeRelativeScheme(const HttpClient& http) {
    return http.httpsEnabled() ? QString() : QStringLiteral("http");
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

// The resolved address of the srcset candidate a browser shows for an image tag, when it is not
// the tag's src; empty otherwise.
QString srcsetPicture(const QString& tag, const QString& srcAddress, const std::optional<WebUrl>& base,
                      const QString& scheme) {
    const std::optional<QString> srcset = attributeValue(tag, QLatin1StringView("srcset"));
    if (!srcset || srcset->isEmpty()) return {};
    const QString src = attributeValue(tag, QLatin1StringView("src")).value_or(QString());
    const QString picked =
        pickSrcsetCandidate(*srcset, attributeValue(tag, QLatin1StringView("sizes")).value_or(QString()), src);
    if (picked.isEmpty()) return {};
    const QString address = resolvePageReference(picked, base, scheme);
    return address == srcAddress || isUnfetchedSource(address) ? QString() : address;
}

}  // namespace

void downloadImages(int num, const Slot& slot, const QString& pageAddress, HttpClient& http, StageHost& host,
                    bool offline, const QList<SavedPage>& savedPages) {
    const QString fileName = trimControls(slot.fileName);
    for (const QString& refusal :
         {saveFolderRefusal(num, slot.saveFolder), fileNameRefusal(num, slot.saveFolder, fileName)}) {
        if (refusal.isEmpty()) continue;
        host.showMessage(MessageKind::Error, refusal);
        return;
    }
    const QString pageFile = slot.saveFolder + QLatin1Char('/') + fileName;
    if (!QFileInfo::exists(pageFile)) {
        host.showMessage(MessageKind::Error, QStringLiteral("抽出ファイルがありません！\r\n") + pageFile);
        return;
    }

    std::optional<PageTags> tags;
    try {
        tags = findTagsInFile(pageFile, host);
    } catch (const std::exception& error) {
        host.appendLog(QStringLiteral("失敗しました．") + QString::fromUtf8(error.what()));
        return;
    }
    if (!tags) return;

    const QString scheme = schemeRelativeScheme(http);
    const std::optional<WebUrl> base = imageBaseAddress(pageAddress, tags->bases, scheme);
    // A tag without src (or with an empty one) has nothing to fetch and leaves no line.
    QStringList imgSrcList;
    QList<qsizetype> tagOf;  // imgSrcList[i] comes from the tagOf[i]-th image tag
    const qsizetype tagCount = tags->images.size();
    QStringList pictures(tagCount);  // offline: the srcset picture of each tag, where it is not src's
    for (qsizetype t = 0; t < tagCount; ++t) {
        QString address = resolveImageAddress(tags->images[t], base, scheme);
        if (offline) pictures[t] = srcsetPicture(tags->images[t], address, base, scheme);
        tags->images[t] = QString();  // an inline image's tag can be megabytes
        // Of an address that is not fetched, no more is kept than its line shows.
        if (isUnfetchedSource(address)) address = address.left(kShownUnfetchedLength + 1);
        if (address.isEmpty()) continue;
        imgSrcList.append(std::move(address));
        tagOf.append(t);
    }
    QStringList imageNames;
    QStringList savedPerEntry;
    if (imgSrcList.isEmpty()) {
        host.appendLog(QStringLiteral("取得できませんでした"));
        if (!offline) return;
    } else {
        host.appendLog(QString());
        host.appendLog(
            QStringLiteral("------------------Image DownLoad[ %1 ]--------------------------------------").arg(num));

        // Kept for offline reading, two different images of one name are both kept.
        for (const QString& address : std::as_const(imgSrcList)) imageNames.append(UriParts(address).document());
        if (offline) imageNames = distinctImageNames(imgSrcList, imageNames);

        savedPerEntry = fetchImages(imgSrcList, imageNames, slot.saveFolder, http, host, savedPages);
        if (!offline) return;
    }

    OfflineResources resources(pageFile, base, scheme, imgSrcList, imageNames, savedPerEntry);
    QStringList extra;
    for (const QString& picture : std::as_const(pictures))
        if (!picture.isEmpty()) extra.append(picture);
    resources.fetch(num, extra, http, host, savedPages);

    QStringList savedNames(tagCount);  // per image tag, for the offline page
    for (qsizetype i = 0; i < savedPerEntry.size(); ++i) savedNames[tagOf[i]] = savedPerEntry[i];
    // The tag then shows the picture its srcset picks, as a browser does.
    for (qsizetype t = 0; t < tagCount; ++t)
        if (const QString saved = resources.savedName(pictures[t]); !pictures[t].isEmpty() && !saved.isEmpty())
            savedNames[t] = saved;
    keepOffline(pageFile, savedNames, host);
    resources.rewritePage(host);
}

bool isImageFailureLine(const QString& line) {
    // Besides an image's own line, the two that say the image stage could not run at all.
    return line.startsWith(QStringLiteral("[失敗]")) ||
           line.startsWith(QStringLiteral("文字コード判定に失敗しました。")) ||
           line.startsWith(QStringLiteral("失敗しました．"));
}

}  // namespace pagrove
