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

bool isHtmlSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Byte offset of the first "<img" + white space at or after from, or -1.
qsizetype nextTagStart(QByteArrayView text, qsizetype from) {
    for (qsizetype lt = text.indexOf('<', from); lt >= 0; lt = text.indexOf('<', lt + 1)) {
        if (lt + 4 < text.size() && QByteArrayView(text.data() + lt + 1, 3).compare("img", Qt::CaseInsensitive) == 0 &&
            isHtmlSpaceByte(text[lt + 4]))
            return lt;
    }
    return -1;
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

// Index just after the "=" of the first "src" (any case, also at the end of a longer name
// such as data-src) that is followed by optional white space and "="; -1 when there is none.
qsizetype afterSrcEquals(const QString& tag) {
    const QLatin1StringView src("src");
    for (qsizetype at = 0; at + src.size() <= tag.size(); ++at) {
        if (!startsWithAsciiCaseless(QStringView(tag).sliced(at), src)) continue;
        qsizetype i = at + src.size();
        while (i < tag.size() && isHtmlSpace(tag[i])) ++i;
        if (i < tag.size() && tag[i] == QLatin1Char('=')) return i + 1;
    }
    return -1;
}

// A tag without src: from its 4th character up to the first blank, without double quotes and
// without a final ">". The address is meaningless and fails later as an image not found.
QString cutWithoutSrc(const QString& tag) {
    QString value = tag.mid(3);
    const qsizetype blank = value.indexOf(QLatin1Char(' '));
    if (blank >= 0) value.truncate(blank);
    value.remove(QLatin1Char('"'));
    if (value.endsWith(QLatin1Char('>'))) value.chop(1);
    return value;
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

// The src value of one matched tag: quoted, up to its closing quote (an unclosed quote runs to
// the tag's closing bracket); unquoted, up to white space or ">".
QString cutSrcValue(const QString& tag) {
    qsizetype begin = afterSrcEquals(tag);
    if (begin < 0) return cutWithoutSrc(tag);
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

bool isAbsolute(const QString& address) {
    return startsWithAsciiCaseless(address, QLatin1StringView("http://")) ||
           startsWithAsciiCaseless(address, QLatin1StringView("https://"));
}

}  // namespace

SiteAddress siteAddressFromUrl(const QString& urlText) {
    const UriParts uri(urlText);
    return {uri.siteRoot(), uri.path()};
}

QStringList findImageTags(QByteArrayView utf8Text, RegexEngine engine) {
    QStringList tags;
    for (const auto& [begin, end] : findImageTagSpans(utf8Text, true, engine))
        tags.append(QString::fromUtf8(utf8Text.sliced(begin, end - begin)));
    return tags;
}

QList<std::pair<qsizetype, qsizetype>> findImageTagSpans(QByteArrayView text, bool utf8, RegexEngine engine) {
    const PcreRegex pattern(
        kImageTagPattern,
        PcreRegex::Caseless | PcreRegex::DotAll | PcreRegex::NewlineAny | (utf8 ? std::uint32_t(PcreRegex::Utf) : 0u),
        engine);
    QList<std::pair<qsizetype, qsizetype>> spans;
    qsizetype from = 0;
    while (from >= 0) {
        try {
            pattern.forEachMatch(text, from, [&](qsizetype begin, qsizetype end) {
                spans.append({begin, end});
                from = end;
            });
            break;
        } catch (const Error&) {
            // The tag the search stopped at is left out; the search goes on after its "<img".
            const qsizetype failed = nextTagStart(text, from);
            from = failed >= 0 ? failed + 4 : -1;
        }
    }
    return spans;
}

QString resolveImageAddress(const QString& entry, const QString& siteRoot, const QString& pagePath,
                            const QString& protocolRelativeScheme) {
    // 1.-4. The value of src as the page means it.
    QString address = cutSrcValue(entry);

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

}  // namespace pagrove
