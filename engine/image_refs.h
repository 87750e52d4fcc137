#pragma once

#include <QString>
#include <QStringList>

#include "engine/pcre_regex.h"

namespace pagrove {

// The slot URL's protocol + "://" + host, and its directory path ("/" ... "/").
struct SiteAddress {
    QString SiteRoot;
    QString PagePath;
};

// Splits the slot's URL text, as entered, with TIdURI.
SiteAddress siteAddressFromUrl(const QString& urlText);

// Every match of "<img .+?>" (caseless, dot matches newline) in text order, each search
// starting after the previous match.
QStringList FindImageTags(const QString& pageText);
QStringList findImageTags(const QString& pageText, RegexEngine engine);

// Cuts the address out of one matched tag and makes it absolute against the slot's address.
// A protocol-relative address ("//host/x.png") gets protocolRelativeScheme + ":" in front.
QString ResolveImageAddress(const QString& entry, const QString& siteRoot, const QString& pagePath,
                            const QString& protocolRelativeScheme = QStringLiteral("http"));

}  // namespace pagrove
