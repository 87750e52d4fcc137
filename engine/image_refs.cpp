#include "engine/image_refs.h"

#include <algorithm>

#include "engine/char_refs.h"
#include "engine/error.h"
#include "engine/uri_parts.h"

namespace pagrove {

namespace {

// HTML's white space: blank, tab, line feed, form feed, carriage return.
bool isHtmlSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r';
}

// Byte offset just after the comment whose "<!--" ends at bodyStart: after the first "-->" or
// "--!>" ("<!-->" and "<!--->" end at once), or the text's size when none follows.
qsizetype commentEnd(QByteArrayView text, qsizetype bodyStart) {
    const qsizetype arrow = text.indexOf("-->", bodyStart - 2);
    const qsizetype searchEnd = arrow >= 0 ? arrow : text.size();
    // Only up to the first "-->": a page of many comments stays one pass.
    const qsizetype bang = QByteArrayView(text.data(), searchEnd).indexOf("--!>", bodyStart);
    if (bang >= 0) return bang + 4;
    return arrow >= 0 ? arrow + 3 : text.size();
}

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

// Index just after the "=" of the first name (any case, also at the end of a longer name such
// as data-src) that is followed by optional white space and "="; -1 when there is none.
qsizetype afterNameEquals(const QString& tag, QLatin1StringView name) {
    for (qsizetype at = 0; at + name.size() <= tag.size(); ++at) {
        if (!startsWithAsciiCaseless(QStringView(tag).sliced(at), name)) continue;
        qsizetype i = at + name.size();
        while (i < tag.size() && isHtmlSpace(tag[i])) ++i;
        if (i < tag.size() && tag[i] == QLatin1Char('=')) return i + 1;
    }
    return -1;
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

}  // namespace

// Quoted, up to its closing quote (an unclosed quote runs to the tag's closing bracket);
// unquoted, up to white space or ">".
std::optional<QString> attributeValue(const QString& tag, QLatin1StringView name) {
    qsizetype begin = afterNameEquals(tag, name);
    if (begin < 0) return std::nullopt;
    while (begin < tag.size() && isHtmlSpace(tag[begin])) ++begin;
    qsizetype end = begin;
    if (begin < tag.size() && (tag[begin] == QLatin1Char('"') || tag[begin] == QLatin1Char('\''))) {
        const QChar quote = tag[begin++];
        end = tag.indexOf(quote, begin);
        if (end < 0) end = tag.endsWith(QLatin1Char('>')) ? tag.size() - 1 : tag.size();
    } else {
        while (end < tag.size() && !isHtmlSpace(tag[end]) && tag[end] != QLatin1Char('>')) ++end;
    }
    return cleanValue(QStringView(tag).sliced(begin, end - begin));
}

SiteAddress siteAddressFromUrl(const QString& urlText) {
    const UriParts uri(urlText);
    return {uri.siteRoot(), uri.path()};
}

QStringList findImageTags(QByteArrayView utf8Text, RegexEngine engine) {
    QStringList tags;
    for (const auto& [begin, end] : findTagSpans(utf8Text, true, engine).images)
        tags.append(QString::fromUtf8(utf8Text.sliced(begin, end - begin)));
    return tags;
}

TagSpans findTagSpans(QByteArrayView text, bool utf8, RegexEngine engine) {
    PcreRegex tag(
        kTagPattern,
        PcreRegex::Caseless | PcreRegex::DotAll | PcreRegex::NewlineAny | (utf8 ? std::uint32_t(PcreRegex::Utf) : 0u),
        engine);
    TagSpans spans;
    bool utfChecked = !utf8;
    for (qsizetype lt = text.indexOf('<'); lt >= 0 && lt + 1 < text.size();) {
        const char second = text[lt + 1];
        qsizetype next = lt + 1;
        if (second == '!' && text.sliced(lt).startsWith("<!--")) {
            next = commentEnd(text, lt + 4);
        } else if (second == 'i' || second == 'I' || second == 'b' || second == 'B') {
            try {
                const qsizetype end = tag.matchEnd(text, lt, utfChecked);
                utfChecked = true;
                if (end >= 0) {
                    (second == 'b' || second == 'B' ? spans.bases : spans.images).append({lt, end});
                    next = end;
                }
            } catch (const Error&) {
                // The tag the search stopped at is left out; the search goes on after it.
            }
        }
        lt = text.indexOf('<', next);
    }
    return spans;
}

QString resolveImageAddress(const QString& entry, const QString& siteRoot, const QString& pagePath,
                            const QString& protocolRelativeScheme) {
    // 1.-4. The value of src as the page means it.
    std::optional<QString> value = attributeValue(entry, QLatin1StringView("src"));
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
