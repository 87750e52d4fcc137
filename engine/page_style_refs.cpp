#include "engine/page_style_refs.h"

#include <utility>
#include <vector>

#include "engine/char_refs.h"
#include "engine/css_refs.h"
#include "engine/srcset_pick.h"

namespace pagrove {

namespace {

bool isHtmlSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; }
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

struct Attribute {
    QStringView name;
    qsizetype leadingSpace;
    qsizetype valueBegin = -1;  // -1: no value
    qsizetype valueEnd = -1;
    qsizetype end;
};

struct Tag {
    QString name;  // lower case
    QList<Attribute> attributes;
    qsizetype end;  // after its ">"

    const Attribute* find(QLatin1StringView wanted) const {
        for (const Attribute& attribute : attributes)  // a browser takes the first of repeated names
            if (attribute.name.compare(wanted, Qt::CaseInsensitive) == 0) return &attribute;
        return nullptr;
    }
};

// The piece with its character references decoded, each decoded unit at its reference's place.
TextPiece withReferencesDecoded(const TextPiece& raw) {
    if (!raw.text.contains(u'&')) return raw;
    TextPiece value;
    const QString& text = raw.text;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'&') {
            const qsizetype semicolon =
                QStringView(text).sliced(i, std::min<qsizetype>(text.size() - i, 40)).indexOf(u';');
            if (semicolon > 0) {
                const QStringView reference = QStringView(text).sliced(i, semicolon + 1);
                const QString decoded = decodeCharacterReferences(reference);
                if (decoded != reference) {
                    value.text += decoded;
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
    return mime.isEmpty();
}

class PageReader {
public:
    PageReader(QStringView page, const PieceDecoder& decode) : m_page(page), m_size(page.size()), m_decode(decode) {}

    PageStyleRefs read() {
        qsizetype i = 0;
        while (i < m_size) {
            const qsizetype lt = m_page.indexOf(u'<', i);
            if (lt < 0 || lt + 1 >= m_size) break;
            const QChar next = m_page[lt + 1];
            if (m_page.sliced(lt).startsWith(QLatin1StringView("<!--"))) {
                i = commentEnd(lt + 4);
            } else if (next == u'!' || next == u'?') {
                const qsizetype gt = m_page.indexOf(u'>', lt + 2);
                i = gt < 0 ? m_size : gt + 1;
            } else if (next == u'/' && lt + 2 < m_size && isAsciiLetter(m_page[lt + 2])) {
                const Tag tag = readTag(lt + 2);
                if (tag.name == u"picture") m_inPicture = false;
                i = tag.end;
            } else if (isAsciiLetter(next)) {
                const Tag tag = readTag(lt + 1);
                i = tag.end;
                take(tag);
                i = skipRawText(tag, i);
            } else {
                i = lt + 1;
            }
        }
        return std::move(m_refs);
    }

private:
    qsizetype commentEnd(qsizetype bodyStart) {
        if (m_page.sliced(bodyStart).startsWith(u'>')) return bodyStart + 1;
        if (m_page.sliced(bodyStart).startsWith(u"->")) return bodyStart + 2;
        const qsizetype arrow = m_page.indexOf(u"-->", bodyStart);
        const qsizetype searchEnd = arrow >= 0 ? arrow : m_size;
        const qsizetype bang = m_page.first(searchEnd).indexOf(u"--!>", bodyStart);
        if (bang >= 0) return bang + 4;
        return arrow >= 0 ? arrow + 3 : m_size;
    }

    // From the first letter of the name to after the tag's ">".
    Tag readTag(qsizetype at) {
        Tag tag;
        qsizetype i = at;
        while (i < m_size && !isHtmlSpace(m_page[i]) && m_page[i] != u'/' && m_page[i] != u'>') ++i;
        tag.name = m_page.sliced(at, i - at).toString().toLower();
        while (i < m_size) {
            const qsizetype leadingSpace = i;
            while (i < m_size && (isHtmlSpace(m_page[i]) || m_page[i] == u'/')) ++i;
            if (i >= m_size) break;
            if (m_page[i] == u'>') {
                tag.end = i + 1;
                return tag;
            }
            Attribute attribute{{}, leadingSpace, -1, -1, 0};
            const qsizetype nameBegin = i++;  // a name may begin with "="
            while (i < m_size && !isHtmlSpace(m_page[i]) && m_page[i] != u'/' && m_page[i] != u'>' && m_page[i] != u'=')
                ++i;
            attribute.name = m_page.sliced(nameBegin, i - nameBegin);
            attribute.end = i;
            qsizetype j = i;
            while (j < m_size && isHtmlSpace(m_page[j])) ++j;
            if (j < m_size && m_page[j] == u'=') {
                ++j;
                while (j < m_size && isHtmlSpace(m_page[j])) ++j;
                if (j < m_size && (m_page[j] == u'"' || m_page[j] == u'\'')) {
                    const qsizetype close = m_page.indexOf(m_page[j], j + 1);
                    attribute.valueBegin = j + 1;
                    attribute.valueEnd = close >= 0 ? close : m_size;
                    attribute.end = close >= 0 ? close + 1 : m_size;
                } else {
                    attribute.valueBegin = j;
                    while (j < m_size && !isHtmlSpace(m_page[j]) && m_page[j] != u'>') ++j;
                    attribute.valueEnd = attribute.end = j;
                }
                i = attribute.end;
            }
            tag.attributes.append(attribute);
        }
        tag.end = m_size;
        return tag;
    }

    // After a raw-text element's start tag: the text up to its end tag holds no tags.
    qsizetype skipRawText(const Tag& tag, qsizetype from) {
        static const QStringList rawText =
            QStringList{QStringLiteral("script"),   QStringLiteral("style"),    QStringLiteral("textarea"),
                        QStringLiteral("title"),    QStringLiteral("xmp"),      QStringLiteral("iframe"),
                        QStringLiteral("noembed"),  QStringLiteral("noframes"), QStringLiteral("noscript"),
                        QStringLiteral("plaintext")};
        if (!rawText.contains(tag.name)) return from;
        if (tag.name == u"plaintext") return m_size;
        const QString closing = QStringLiteral("</") + tag.name;
        qsizetype end = from;
        for (;;) {
            end = m_page.indexOf(closing, end, Qt::CaseInsensitive);
            if (end < 0) {
                end = m_size;
                break;
            }
            const qsizetype after = end + closing.size();
            if (after >= m_size || isHtmlSpace(m_page[after]) || m_page[after] == u'/' || m_page[after] == u'>') break;
            end = after;
        }
        if (tag.name == u"style") takeCss(from, end, false);
        return end;
    }

    // The text of a style element holds no character references, a style attribute's value does.
    void takeCss(qsizetype begin, qsizetype end, bool withReferences) {
        TextPiece css = m_decode(begin, end);
        if (withReferences) css = withReferencesDecoded(css);
        for (const CssRef& ref : findCssRefs(css.text)) add(ref, css.at[size_t(ref.begin)], css.at[size_t(ref.end)]);
    }

    void add(const CssRef& ref, qsizetype begin, qsizetype end) {
        (ref.kind == CssRef::Kind::Import ? m_refs.styleImports : m_refs.styleUrls).append({begin, end, ref.value});
    }

    void take(const Tag& tag) {
        if (const Attribute* style = tag.find(QLatin1StringView("style")); style && style->valueBegin >= 0)
            takeCss(style->valueBegin, style->valueEnd, true);
        if (tag.name == u"link") {
            const Attribute* href = tag.find(QLatin1StringView("href"));
            if (!href || href->valueBegin < 0) return;
            const QStringList rel = relTokens(plainValue(tag.find(QLatin1StringView("rel"))));
            const QString address = addressValue(*href);
            if (address.isEmpty()) return;
            if (rel.contains(u"stylesheet") && !rel.contains(u"alternate"))
                m_refs.stylesheets.append({href->valueBegin, href->valueEnd, address});
            if (rel.contains(u"icon")) m_refs.icons.append({href->valueBegin, href->valueEnd, address});
        } else if (tag.name == u"base") {
            for (const Attribute& attribute : tag.attributes)
                if (attribute.name.compare(QLatin1StringView("href"), Qt::CaseInsensitive) == 0)
                    m_refs.baseHrefs.append({attribute.leadingSpace, attribute.end});
        } else if (tag.name == u"picture") {
            m_inPicture = true;
            m_sourceChosen = false;
        } else if (tag.name == u"img") {
            m_inPicture = false;  // sources after the picture's img are not read
        } else if (tag.name == u"source" && m_inPicture && !m_sourceChosen) {
            const Attribute* srcset = tag.find(QLatin1StringView("srcset"));
            if (!srcset || srcset->valueBegin < 0) return;
            if (!mediaMatches(plainValue(tag.find(QLatin1StringView("media"))))) return;
            if (!isShownType(plainValue(tag.find(QLatin1StringView("type"))))) return;
            m_sourceChosen = true;
            const QString picked =
                pickSrcsetCandidate(plainValue(srcset), plainValue(tag.find(QLatin1StringView("sizes"))));
            if (!picked.isEmpty()) m_refs.pictureSources.append({srcset->valueBegin, srcset->valueEnd, picked});
        }
    }

    TextPiece value(const Attribute& attribute) const {
        return withReferencesDecoded(m_decode(attribute.valueBegin, attribute.valueEnd));
    }
    QString plainValue(const Attribute* attribute) const {
        if (!attribute || attribute->valueBegin < 0) return {};
        return value(*attribute).text;
    }
    QString addressValue(const Attribute& attribute) const {
        QString address = value(attribute).text;
        address.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        return address.trimmed();
    }

    QStringView m_page;
    qsizetype m_size;
    const PieceDecoder& m_decode;
    bool m_inPicture = false;
    bool m_sourceChosen = false;
    PageStyleRefs m_refs;
};

}  // namespace

PageStyleRefs findPageStyleRefs(QStringView page, const PieceDecoder& decode) {
    return PageReader(page, decode).read();
}

PageStyleRefs findPageStyleRefs(QStringView page) {
    const PieceDecoder slice = [page](qsizetype begin, qsizetype end) {
        TextPiece piece{page.sliced(begin, end - begin).toString(), {}};
        for (qsizetype i = begin; i <= end; ++i) piece.at.push_back(i);
        return piece;
    };
    return findPageStyleRefs(page, slice);
}

}  // namespace pagrove
