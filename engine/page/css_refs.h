#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace pagrove {

// The addresses a stylesheet names, as a browser's CSS tokenizer reads them.
struct CssRef {
    enum class Kind {
        Url,     // url(...) anywhere but in @namespace: an image, a font, a cursor ...
        Import,  // the stylesheet of an @import, named by url(...) or by a string
    };
    Kind kind;
    // The value's span in the text: inside the quotes, or the body of an unquoted url(...)
    // without the blanks around it. Writing another address there changes nothing else.
    qsizetype begin;
    qsizetype end;
    QString value;  // escapes decoded, blanks and line breaks around it dropped
};

// Every reference of a stylesheet's text in text order, in one pass over it. Comments and
// strings other than an @import's hold none; a url(...) with a quote, "(" or a blank inside
// its unquoted body, or a string broken by a line end, is invalid and names nothing, as in a
// browser; an empty value names nothing. The text may be a file's bytes read as Latin-1: only
// ASCII characters have a meaning.
QList<CssRef> findCssRefs(QStringView css);

// The text with the value of refs[i] replaced by cssFileAddress(names[i]) where names[i] is
// not empty; every other character stays. refs as findCssRefs gave them for this text.
QString rewriteCssRefs(QStringView css, const QList<CssRef>& refs, const QStringList& names);

// A saved file's name as an address a stylesheet can hold quoted or not: percent-encoded as
// relativeFileAddress does (engine/offline_page.h), "(" and ")" as well.
QString cssFileAddress(const QString& fileName);

}  // namespace pagrove
