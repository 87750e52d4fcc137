/*
 * Cuts addresses at their delimiters without decoding or validating them, rebuilds a display form
 * from the pieces, and recognises IP literals. shownAddress() relies on splitAddress() having
 * dropped the fragment and, where "://" is present, any user name before the host.
 */
#include "engine/net/http_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "engine/common/default_port.h"

namespace pagrove {

AddressParts splitAddress(const QString& address) {
    AddressParts parts;
    QString rest = address;
    const qsizetype schemeEnd = rest.indexOf(QStringLiteral("://"));
    if (schemeEnd >= 0) {
        parts.protocol = rest.left(schemeEnd);
        rest = rest.mid(schemeEnd + 3);
        qsizetype authorityEnd = rest.size();
        for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
            const qsizetype at = rest.indexOf(stop);
            if (at >= 0 && at < authorityEnd) authorityEnd = at;
        }
        QString authority = rest.left(authorityEnd);
        rest = rest.mid(authorityEnd);
        const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
        if (at >= 0) authority = authority.mid(at + 1);
        const qsizetype bracketEnd = authority.startsWith(QLatin1Char('[')) ? authority.indexOf(QLatin1Char(']')) : -1;
        // Searching from the closing bracket skips the colons inside an IPv6 address.
        const qsizetype colon = authority.indexOf(QLatin1Char(':'), bracketEnd < 0 ? 0 : bracketEnd);
        parts.host = colon < 0 ? authority : authority.left(colon);
        parts.port = colon < 0 ? QString() : authority.mid(colon + 1);
    }
    // The fragment goes first, as a "?" behind "#" belongs to it and starts no query.
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0) rest.truncate(hash);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    // Tells "/a?" from "/a", whose query texts are both empty.
    parts.hasQuery = question >= 0;
    parts.pathAndDocument = parts.hasQuery ? rest.left(question) : rest;
    parts.query = parts.hasQuery ? rest.mid(question + 1) : QString();
    return parts;
}

namespace {

bool isDefaultPort(const AddressParts& parts) {
    // The qualifier is needed: this function's own name hides the two-argument one.
    return parts.port.isEmpty() || pagrove::isDefaultPort(parts.protocol, parts.port);
}

}  // namespace

QString shownAddress(const QString& address) {
    const AddressParts parts = splitAddress(address);
    QString text = parts.protocol + QStringLiteral("://") + parts.host;
    if (!isDefaultPort(parts)) text += QLatin1Char(':') + parts.port;
    text += parts.pathAndDocument.isEmpty() ? QStringLiteral("/") : parts.pathAndDocument;
    if (parts.hasQuery) text += QLatin1Char('?') + parts.query;
    return text;
}

bool isIpLiteral(QString host) {
    // inet_pton() rejects brackets; host is a copy, so the caller's text is unaffected.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) host = host.mid(1, host.size() - 2);
    const QByteArray text = host.toUtf8();
    in6_addr address{};
    return inet_pton(AF_INET, text.constData(), &address) == 1 || inet_pton(AF_INET6, text.constData(), &address) == 1;
}

}  // namespace pagrove
