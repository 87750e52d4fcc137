#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include "engine/pcre_regex.h"

namespace pagrove {

// A page address's protocol + "://" + host (+ ":" + port unless it is the protocol's default),
// and its directory path ("/" ... "/").
struct SiteAddress {
    QString siteRoot;
    QString pagePath;
};

// Splits a page address (the slot's URL text as entered, or the address a redirect led to) with
// UriParts.
SiteAddress siteAddressFromUrl(const QString& urlText);

// A tag where the search stands (\\G): "<img" or "<base", then a line break (CR LF, CR or LF)
// or one other white-space character and one further character, then anything up to the first
// ">". A line break counts as one character, as it does in the page text, whose lines all end
// in CR LF. The possessive run never backtracks, so a tag of any length costs one pass and no
// match limit. findTagSpans steps from "<" to "<" itself and tries the pattern only where
// "<i" or "<b" stands: a page has many more "<" than tags, and a search for the pattern's
// "<" alone would stop at each of them.
inline constexpr char kTagPattern[] = "\\G<(?:img|base)(?:\\r\\n|[\\r\\n]|[\\t\\f ].)[^>]*+>";

// The byte spans [first, second) of a text's tags.
struct TagSpans {
    QList<std::pair<qsizetype, qsizetype>> images;  // "<img ...>"
    QList<std::pair<qsizetype, qsizetype>> bases;   // "<base ...>"
};

// Every image tag of a UTF-8 text in text order: "<img" in any letter case, one white-space
// character, then at least one character up to the first ">" (line breaks included). Tags never
// overlap; a tag the search fails on is left out and the search goes on after it. Comments
// ("<!--" up to "-->", "--!>" or the end of the text) are left out, as a browser leaves them;
// a "<!--" inside a tag starts none. Line ends inside a tag stay as the text has them.
QStringList findImageTags(QByteArrayView utf8Text, RegexEngine engine = RegexEngine::Jit);

// The same search giving the bytes of each image tag and each "<base" tag in text. Without utf8
// the text may be in any encoding whose bytes "<", ">", "!", "-", "i", "m", "g", "b", "a", "s",
// "e", NUL, blank, tab, form feed, CR and LF only ever stand for those characters; "." then takes
// one byte, which finds the same tags.
TagSpans findTagSpans(QByteArrayView text, bool utf8, RegexEngine engine = RegexEngine::Jit);

// The value of the first attribute name (ASCII, lower case; any letter case in the tag, also at
// the end of a longer name such as data-src) followed by optional white space and "=", cut as
// for src below; nothing when the tag has no such name.
std::optional<QString> attributeValue(const QString& tag, QLatin1StringView name);

// Cuts the src value out of one matched tag (any letter case, blanks around "=", quoted or not,
// references decoded) and makes it absolute against the page's address. A protocol-relative
// address ("//host/x.png") gets protocolRelativeScheme + ":" in front. A tag without src gives
// an empty text: it has nothing to fetch. A value that is not fetched (isUnfetchedSource) stays
// as it is.
QString resolveImageAddress(const QString& entry, const QString& siteRoot, const QString& pagePath,
                            const QString& protocolRelativeScheme = QStringLiteral("http"));

// An address as a page or stylesheet writes it (references decoded, blanks trimmed) made
// absolute against base by the same rules as a src value; one with another scheme than http or
// https (file:, mailto:, data:) stays as written.
QString resolveReference(const QString& value, const SiteAddress& base,
                         const QString& protocolRelativeScheme = QStringLiteral("http"));

// Whether an image address is one that is never fetched: an inline image (data:), a script
// (javascript:), about: or blob:, in any letter case.
bool isUnfetchedSource(QStringView address);

// The address relative image addresses of a page are resolved against: the page's own, or that
// of the first of the page's <base> tags with an href, resolved against the page's by the same
// rules, when it is an http or https address (a base of any other scheme is ignored).
SiteAddress imageBaseAddress(const SiteAddress& page, const QStringList& baseTags,
                             const QString& protocolRelativeScheme = QStringLiteral("http"));

}  // namespace pagrove
