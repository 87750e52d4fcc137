/*
 * Parses http and https addresses into a WebUrl after the rules of the URL standard and writes
 * them back, as they stand or percent-encoded. Input is cleaned, cut at its fragment and split
 * into scheme, authority, path and query, with a base filling in what a relative reference leaves
 * out. parseCleaned() is the common route: it answers nullopt for another scheme and throws Error
 * for an address it cannot parse. resolveImageSource() and resolveBaseAddress() catch that Error
 * and fall back, while imageRequestAddress() and resolveReference() let it through.
 */
#include "engine/common/url_resolution.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unicode/uidna.h>

#include "engine/common/error.h"
#include "engine/common/log_text.h"
#include "engine/common/percent_encoding.h"

namespace pagrove {

namespace {

bool isAsciiAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isSlash(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// Leading and trailing C0 controls and blanks dropped, tabs and line breaks removed.
QString cleanInput(QStringView input) {
    while (!input.isEmpty() && input.front().unicode() <= 0x20) input = input.sliced(1);
    while (!input.isEmpty() && input.back().unicode() <= 0x20) input.chop(1);
    QString out;
    out.reserve(input.size());
    for (const QChar c : input)
        if (c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r')) out.append(c);
    return out;
}

// The scheme before the first ":" (lower case), or an empty text when input begins with none.
QString schemeOf(QStringView input) {
    // A scheme starts with a letter, and a character outside its alphabet ends the search: "a/b:c"
    // has none because the "/" comes before the colon.
    if (input.isEmpty() || !isAsciiAlpha(input[0].unicode())) return {};
    for (qsizetype i = 1; i < input.size(); ++i) {
        const char16_t c = input[i].unicode();
        if (c == u':') return input.first(i).toString().toLower();
        if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.') return {};
    }
    return {};
}

bool isWebScheme(const QString& scheme) { return scheme == u"http" || scheme == u"https"; }

enum class EncodeSet { Path, Query };

// The standard's path and special-query percent-encode sets.
bool mustEncode(char32_t c, EncodeSet set) {
    // Covers controls, DEL and everything outside ASCII in both sets. "%" is in neither set, so
    // escapes already in the text are not encoded a second time.
    if (c < 0x20 || c > 0x7E) return true;
    switch (c) {
    case U' ':
    case U'"':
    case U'#':
    case U'<':
    case U'>': return true;
    case U'?':
    case U'`':
    case U'{':
    case U'}': return set == EncodeSet::Path;
    case U'\'': return set == EncodeSet::Query;
    default: return false;
    }
}

QString percentEncoded(QStringView text, EncodeSet set) {
    // Testing single UTF-16 units is enough here: surrogates lie above 0x7E, so text with a pair
    // takes the slow path below.
    if (std::none_of(text.begin(), text.end(), [set](QChar c) { return mustEncode(c.unicode(), set); }))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype width = 1;
        char32_t c = codePointAt(text, i, &width);
        // U+FFFD has a UTF-8 form, so a lone surrogate comes out as "%EF%BF%BD".
        if (QChar::isSurrogate(c)) c = 0xFFFD;  // a lone surrogate is no scalar value
        if (!mustEncode(c, set)) {
            // What is kept is printable ASCII and therefore one unit wide, so text[i] is the whole
            // character.
            out.append(text[i]);
        } else {
            const char32_t one[] = {c};
            appendPercentEncoded(out, QString::fromUcs4(one, 1).toUtf8());
        }
        i += width;
    }
    return out;
}

bool isSingleDot(QStringView segment) { return segment == u"." || segment.compare(u"%2e", Qt::CaseInsensitive) == 0; }

bool isDoubleDot(QStringView segment) {
    return segment == u".." || segment.compare(u".%2e", Qt::CaseInsensitive) == 0 ||
           segment.compare(u"%2e.", Qt::CaseInsensitive) == 0 || segment.compare(u"%2e%2e", Qt::CaseInsensitive) == 0;
}

// The path state from text on, appending to url's path; a "?" starts the query.
void parsePath(WebUrl& url, QStringView text) {
    for (;;) {
        qsizetype end = 0;
        while (end < text.size() && !isSlash(text[end]) && text[end] != QLatin1Char('?')) ++end;
        const QStringView segment = text.first(end);
        const bool slashFollows = end < text.size() && isSlash(text[end]);
        if (isDoubleDot(segment)) {
            // At the root there is nothing to remove, so surplus ".." segments have no effect.
            if (!url.path.isEmpty()) url.path.removeLast();
            // A dot segment at the end stands for a directory. The empty segment keeps its closing
            // slash: "a/b/.." becomes "a/", not "a".
            if (!slashFollows) url.path.append(QString());
        } else if (isSingleDot(segment)) {
            if (!slashFollows) url.path.append(QString());
        } else {
            url.path.append(segment.toString());
        }
        if (!slashFollows) {
            // A "?" with nothing after it still sets the query, so the address keeps its "?".
            if (end < text.size()) url.query = text.sliced(end + 1).toString();
            return;
        }
        text = text.sliced(end + 1);
    }
}

// Bytes of "%XX" escapes decoded, the rest as UTF-8, then read back as UTF-8.
QString percentDecoded(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // A "%" without two hexadecimal digits after it is copied as it stands.
        if (utf8[i] == '%' && i + 2 < utf8.size() && std::isxdigit(static_cast<unsigned char>(utf8[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(utf8[i + 2]))) {
            bytes.append(static_cast<char>(QByteArray(utf8.constData() + i + 1, 2).toInt(nullptr, 16)));
            i += 2;
        } else {
            bytes.append(utf8[i]);
        }
    }
    // Decoding has to finish before this conversion, because one character may be spread over
    // several escapes: "%E5%86%99" is a single one. Bytes that are not valid UTF-8 become U+FFFD.
    return QString::fromUtf8(bytes);
}

struct IdnaDeleter {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// UTS #46 as the URL standard asks for it: non-transitional, Bidi and joiner checks, no
// STD3 rules; hyphen places and DNS lengths are not checked.
QString internationalToAscii(const QString& domain) {
    // Opened on the first call and kept for the rest of the run; the language guarantees that
    // concurrent first calls initialise it once.
    static const std::unique_ptr<UIDNA, IdnaDeleter> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UIDNA, IdnaDeleter> handle(uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
            &status));
        // A failed opening leaves the handle null for good, and later calls then throw at the
        // check below.
        if (U_FAILURE(status)) handle.reset();
        return handle;
    }();
    const QString failed =
        QStringLiteral("ホスト名 %1 を国際化ドメイン名として変換できません").arg(escapeControls(domain));
    if (!idna) throw Error(failed);
    std::array<UChar, 1024> out{};
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uidna_nameToASCII(idna.get(), reinterpret_cast<const UChar*>(domain.utf16()),
                                             int32_t(domain.size()), out.data(), int32_t(out.size()), &info, &status);
    // These errors are masked out because they concern only empty labels, lengths and hyphen
    // places; the other error bits refuse the name.
    const uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                             UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // A result longer than the 1024 units of out sets a failing status, so it is refused, not cut
    // short.
    if (U_FAILURE(status) || (info.errors & ~ignored) != 0 || length <= 0) throw Error(failed);
    return QString(reinterpret_cast<const QChar*>(out.data()), length);
}

// Plain ASCII names need only lower case. A label beginning with "xn--" is ASCII too, but its
// encoded content has to be checked by the conversion.
bool needsIdna(const QString& domain) {
    for (const QChar c : domain)
        if (c.unicode() >= 0x80) return true;
    for (const QStringView label : QStringView(domain).split(QLatin1Char('.')))
        if (label.startsWith(u"xn--", Qt::CaseInsensitive)) return true;
    return false;
}

bool isForbiddenDomainCharacter(char16_t c) {
    // The name has been percent-decoded once by now, so a "%" still in it is refused: "%2541"
    // decodes to "%41" and fails here.
    if (c <= 0x20 || c == 0x7F) return true;
    return QStringView(u"#%/:<>?@[\\]^|").contains(QChar(c));
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0" octal; nothing when it is none.
std::optional<quint64> ipv4Number(QStringView part) {
    if (part.isEmpty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == QLatin1Char('0') &&
        (part[1] == QLatin1Char('x') || part[1] == QLatin1Char('X'))) {
        radix = 16;
        // With nothing left after the prefix the loop does not run, so "0x" counts as 0.
        part = part.sliced(2);
    } else if (part.size() >= 2 && part[0] == QLatin1Char('0')) {
        radix = 8;
        // "010" is 8, while a lone "0" is too short for this branch and stays decimal.
        part = part.sliced(1);
    }
    quint64 value = 0;
    for (const QChar c : part) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (isAsciiDigit(u))
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0 || digit >= radix) return std::nullopt;
        // Stops at 2^40, which is above the largest limit parseIpv4() allows (2^32) and small
        // enough that the next multiplication cannot overflow, however many digits follow.
        value = std::min<quint64>(value * quint64(radix) + quint64(digit), quint64(1) << 40);
    }
    return value;
}

QList<QStringView> ipv4Parts(QStringView host) {
    QList<QStringView> parts = host.split(QLatin1Char('.'));
    if (parts.size() > 1 && parts.back().isEmpty()) parts.removeLast();
    return parts;
}

bool endsInNumber(QStringView host) {
    const QList<QStringView> parts = ipv4Parts(host);
    const QStringView last = parts.back();
    if (last.isEmpty()) return false;
    // Digits alone decide, even where ipv4Number() would refuse them: "a.09" counts as numeric
    // although 9 is no octal digit, so parseIpv4() rejects it and it does not pass as a name.
    if (std::all_of(last.begin(), last.end(), [](QChar c) { return isAsciiDigit(c.unicode()); })) return true;
    return ipv4Number(last).has_value();
}

QString parseIpv4(const QString& host) {
    const QString failed =
        QStringLiteral("ホスト名 %1 は IPv4 アドレスとして正しくありません").arg(escapeControls(host));
    const QList<QStringView> parts = ipv4Parts(host);
    if (parts.size() > 4) throw Error(failed);
    QList<quint64> numbers;
    for (const QStringView part : parts) {
        const std::optional<quint64> number = ipv4Number(part);
        if (!number) throw Error(failed);
        numbers.append(*number);
    }
    for (qsizetype i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) throw Error(failed);
    // The last part fills the bytes the others leave. With three parts it has two bytes and must
    // be below 65536; with four it must be below 256.
    if (numbers.back() >= (quint64(1) << (8 * (5 - numbers.size())))) throw Error(failed);
    quint64 address = numbers.back();
    // Earlier parts take the bytes from the top: "127.1" is 127 << 24 plus 1, which gives
    // 127.0.0.1.
    for (qsizetype i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

// "[...]" in the standard's form: lower-case hexadecimal, the first longest run of two or more
// zero pieces written "::".
QString parseIpv6(QStringView bracketed) {
    // Expects text starting with "[", as parseHost() ensures. That makes the slice below valid,
    // since text that also ends in "]" has at least two characters.
    const QString failed =
        QStringLiteral("IPv6 アドレス %1 が正しくありません").arg(escapeControls(bracketed.toString()));
    if (!bracketed.endsWith(QLatin1Char(']'))) throw Error(failed);
    const QStringView inner = bracketed.sliced(1, bracketed.size() - 2);
    if (std::any_of(inner.begin(), inner.end(), [](QChar c) { return c.unicode() >= 0x80; })) throw Error(failed);
    in6_addr address{};
    if (inet_pton(AF_INET6, inner.toLatin1().constData(), &address) != 1) throw Error(failed);
    std::array<int, 8> pieces{};
    // The address bytes are in network order, so the first byte of each pair is the high one.
    for (int i = 0; i < 8; ++i) pieces[size_t(i)] = address.s6_addr[2 * i] << 8 | address.s6_addr[2 * i + 1];
    int bestStart = -1;
    // Starting at 1 leaves a single zero piece written out as "0".
    int bestLength = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && pieces[size_t(j)] == 0) ++j;
        // Only a strictly longer run replaces the best one, so the first of two equal runs is
        // shortened.
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    QString out = QStringLiteral("[");
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            // In the middle, the piece before has already written one colon, so one more completes
            // the "::"; at the start both are needed. 1:0:0:0:0:0:0:1 becomes "1::1".
            out += i == 0 ? QStringLiteral("::") : QStringLiteral(":");
            // The loop's own increment skips the last zero of the run.
            i += bestLength - 1;
            continue;
        }
        out += QString::number(pieces[size_t(i)], 16);
        if (i < 7) out += QLatin1Char(':');
    }
    return out + QLatin1Char(']');
}

// Decodes the escapes first, then converts or lowers the name, and only then checks it, so the
// checks see the characters that end up in the host.
QString parseHost(QStringView text) {
    if (text.isEmpty()) throw Error(QStringLiteral("ホスト名がありません"));
    if (text.startsWith(QLatin1Char('['))) return parseIpv6(text);
    QString domain = percentDecoded(text);
    domain = needsIdna(domain) ? internationalToAscii(domain) : domain.toLower();
    if (domain.isEmpty()) throw Error(QStringLiteral("ホスト名がありません"));
    for (const QChar c : std::as_const(domain))
        if (isForbiddenDomainCharacter(c.unicode()))
            throw Error(QStringLiteral("ホスト名 %1 に使えない文字があります").arg(escapeControls(text.toString())));
    // Has to look at the converted name, as the conversion turns full-width digits into ASCII
    // ones.
    return endsInNumber(domain) ? parseIpv4(domain) : domain;
}

QString parsePort(QStringView text, const QString& scheme) {
    // A colon with no digits after it means the default port.
    if (text.isEmpty()) return {};
    const QString failed = QStringLiteral("ポート番号 %1 が正しくありません").arg(escapeControls(text.toString()));
    quint32 port = 0;
    for (const QChar c : text) {
        if (!isAsciiDigit(c.unicode())) throw Error(failed);
        // The limit keeps long digit strings from overflowing and still fails the range check
        // below.
        port = std::min<quint32>(port * 10 + (c.unicode() - u'0'), 100000);
    }
    if (port > 65535) throw Error(failed);
    if ((scheme == u"http" && port == 80) || (scheme == u"https" && port == 443)) return {};
    return QString::number(port);
}

// The authority (after any slashes) and what follows it.
void parseAuthority(WebUrl& url, QStringView text) {
    qsizetype end = 0;
    while (end < text.size() && !isSlash(text[end]) && text[end] != QLatin1Char('?')) ++end;
    QStringView authority = text.first(end);
    // Drops user name and password up to the last "@"; they are not kept in the WebUrl.
    if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0) authority = authority.sliced(at + 1);
    qsizetype colon = -1;
    bool inBrackets = false;
    // Finds the first colon outside brackets, since those inside belong to an IPv6 address: in
    // "[::1]:8080" it is the one at index 5.
    for (qsizetype i = 0; i < authority.size() && colon < 0; ++i) {
        if (authority[i] == QLatin1Char('['))
            inBrackets = true;
        else if (authority[i] == QLatin1Char(']'))
            inBrackets = false;
        else if (authority[i] == QLatin1Char(':') && !inBrackets)
            colon = i;
    }
    url.host = parseHost(colon < 0 ? authority : authority.first(colon));
    url.port = colon < 0 ? QString() : parsePort(authority.sliced(colon + 1), url.scheme);
    const QStringView rest = text.sliced(end);
    parsePath(url, !rest.isEmpty() && isSlash(rest[0]) ? rest.sliced(1) : rest);
}

