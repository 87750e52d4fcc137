/*
 * Checks UriParts in both directions: splitting an address into its parts, and encoding or
 * decoding a whole address. Each data function fills a table and the function of the same name
 * runs once per row, so a new case is a new row. The accessors leave escapes and letter case
 * alone, whereas urlEncode builds the address anew from its parts and throws an Error when the
 * protocol or the host is empty. Encoding an encoded address changes nothing, and decoding it
 * gives back the text as long as no part was dropped on the way.
 */
#include <QTest>

#include "engine/common/error.h"
#include "engine/page/uri_parts.h"

using namespace pagrove;

class UriPartsTest : public QObject {
    Q_OBJECT
private slots:
    void split_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("query");
        // Takes plain UTF-8 literals and converts them here, which keeps each row on a line or
        // two. The columns are typed QString, and QTest needs exactly that type from each value.
        auto row = [](const char* name, const char* address, const char* protocol, const char* host, const char* port,
                      const char* path, const char* document, const char* params) {
            QTest::newRow(name) << QString::fromUtf8(address) << QString::fromUtf8(protocol) << QString::fromUtf8(host)
                                << QString::fromUtf8(port) << QString::fromUtf8(path) << QString::fromUtf8(document)
                                << QString::fromUtf8(params);
        };
        // A missing path reads as "/", so this address and the one with the slash give the same
        // parts.
        row("host only", "http://www.example.com", "http", "www.example.com", "", "/", "", "");
        row("host and slash", "http://www.example.com/", "http", "www.example.com", "", "/", "", "");
        // The path ends with the last slash and what follows is the document. In the next row
        // nothing follows, so the document is empty.
        row("document", "http://h/a/b", "http", "h", "", "/a/", "b", "");
        row("folder and query", "http://h/a/b/?x=1", "http", "h", "", "/a/b/", "", "x=1");
        // Behind a "?" the "#" is an ordinary sign and stays in the query. Without a query, as in
        // the fragment rows below, it cuts off the rest.
        row("case kept, # in query", "HTTP://Example.COM/a/b/page.html?q=1#top", "HTTP", "Example.COM", "", "/a/b/",
            "page.html", "q=1#top");
        row("user info and port", "http://user:pw@h:8080/a/b.png", "http", "h", "8080", "/a/", "b.png", "");
        row("backslashes", "http://h\\a\\b.png", "http", "h", "", "/a/", "b.png", "");
        // Backslashes turn into slashes only before the "?"; the query keeps its own.
        row("backslash in query kept", "http://h/a\\b?x=\\y", "http", "h", "", "/a/", "b", "x=\\y");
        row("fragment", "http://h/a/doc.html#top", "http", "h", "", "/a/", "doc.html", "");
        // The fragment has to go before the last slash is looked for, or the path would become
        // "/a/doc#sec/" and the document "2".
        row("slash in fragment", "http://h/a/doc#sec/2", "http", "h", "", "/a/", "doc", "");
        // The host ends at the "?" too, and the slash in the query must not be taken for the start
        // of a path.
        row("query right after host", "http://h?x=1/2", "http", "h", "", "/", "", "x=1/2");
        row("escapes kept", "http://h/a%20b/c%2Fd.png", "http", "h", "", "/a%20b/", "c%2Fd.png", "");
        // Without "://" nothing is taken for a host: the text is all path and document, and no
        // leading slash is added.
        row("no protocol", "a/b/c.png", "", "", "", "a/b/", "c.png", "");
        row("no protocol, no slash", "page.html", "", "", "", "", "page.html", "");
        row("no protocol, rooted", "/x/y?z", "", "", "", "/x/", "y", "z");
    }
    void split() {
        QFETCH(QString, address);
        const UriParts uri(address);
        // One object answers all the checks below, and QTEST compares each with the column of the
        // given name in the current row.
        QTEST(uri.protocol(), "protocol");
        QTEST(uri.host(), "host");
        QTEST(uri.port(), "port");
        QTEST(uri.path(), "path");
        QTEST(uri.document(), "document");
        QTEST(uri.query(), "query");
    }

    void encode_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("encoded");
        auto row = [](const char* name, const char* address, const char* encoded) {
            QTest::newRow(name) << QString::fromUtf8(address) << QString::fromUtf8(encoded);
        };
        row("plain", "http://h/a/b.png", "http://h/a/b.png");
        // The empty path is written out as "/", as the splitting reports it.
        row("no path", "http://h", "http://h/");
        row("blank and tab", "http://h/a b\tc.png", "http://h/a%20b%09c.png");
        row("UTF-8 bytes", "http://h/日本.png", "http://h/%E6%97%A5%E6%9C%AC.png");
        // The sign is two UTF-16 units in the QString but one code point, so it must give one
        // sequence of four bytes. Encoding the halves one by one would give something else.
        row("outside the BMP", "http://h/😀", "http://h/%F0%9F%98%80");
        // "+" and "*" are encoded in the path as well, although a URL path may hold them.
        row("unsafe signs", "http://h/x+y*z\"<>{}|^[]`.png", "http://h/x%2By%2Az%22%3C%3E%7B%7D%7C%5E%5B%5D%60.png");
        row("safe signs", "http://h/a-b_c.d~e!$&'()=;,@:/f", "http://h/a-b_c.d~e!$&'()=;,@:/f");
        // In a query "+" commonly stands for a blank, so encoding it would change its meaning; a
        // real blank still becomes %20.
        row("query keeps plus", "http://h/s?q=a+b c", "http://h/s?q=a+b%20c");
        // No fragment is split off behind a "?", so "#" is data and goes out as %23. The backslash
        // is data here as well: %5C, not a slash.
        row("query signs", "http://h/s?a=#b\\c|d", "http://h/s?a=%23b%5Cc%7Cd");
        // The one character that the two parts treat differently in this row: the path gives
        // %C2%80, the query passes it through, while the é after it is encoded as usual.
        row("U+0080 kept in query only", "http://h/\u0080?q=\u0080\u00e9", "http://h/%C2%80?q=\u0080%C3%A9");
        row("backslash is a slash", "http://h\\a\\b c.png", "http://h/a/b%20c.png");
        // An escape already present is kept; any other "%" is encoded.
        row("escape kept", "http://h/a%20b.png", "http://h/a%20b.png");
        row("lower-case escape kept", "http://h/%e6%97%a5.png", "http://h/%e6%97%a5.png");
        row("escaped query kept", "http://h/s?q=%E3%81%82&r=1", "http://h/s?q=%E3%81%82&r=1");
        // "%.p" is no escape, since two hex digits must follow the sign. Once it is %25 it is a
        // valid escape, so a second pass leaves it alone.
        row("lone percent", "http://h/100%.png", "http://h/100%25.png");
        row("percent without hex", "http://h/%zz", "http://h/%25zz");
        // One digit before the end of the text is not enough, so the sign itself is encoded: %25
        // and then the 2.
        row("percent with one hex", "http://h/a%2", "http://h/a%252");
        row("percent in query", "http://h/s?p=5%", "http://h/s?p=5%25");
        // Rebuilt without user info, fragment or default port.
        row("default port", "http://h:80/a", "http://h/a");
        row("other port", "http://h:8080/a", "http://h:8080/a");
        row("https default port", "https://h:443/", "https://h/");
        // Whether a port is the default depends on the protocol: 443 is dropped for https only, 80
        // for http.
        row("443 on http", "http://h:443/", "http://h:443/");
        row("user info", "http://u:p@h/a", "http://h/a");
        row("fragment", "http://h/a.html#top", "http://h/a.html");
        // A "?" with nothing behind it is dropped as well.
        row("empty query", "http://h/a?", "http://h/a");
    }
    void encode() {
        QFETCH(QString, address);
        QFETCH(QString, encoded);
        QCOMPARE(UriParts::urlEncode(address), encoded);
        // An address copied from a browser is already encoded: encoding must not change it.
        QCOMPARE(UriParts::urlEncode(encoded), encoded);
    }

    void encodeErrors_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        const QString noProtocol = QStringLiteral("プロトコル フィールドが空です");
        const QString noHost = QStringLiteral("ホスト フィールドが空です");
        QTest::newRow("no ://") << QStringLiteral("www.example.com/a") << noProtocol;
        QTest::newRow("empty") << QString() << noProtocol;
        QTest::newRow("empty protocol") << QStringLiteral("://h/a") << noProtocol;
        // The host is tested after the user info and the port have been taken off, so the two rows
        // below give the same message as an address with no host at all.
        QTest::newRow("empty host") << QStringLiteral("http:///a") << noHost;
        QTest::newRow("port only") << QStringLiteral("http://:80/") << noHost;
        QTest::newRow("user info only") << QStringLiteral("http://u@/") << noHost;
    }
    void encodeErrors() {
        QFETCH(QString, address);
        QFETCH(QString, message);
        try {
            UriParts::urlEncode(address);
            // Reached only when urlEncode returns. Without it a missing error would let the row
            // pass.
            QFAIL("no error");
        } catch (const Error& error) {
            QCOMPARE(error.message(), message);
        }
    }

    void decode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        // Both columns go through UTF-8 here as well, so a row can hold raw characters next to
        // escapes.
        auto row = [](const char* name, const char* text, const char* decoded) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(decoded);
        };
        row("blank", "a%20b", "a b");
        row("UTF-8 bytes", "%E6%97%A5%e6%9c%ac", "日本");
        row("plus stays", "a+b", "a+b");
        row("%u unit", "%u65E5x", "日x");
        // Each %u gives one UTF-16 unit, and the two halves together make one character.
        row("%u surrogate pair", "%uD83D%uDE00", "😀");
        // The bytes gathered so far must be turned into text before the %u unit is added, or the
        // two characters would change places.
        row("bytes then %u", "%E6%97%A5%u672C", "日本");
        // The sign and the two characters after it all go, and reading resumes behind them.
        row("bad escape vanishes", "a%zzb", "ab");
        row("cut escape at end", "100%", "100");
        row("one hex digit at end", "a%4", "a");
        // A %u always takes four places: "12G4" is dropped whole because of the G, and only the x
        // is left.
        row("bad %u vanishes", "%u12G4x", "x");
        row("short %u at end", "a%u12", "a");
        // The escape is well formed but its byte is not valid UTF-8, so the replacement character
        // stands in its place.
        row("invalid UTF-8", "%FF", "\uFFFD");
        // An unescaped character counts as a single byte: of U+3042 only 0x42 is left, which is
        // "B". The input is therefore expected to be ASCII, as an encoded address normally is.
        row("other characters give their low byte", "\u3042", "B");
        row("full address", "http://h/%E7%94%BB%E5%83%8F.png?q=a+b", "http://h/画像.png?q=a+b");
    }
    void decode() {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(UriParts::urlDecode(text), decoded);
    }

    void decodeReversesEncode() {
        // The address has no user info, fragment or default port, which encoding drops and
        // decoding could not bring back.
        const QString address = QStringLiteral("http://h/画像 1.png?q=日本");
        QCOMPARE(UriParts::urlDecode(UriParts::urlEncode(address)), address);
    }
};

QTEST_GUILESS_MAIN(UriPartsTest)
#include "test_uri_parts.moc"
