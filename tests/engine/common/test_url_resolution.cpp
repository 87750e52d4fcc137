// Addresses resolved as the URL standard does. The expected requests of the first table are
// what the standard's parser gives (new URL(src, base) in a browser, the fragment left out),
// except that an empty src or one of only a fragment requests nothing ("") and an address of
// another scheme than http or https is refused ("FAIL").
#include <QTest>

#include "engine/common/error.h"
#include "engine/common/url_resolution.h"
#include "engine/page/uri_parts.h"

using namespace pagrove;

namespace {

// Two folder levels and a query, so that a row shows how far ".." climbs and whether the base's
// query is kept or dropped. kSecurePage adds a port that is not the default.
const char* const kPage = "http://example.com/a/b/page.html?q=1";
const char* const kSecurePage = "https://example.com:8443/dir/";
const char* const kRootPage = "http://example.com/";

// What Pagrove requests for src on page (under <base href> when href is not null); "" for
// nothing, "FAIL" for an address that is refused.
QString requested(const QString& page, const std::optional<QString>& href, const QString& src) {
    // The base is worked out first, from page and href, and src is resolved against it. The result
    // is still spelt as the page wrote it; percent-encoding and refusal come with
    // imageRequestAddress.
    const QString address = resolveImageSource(src, resolveBaseAddress(page, href));
    // Leaves before the try block, so "nothing to request" and "refused" remain two different
    // results in the table.
    if (address.isEmpty()) return {};
    try {
        return imageRequestAddress(address);
    } catch (const Error&) {
        // Only Error counts as a refusal. Another exception type passes through and fails the test
        // instead of looking like an expected "FAIL".
        return QStringLiteral("FAIL");
    }
}

}  // namespace

