#pragma once

#include <QString>
#include <QStringList>

#include "engine/pcre_regex.h"

namespace pagrove {

// The slot URL's protocol + "://" + host (+ ":" + port unless it is the protocol's default), and
// its directory path ("/" ... "/").
struct SiteAddress {
    QString SiteRoot;
    QString PagePath;
};

// Splits the slot's URL text, as entered, with TIdURI.
SiteAddress siteAddressFromUrl(const QString& urlText);

// "<img" and one white-space character, then at least one character up to the first ">". The
// possessive run never backtracks, so a tag of any length costs one pass and no match limit.
inline constexpr char kImageTagPattern[] = "<img[\\t\\n\\f\\r ].[^>]*+>";

// Every image tag in text order: "<img" in any letter case, one white-space character, then at
// least one character up to the first ">" (line breaks included). Tags never overlap; a tag the
// search fails on is left out and the search goes on after it.
QStringList FindImageTags(const QString& pageText);
QStringList findImageTags(const QString& pageText, RegexEngine engine);

// Cuts the src value out of one matched tag (any letter case, blanks around "=", quoted or not,
// references decoded) and makes it absolute against the slot's address. A protocol-relative
// address ("//host/x.png") gets protocolRelativeScheme + ":" in front.
QString ResolveImageAddress(const QString& entry, const QString& siteRoot, const QString& pagePath,
                            const QString& protocolRelativeScheme = QStringLiteral("http"));

}  // namespace pagrove
