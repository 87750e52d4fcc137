#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "engine/page/image_refs.h"
#include "engine/save/save_guard.h"

namespace pagrove {

class HttpClient;
class StageHost;

// What a page kept for offline reading needs besides its <img> images to look as it does
// online: its stylesheets and what they @import (each once, kMaxImportDepth levels deep), the
// images and fonts their url() names and those of <style> elements and style attributes, the
// picture a <picture> shows, the page's icon, and extra addresses the caller names (the srcset
// picture of an <img>). Fetched by fetchImages's rules under a header line of their own, one
// line per distinct address, into the page's folder under names apart from the images'. The
// kept stylesheets and the page then name the saved files; a page or stylesheet that cannot be
// rewritten gets a "[失敗] " line and stays as fetched.
class OfflineResources {
public:
    // imageAddresses and imageNames: what the image stage asked for and the names it gave
    // (savedNames: the name each was saved under, empty when not). pageFile is the kept page.
    OfflineResources(const QString& pageFile, const std::optional<WebUrl>& base, const QString& protocolRelativeScheme,
                     const QStringList& imageAddresses, const QStringList& imageNames, const QStringList& savedNames);

    // Finds, fetches and rewrites the stylesheets; extra holds further resolved addresses to
    // keep (they get their own lines). Afterwards savedName tells what each became.
    // Nothing is saved over one of savedPages, the pages this run saved.
    void fetch(int num, const QStringList& extra, HttpClient& http, StageHost& host,
               const QList<SavedPage>& savedPages = {});

    // The name an address was saved under in this run, or an empty text.
    QString savedName(const QString& address) const { return m_saved.value(address); }

    // Makes the kept page name the saved stylesheets, icon, pictures and url() files (and drops
    // <base href> once it names any); logs how many references it changed.
    void rewritePage(StageHost& host) const;

    static constexpr int kMaxImportDepth = 8;

private:
    struct Wanted {
        QString address;
        bool stylesheet;
        int depth;
    };
    void fetchWave(const QList<Wanted>& wave, QList<Wanted>& next, HttpClient& http, StageHost& host,
                   const QList<SavedPage>& savedPages);
    void readStylesheet(const QString& address, const QString& name, int depth, QList<Wanted>& next);
    int rewriteStylesheets(StageHost& host) const;
    static void logRewritten(StageHost& host, int rewritten);

    QString m_pageFile;
    QString m_folder;
    std::optional<WebUrl> m_base;
    QString m_scheme;
    QStringList m_knownAddresses;  // in the order names were given; images first
    QStringList m_knownNames;
    QHash<QString, QString> m_saved;  // address -> saved name; empty: asked for, not saved
    struct Sheet {
        QString address;
        QString name;
    };
    QList<Sheet> m_sheets;
    int m_num = 0;
    bool m_headerShown = false;
    int m_sheetRefsRewritten = 0;
};

}  // namespace pagrove
