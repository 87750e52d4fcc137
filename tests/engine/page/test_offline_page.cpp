// A kept page rewritten to show its images from its own folder: only the src values of saved
// images change (and srcset, <base href> go), every other byte stays, in the page's own code.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "engine/common/error.h"
#include "engine/net/curl_global.h"
#include "engine/net/http_client.h"
#include "engine/page/offline_page.h"
#include "engine/run/image_download.h"
#include "engine/run/slot.h"
#include "engine/run/stage_host.h"
#include "tests/support/script_server.h"
#include "tests/support/test_env.h"

using pagrove::distinctImageNames;
using pagrove::offlinePage;

namespace {

// text.size() counts UTF-16 code units, each two bytes long, so the copy takes size() * 2 bytes
// and leaves out the terminating null. The two bytes in front are the byte order mark, which the
// rewritten page must still carry, because the expected value is built by this same function.
QByteArray utf16le(const QString& text) {
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Both kinds of output land in one list in the order they come, and the MessageKind is dropped. A
// test can therefore look for a line without knowing which of the two calls brought it.
class LogHost : public pagrove::StageHost {
public:
    void appendLog(const QString& line) override { lines.append(line); }
    void showMessage(pagrove::MessageKind, const QString& text) override { lines.append(text); }
    QStringList lines;
};

// The body names the request target, so two images of one file name still differ in content. A
// file saved under the other one's name would show up in the comparison.
QByteArray servedImage(const QByteArray& target) { return "image at " + target; }

}  // namespace

// The rewriting is checked byte for byte on small pages first, then the numbering of equal names,
// and last the whole image stage against a local server.
class OfflinePageTest : public QObject {
    Q_OBJECT

private slots:
    void rewrites_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QStringList>("names");  // per image tag, empty: not saved
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("double quotes") << QByteArray("<p><img src=\"images/menus/a.png\" alt=\"x\"></p>") << 65001
                                       << QStringList{"a.png"} << QByteArray("<p><img src=\"a.png\" alt=\"x\"></p>");
        // Tag and attribute names are found in either case and stay as written, and so do the
        // single quotes: the replaced span is the value alone.
        QTest::newRow("single quotes, upper case") << QByteArray("<IMG SRC='HTTP://SITE/IMG/B.PNG'>") << 65001
                                                   << QStringList{"B.PNG"} << QByteArray("<IMG SRC='B.PNG'>");
        // The blanks around the equals sign belong to the page and stay. No quotes are added,
        // which works because the name is written percent-encoded and so brings no blank into the
        // unquoted value.
        QTest::newRow("unquoted, blanks around =") << QByteArray("<img width=3 src = x/y.png>") << 65001
                                                   << QStringList{"y.png"} << QByteArray("<img width=3 src = y.png>");
        // The list holds the plain name, with a bare "&". It goes out as %26 and not as &amp;, so
        // the new value needs no character reference.
        QTest::newRow("entities in the value") << QByteArray("<img src=\"p/c&amp;d.png\">") << 65001
                                               << QStringList{"c&d.png"} << QByteArray("<img src=\"c%26d.png\">");
        // Left bare, "#" and "?" would end the path, "%" would start an escape, and "c:" at the
        // front would read as a URL scheme. The file on disk keeps its plain name.
        QTest::newRow("blank, #, ?, %, colon in the name")
            << QByteArray("<img src=\"x\"><img src=\"y\">") << 65001 << QStringList{"my photo#1?.png", "c:100%.png"}
            << QByteArray("<img src=\"my%20photo%231%3F.png\"><img src=\"c%3A100%25.png\">");
        // Each srcset goes together with the white space before it, the line break in front of the
        // second one included, so one blank is left between src and sizes. Parentheses are not
        // escaped.
        QTest::newRow("srcset goes, other attributes stay")
            << QByteArray("<img srcset=\"a-2x.png 2x\" src=\"a.png\"\r\n SRCSET=b sizes=\"1px\">") << 65001
            << QStringList{"a (2).png"} << QByteArray("<img src=\"a%20(2).png\" sizes=\"1px\">");
        QTest::newRow("base href goes")
            << QByteArray("<head><base href=\"http://x/\"><BASE target=_top HREF=http://y/ ></head><img src=a.png>")
            << 65001 << QStringList{"a.png"} << QByteArray("<head><base><BASE target=_top ></head><img src=a.png>");
        // The list holds one empty string, not nothing: one tag, no saved file. The relative
        // addresses of such a page still need the base, and the srcset stays with its src.
        QTest::newRow("failed image keeps its address, base stays when nothing changed")
            << QByteArray("<base href=\"http://x/\"><img src=\"http://x/gone.png\" srcset=\"g 2x\">") << 65001
            << QStringList{""}
            << QByteArray("<base href=\"http://x/\"><img src=\"http://x/gone.png\" srcset=\"g 2x\">");
        // An empty entry still uses up its place, so the second name goes to the second tag.
        QTest::newRow("one failed, one saved")
            << QByteArray("<img src=\"http://x/gone.png\">\n<img src=\"b/b.png\">") << 65001 << QStringList{"", "b.png"}
            << QByteArray("<img src=\"http://x/gone.png\">\n<img src=\"b.png\">");
        // The name was taken from data-src, but it is written into src, the attribute a browser
        // shows without any script. data-src keeps its bytes.
        QTest::newRow("lazy image: src gets the saved one")
            << QByteArray("<img data-src=\"big/lazy.png\" src=\"blank.gif\">") << 65001 << QStringList{"lazy.png"}
            << QByteArray("<img data-src=\"big/lazy.png\" src=\"lazy.png\">");
        // The span to replace has length zero here, so the name is inserted between the two
        // quotes.
        QTest::newRow("empty value") << QByteArray("<img src=\"\" alt=a>") << 65001 << QStringList{"x.png"}
                                     << QByteArray("<img src=\"x.png\" alt=a>");
        // The name is escaped as its UTF-8 bytes, three per character here, so the new value is
        // plain ASCII. The alt text beside it is not touched.
        QTest::newRow("Japanese name in a UTF-8 page")
            << QByteArray("<img alt=\"写真\" src=\"画像.png\">") << 65001 << QStringList{"画像.png"}
            << QByteArray("<img alt=\"写真\" src=\"%E7%94%BB%E5%83%8F.png\">");
        // "画像" is 89 E6 91 9C; "Ｔ" is 82 73, its second byte an "s": the bytes "src=" inside
        // the alt value are no attribute.
        QTest::newRow("Shift_JIS page stays Shift_JIS")
            << QByteArray("<p>\x89\xe6\x91\x9c</p><img alt=\"\x82\x73rc=z\" src=\"img/\x89\xe6\x91\x9c.png\">") << 932
            << QStringList{"画像.png"}
            << QByteArray("<p>\x89\xe6\x91\x9c</p><img alt=\"\x82\x73rc=z\" src=\"%E7%94%BB%E5%83%8F.png\">");
        // The ASCII that is written in must take two bytes per character here, and the byte order
        // mark must survive at the front. Single bytes would shift everything behind them.
        QTest::newRow("UTF-16 page") << utf16le("<p>画像</p><img srcset=\"s 2x\" src=\"a/b c.png\">") << 1200
                                     << QStringList{"b c.png"} << utf16le("<p>画像</p><img src=\"b%20c.png\">");
    }
    void rewrites() {
        QFETCH(QByteArray, page);
        QFETCH(int, codePage);
        QFETCH(QStringList, names);
        QFETCH(QByteArray, expected);
        QCOMPARE(offlinePage(page, codePage, names), expected);
    }

