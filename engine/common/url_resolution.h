#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace pagrove {

// An http or https address as the URL standard (what browsers use) parses it, without its
// fragment and user info. The path segments and the query are kept as the page wrote them,
// for the log and the file name; href() percent-encodes them as the standard serializes them.
struct WebUrl {
    QString scheme;  // "http" or "https"
    QString host;    // lower case, international names in their xn-- form, IP addresses normalised
    QString port;    // empty for the scheme's default
    QStringList path;
    std::optional<QString> query;

    // scheme "://" host [":" port] "/" path ["?" query], as written.
    QString address() const;
    // The same, percent-encoded: what is sent.
    QString href() const;
};

// Resolves input against base as the URL standard's parser does for http and https: leading
// and trailing controls and blanks dropped, tabs and line breaks removed, backslashes as
// slashes, dot segments (also "%2e") resolved, the host checked and normalised, a default port
// dropped, the fragment dropped. Gives nothing when the result has another scheme (ftp:,
// data:, mailto:, ...). A base of nullptr allows absolute input only. schemeRelativeScheme,
// when not empty, is the scheme a scheme-relative input ("//host/x") takes instead of base's.
// Throws pagrove::Error, saying what is wrong, when the standard refuses the input.
std::optional<WebUrl> parseWebUrl(QStringView input, const WebUrl* base,
                                  const QString& schemeRelativeScheme = QString());

// An image's src value resolved as a browser does against base (nothing when the page's own
// address could not be read): its address as written (WebUrl::address()); a value of another
// scheme as written; an empty text when nothing is requested: an empty value or one of only a
// fragment ("#top"). A value the standard refuses stays as written (a scheme-relative one with
// its scheme in front), for imageRequestAddress to refuse with the reason.
QString resolveImageSource(QStringView value, const std::optional<WebUrl>& base,
                           const QString& schemeRelativeScheme = QString());

// The address relative image addresses resolve against: href (the first <base href>'s value,
// or nothing) resolved against the page's address, when it gives an http or https address;
// else the page's address. Nothing when the page's address is not a valid one either.
std::optional<WebUrl> resolveBaseAddress(const QString& pageAddress, const std::optional<QString>& href,
                                         const QString& schemeRelativeScheme = QString());

// What is requested for a resolved image address: the encoded http or https address. Throws
// pagrove::Error with the reason for an address that cannot be requested, also for one of
// another scheme.
QString imageRequestAddress(const QString& address);

// Resolves a reference (such as a Location header) against an absolute http or https address
// as a browser would; the result is encoded, ready to request. A reference of another scheme
// comes back as written. Throws pagrove::Error when either is unusable.
QString resolveReference(const QString& base, const QString& reference);

}  // namespace pagrove
