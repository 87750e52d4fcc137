#pragma once

#include <QString>

namespace pagrove {

// The parts of a request address that the client shows and reports. Unlike UriParts, which
// follows Pagrove's own rules for a slot's address as typed (a "#" after the "?" belongs to the
// query, backslashes count as slashes, the host ends only at "/"), this splits an address that
// is about to go on the wire, as a URL parser would: the fragment is dropped wherever it
// stands, the host ends at "/", "?" or "#", and an IPv6 literal keeps its colons. Addresses a
// page or a server gives are resolved by engine/common/url_resolution.h.
struct AddressParts {
    QString protocol;
    QString host;
    QString port;
    QString pathAndDocument;
    QString query;
    bool hasQuery = false;
};

// Splits at "://", then the host (user info dropped) and port, the path with document, and
// the query after the first "?"; a fragment is dropped.
AddressParts splitAddress(const QString& address);
// protocol "://" host, ":" port unless empty or the protocol's default, path and document
// ("/" when empty), "?" query if any; never user info or fragment.
QString shownAddress(const QString& address);
// An IPv4 or IPv6 address rather than a name (brackets allowed).
bool isIpLiteral(QString host);

}  // namespace pagrove
