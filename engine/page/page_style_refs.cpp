/*
 * Collects the addresses a page loads through link, style and picture markup, and the href
 * attributes of its base tags, with the bytes each was read from. findPageStyleRefs runs one
 * PageReader over the tokens of the text: start tags go to take, which sorts attribute values into
 * the lists of PageStyleRefs, and the content of style elements goes to takeCss. Values are
 * decoded to UTF-16, and each decoded unit keeps its byte offset, so that ranges found in decoded
 * CSS can be given back as byte spans. Whether a source tag counts depends on the tags before it,
 * so the tokens must come in page order.
 */
#include "engine/page/page_style_refs.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/page/char_refs.h"
#include "engine/page/css_refs.h"
#include "engine/page/html_tokenizer.h"
#include "engine/page/icu_converter.h"
#include "engine/page/srcset_pick.h"

namespace pagrove {

namespace {

bool isHtmlSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; }

// A span of the text decoded: per unit (then the end) the byte it came from.
struct TextPiece {
    QString text;
    // Holds one entry more than text has units; the last is the end of the span, so a range that
    // reaches the end of text can be mapped too.
    std::vector<qsizetype> at;
};

// The piece with its character references decoded, each decoded unit at its reference's place.
TextPiece withReferencesDecoded(TextPiece raw) {
    if (!raw.text.contains(u'&')) return raw;
    // "a&amp;b" read from byte 10 on becomes "a&b" with at = {10, 11, 16, 17}: a range that ends
    // after the decoded "&" ends at 16, behind the semicolon.
    TextPiece value;
    const QStringView text(raw.text);
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'&') {
            // A reference is taken only with its semicolon, looked for within 40 units; without
            // one the "&" is copied as a plain character.
            const qsizetype semicolon = text.sliced(i, std::min<qsizetype>(text.size() - i, 40)).indexOf(u';');
            if (semicolon > 0) {
                const QStringView reference = text.sliced(i, semicolon + 1);
                const QString decoded = decodeCharacterReferences(reference);
                // Text that comes back unchanged was no reference: its "&" is then copied alone
                // and reading goes on at the very next unit.
                if (decoded != reference) {
                    value.text += decoded;
                    // A reference may decode to several units, such as a surrogate pair; all of
                    // them point to its "&".
                    value.at.insert(value.at.end(), size_t(decoded.size()), raw.at[size_t(i)]);
                    i += reference.size();
                    continue;
                }
            }
        }
        value.text += text[i];
        value.at.push_back(raw.at[size_t(i++)]);
    }
    value.at.push_back(raw.at.back());
    return value;
}

// Lower-cases the words, so callers compare with lower-case literals: "Shortcut ICON" gives
// "shortcut" and "icon".
QStringList relTokens(const QString& rel) {
    QStringList tokens;
    QString token;
    for (const QChar c : rel) {
        if (isHtmlSpace(c)) {
            if (!token.isEmpty()) tokens.append(std::exchange(token, {}));
        } else {
            token += c.toLower();
        }
    }
    if (!token.isEmpty()) tokens.append(token);
    return tokens;
}

// The content image types a browser shows (a <source type> of any other is passed over).
bool isShownType(const QString& type) {
    const QString mime = type.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    for (const char* shown : {"image/png", "image/jpeg", "image/jpg", "image/gif", "image/webp", "image/avif",
                              "image/apng", "image/svg+xml", "image/bmp", "image/x-icon", "image/vnd.microsoft.icon"})
        if (mime == QLatin1StringView(shown)) return true;
    // A source without a type attribute arrives here as an empty string and is not passed over.
    return mime.isEmpty();
}

// Serves for one page: read() moves the collected lists out, and the picture state carries over
// from tag to tag.
class PageReader {
public:
    PageReader(QByteArrayView text, const char* converter) : m_text(text), m_converter(converter, false) {}

    PageStyleRefs read() {
        // The byte after an open style start tag, or -1 outside a style element.
        qsizetype styleBegin = -1;
        scanHtml(m_text, [&](const HtmlToken& token) {
            if (styleBegin >= 0) {  // the token after a style start tag is its end tag
                takeCss(styleBegin, token.begin, false);
                styleBegin = -1;
            }
            if (token.kind == HtmlToken::Kind::EndTag) {
                if (isAsciiCaseless(token.name, QLatin1StringView("picture"))) m_inPicture = false;
            } else if (token.kind == HtmlToken::Kind::StartTag) {
                take(token);
                if (isAsciiCaseless(token.name, QLatin1StringView("style"))) styleBegin = token.end;
            }
        });
        // A style element that is never closed runs to the end of the text.
        if (styleBegin >= 0) takeCss(styleBegin, m_text.size(), false);
        return std::move(m_refs);
    }

private:
    TextPiece decode(qsizetype begin, qsizetype end) {
        std::vector<char16_t> units(size_t(end - begin) + 4);
        std::vector<std::int32_t> offsets(units.size());
        const char* source = m_text.data() + begin;
        char16_t* target = units.data();
        m_converter.toUnicode(source, m_text.data() + end, target, units.data() + units.size(), true, offsets.data());
        TextPiece piece;
        const qsizetype count = target - units.data();
        piece.text = QString(reinterpret_cast<const QChar*>(units.data()), count);
        // The converter's offsets count from begin; adding it makes them offsets into m_text. A
        // two-byte character at byte 10 gives 10, and the unit after it 12.
        for (qsizetype i = 0; i < count; ++i) piece.at.push_back(begin + offsets[size_t(i)]);
        piece.at.push_back(end);
        return piece;
    }

