/*
 * Turns the raw lines of a response head into the few facts the client keeps, and classifies
 * redirects. Lines go one at a time through feed(): a status line wipes whatever an earlier head
 * left, fields are taken up until the blank line, and the return value tells the caller which kind
 * of line it was.
 */
#include "engine/net/http_response_head.h"

#include <QList>

namespace pagrove {

namespace {

// "HTTP/1.1 404 Not Found" and "HTTP/2 404" both give 404; "HTTP/1.1 40" gives -1, since fewer
// than three characters follow the space.
int parseStatusCode(const QByteArray& statusLine) {
    const qsizetype space = statusLine.indexOf(' ');
    if (space < 0) return -1;
    const QByteArray digits = statusLine.mid(space + 1, 3);
    bool ok = false;
    const int code = digits.toInt(&ok);
    return ok && digits.size() == 3 ? code : -1;
}

}  // namespace

void HttpResponseHead::reset() { *this = HttpResponseHead(); }

HttpResponseHead::Line HttpResponseHead::feed(QByteArray line) {
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.startsWith("HTTP/")) {
        reset();
        m_statusSeen = true;
        m_statusLine = line;
        m_code = parseStatusCode(line);
        return Line::Status;
    }
    if (!m_statusSeen || m_complete) return Line::Ignored;
    if (line.isEmpty()) {
        m_complete = true;
        return Line::End;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return Line::Ignored;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "location") {
        // The first Location wins, even an empty one.
        if (!m_hasLocation) {
            m_hasLocation = true;
            m_location = value;
        }
    } else if (name == "content-length") {
        // "5, 5" repeats one length; any two different ones make the body's end unknowable.
        for (const QByteArray& item : value.split(',')) {
            // Lengths are compared as text, also across several header lines: "5, 7" keeps 5 as
            // the length and records "5 / 7".
            const QByteArray text = item.trimmed();
            if (!m_lengthSeen.isEmpty() && text != m_lengthSeen) m_conflictingLengths = m_lengthSeen + " / " + text;
            if (m_lengthSeen.isEmpty()) m_lengthSeen = text;
        }
        bool ok = false;
        const qint64 length = m_lengthSeen.toLongLong(&ok);
        // Chunked wins in either order: a later length is skipped here, an earlier one is set back
        // to -1 below.
        if (ok && length >= 0 && !m_chunked) m_contentLength = length;
    } else if (name == "last-modified") {
        m_lastModified = value;
    } else if (name == "set-cookie") {
        m_setsCookie = true;
    } else if (name == "transfer-encoding") {
        if (value.toLower().contains("chunked")) {
            m_chunked = true;
            m_contentLength = -1;
        }
    }
    return Line::Header;
}

bool isRedirect(const HttpResponseHead& head) {
    const int code = head.code();
    // A 302 counts even without a Location, a 200 only with a non-empty one.
    return (code >= 300 && code < 400 && code != 304) ||
           (head.hasLocation() && !head.location().isEmpty() && code != 201);
}

}  // namespace pagrove
