#include "engine/image_refs.h"

#include <algorithm>

#include "engine/char_refs.h"
#include "engine/html_tokenizer.h"
#include "engine/uri_parts.h"

namespace pagrove {

namespace {

// Whether text begins with prefix (ASCII, lower case) in any letter case.
bool startsWithAsciiCaseless(QStringView text, QLatin1StringView prefix) {
    if (text.size() < prefix.size()) return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        char16_t u = text[i].unicode();
        if (u >= u'A' && u <= u'Z') u += u'a' - u'A';
        if (u != static_cast<char16_t>(prefix[i].unicode())) return false;
    }
    return true;
}

// Drops everything from the last "/" to the end; without a "/" the text stays as it is.
QString dropLastSegment(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? path.left(slash) : path;
}

// The value as a browser reads it: references decoded, control characters and blanks trimmed
// from both ends, tabs and line breaks removed.
QString cleanValue(QStringView raw) {
    QString decoded;
    if (raw.contains(QLatin1Char('&'))) {
        decoded = decodeCharacterReferences(raw);
        raw = decoded;
    }
    // Trimming first gives the same result: tab, CR and LF are among the trimmed characters.
    while (!raw.isEmpty() && raw.front().unicode() <= 0x20) raw = raw.sliced(1);
    while (!raw.isEmpty() && raw.back().unicode() <= 0x20) raw.chop(1);
    const auto removed = [](QChar c) {
        return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    };
    if (std::none_of(raw.begin(), raw.end(), removed)) return raw.toString();
    QString value;
    value.reserve(raw.size());
    for (const QChar c : raw)
        if (!removed(c)) value.append(c);
    return value;
}

bool isAbsolute(QStringView address) {
    return startsWithAsciiCaseless(address, QLatin1StringView("http://")) ||
           startsWithAsciiCaseless(address, QLatin1StringView("https://"));
}

// Whether the address begins with a scheme and ":" (a letter, then letters, digits, "+", "-"
// or "."), as "ftp:" or "mailto:" do.
bool hasScheme(QStringView address) {
    const auto isLetter = [](char16_t u) { return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'); };
    if (address.isEmpty() || !isLetter(address[0].unicode())) return false;
    for (qsizetype i = 1; i < address.size(); ++i) {
        const char16_t u = address[i].unicode();
        if (u == u':') return true;
        if (!isLetter(u) && !(u >= u'0' && u <= u'9') && u != u'+' && u != u'-' && u != u'.') return false;
    }
    return false;
}

// Steps 5 to 10 for a value as the page means it.
QString resolveValue(QString address, const QString& siteRoot, const QString& pagePath,
                     const QString& protocolRelativeScheme) {
    const QString pathWithoutLastChar = pagePath.left(std::max<qsizetype>(pagePath.size() - 1, 0));
    // 5. Two levels up; the "/" that ends "../../" stays.
    if (address.startsWith(QLatin1String("../../"))) {
        address = siteRoot + dropLastSegment(dropLastSegment(pathWithoutLastChar)) + address.mid(5);
    }
    // 6. One level up.
    if (address.startsWith(QLatin1String("../")))
        address = siteRoot + dropLastSegment(pathWithoutLastChar) + address.mid(2);
    // 7. Same directory.
    if (address.startsWith(QLatin1String("./"))) address = siteRoot + pagePath + address.mid(2);
    // 8. Protocol-relative.
    if (address.startsWith(QLatin1String("//"))) address = protocolRelativeScheme + QLatin1Char(':') + address;
    // 9. Root-relative.
    if (address.startsWith(QLatin1Char('/'))) address = siteRoot + address;
    // 10. Relative to the page's directory unless it is an http or https address already.
    if (!isAbsolute(address)) address = siteRoot + pagePath + address;
    return address;
}

// The cleaned value of the first attribute of tag whose name matches; attributes without a value
// are passed over when skipBare, else the first match without one gives nothing.
template <typename Matches>
std::optional<QString> firstValue(const QString& tag, bool skipBare, Matches matches) {
    const QByteArray bytes = tag.toUtf8();
    std::optional<QString> value;
    forEachAttribute(bytes, [&](const HtmlAttribute& attribute) {
        const QByteArrayView name =
            QByteArrayView(bytes).sliced(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin);
        if (!matches(name) || (skipBare && attribute.valueBegin < 0)) return true;
        if (attribute.valueBegin >= 0)
            value = cleanValue(QString::fromUtf8(
                QByteArrayView(bytes).sliced(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin)));
        return false;
    });
    return value;
}

}  // namespace

std::optional<QString> attributeValue(const QString& tag, QLatin1StringView name) {
    // A browser keeps the first of repeated attributes.
    return firstValue(tag, false, [&](QByteArrayView attributeName) { return isAsciiCaseless(attributeName, name); });
}

std::optional<QString> imageSourceValue(const QString& tag) {
    return firstValue(tag, true, [](QByteArrayView name) {
        return name.size() >= 3 && isAsciiCaseless(name.last(3), QLatin1StringView("src"));
    });
}

SiteAddress siteAddressFromUrl(const QString& urlText) {
    const UriParts uri(urlText);
    return {uri.siteRoot(), uri.path()};
}

QStringList findImageTags(QByteArrayView utf8Text) {
    QStringList tags;
    for (const auto& [begin, end] : findTagSpans(utf8Text).images)
        tags.append(QString::fromUtf8(utf8Text.sliced(begin, end - begin)));
    return tags;
}

TagSpans findTagSpans(QByteArrayView text) {
    TagSpans spans;
    scanHtml(text, [&](const HtmlToken& token) {
        if (token.kind != HtmlToken::Kind::StartTag) return;
        if (isAsciiCaseless(token.name, QLatin1StringView("img")) ||
            isAsciiCaseless(token.name, QLatin1StringView("image")))
            spans.images.append({token.begin, token.end});
        else if (isAsciiCaseless(token.name, QLatin1StringView("base")))
            spans.bases.append({token.begin, token.end});
    });
    return spans;
}

QString resolveImageAddress(const QString& entry, const QString& siteRoot, const QString& pagePath,
                            const QString& protocolRelativeScheme) {
    // 1.-4. The value of src as the page means it.
    std::optional<QString> value = imageSourceValue(entry);
    if (!value) return {};
    if (isUnfetchedSource(*value)) return std::move(*value);
    return resolveValue(std::move(*value), siteRoot, pagePath, protocolRelativeScheme);
}

QString resolveReference(const QString& value, const SiteAddress& base, const QString& protocolRelativeScheme) {
    // file:, mailto:, … name nothing to fetch: they stay as written.
    if (value.isEmpty() || isUnfetchedSource(value) || (hasScheme(value) && !isAbsolute(value))) return value;
    return resolveValue(value, base.siteRoot, base.pagePath, protocolRelativeScheme);
}

bool isUnfetchedSource(QStringView address) {
    for (const char* scheme : {"data:", "javascript:", "about:", "blob:"})
        if (startsWithAsciiCaseless(address, QLatin1StringView(scheme))) return true;
    return false;
}

SiteAddress imageBaseAddress(const SiteAddress& page, const QStringList& baseTags,
                             const QString& protocolRelativeScheme) {
    for (const QString& tag : baseTags) {
        const std::optional<QString> href = attributeValue(tag, QLatin1StringView("href"));
        if (!href) continue;
        // Only the first <base> with an href counts, also when it is ignored.
        if (hasScheme(*href) && !isAbsolute(*href)) return page;
        return siteAddressFromUrl(resolveValue(*href, page.siteRoot, page.pagePath, protocolRelativeScheme));
    }
    return page;
}

}  // namespace pagrove
