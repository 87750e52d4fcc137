#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace pagrove {

// What a page names, besides its <img> sources, that a browser loads to show it.

// A value of the page: its span in the page text and the address it gives (references decoded,
// blanks around it dropped; as written, not resolved).
struct PageRef {
    qsizetype begin;
    qsizetype end;
    QString address;
};

struct PageStyleRefs {
    QList<PageRef> stylesheets;  // href of <link rel="stylesheet"> (not "alternate stylesheet")
    QList<PageRef> icons;        // href of <link rel="icon">, "shortcut icon" ...
    // The srcset of the <source> each <picture> shows, with the candidate picked from it
    // (pickSrcsetCandidate): its media holds and its type is one a browser shows.
    QList<PageRef> pictureSources;
    QList<PageRef> styleImports;  // @import in <style> elements and style attributes
    QList<PageRef> styleUrls;     // url() there
    // Every "href" attribute of a <base> tag, from the blank before it to its end.
    QList<std::pair<qsizetype, qsizetype>> baseHrefs;
};

// Reads the page's tags as the HTML tokenizer splits them: outside comments, with quoted
// values that may hold ">", and without tags in the text of script, style, textarea, title and
// the like (the text of a style element is read as CSS).
PageStyleRefs findPageStyleRefs(QStringView page);

}  // namespace pagrove
