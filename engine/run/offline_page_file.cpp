/*
 * Makes a saved page refer to its saved images and replaces the file only when its bytes change;
 * without saved names the page is not even opened.
 */
#include "engine/run/offline_page_file.h"

#include <algorithm>

#include "engine/common/error.h"
#include "engine/common/mapped_file.h"
#include "engine/page/charset_detector.h"
#include "engine/page/offline_page.h"
#include "engine/save/replacing_file.h"

namespace pagrove {

int keepPageOffline(const QString& pageFile, const QStringList& savedNames) {
    // Counts saved entries, not edits: the names a.png, empty, b.png give 2, also when the page
    // already names both.
    const int named =
        int(std::count_if(savedNames.begin(), savedNames.end(), [](const QString& name) { return !name.isEmpty(); }));
    if (named == 0) return 0;
    QByteArray rewritten;
    {
        const MappedFile page(pageFile);
        const int codePage = detectCodePage(page.bytes(), kDetectHtml);
        if (codePage == -1) throw Error(QStringLiteral("文字コードを判定できません。"));
        rewritten = offlinePage(page.bytes(), codePage, savedNames);
        if (rewritten == page.bytes()) return named;
    }
    replaceFile(pageFile, rewritten);
    return named;
}

}  // namespace pagrove
