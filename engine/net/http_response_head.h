#pragma once

#include <QByteArray>

namespace pagrove {

// The head of one HTTP response, read line by line as the header callback hands it over.
// A status line starts a new head (interim 1xx heads are replaced by the final one); the
// blank line completes it; lines after that (chunked trailers) are ignored.
class HttpResponseHead {
public:
    enum class Line { Status, Header, End, Ignored };
    Line feed(QByteArray line);
    void reset();

    bool statusSeen() const { return m_statusSeen; }
    bool complete() const { return m_complete; }
    bool interim() const { return m_code >= 100 && m_code < 200; }
    int code() const { return m_code; }
    const QByteArray& statusLine() const { return m_statusLine; }
    bool hasLocation() const { return m_hasLocation; }
    const QByteArray& location() const { return m_location; }
    qint64 contentLength() const { return m_contentLength; }  // -1 when not given or chunked
    bool chunked() const { return m_chunked; }
    // "<first> / <other>" when the head gave two different Content-Length values, else empty.
    const QByteArray& conflictingLengths() const { return m_conflictingLengths; }
    const QByteArray& lastModified() const { return m_lastModified; }  // empty when not given
    bool setsCookie() const { return m_setsCookie; }                   // it has a Set-Cookie line

private:
    bool m_statusSeen = false;
    bool m_complete = false;
    int m_code = -1;
    QByteArray m_statusLine;
    bool m_hasLocation = false;
    QByteArray m_location;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    QByteArray m_lengthSeen;
    QByteArray m_conflictingLengths;
    QByteArray m_lastModified;
    bool m_setsCookie = false;
};

// A redirect is a 3xx other than 304, or any response but 201 that names a Location.
bool isRedirect(const HttpResponseHead& head);

}  // namespace pagrove
