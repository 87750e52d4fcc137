#include "engine/page/image_refs.h"

#include <algorithm>

#include "engine/common/error.h"
#include "engine/page/char_refs.h"
#include "engine/page/uri_parts.h"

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

QString resolveImageAddress(const QString& entry, const std::optional<WebUrl>& base,
                            const QString& schemeRelativeScheme) {
    std::optional<QString> value = attributeValue(entry, QLatin1StringView("src"));
    if (!value) return {};
    if (isUnfetchedSource(*value)) return std::move(*value);
    return resolveImageSource(*value, base, schemeRelativeScheme);
}

bool isUnfetchedSource(QStringView address) {
    for (const char* scheme : {"data:", "javascript:", "about:", "blob:"})
        if (startsWithAsciiCaseless(address, QLatin1StringView(scheme))) return true;
    return false;
}

std::optional<WebUrl> imageBaseAddress(const QString& pageAddress, const QStringList& baseTags,
                                       const QString& schemeRelativeScheme) {
    std::optional<QString> href;
    for (const QString& tag : baseTags)
        if ((href = attributeValue(tag, QLatin1StringView("href")))) break;
    return resolveBaseAddress(pageAddress, href, schemeRelativeScheme);
}

}  // namespace pagrove