// standard() takes an address through all the steps, written() stops before the encoding, and
// refusals() enters at the last step with a finished address. A failure in one but not the others
// shows which step changed.
class UrlResolutionTest : public QObject {
    Q_OBJECT
private slots:
    void standard_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<std::optional<QString>>("href");
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("expected");
        // A null href means the page has no base element, while "" means one with an empty href.
        // The two must stay apart, so the pointer is tested rather than the text.
        auto row = [](const char* name, const char* page, const char* href, const char* src, const char* expected) {
            QTest::newRow(name) << QString::fromUtf8(page)
                                << (href ? std::optional<QString>(QString::fromUtf8(href)) : std::nullopt)
                                << QString::fromUtf8(src) << QString::fromUtf8(expected);
        };
        // clang-format off
        row("query alone", kPage, nullptr, "?x", "http://example.com/a/b/page.html?x");
        // A lone "?" is an empty query, not a missing one: it replaces q=1 and the question mark
        // stays.
        row("empty query", kPage, nullptr, "?", "http://example.com/a/b/page.html?");
        row("query from the root page", kRootPage, nullptr, "?x", "http://example.com/?x");
        // The C++ literal "\\x.png" is a single backslash and x.png. A backslash counts as a
        // slash, so this is a rooted path, and two of them introduce a host.
        row("backslash", kPage, nullptr, "\\x.png", "http://example.com/x.png");
        row("two backslashes", kPage, nullptr, "\\\\host\\x.png", "http://host/x.png");
        row("backslash slash", kPage, nullptr, "\\/host/x.png", "http://host/x.png");
        row("slash backslash", kPage, nullptr, "/\\host/x.png", "http://host/x.png");
        row("backslashes in path", kPage, nullptr, "d\\e\\x.png", "http://example.com/a/b/d/e/x.png");
        // With the base's own scheme and no slash after the colon, the rest is an ordinary
        // relative path.
        row("http: relative", kPage, nullptr, "http:x.png", "http://example.com/a/b/x.png");
        row("http: rooted", kPage, nullptr, "http:/x.png", "http://example.com/x.png");
        // With a scheme other than the base's, the same form is read as absolute and x.png becomes
        // the host.
        row("https: under http", kPage, nullptr, "https:x.png", "https://x.png/");
        row("http: under https", kSecurePage, nullptr, "http:x.png", "http://x.png/");
        // Extra slashes before the host are skipped, so no empty host arises.
        row("three slashes", kPage, nullptr, "///host/x.png", "http://host/x.png");
        row("http: and three slashes", kPage, nullptr, "http:///host/x.png", "http://host/x.png");
        row("http: and backslashes", kPage, nullptr, "http:\\\\host\\x.png", "http://host/x.png");
        // The base folder /a/b/ is two levels deep. Steps beyond the root are dropped rather than
        // refused, so three and four steps up give the same address.
        row("above the root", kPage, nullptr, "../../../../x.png", "http://example.com/x.png");
        row("three up", kPage, nullptr, "../../../x.png", "http://example.com/x.png");
        row("one up", kPage, nullptr, "../x.png", "http://example.com/a/x.png");
        row("rooted above the root", kPage, nullptr, "/../x.png", "http://example.com/x.png");
        // An escaped dot counts as a dot when the whole segment is "." or ".." in any mix of
        // spellings. Within a longer name, as in x%2e.png below, it stays as written.
        row("%2e%2e", kPage, nullptr, "%2e%2e/x.png", "http://example.com/a/x.png");
        row(".%2E", kPage, nullptr, ".%2E/x.png", "http://example.com/a/x.png");
        row("%2E.", kPage, nullptr, "%2E./x.png", "http://example.com/a/x.png");
        row("%2e alone", kPage, nullptr, "%2e/x.png", "http://example.com/a/b/x.png");
        row("dot segments inside", kPage, nullptr, "x/./y/../z.png", "http://example.com/a/b/x/z.png");
        // A dot segment at the end leaves a folder, so the result keeps its closing slash.
        row("dot dot at the end", kPage, nullptr, "x/..", "http://example.com/a/b/");
        row("dot at the end", kPage, nullptr, "x/.", "http://example.com/a/b/x/");
        row("dot dot alone", kPage, nullptr, "..", "http://example.com/a/");
        row("dot alone", kPage, nullptr, ".", "http://example.com/a/b/");
        row("dot slash", kPage, nullptr, "./x.png", "http://example.com/a/b/x.png");
        row("%2e in a name stays", kPage, nullptr, "x%2e.png", "http://example.com/a/b/x%2e.png");
        // Octal escapes are used because they end after three digits. In "\x7fb" the compiler
        // would take the b as another hexadecimal digit.
        row("raw DEL", kPage, nullptr, "a\177b.png", "http://example.com/a/b/a%7Fb.png");
        row("controls inside", kPage, nullptr, "a\001\037b.png", "http://example.com/a/b/a%01%1Fb.png");
        row("blank", kPage, nullptr, "a b.png", "http://example.com/a/b/a%20b.png");
        // In a path the double quote, angle brackets, backquote and braces are encoded, while ^, |
        // and ' are left alone.
        row("path signs", kPage, nullptr, "a\"b<c>d`e{f}g^h|i'j.png", "http://example.com/a/b/a%22b%3Cc%3Ed%60e%7Bf%7Dg^h|i'j.png");
        // A query has its own set: the apostrophe is encoded here, while the backquote and braces
        // stay. One shared list of signs for both would break one of these two rows.
        row("query signs", kPage, nullptr, "x.png?a b'\"<>`{}^|\177", "http://example.com/a/b/x.png?a%20b%27%22%3C%3E`{}^|%7F");
        row("non-ASCII path", kPage, nullptr, "日本語/写真.png", "http://example.com/a/b/%E6%97%A5%E6%9C%AC%E8%AA%9E/%E5%86%99%E7%9C%9F.png");
        row("non-ASCII query", kPage, nullptr, "x.php?名前=値", "http://example.com/a/b/x.php?%E5%90%8D%E5%89%8D=%E5%80%A4");
        // QString holds this sign as two UTF-16 units, which have to be encoded together as the
        // four bytes F0 9F 98 80.
        row("outside the BMP", kPage, nullptr, "a😀.png", "http://example.com/a/b/a%F0%9F%98%80.png");
        // A percent sign without two hexadecimal digits after it is not turned into %25, and valid
        // escapes keep their letter case. The server gets them as the page has them.
        row("percent kept", kPage, nullptr, "100%.png", "http://example.com/a/b/100%.png");
        row("escapes kept", kPage, nullptr, "a%2Fb%41.png?c%2fd", "http://example.com/a/b/a%2Fb%41.png?c%2fd");
        row("bad escape kept", kPage, nullptr, "%zz.png", "http://example.com/a/b/%zz.png");
        row("leading and trailing blanks", kPage, nullptr, "  x.png \011 ", "http://example.com/a/b/x.png");
        // Blanks and control characters are trimmed at both ends, though the same characters
        // inside a name are encoded.
        row("leading and trailing controls", kPage, nullptr, "\001\037 x.png\037", "http://example.com/a/b/x.png");
        // Tab, line feed and carriage return are the exception: they vanish wherever they stand.
        // This has to happen before the scheme is looked for, as the next row shows.
        row("tab and line breaks removed", kPage, nullptr, "x\011.p\012n\015g", "http://example.com/a/b/x.png");
        row("line break in the scheme", kPage, nullptr, "ht\012tp://other.example/x.png", "http://other.example/x.png");
        row("empty", kPage, nullptr, "", "");
        row("blanks only", kPage, nullptr, "  \011 ", "");
        row("fragment only", kPage, nullptr, "#top", "");
        row("hash only", kPage, nullptr, "#", "");
        row("fragment after blanks", kPage, nullptr, " #top", "");
        row("fragment dropped", kPage, nullptr, "x.png?v=1#top", "http://example.com/a/b/x.png?v=1");
        // The fragment is cut off first, so the slash and question mark in it don't take part in
        // splitting the address.
        row("fragment with slashes", kPage, nullptr, "x.png#a/b?c", "http://example.com/a/b/x.png");
        // Once the fragment is gone an empty query remains, and that is a request, unlike a src of
        // only a fragment.
        row("query then fragment", kPage, nullptr, "?#x", "http://example.com/a/b/page.html?");
        row("scheme and host lower-cased", kPage, nullptr, "HTTP://EXAMPLE.COM/X.png", "http://example.com/X.png");
        row("default port dropped", kPage, nullptr, "http://example.com:80/x.png", "http://example.com/x.png");
        // The port is compared as a number, so 0080 is 80 and is dropped. 443 counts as default
        // under https only, which is why it stays in the http row below.
        row("default port with zeros", kPage, nullptr, "http://example.com:0080/x.png", "http://example.com/x.png");
        row("other port kept", kPage, nullptr, "http://Example.COM:8080/x.png", "http://example.com:8080/x.png");
        row("https default port", kPage, nullptr, "https://h.example:443/x.png", "https://h.example/x.png");
        row("443 on http", kPage, nullptr, "http://h.example:443/x.png", "http://h.example:443/x.png");
        row("empty port", kPage, nullptr, "http://h.example:/x.png", "http://h.example/x.png");
        row("host only", kPage, nullptr, "http://h.example", "http://h.example/");
        // The question mark ends the host, so the path becomes "/" and the slash in 1/2 belongs to
        // the query.
        row("query after host", kPage, nullptr, "http://h.example?x=1/2", "http://h.example/?x=1/2");
        row("scheme-relative", kPage, nullptr, "//cdn.example/x.png", "http://cdn.example/x.png");
        // Only the scheme comes from the base; its port 8443 belongs to the old host and is not
        // carried over. The two rows after this keep the host and therefore the port.
        row("scheme-relative on https", kSecurePage, nullptr, "//cdn.example/x.png", "https://cdn.example/x.png");
        row("relative on https with port", kSecurePage, nullptr, "x.png", "https://example.com:8443/dir/x.png");
        row("rooted on https with port", kSecurePage, nullptr, "/x.png", "https://example.com:8443/x.png");
        row("international host", kPage, nullptr, "http://bücher.example/x.png", "http://xn--bcher-kva.example/x.png");
        row("international host upper case", kPage, nullptr, "http://BÜCHER.example/x.png", "http://xn--bcher-kva.example/x.png");
        row("punycode host", kPage, nullptr, "http://xn--bcher-kva.example/x.png", "http://xn--bcher-kva.example/x.png");
        // Escapes in a host are decoded and then lower-cased: %41 is A, which becomes a. In a path
        // the same escape would stay.
        row("escaped host", kPage, nullptr, "http://%41.example/x.png", "http://a.example/x.png");
        row("trailing dot", kPage, nullptr, "http://h.example./x.png", "http://h.example./x.png");
        row("IPv4", kPage, nullptr, "http://127.0.0.1:8080/x.png", "http://127.0.0.1:8080/x.png");
        // 0x7f is 127, and the last part fills all the bytes that remain, so 1 stands for 0.0.1.
        row("IPv4 hexadecimal", kPage, nullptr, "http://0x7f.1/x.png", "http://127.0.0.1/x.png");
        // A leading zero means octal: 0300 is 3*64 = 192 and 0250 is 2*64 + 5*8 = 168.
        row("IPv4 octal", kPage, nullptr, "http://0300.0250.1.1/x.png", "http://192.168.1.1/x.png");
        // With three parts the last one covers two bytes, so 3 becomes 0.3.
        row("IPv4 three parts", kPage, nullptr, "http://1.2.3/x.png", "http://1.2.0.3/x.png");
        // One number covers all four bytes: 192*16777216 + 168*65536 + 1*256 + 1 = 3232235777.
        row("IPv4 one number", kPage, nullptr, "http://3232235777/x.png", "http://192.168.1.1/x.png");
        row("IPv6", kPage, nullptr, "http://[::1]:8080/x.png", "http://[::1]:8080/x.png");
        row("IPv6 zeros compressed", kPage, nullptr, "http://[0:0:0:0:0:0:0:1]/x.png", "http://[::1]/x.png");
        row("IPv6 upper case", kPage, nullptr, "http://[2001:DB8::A]/x.png", "http://[2001:db8::a]/x.png");
        // The IPv4 tail is rewritten as two hexadecimal groups: 1.2 is 0x0102 and 3.4 is 0x0304,
        // printed without leading zeros.
        row("IPv6 with IPv4", kPage, nullptr, "http://[::ffff:1.2.3.4]/x.png", "http://[::ffff:102:304]/x.png");
        row("IPv6 default port", kPage, nullptr, "http://[::1]:80/x.png", "http://[::1]/x.png");
        row("user info", kPage, nullptr, "http://@h.example/x.png", "http://h.example/x.png");
        row("blank in host", kPage, nullptr, "http://a b.example/x.png", "FAIL");
        // Ports end at 65535.
        row("port too large", kPage, nullptr, "http://h.example:99999/x.png", "FAIL");
        row("port with letters", kPage, nullptr, "http://h.example:8o/x.png", "FAIL");
        row("no host", kPage, nullptr, "http://", "FAIL");
        // Read as "//" with nothing after it, so a host is announced but missing.
        row("two backslashes alone", kPage, nullptr, "\\\\", "FAIL");
        row("IPv4 part too large", kPage, nullptr, "http://256.1.1.1/x.png", "FAIL");
        row("IPv4 five parts", kPage, nullptr, "http://1.2.3.4.5/x.png", "FAIL");
        row("IPv6 unclosed", kPage, nullptr, "http://[::1/x.png", "FAIL");
        // "::" may stand once, since with two of them the number of zero groups each stands for is
        // open.
        row("IPv6 invalid", kPage, nullptr, "http://[1::2::3]/x.png", "FAIL");
        row("forbidden host sign", kPage, nullptr, "http://a<b.example/x.png", "FAIL");
        // This resolves to the page itself with its query and is requested. The rule that an empty
        // src requests nothing looks at the written src, not at where it leads.
        row("http: alone", kPage, nullptr, "http:", "http://example.com/a/b/page.html?q=1");
        row("query with ?", kPage, nullptr, "x.png??a?b", "http://example.com/a/b/x.png??a?b");
        row("ftp stays (not fetched)", kPage, nullptr, "ftp://files.example/x.png", "FAIL");
        row("base: relative folder", kPage, "../../", "x.png", "http://example.com/x.png");
        row("base: query only", kPage, "?b=2", "x.png", "http://example.com/a/b/x.png");
        // The image's query replaces b=2, but the path of the base, file name included, stays.
        row("base: page with query, image query", kPage, "/d/page.php?b=2", "?x", "http://example.com/d/page.php?x");
        row("base: empty", kPage, "", "?x", "http://example.com/a/b/page.html?x");
        row("base: fragment only", kPage, "#f", "?x", "http://example.com/a/b/page.html?x");
        row("base: backslashes", kPage, "\\docs\\", "x.png", "http://example.com/docs/x.png");
        row("base: other host", kPage, "https://Other.example:8443/help/page.html", "x.png", "https://other.example:8443/help/x.png");
        row("base: scheme-relative", kPage, "//cdn.example/i/", "x.png", "http://cdn.example/i/x.png");
        row("base: above the root", kPage, "../../../../z/", "x.png", "http://example.com/z/x.png");
        row("base: %2e%2e", kPage, "%2e%2e/", "x.png", "http://example.com/a/x.png");
        row("base: http: relative", kPage, "http:d/", "x.png", "http://example.com/a/b/d/x.png");
        // A base that can't be parsed is ignored and the page's own address takes over, so one bad
        // element doesn't lose the page's images.
        row("base: invalid is passed over", kPage, "http://a b/", "x.png", "http://example.com/a/b/x.png");
        row("base: blanks and controls", kPage, " \011/e/\012 ", "x.png", "http://example.com/e/x.png");
        // clang-format on
    }
    void standard() {
        QFETCH(QString, page);
        QFETCH(std::optional<QString>, href);
        QFETCH(QString, src);
        QTEST(requested(page, href, src), "expected");
    }

    // What the log shows and the file is named after: the address as the page wrote it.
    void written_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("schemeRelative");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        // The lambda takes schemeRelative last so that most rows can leave it out, but the values
        // below must be streamed in the order of the columns, where it comes third.
        auto row = [](const char* name, const char* page, const char* src, const char* address, const char* file,
                      const char* schemeRelative = "") {
            QTest::newRow(name) << QString::fromUtf8(page) << QString::fromUtf8(src)
                                << QString::fromUtf8(schemeRelative) << QString::fromUtf8(address)
                                << QString::fromUtf8(file);
        };
        row("non-ASCII kept", kPage, "日本語/写真.png", "http://example.com/a/b/日本語/写真.png", "写真.png");
        row("blank kept, fragment dropped", kPage, "a b.png?x y#z", "http://example.com/a/b/a b.png?x y", "a b.png");
        // Dot segments are resolved even when escaped, while %41 is not decoded, so the file name
        // keeps the escape too.
        row("escapes as written", kPage, "%2e%2e/%41.png", "http://example.com/a/%41.png", "%41.png");
        row("backslashes are slashes", kPage, "\\d\\x.png", "http://example.com/d/x.png", "x.png");
        row("query with a slash", kPage, "x.png?a/b", "http://example.com/a/b/x.png?a/b", "x.png");
        // With the path taken from the page, the file name is the page's as well. An address
        // ending in a slash gives an empty name, as the next row shows.
        row("query alone names the page", kPage, "?x", "http://example.com/a/b/page.html?x", "page.html");
        row("folder names no file", kPage, "d/", "http://example.com/a/b/d/", "");
        row("host normalised", kPage, "HTTP://BÜCHER.example:80/x.png", "http://xn--bcher-kva.example/x.png", "x.png");
        // Where Pagrove differs on purpose.
        row("user info left out", kPage, "http://u:p@h.example/x.png", "http://h.example/x.png", "x.png");
        // The last argument overrides the scheme that "//" would otherwise take from the https
        // page.
        row("scheme-relative with https off", kSecurePage, "//cdn.example/x.png", "http://cdn.example/x.png", "x.png",
            "http");
        // Refused later, with the reason (imageRequestAddress).
        row("invalid stays as written", kPage, "http://a b/x.png", "http://a b/x.png", "x.png");
        row("invalid scheme-relative gets the scheme", kPage, "//a b/x.png", "http://a b/x.png", "x.png");
        // The blanks around it are trimmed, but nothing else is changed. Without a slash to split
        // at, the whole address is the name.
        row("other scheme as written", kPage, " mailto:a@b ", "mailto:a@b", "mailto:a@b");
    }
    void written() {
        QFETCH(QString, page);
        QFETCH(QString, src);
        QFETCH(QString, schemeRelative);
        // An empty schemeRelative means the base's scheme is used, the same as leaving the
        // argument out in requested().
        const QString address = resolveImageSource(src, resolveBaseAddress(page, std::nullopt), schemeRelative);
        QTEST(address, "address");
        QTEST(UriParts(address).document(), "name");
    }

    void refusals_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");
        // The reasons quote the offending part, not the whole address, so a change of wording or
        // of the quoted part shows up here.
        QTest::newRow("blank in host") << QStringLiteral("http://a b/x.png")
                                       << QStringLiteral("ホスト名 a b に使えない文字があります");
        QTest::newRow("port") << QStringLiteral("http://h:99999/")
                              << QStringLiteral("ポート番号 99999 が正しくありません");
        QTest::newRow("no host") << QStringLiteral("https:///") << QStringLiteral("ホスト名がありません");
        // With four parts each one is a single byte, so 256 is too large even in last place.
        QTest::newRow("IPv4") << QStringLiteral("http://1.2.3.256/")
                              << QStringLiteral("ホスト名 1.2.3.256 は IPv4 アドレスとして正しくありません");
        QTest::newRow("IPv6") << QStringLiteral("http://[::g]/")
                              << QStringLiteral("IPv6 アドレス [::g] が正しくありません");
        // U+200D is an invisible joiner that domain names allow only in certain contexts, and
        // between a and b it isn't permitted. The message repeats the host as written.
        QTest::newRow("international name")
            << QStringLiteral("http://a\u200Db.example/")
            << QStringLiteral("ホスト名 a\u200Db.example を国際化ドメイン名として変換できません");
        QTest::newRow("ftp") << QStringLiteral("ftp://files.example/x.png")
                             << QStringLiteral("ftp: のアドレスは取得しません（http と https だけです）");
        // The scheme is lower-cased in the message, although the address has MailTo.
        QTest::newRow("mailto") << QStringLiteral("MailTo:a@b")
                                << QStringLiteral("mailto: のアドレスは取得しません（http と https だけです）");
        // No base is available at this step, so a relative address can't be completed and is
        // refused.
        QTest::newRow("no scheme") << QStringLiteral("x.png")
                                   << QStringLiteral("http: や https: で始まるアドレスではありません");
    }
    void refusals() {
        QFETCH(QString, address);
        try {
            imageRequestAddress(address);
            // Reached only when nothing was thrown; without it a row whose address is accepted
            // would pass unnoticed.
            QFAIL("not refused");
        } catch (const Error& error) {
            QTEST(error.message(), "reason");
        }
    }

    // The page's own address, as the base when no <base href> names another.
    void pageAddress_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("base");
        QTest::newRow("default port, capitals")
            << QStringLiteral("HTTP://Example.com:80/a/") << QStringLiteral("http://example.com/a/");
        QTest::newRow("port kept, user info left out")
            << QStringLiteral("http://user:pw@example.com:8080/a/") << QStringLiteral("http://example.com:8080/a/");
        QTest::newRow("blanks around") << QStringLiteral(" http://example.com/a/b ")
                                       << QStringLiteral("http://example.com/a/b");
        QTest::newRow("host only") << QStringLiteral("https://example.com") << QStringLiteral("https://example.com/");
        // An invalid page address gives no base at all, which the test shows as an empty string.
        QTest::newRow("not an address") << QStringLiteral("http://a b/") << QString();
    }
    void pageAddress() {
        QFETCH(QString, page);
        const std::optional<WebUrl> base = resolveBaseAddress(page, std::nullopt);
        QTEST(base ? base->address() : QString(), "base");
    }

    // Redirect targets (Location) resolve the same way, encoded for the request.
    void reference_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected");
        // The query is there so that the rows for an empty and a fragment-only reference can show
        // that it is kept.
        const QString base = QStringLiteral("http://h.example/a/b?q");
        // From the folder /a/ one step up is the root. The blank becomes %20 and é its two UTF-8
        // bytes C3 A9.
        QTest::newRow("relative, encoded")
            << base << QStringLiteral("../c d/é") << QStringLiteral("http://h.example/c%20d/%C3%A9");
        // Here an empty reference gives the base, whereas an empty image src requests nothing.
        QTest::newRow("empty is the base") << base << QString() << base;
        QTest::newRow("fragment only") << base << QStringLiteral("#x") << base;
        QTest::newRow("other host, default port")
            << base << QStringLiteral("HTTPS://Other.example:443/x") << QStringLiteral("https://other.example/x");
        // Another scheme is passed back trimmed instead of being refused, so a caller can't take
        // the result for an http or https address.
        QTest::newRow("other scheme as written")
            << base << QStringLiteral(" ftp://f.example/x ") << QStringLiteral("ftp://f.example/x");
    }
    void reference() {
        QFETCH(QString, base);
        QFETCH(QString, reference);
        QTEST(resolveReference(base, reference), "expected");
    }
    // A port without a host can't be resolved. It has to throw, since a returned string would look
    // like a usable target.
    void referenceRefused() {
        QVERIFY_THROWS_EXCEPTION(Error,
                                 resolveReference(QStringLiteral("http://h.example/"), QStringLiteral("http://:80/")));
    }
};

QTEST_GUILESS_MAIN(UrlResolutionTest)
#include "test_url_resolution.moc"
