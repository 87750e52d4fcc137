#pragma once

#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include "engine/pcre_regex.h"

namespace pagrove {

// The slot URL's protocol + "://" + host (+ ":" + port unless it is the protocol's default), and
// its directory path ("/" ... "/").
struct SiteAddress {
    QString siteRoot;
    QString pagePath;
};

// Splits the slot's URL text, as entered, with UriParts.
SiteAddress siteAddressFromUrl(const QString& urlText);

// "<img", then a line break (CR LF, CR or LF) or one other white-space character and one
// further character, then anything up to the first ">". A line break counts as one character,
// as it does in the page text, whose lines all end in CR LF. The possessive run never
// backtracks, so a tag of any length costs one pass and no match limit.
inline constexpr char kImageTagPattern[] = "<img(?:\\r\\n|[\\r\\n]|[\\t\\f ].)[^>]*+>";

// Every image tag of a UTF-8 text in text order: "<img" in any letter case, one white-space
// character, then at least one character up to the first ">" (line breaks included). Tags never
// overlap; a tag the search fails on is left out and the search goes on after it. Line ends
// inside a tag stay as the text has them.
QStringList findImageTags(QByteArrayView utf8Text, RegexEngine engine = RegexEngine::Jit);

// The same search giving each tag's bytes [first, second) in text. Without utf8 the text may be
// in any encoding whose bytes "<", ">", "i", "m", "g", NUL, blank, tab, form feed, CR and LF
// only ever stand for those characters; "." then takes one byte, which finds the same tags.
QList<std::pair<qsizetype, qsizetype>> findImageTagSpans(QByteArrayView text, bool utf8,
                                                         RegexEngine engine = RegexEngine::Jit);

// Cuts the src value out of one matched tag (any letter case, blanks around "=", quoted or not,
// references decoded) and makes it absolute against the slot's address. A protocol-relative
// address ("//host/x.png") gets protocolRelativeScheme + ":" in front.
QString resolveImageAddress(const QString& entry, const QString& siteRoot, const QString& pagePath,
                            const QString& protocolRelativeScheme = QStringLiteral("http"));

}  // namespace pagrove