QStringView withoutSlashes(QStringView text) {
    while (!text.isEmpty() && isSlash(text[0])) text = text.sliced(1);
    return text;
}

// The standard's relative state: input without a scheme, or with base's.
WebUrl parseRelative(QStringView text, const WebUrl& base, const QString& scheme) {
    WebUrl url;
    url.scheme = base.scheme;
    if (text.size() >= 2 && isSlash(text[0]) && isSlash(text[1])) {
        if (!scheme.isEmpty()) url.scheme = scheme;
        parseAuthority(url, withoutSlashes(text));
        return url;
    }
    url.host = base.host;
    url.port = base.port;
    if (!text.isEmpty() && isSlash(text[0])) {
        parsePath(url, text.sliced(1));
        return url;
    }
    url.path = base.path;
    if (text.isEmpty()) {
        // The base's query is inherited only by an empty reference; "?x" keeps the path but
        // replaces the query.
        url.query = base.query;
    } else if (text[0] == QLatin1Char('?')) {
        url.query = text.sliced(1).toString();
    } else {
        // The last segment is the document and gives way to the reference: "c.png" against
        // "/a/b.html" gives "/a/c.png".
        if (!url.path.isEmpty()) url.path.removeLast();
        parsePath(url, text);
    }
    return url;
}

