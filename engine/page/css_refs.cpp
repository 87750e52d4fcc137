#include "engine/page/css_refs.h"

#include "engine/page/offline_page.h"

namespace pagrove {

namespace {

bool isCssSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
bool isLineEnd(char16_t c) { return c == u'\n' || c == u'\r' || c == u'\f'; }
bool isHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
char32_t hexValue(char16_t c) {
    if (c <= u'9') return c - u'0';
    return (c | 0x20) - u'a' + 10;
}
bool isNameChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' ||
           c >= 0x80;
}

bool startsCaseless(QStringView text, qsizetype at, QLatin1StringView word) {
    return text.size() - at >= word.size() && text.sliced(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

class Scanner {
public:
    explicit Scanner(QStringView css) : m_css(css), m_size(css.size()) {}

    QList<CssRef> scan() {
        enum class Prelude { None, Import, Namespace };
        Prelude prelude = Prelude::None;
        while (m_at < m_size) {
            const char16_t c = m_css[m_at].unicode();
            if (c == u'/' && m_at + 1 < m_size && m_css[m_at + 1] == u'*') {
                const qsizetype close = m_css.indexOf(u"*/", m_at + 2);
                m_at = close < 0 ? m_size : close + 2;
            } else if (c == u'"' || c == u'\'') {
                const qsizetype begin = m_at + 1;
                QString value;
                const bool valid = readString(value);
                if (prelude == Prelude::Import && valid) add(CssRef::Kind::Import, begin, m_stringEnd, value);
                if (prelude == Prelude::Import) prelude = Prelude::None;
            } else if (c == u'\\') {
                m_at += 2;  // an escaped character is part of a name, never the start of anything
            } else if (c == u'@') {
                ++m_at;
                const qsizetype name = m_at;
                while (m_at < m_size && isNameChar(m_css[m_at].unicode())) ++m_at;
                const QStringView keyword = m_css.sliced(name, m_at - name);
                if (keyword.compare(QLatin1StringView("import"), Qt::CaseInsensitive) == 0)
                    prelude = Prelude::Import;
                else if (keyword.compare(QLatin1StringView("namespace"), Qt::CaseInsensitive) == 0)
                    prelude = Prelude::Namespace;
            } else if ((c == u'u' || c == u'U') && startsCaseless(m_css, m_at, QLatin1StringView("url(")) &&
                       (m_at == 0 || (!isNameChar(m_css[m_at - 1].unicode()) && m_css[m_at - 1] != u'\\'))) {
                m_at += 4;
                qsizetype begin = 0;
                QString value;
                if (readUrl(begin, value) && prelude != Prelude::Namespace)
                    add(prelude == Prelude::Import ? CssRef::Kind::Import : CssRef::Kind::Url, begin, m_valueEnd,
                        value);
                if (prelude == Prelude::Import) prelude = Prelude::None;
            } else if (isNameChar(c)) {
                while (m_at < m_size && isNameChar(m_css[m_at].unicode())) ++m_at;
            } else {
                if (c == u';' || c == u'{' || c == u'}') prelude = Prelude::None;
                ++m_at;
            }
        }
        return std::move(m_refs);
    }

private:
    void add(CssRef::Kind kind, qsizetype begin, qsizetype end, const QString& value) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty()) m_refs.append({kind, begin, end, trimmed});
    }

    // At a backslash that is no line continuation: appends the escaped character.
    void readEscape(QString& value) {
        ++m_at;
        if (m_at >= m_size) {
            value.append(QChar(0xFFFD));
            return;
        }
        if (!isHexDigit(m_css[m_at].unicode())) {
            value.append(m_css[m_at++]);
            return;
        }
        char32_t code = 0;
        for (int digits = 0; digits < 6 && m_at < m_size && isHexDigit(m_css[m_at].unicode()); ++digits, ++m_at)
            code = code * 16 + hexValue(m_css[m_at].unicode());
        if (m_at + 1 < m_size && m_css[m_at] == u'\r' && m_css[m_at + 1] == u'\n')
            m_at += 2;
        else if (m_at < m_size && isCssSpace(m_css[m_at].unicode()))
            ++m_at;
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
        value.append(QString::fromUcs4(&code, 1));
    }

    // At the opening quote; leaves m_at after the string and m_stringEnd at its closing quote.
    // False for a string a line end breaks.
    bool readString(QString& value) {
        const QChar quote = m_css[m_at++];
        while (m_at < m_size) {
            const QChar c = m_css[m_at];
            if (c == quote) {
                m_stringEnd = m_at++;
                return true;
            }
            if (isLineEnd(c.unicode())) {
                m_stringEnd = m_at;
                return false;
            }
            if (c == u'\\') {
                if (m_at + 1 >= m_size) {
                    ++m_at;
                } else if (m_css[m_at + 1] == u'\r' && m_at + 2 < m_size && m_css[m_at + 2] == u'\n') {
                    m_at += 3;
                } else if (isLineEnd(m_css[m_at + 1].unicode())) {
                    m_at += 2;
                } else {
                    readEscape(value);
                }
                continue;
            }
            value.append(c);
            ++m_at;
        }
        m_stringEnd = m_size;  // a string the text ends in is still one
        return true;
    }

    // After "url(": the value's span begins at begin and ends at m_valueEnd. False for an
    // invalid url(...), which is then skipped up to its ")".
    bool readUrl(qsizetype& begin, QString& value) {
        while (m_at < m_size && isCssSpace(m_css[m_at].unicode())) ++m_at;
        if (m_at < m_size && (m_css[m_at] == u'"' || m_css[m_at] == u'\'')) {
            begin = m_at + 1;
            const bool valid = readString(value);
            m_valueEnd = m_stringEnd;
            while (m_at < m_size && isCssSpace(m_css[m_at].unicode())) ++m_at;
            if (m_at < m_size && m_css[m_at] == u')') {
                ++m_at;
                return valid;
            }
            skipBadUrl();
            return false;
        }
        begin = m_at;
        while (m_at < m_size) {
            const char16_t c = m_css[m_at].unicode();
            if (c == u')') {
                m_valueEnd = m_at++;
                return true;
            }
            if (isCssSpace(c)) {
                m_valueEnd = m_at;
                while (m_at < m_size && isCssSpace(m_css[m_at].unicode())) ++m_at;
                if (m_at >= m_size) return true;
                if (m_css[m_at] == u')') {
                    ++m_at;
                    return true;
                }
                skipBadUrl();
                return false;
            }
            if (c == u'"' || c == u'\'' || c == u'(' || c < 0x20 || c == 0x7F) {
                skipBadUrl();
                return false;
            }
            if (c == u'\\') {
                if (m_at + 1 < m_size && isLineEnd(m_css[m_at + 1].unicode())) {
                    skipBadUrl();
                    return false;
                }
                readEscape(value);
                continue;
            }
            value.append(QChar(c));
            ++m_at;
        }
        m_valueEnd = m_size;
        return true;
    }

    void skipBadUrl() {
        while (m_at < m_size && m_css[m_at] != u')') m_at += m_css[m_at] == u'\\' ? 2 : 1;
        if (m_at < m_size) ++m_at;
    }

    QStringView m_css;
    qsizetype m_size;
    qsizetype m_at = 0;
    qsizetype m_stringEnd = 0;
    qsizetype m_valueEnd = 0;
    QList<CssRef> m_refs;
};

}  // namespace

QList<CssRef> findCssRefs(QStringView css) { return Scanner(css).scan(); }

QString cssFileAddress(const QString& fileName) {
    QString address = relativeFileAddress(fileName);
    address.replace(QLatin1Char('('), QLatin1StringView("%28"));
    address.replace(QLatin1Char(')'), QLatin1StringView("%29"));
    return address;
}

QString rewriteCssRefs(QStringView css, const QList<CssRef>& refs, const QStringList& names) {
    QString result;
    result.reserve(css.size());
    qsizetype copied = 0;
    for (qsizetype i = 0; i < refs.size() && i < names.size(); ++i) {
        if (names[i].isEmpty()) continue;
        result.append(css.sliced(copied, refs[i].begin - copied));
        result.append(cssFileAddress(names[i]));
        copied = refs[i].end;
    }
    result.append(css.sliced(copied));
    return result;
}

}  // namespace pagrove
