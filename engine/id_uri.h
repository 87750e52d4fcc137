#pragma once

#include <QString>

namespace pagrove {

// Splits an address into its parts and encodes or decodes addresses, by Pagrove's own rules
// (no general URL library follows them):
// - the query is everything after the first "?" ("#" included); before it, a "#" starts the
//   fragment, which belongs to no part;
// - with "://": Protocol is the text before it (case kept), Host the text up to the next "/"
//   or ":" with any user info dropped, Port the text after that ":", Path "/" plus everything
//   up to the last "/", Document the rest; backslashes before the query and fragment count as
//   slashes;
// - without "://": no Protocol, Host or Port; Path is everything up to the last "/".
class TIdURI {
public:
    explicit TIdURI(const QString& address);

    const QString& Protocol() const { return m_protocol; }
    const QString& Host() const { return m_host; }
    const QString& Port() const { return m_port; }
    const QString& Path() const { return m_path; }
    const QString& Document() const { return m_document; }
    const QString& Params() const { return m_params; }
    bool hasProtocolMark() const { return m_hasProtocolMark; }

    // protocol "://" host [":" port unless empty or the protocol's default] path document
    // ["?" query]: never user info or fragment, nothing encoded.
    QString toAddress() const;

    // Percent-encodes path, document and query and rebuilds the address as toAddress() does.
    // A "%" that starts a valid escape is kept, so encoding twice changes nothing. Throws
    // pagrove::Error when the protocol or the host is empty.
    static QString URLEncode(const QString& address);
    // "%XX" gives a byte, "%uXXXX" a UTF-16 unit, any other character its low byte; malformed
    // escapes vanish; the bytes are read as UTF-8; "+" stays.
    static QString URLDecode(const QString& text);

private:
    QString m_protocol;
    QString m_host;
    QString m_port;
    QString m_path;
    QString m_document;
    QString m_params;
    bool m_hasProtocolMark = false;
};

}  // namespace pagrove
