#include "engine/page/html_tokenizer.h"

#include <cstring>

namespace pagrove {

namespace {

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// The elements besides script whose content the tokenizer reads as text up to their own end tag.
// Views with their lengths made once: the loop runs for every start tag of a page.
constexpr QLatin1StringView kRawTextElements[] = {QLatin1StringView("style"),    QLatin1StringView("xmp"),
                                                  QLatin1StringView("iframe"),   QLatin1StringView("noembed"),
                                                  QLatin1StringView("noframes"), QLatin1StringView("textarea"),
                                                  QLatin1StringView("title")};

// Offset just after the comment whose "<!--" ends at bodyStart: after the first "-->" or
// "--!>" ("<!-->" and "<!--->" end at once), or the text's size when none follows.
qsizetype commentEnd(QByteArrayView text, qsizetype bodyStart) {
    const qsizetype arrow = text.indexOf("-->", bodyStart - 2);
    const qsizetype searchEnd = arrow >= 0 ? arrow : text.size();
    // Only up to the first "-->": a page of many comments stays one pass.
    const qsizetype bang = QByteArrayView(text.data(), searchEnd).indexOf("--!>", bodyStart);
    if (bang >= 0) return bang + 4;
    return arrow >= 0 ? arrow + 3 : text.size();
}

// Offset just after the ">" that ends a bogus comment or a doctype begun before from.
qsizetype markupEnd(QByteArrayView text, qsizetype from) {
    const qsizetype close = text.indexOf('>', from);
    return close >= 0 ? close + 1 : text.size();
}

// Offset of the end tag that ends the raw text of element name (lower case), whose start tag
// ended at from ("</" + name in any letter case, then white space, "/" or ">"), or the text's
// size.
qsizetype rawTextEnd(QByteArrayView text, qsizetype from, QLatin1StringView name) {
    for (qsizetype at = text.indexOf("</", from); at >= 0; at = text.indexOf("</", at + 2)) {
        const qsizetype after = at + 2 + name.size();
        if (after >= text.size()) break;
        const char next = text[after];
        if ((isHtmlSpaceByte(next) || next == '/' || next == '>') &&
            isAsciiCaseless(text.sliced(at + 2, name.size()), name))
            return at;
    }
    return text.size();
}

// Whether text holds, at at, "<" + (slash ? "/" : "") + "script" in any letter case, then white
// space, "/" or ">".
bool scriptTagAt(QByteArrayView text, qsizetype at, bool slash) {
    const qsizetype nameAt = at + (slash ? 2 : 1);
    if (nameAt + 6 >= text.size() || (slash && text[at + 1] != '/')) return false;
    const char next = text[nameAt + 6];
    return (isHtmlSpaceByte(next) || next == '/' || next == '>') &&
           isAsciiCaseless(text.sliced(nameAt, 6), QLatin1StringView("script"));
}

// Offset of the end tag that ends a script whose start tag ended at from, or the text's size,
// through the script data states: after "<!--" a "<script" starts a part in which "</script"
// ends no script but only that part; "-->" ends both.
qsizetype scriptEnd(QByteArrayView text, qsizetype from) {
    enum class State { Data, Escaped, DoubleEscaped } state = State::Data;
    int dashes = 0;  // dashes right before, in an escaped part
    for (qsizetype i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (state == State::Data) {
            if (c != '<') continue;
            if (scriptTagAt(text, i, true)) return i;
            if (text.sliced(i).startsWith("<!--")) {
                state = State::Escaped;
                dashes = 2;
                i += 3;
            }
            continue;
        }
        if (c == '-') {
            ++dashes;
            continue;
        }
        if (c == '>' && dashes >= 2) {
            state = State::Data;
        } else if (c == '<' && state == State::Escaped) {
            if (scriptTagAt(text, i, true)) return i;
            if (scriptTagAt(text, i, false)) state = State::DoubleEscaped;
        } else if (c == '<' && scriptTagAt(text, i, true)) {
            state = State::Escaped;
        }
        dashes = 0;
    }
    return text.size();
}

using AttributeVisitor = std::function<bool(const HtmlAttribute&)>;

// Reads a tag from its name (after "<" or "</") on, through the tokenizer's tag name, attribute
// and self-closing states, telling onAttribute (when given) of each attribute until it returns
// false. Returns the offset after its ">", or -1 when the text ends inside it (or the reading
// was stopped).
qsizetype readTag(QByteArrayView text, qsizetype nameBegin, qsizetype& nameEnd, const AttributeVisitor* onAttribute) {
    const char* const s = text.data();
    const qsizetype size = text.size();
    qsizetype i = nameBegin;
    while (i < size && !isHtmlSpaceByte(s[i]) && s[i] != '/' && s[i] != '>') ++i;
    nameEnd = i;
    for (;;) {
        // Before an attribute name (also right after a quoted value or a "/" that ends no tag).
        const qsizetype spaceBegin = i;
        while (i < size && isHtmlSpaceByte(s[i])) ++i;
        if (i >= size) return -1;
        if (s[i] == '>') return i + 1;
        if (s[i] == '/') {
            ++i;
            if (i < size && s[i] == '>') return i + 1;
            continue;
        }
        // The name: its first character may be "=".
        HtmlAttribute attribute{spaceBegin, i, i, -1, -1, i};
        ++i;
        while (i < size && !isHtmlSpaceByte(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=') ++i;
        attribute.nameEnd = attribute.end = i;
        qsizetype j = i;
        while (j < size && isHtmlSpaceByte(s[j])) ++j;
        if (j < size && s[j] == '=') {
            ++j;
            while (j < size && isHtmlSpaceByte(s[j])) ++j;
            if (j >= size) return -1;
            if (s[j] == '"' || s[j] == '\'') {
                const void* close = std::memchr(s + j + 1, s[j], size_t(size - j - 1));
                if (!close) return -1;
                attribute.valueBegin = j + 1;
                attribute.valueEnd = static_cast<const char*>(close) - s;
                attribute.end = attribute.valueEnd + 1;
            } else {
                // Unquoted, up to white space or ">" (empty when ">" follows at once).
                qsizetype k = j;
                while (k < size && !isHtmlSpaceByte(s[k]) && s[k] != '>') ++k;
                attribute.valueBegin = j;
                attribute.valueEnd = attribute.end = k;
            }
            i = attribute.end;
        }
        if (onAttribute && !(*onAttribute)(attribute)) return -1;
    }
}

}  // namespace

bool isAsciiCaseless(QByteArrayView text, QLatin1StringView lowerName) {
    if (text.size() != lowerName.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (asciiLower(text[i]) != lowerName[i].toLatin1()) return false;
    return true;
}

void scanHtml(QByteArrayView text, const std::function<void(const HtmlToken&)>& onToken) {
    const qsizetype size = text.size();
    for (qsizetype lt = text.indexOf('<'); lt >= 0 && lt + 1 < size;) {
        const char second = text[lt + 1];
        const bool endTag = second == '/' && lt + 2 < size && isAsciiAlpha(text[lt + 2]);
        qsizetype next = lt + 1;
        if (isAsciiAlpha(second) || endTag) {
            const qsizetype nameBegin = lt + (endTag ? 2 : 1);
            qsizetype nameEnd = nameBegin;
            const qsizetype end = readTag(text, nameBegin, nameEnd, nullptr);
            if (end < 0) return;
            const QByteArrayView name = text.sliced(nameBegin, nameEnd - nameBegin);
            onToken({endTag ? HtmlToken::Kind::EndTag : HtmlToken::Kind::StartTag, lt, end, name});
            next = end;
            if (!endTag) {
                if (isAsciiCaseless(name, QLatin1StringView("plaintext"))) return;
                if (isAsciiCaseless(name, QLatin1StringView("script"))) next = scriptEnd(text, end);
                for (const QLatin1StringView element : kRawTextElements) {
                    if (isAsciiCaseless(name, element)) {
                        next = rawTextEnd(text, end, element);
                        break;
                    }
                }
            }
        } else if (second == '!' || second == '?' || second == '/') {
            if (second == '/' && lt + 2 >= size) return;  // "</" at the end is text
            if (text.sliced(lt).startsWith("<!--"))
                next = commentEnd(text, lt + 4);
            else
                next = markupEnd(text, lt + 2);
            onToken({HtmlToken::Kind::Markup, lt, next, {}});
        }
        lt = text.indexOf('<', next);
    }
}

void forEachAttribute(QByteArrayView tag, const std::function<bool(const HtmlAttribute&)>& onAttribute) {
    if (tag.size() < 2 || tag[0] != '<') return;
    qsizetype nameEnd = 0;
    readTag(tag, tag[1] == '/' ? 2 : 1, nameEnd, &onAttribute);
}

QList<HtmlAttribute> tagAttributes(QByteArrayView tag) {
    QList<HtmlAttribute> attributes;
    forEachAttribute(tag, [&](const HtmlAttribute& attribute) {
        attributes.append(attribute);
        return true;
    });
    return attributes;
}

}  // namespace pagrove
