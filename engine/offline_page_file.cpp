#include "engine/offline_page_file.h"

#include <algorithm>

#include "engine/charset_detector.h"
#include "engine/error.h"
#include "engine/mapped_file.h"
#include "engine/offline_page.h"
#include "engine/replacing_file.h"

namespace pagrove {

int keepPageOffline(const QString& pageFile, const QStringList& savedNames) {
    if (std::all_of(savedNames.begin(), savedNames.end(), [](const QString& name) { return name.isEmpty(); })) return 0;
    OfflinePage rewritten;
    {
        MappedFile page(pageFile);
        const int codePage = detectCodePage(page.bytes(), kDetectHtml);
        if (codePage == -1) throw Error(QStringLiteral("文字コードを判定できません。"));
        // The decoded text and the whole page are never held side by side.
        qsizetype released = 0;
        rewritten = offlinePage(page.bytes(), codePage, savedNames, [&](qsizetype consumed) {
            page.release(released, consumed);
            released = consumed;
        });
        if (rewritten.page == page.bytes()) return rewritten.changedSources;
    }
    replaceFile(pageFile, rewritten.page);
    return rewritten.changedSources;
}

}  // namespace pagrove