QString serialized(const WebUrl& url, bool encoded) {
    // An estimate that counts a slash for each segment; percent-encoding can make the text longer,
    // and the string then grows.
    qsizetype size = url.scheme.size() + 3 + url.host.size() + url.port.size() + 2 + url.path.size();
    for (const QString& segment : url.path) size += segment.size();
    if (url.query) size += url.query->size();
    QString out;
    out.reserve(size);
    out.append(url.scheme).append(u"://").append(url.host);
    if (!url.port.isEmpty()) out.append(QLatin1Char(':')).append(url.port);
    for (const QString& segment : url.path)
        out.append(QLatin1Char('/')).append(encoded ? percentEncoded(segment, EncodeSet::Path) : segment);
    // Tests whether a query is present, not whether it has text, so an empty one is still written
    // as "?".
    if (url.query)
        out.append(QLatin1Char('?')).append(encoded ? percentEncoded(*url.query, EncodeSet::Query) : *url.query);
    return out;
}

// parseWebUrl() for input already cleaned.
std::optional<WebUrl> parseCleaned(QString text, const WebUrl* base, const QString& schemeRelativeScheme) {
    // The fragment never reaches a server, and nothing before it depends on it.
    if (const qsizetype hash = text.indexOf(QLatin1Char('#')); hash >= 0) text.truncate(hash);
    const QString scheme = schemeOf(text);
    if (scheme.isEmpty()) {
        if (!base) throw Error(QStringLiteral("http: や https: で始まるアドレスではありません"));
        return parseRelative(text, *base, schemeRelativeScheme);
    }
    // Addresses such as "data:" ones are not parsed further; the callers decide what nullopt means
    // to them.
    if (!isWebScheme(scheme)) return std::nullopt;
    const QStringView rest = QStringView(text).sliced(scheme.size() + 1);
    // With the base's own scheme the prefix adds nothing: "http:img.png" on an http page is
    // relative, just like "img.png".
    if (base && base->scheme == scheme) return parseRelative(rest, *base, QString());
    WebUrl url;
    url.scheme = scheme;
    parseAuthority(url, withoutSlashes(rest));
    return url;
}

}  // namespace

