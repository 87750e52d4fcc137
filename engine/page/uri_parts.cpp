#include "engine/page/uri_parts.h"

#include "engine/common/default_port.h"
#include "engine/common/error.h"
#include "engine/common/percent_encoding.h"

namespace pagrove {

namespace {

const QString kProtocolMark = QStringLiteral("://");

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u <= u'9') return u - u'0';
    if (u >= u'a') return u - u'a' + 10;
    return u - u'A' + 10;
}

// True when text[i] is a "%" followed by two hexadecimal digits.
bool startsEscape(const QString& text, qsizetype i) {
    return i + 2 < text.size() && text[i] == QLatin1Char('%') && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
}

enum class Part { PathOrDocument, Query };

bool mustEncode(char32_t c, Part part) {
    if (c <= 0x20) return true;
    if (part == Part::Query) {
        if (c > 0x80) return true;
    } else if (c >= 0x80) {
        return true;
    }
    switch (c) {
    case U'*':
    case U'<':
    case U'>':
    case U'#':
    case U'%':
    case U'"':
    case U'{':
    case U'}':
    case U'|':
    case U'\\':
    case U'^':
    case U'[':
    case U']':
    case U'`': return true;
    case U'+': return part == Part::PathOrDocument;
    default: return false;
    }
}

QString encodePart(const QString& text, Part part) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype width = 1;
        const char32_t c = codePointAt(text, i, &width);
        if (c == U'%' && startsEscape(text, i)) {
            out.append(QStringView(text).mid(i, 3));
            i += 3;
            continue;
        }
        if (mustEncode(c, part)) {
            appendPercentEncoded(out, text.mid(i, width).toUtf8());
        } else {
            out.append(QStringView(text).mid(i, width));
        }
        i += width;
    }
    return out;
}

}  // namespace

UriParts::UriParts(const QString& address) {
    QString rest = address;
    const qsizetype questionMark = rest.indexOf(QLatin1Char('?'));
    if (questionMark >= 0) {
        m_query = rest.mid(questionMark + 1);
        rest.truncate(questionMark);
    }
    // The fragment never reaches the server; cutting it here keeps a "/" inside it out of the path.
    const qsizetype fragment = rest.indexOf(QLatin1Char('#'));
    if (fragment >= 0) rest.truncate(fragment);

    const qsizetype mark = rest.indexOf(kProtocolMark);
    if (mark < 0) {
        const qsizetype lastSlash = rest.lastIndexOf(QLatin1Char('/'));
        m_path = rest.left(lastSlash + 1);
        m_document = rest.mid(lastSlash + 1);
        return;
    }
    m_hasProtocolMark = true;
    m_protocol = rest.left(mark);
    rest = rest.mid(mark + kProtocolMark.size());
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));

    const qsizetype hostEnd = rest.indexOf(QLatin1Char('/'));
    QString authority = hostEnd >= 0 ? rest.left(hostEnd) : rest;
    const QString pathPart = hostEnd >= 0 ? rest.mid(hostEnd + 1) : QString();
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) authority = authority.mid(at + 1);
    const qsizetype colon = authority.indexOf(QLatin1Char(':'));
    m_host = authority.left(colon >= 0 ? colon : authority.size());
    if (colon >= 0) m_port = authority.mid(colon + 1);

    const qsizetype lastSlash = pathPart.lastIndexOf(QLatin1Char('/'));
    m_path = QLatin1Char('/') + pathPart.left(lastSlash + 1);
    m_document = pathPart.mid(lastSlash + 1);
}

QString UriParts::siteRoot() const {
    QString root = m_protocol + kProtocolMark + m_host;
    if (!m_port.isEmpty() && !isDefaultPort(m_protocol, m_port)) root += QLatin1Char(':') + m_port;
    return root;
}

QString UriParts::toAddress() const {
    QString address = siteRoot();
    address += m_path.isEmpty() ? QStringLiteral("/") : m_path;
    address += m_document;
    if (!m_query.isEmpty()) address += QLatin1Char('?') + m_query;
    return address;
}

QString UriParts::urlEncode(const QString& address) {
    UriParts uri(address);
    if (!uri.m_hasProtocolMark || uri.m_protocol.isEmpty())
        throw Error(QStringLiteral("プロトコル フィールドが空です"));
    if (uri.m_host.isEmpty()) throw Error(QStringLiteral("ホスト フィールドが空です"));
    uri.m_path = encodePart(uri.m_path, Part::PathOrDocument);
    uri.m_document = encodePart(uri.m_document, Part::PathOrDocument);
    uri.m_query = encodePart(uri.m_query, Part::Query);
    return uri.toAddress();
}

QString UriParts::urlDecode(const QString& text) {
    QString out;
    QByteArray bytes;
    const auto flushBytes = [&] {
        out += QString::fromUtf8(bytes);
        bytes.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (text[i] != QLatin1Char('%')) {
            bytes.append(static_cast<char>(text[i].unicode() & 0xFF));
            ++i;
            continue;
        }
        if (i + 1 < n && text[i + 1] == QLatin1Char('u')) {
            const qsizetype digitsEnd = std::min(i + 6, n);
            bool valid = digitsEnd == i + 6;
            char16_t unit = 0;
            for (qsizetype k = i + 2; valid && k < digitsEnd; ++k) {
                valid = isHexDigit(text[k]);
                if (valid) unit = static_cast<char16_t>(unit * 16 + hexValue(text[k]));
            }
            if (valid) {
                flushBytes();
                out.append(QChar(unit));
            }
            i = digitsEnd;
            continue;
        }
        if (startsEscape(text, i)) bytes.append(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
        i = std::min(i + 3, n);
    }
    flushBytes();
    return out;
}

}  // namespace pagrove
