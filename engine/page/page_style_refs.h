#pragma once

#include <utility>

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace pagrove {

// What a page names, besides its <img> sources, that a browser loads to show it.

// A value of the page: its span in the text read and the address it gives (references
// decoded, blanks around it dropped; as written, not resolved).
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
    // Every "href" attribute of a <base> tag, from the white space before it to its end.
    QList<std::pair<qsizetype, qsizetype>> baseHrefs;
};

// The tags of text as the HTML tokenizer reads them (engine/html_tokenizer.h: text is UTF-8 or
// in a code page it reads), the text of style elements read as CSS. converter names the ICU
// converter that decodes text's values. Spans are byte offsets into text.
PageStyleRefs findPageStyleRefs(QByteArrayView text, const char* converter = "UTF-8");

}  // namespace pagrove
