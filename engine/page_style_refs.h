#pragma once

#include <functional>
#include <vector>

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

// A span of the page decoded: its text, and per unit (then the end) the index in the page
// text it came from.
struct TextPiece {
    QString text;
    std::vector<qsizetype> at;
};
using PieceDecoder = std::function<TextPiece(qsizetype begin, qsizetype end)>;

// Reads the page's tags as the HTML tokenizer splits them: outside comments, with quoted
// values that may hold ">", and without tags in the text of script, style, textarea, title and
// the like (the text of a style element is read as CSS). page holds the characters HTML's
// structure is made of (ASCII) where the page has them; it may be the page's bytes read as
// Latin-1 when its code keeps ASCII bytes for ASCII alone, and decode then gives a span's real
// text (values, stylesheets). Spans are indices in page.
PageStyleRefs findPageStyleRefs(QStringView page, const PieceDecoder& decode);

// The same for a page that is decoded text already.
PageStyleRefs findPageStyleRefs(QStringView page);

}  // namespace pagrove