    // The text of a style element holds no character references, a style attribute's value does.
    void takeCss(qsizetype begin, qsizetype end, bool withReferences) {
        TextPiece css = decode(begin, end);
        if (withReferences) css = withReferencesDecoded(std::move(css));
        // findCssRefs answers in units of the decoded text; at turns both ends into byte offsets
        // of the page.
        for (const CssRef& ref : findCssRefs(css.text)) {
            (ref.kind == CssRef::Kind::Import ? m_refs.styleImports : m_refs.styleUrls)
                .append({css.at[size_t(ref.begin)], css.at[size_t(ref.end)], ref.value});
        }
    }

    // Its attribute offsets count from the start of m_text, once take has shifted them; find and
    // value rely on that.
    struct Tag {
        QByteArrayView name;
        QList<HtmlAttribute> attributes;
    };

    // The first attribute of that name with a value (a browser keeps the first of repeated names).
    const HtmlAttribute* find(const Tag& tag, QLatin1StringView name) const {
        for (const HtmlAttribute& attribute : tag.attributes) {
            // The first attribute of the name decides: if it has no value the answer is null, even
            // when a later one of the same name has a value. The pointer is good only as long as
            // the tag.
            if (isAsciiCaseless(m_text.sliced(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin), name))
                return attribute.valueBegin >= 0 ? &attribute : nullptr;
        }
        return nullptr;
    }
    QString value(const HtmlAttribute* attribute) {
        // Null gives an empty string, so the result of find can be passed in unchecked.
        if (!attribute) return {};
        return withReferencesDecoded(decode(attribute->valueBegin, attribute->valueEnd)).text;
    }
    QString address(const HtmlAttribute& attribute) {
        QString text = value(&attribute);
        // Tabs and line breaks go from inside the address too, as URL parsing drops them, while
        // inner spaces stay.
        text.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        return text.trimmed();
    }

    void take(const HtmlToken& token) {
        Tag tag{token.name, tagAttributes(m_text.sliced(token.begin, token.end - token.begin))};
        for (HtmlAttribute& attribute : tag.attributes) {
            // tagAttributes counts from the start of the tag: in a tag at byte 100, a value at 12
            // to 20 becomes 112 to 120.
            for (qsizetype* offset : {&attribute.spaceBegin, &attribute.nameBegin, &attribute.nameEnd, &attribute.end})
                *offset += token.begin;
            // A negative valueBegin means no value and must stay so; shifted by 100, -1 would
            // become 99 and pass for a real offset.
            if (attribute.valueBegin >= 0) {
                attribute.valueBegin += token.begin;
                attribute.valueEnd += token.begin;
            }
        }
        if (const HtmlAttribute* style = find(tag, QLatin1StringView("style")))
            takeCss(style->valueBegin, style->valueEnd, true);
        const auto is = [&](const char* name) { return isAsciiCaseless(tag.name, QLatin1StringView(name)); };
        if (is("link")) {
            const HtmlAttribute* href = find(tag, QLatin1StringView("href"));
            if (!href) return;
            const QStringList rel = relTokens(value(find(tag, QLatin1StringView("rel"))));
            const QString named = address(*href);
            if (named.isEmpty()) return;
            // Whole words are compared, so "apple-touch-icon" is no "icon". A link with both words
            // goes into both lists.
            if (rel.contains(u"stylesheet") && !rel.contains(u"alternate"))
                m_refs.stylesheets.append({href->valueBegin, href->valueEnd, named});
            if (rel.contains(u"icon")) m_refs.icons.append({href->valueBegin, href->valueEnd, named});
        } else if (is("base")) {
            // Goes through the attributes itself because find stops at the first of a name and
            // passes over one without a value.
            for (const HtmlAttribute& attribute : std::as_const(tag.attributes))
                if (isAsciiCaseless(m_text.sliced(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin),
                                    QLatin1StringView("href")))
                    m_refs.baseHrefs.append({attribute.spaceBegin, attribute.end});
        } else if (is("picture")) {
            m_inPicture = true;
            m_sourceChosen = false;
        } else if (is("img")) {
            m_inPicture = false;  // sources after the picture's img are not read
        } else if (is("source") && m_inPicture && !m_sourceChosen) {
            const HtmlAttribute* srcset = find(tag, QLatin1StringView("srcset"));
            // A source that fails here or in the two checks below leaves the choice open for the
            // next one.
            if (!srcset) return;
            if (!mediaMatches(value(find(tag, QLatin1StringView("media"))))) return;
            if (!isShownType(value(find(tag, QLatin1StringView("type"))))) return;
            // Set before the pick: a source that passed the checks ends the search even if its
            // srcset yields no address.
            m_sourceChosen = true;
            const QString picked = pickSrcsetCandidate(value(srcset), value(find(tag, QLatin1StringView("sizes"))));
            if (!picked.isEmpty()) m_refs.pictureSources.append({srcset->valueBegin, srcset->valueEnd, picked});
        }
    }

    QByteArrayView m_text;
    IcuConverter m_converter;
    bool m_inPicture = false;
    bool m_sourceChosen = false;
    PageStyleRefs m_refs;
};

}  // namespace

PageStyleRefs findPageStyleRefs(QByteArrayView text, const char* converter) {
    return PageReader(text, converter).read();
}

}  // namespace pagrove
