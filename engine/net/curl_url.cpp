/*
 * Resolves a reference by setting first the base and then the reference on one libcurl URL handle,
 * which makes libcurl combine the two. Both are percent-encoded beforehand, and a failure at any
 * step raises Error. Empty and fragment-only references are answered by text handling before a
 * handle is created.
 */
#include "engine/net/curl_url.h"

#include <memory>

#include <curl/curl.h>

#include "engine/common/error.h"
#include "engine/common/log_text.h"

namespace pagrove {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// "a b" becomes "a%20b" and the UTF-8 bytes C3 A9 become "%C3%A9". "%" passes unchanged, so
// existing escapes are not encoded twice. The unsigned copy keeps the table index from going
// negative.
QByteArray encodeUnsafeBytes(const QByteArray& reference) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(reference.size());
    for (const char c : reference) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

void setUrl(CURLU* url, const QByteArray& text, const QString& shown) {
    // The flag admits schemes libcurl cannot fetch itself; shown is the text before encoding, for
    // the message.
    const CURLUcode code = curl_url_set(url, CURLUPART_URL, text.constData(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK)
        throw Error(QStringLiteral("Invalid address \"%1\": %2")
                        .arg(escapeControls(shown), QString::fromUtf8(curl_url_strerror(code))));
}

QString withoutFragment(const QString& address) {
    const qsizetype hash = address.indexOf(QLatin1Char('#'));
    return hash < 0 ? address : address.left(hash);
}

}  // namespace

QString resolveReference(const QString& base, const QString& reference) {
    // libcurl's URL API gets these two wrong (RFC 3986 section 5.4.1).
    if (reference.isEmpty()) return withoutFragment(base);
    if (reference.startsWith(QLatin1Char('#'))) return withoutFragment(base) + reference;

    UrlPtr url(curl_url());
    if (!url) throw Error(QStringLiteral("libcurl could not create an address handle"));
    setUrl(url.get(), encodeUnsafeBytes(base.toUtf8()), base);
    setUrl(url.get(), encodeUnsafeBytes(reference.toUtf8()), reference);
    char* resolved = nullptr;
    const CURLUcode code = curl_url_get(url.get(), CURLUPART_URL, &resolved, 0);
    // Takes ownership before the check so that every exit frees the text with curl_free().
    std::unique_ptr<char, CurlTextDeleter> owned(resolved);
    if (code != CURLUE_OK)
        throw Error(QStringLiteral("Invalid address \"%1\": %2")
                        .arg(escapeControls(reference), QString::fromUtf8(curl_url_strerror(code))));
    return QString::fromUtf8(resolved);
}

}  // namespace pagrove
