#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include <QByteArrayView>

#include "engine/common/url_resolution.h"

namespace pagrove {

// The byte spans [first, second) of a text's tags.
struct TagSpans {
    QList<std::pair<qsizetype, qsizetype>> images;  // "<img ...>"
    QList<std::pair<qsizetype, qsizetype>> bases;   // "<base ...>"
};

// Every image tag of a UTF-8 text in text order, from its "<" to its ">", as the HTML tokenizer
// reads them (engine/html_tokenizer.h): a start tag named img (or image, which a browser reads
// as img) in any letter case. Comments, the content of script, style, textarea, title and the
// other raw-text elements, and the values of attributes hold no tags. Line ends inside a tag
// stay as the text has them.
QStringList findImageTags(QByteArrayView utf8Text);

// The same search giving the bytes of each image tag and each base tag in text. The text may
// be in any encoding that scanHtml reads (UTF-8 and the ASCII-compatible code pages).
TagSpans findTagSpans(QByteArrayView text);

// The value of the first attribute named name (ASCII, lower case; any letter case in the tag),
// references decoded, control characters and blanks trimmed, tabs and line breaks removed;
// nothing when the tag has no such attribute or it is written without "=".
std::optional<QString> attributeValue(const QString& tag, QLatin1StringView name);

// The image's source: the value, read as attributeValue reads it, of the first attribute whose
// name is src or ends in src (data-src, lowsrc) and that has a value; nothing when there is none.
std::optional<QString> imageSourceValue(const QString& tag);

// Reads the source of one image tag (imageSourceValue) and resolves it against base as a
// browser does (resolveImageSource). A tag without a source, or whose source is empty or only a
// fragment, gives an empty text: it has nothing to fetch. A value that is not fetched
// (isUnfetchedSource) stays as it is.
QString resolveImageAddress(const QString& entry, const std::optional<WebUrl>& base,
                            const QString& schemeRelativeScheme = QString());

// An address as a page or stylesheet writes it (references decoded, blanks trimmed) resolved
// against base as a src value is (resolveImageSource); one with another scheme than http or
// https (file:, mailto:, data:) stays as written.
QString resolvePageReference(const QString& value, const std::optional<WebUrl>& base,
                             const QString& schemeRelativeScheme = QString());

// Whether an image address is one that is never fetched: an inline image (data:), a script
// (javascript:), about: or blob:, in any letter case.
bool isUnfetchedSource(QStringView address);

// The address relative image addresses of a page are resolved against: the page's own, or that
// of the first of the page's <base> tags with an href, when that resolves to an http or https
// address (resolveBaseAddress).
std::optional<WebUrl> imageBaseAddress(const QString& pageAddress, const QStringList& baseTags,
                                       const QString& schemeRelativeScheme = QString());

}  // namespace pagrove
