#include "engine/page/image_refs.h"

#include <algorithm>

#include "engine/common/error.h"
#include "engine/page/char_refs.h"
#include "engine/page/html_tokenizer.h"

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

QString resolveImageAddress(const QString& entry, const std::optional<WebUrl>& base,
                            const QString& schemeRelativeScheme) {
    std::optional<QString> value = imageSourceValue(entry);
    if (!value) return {};
    if (isUnfetchedSource(*value)) return std::move(*value);
    return resolveImageSource(*value, base, schemeRelativeScheme);
}

QString resolvePageReference(const QString& value, const std::optional<WebUrl>& base,
                             const QString& schemeRelativeScheme) {
    if (isUnfetchedSource(value)) return value;
    return resolveImageSource(value, base, schemeRelativeScheme);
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