QString WebUrl::address() const { return serialized(*this, false); }

QString WebUrl::href() const { return serialized(*this, true); }

std::optional<WebUrl> parseWebUrl(QStringView input, const WebUrl* base, const QString& schemeRelativeScheme) {
    return parseCleaned(cleanInput(input), base, schemeRelativeScheme);
}

QString resolveImageSource(QStringView value, const std::optional<WebUrl>& base, const QString& schemeRelativeScheme) {
    QString cleaned = cleanInput(value);
    // Nothing but blanks, or only a fragment, names no image, and the empty result says so.
    if (cleaned.isEmpty() || cleaned.startsWith(QLatin1Char('#'))) return {};
    try {
        const std::optional<WebUrl> url = parseCleaned(cleaned, base ? &*base : nullptr, schemeRelativeScheme);
        // An address of another scheme is returned as cleaned text.
        return url ? url->address() : cleaned;
    } catch (const Error&) {
        if (cleaned.size() < 2 || !isSlash(cleaned[0]) || !isSlash(cleaned[1])) return cleaned;
        QString scheme = schemeRelativeScheme;
        if (scheme.isEmpty()) scheme = base ? base->scheme : QStringLiteral("http");
        return scheme + QLatin1Char(':') + cleaned;
    }
}

// The page's address has to parse first: without it the answer is nullopt, even when href is a
// complete address.
std::optional<WebUrl> resolveBaseAddress(const QString& pageAddress, const std::optional<QString>& href,
                                         const QString& schemeRelativeScheme) {
    std::optional<WebUrl> page;
    try {
        page = parseWebUrl(pageAddress, nullptr);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!page || !href) return page;
    try {
        // An href of another scheme yields nullopt without an exception and also falls through to
        // the page's address.
        if (std::optional<WebUrl> base = parseWebUrl(*href, &*page, schemeRelativeScheme)) return base;
    } catch (const Error&) {
        // A base the standard refuses leaves the page's address, as in a browser.
    }
    return page;
}

// Answers the percent-encoded form. A relative address throws inside parseWebUrl(), because there
// is no base, so the message below is for other schemes.
QString imageRequestAddress(const QString& address) {
    if (const std::optional<WebUrl> url = parseWebUrl(address, nullptr)) return url->href();
    throw Error(
        QStringLiteral("%1: のアドレスは取得しません（http と https だけです）").arg(schemeOf(cleanInput(address))));
}

QString resolveReference(const QString& base, const QString& reference) {
    const std::optional<WebUrl> from = parseWebUrl(base, nullptr);
    if (!from) throw Error(QStringLiteral("%1 は http や https のアドレスではありません").arg(escapeControls(base)));
    if (const std::optional<WebUrl> url = parseWebUrl(reference, &*from)) return url->href();
    // A reference of another scheme is handed back cleaned but not encoded; one that cannot be
    // parsed throws.
    return cleanInput(reference);
}

}  // namespace pagrove