    // Names are matched to image tags by position alone. With one name for two tags there is no
    // telling which image it belongs to, so the call throws and returns no half-rewritten page.
    void namesMustMatchTheTags() {
        QVERIFY_THROWS_EXCEPTION(pagrove::Error, offlinePage("<img src=a><img src=b>", 65001, {"a"}));
    }

    // The third address repeats the first and shares its file, so it gets "p.png" again and uses
    // up no number. P.PNG from another host counts as the same name in spite of its case, since
    // both would be one file on a file system that ignores case: it becomes number 3. The number
    // goes before the extension, or at the end when there is none, and an empty name stays empty.
    void twoImagesOneName() {
        const QStringList addresses{"http://a/x/p.png", "http://a/y/p.png", "http://a/x/p.png", "http://b/P.PNG",
                                    "http://a/w/noext", "http://a/v/noext", "http://a/"};
        const QStringList names{"p.png", "p.png", "p.png", "P.PNG", "noext", "noext", ""};
        QCOMPARE(distinctImageNames(addresses, names),
                 (QStringList{"p.png", "p (2).png", "p.png", "P (3).PNG", "noext", "noext (2)", ""}));
    }

    // The image stage with the option on: images from three folders and another host, two of
    // them of one name, one missing; every rewritten src names the file beside the page that
    // holds what the server sent, and the bytes outside the src values are the page's.
    void imageStageKeepsThePageOffline() {
        // Declared before the HttpClient, so it is destroyed after it: libcurl's global state has
        // to outlive the handles that use it.
        pagrove::CurlGlobal curl;
        pagrove::test::ScriptServer server;
        server.setHandler([](const pagrove::test::ReceivedRequest& request) {
            const QByteArray body = servedImage(request.target);
            if (request.target.contains("missing"))
                return pagrove::test::Reply{pagrove::test::httpResponse("HTTP/1.1 404 Not Found")};
            // A HEAD reply announces the length that the GET will send, but carries no body.
            if (request.method == "HEAD")
                return pagrove::test::Reply{pagrove::test::httpHead("HTTP/1.1 200 OK", {}, body.size())};
            return pagrove::test::Reply{pagrove::test::httpResponse("HTTP/1.1 200 OK", {}, body)};
        });
        // The same server under a second host name, so one source is an absolute address on
        // another host without a second server.
        const QByteArray otherHost = server.url(QString()).replace("127.0.0.1", "localhost").toUtf8();
        // The last path segments of the first and fourth are both a.png, which forces a number
        // onto the later one. The third climbs out of /site/ and has a blank in its name, and the
        // fifth gets a 404.
        const QList<QByteArray> sources{"images/menus/a.png", "/img/b.png", "../up/c d.png", otherHost + "/x/a.png",
                                        "missing/e.png"};
        QByteArray page =
            "<html><head><meta charset=\"utf-8\"><base href=\"/site/\"></head><body>"
            "<p>画像の一覧です。このページには日本語の文章と画像があります。</p>\n";
        // Every tag carries a srcset, so the result also shows that it goes from the saved images
        // and stays on the failed one.
        for (const QByteArray& source : sources) page += "<img src=\"" + source + "\" srcset=\"x 2x\">\n";
        page += "</body></html>\n";
        QTemporaryDir folder;
        pagrove::test::writeBytes(folder.filePath("page.html"), page);
        pagrove::HttpClient http;
        LogHost host;

        pagrove::downloadImages(1, {server.url("/site/page.html"), folder.path(), "page.html"},
                                server.url("/site/page.html"), http, host, true);

        const QByteArray kept = pagrove::test::readBytes(folder.filePath("page.html"));
        // These are the src values as written in the page, so they are percent-encoded. There are
        // four for five sources: the loop below never reaches the missing image, and its tag is
        // expected back unchanged.
        const QStringList expectedNames{"a.png", "b.png", "c%20d.png", "a%20(2).png"};
        const QStringList servedTargets{"/site/images/menus/a.png", "/img/b.png", "/up/c%20d.png", "/x/a.png"};
        QByteArray expected = page;
        // One saved image is enough for the base address to go, although the failed image's
        // relative address was written against it.
        expected.replace("<base href=\"/site/\">", "<base>");
        for (qsizetype i = 0; i < expectedNames.size(); ++i) {
            expected.replace("<img src=\"" + sources[i] + "\" srcset=\"x 2x\">",
                             "<img src=\"" + expectedNames[i].toUtf8() + "\">");
            // Undoing the escapes turns the src value into the file name, as a browser would:
            // "a%20(2).png" becomes "a (2).png", and that file must hold "image at /x/a.png".
            const QString file = QUrl::fromPercentEncoding(expectedNames[i].toUtf8());
            QCOMPARE(pagrove::test::readBytes(folder.filePath(file)), servedImage(servedTargets[i].toUtf8()));
        }
        QCOMPARE(kept, expected);
        // The saved name differs from the one in the address, so the log line has to tell it.
        QVERIFY2(host.lines.contains("[成功] " + otherHost + "/x/a.png（保存名：a (2).png）"),
                 qPrintable(host.lines.join('\n')));
    }
};

QTEST_GUILESS_MAIN(OfflinePageTest)
#include "test_offline_page.moc"
