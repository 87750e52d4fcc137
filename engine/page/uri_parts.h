#pragma once

#include <QString>

namespace pagrove {

// Splits an address into its parts and encodes or decodes addresses, by Pagrove's own rules
// (no general URL library follows them):
// - the query is everything after the first "?" ("#" included); before it, a "#" starts the
//   fragment, which belongs to no part;
// - with "://": protocol is the text before it (case kept), host the text up to the next "/"
//   or ":" with any user info dropped, port the text after that ":", path "/" plus everything
//   up to the last "/", document the rest; backslashes before the query and fragment count as
//   slashes;
// - without "://": no protocol, host or port; path is everything up to the last "/".
class UriParts {
public:
    explicit UriParts(const QString& address);

    const QString& protocol() const { return m_protocol; }
    const QString& host() const { return m_host; }
    const QString& port() const { return m_port; }
    const QString& path() const { return m_path; }
    const QString& document() const { return m_document; }
    const QString& query() const { return m_query; }
    bool hasProtocolMark() const { return m_hasProtocolMark; }

    // protocol "://" host [":" port unless empty or the protocol's default]
    QString siteRoot() const;
    // siteRoot() path document ["?" query]: never user info or fragment, nothing encoded.
    QString toAddress() const;

    // Percent-encodes path, document and query and rebuilds the address as toAddress() does.
    // A "%" that starts a valid escape is kept, so encoding twice changes nothing. Throws
    // pagrove::Error when the protocol or the host is empty.
    static QString urlEncode(const QString& address);
    // "%XX" gives a byte, "%uXXXX" a UTF-16 unit, any other character its low byte; malformed
    // escapes vanish; the bytes are read as UTF-8; "+" stays.
    static QString urlDecode(const QString& text);

private:
    QString m_protocol;
    QString m_host;
    QString m_port;
    QString m_path;
    QString m_document;
    QString m_query;
    bool m_hasProtocolMark = false;
};

}  // namespace pagrove
