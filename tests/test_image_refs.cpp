#include <QTest>

#include "engine/image_refs.h"

using namespace pagrove;

namespace {

const QString kRoot = QStringLiteral("http://example.com");

}  // namespace

class ImageRefsTest : public QObject {
    Q_OBJECT
private slots:
    void tags_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("tags");
        auto row = [](const char* name, const char* page, QStringList tags) {
            QTest::newRow(name) << QString::fromUtf8(page) << tags;
        };
        auto list = [](std::initializer_list<const char*> items) {
            QStringList result;
            for (const char* item : items) result.append(QString::fromUtf8(item));
            return result;
        };
        row("two tags in order", "<p><img src=\"a.png\"></p><IMG SRC=b.png>",
            list({"<img src=\"a.png\">", "<IMG SRC=b.png>"}));
        row("same tag twice", "<img src=a.png><img src=a.png>", list({"<img src=a.png>", "<img src=a.png>"}));
        row("across lines", "<img src=\"a.png\"\r\nalt=\"x\">\r\n", list({"<img src=\"a.png\"\r\nalt=\"x\">"}));
        row("tab after img", "<img\tsrc=a.png>", {});
        row("line break after img", "<img\r\nsrc=a.png>", {});
        row("no blank", "<img>", {});
        row("blank then bracket", "<img >x<b>y", list({"<img >x<b>"}));
        row("bracket inside a value", "<img alt=\"a>b\" src=c.png>", list({"<img alt=\"a>"}));
        row("no overlap", "<img a<img b>", list({"<img a<img b>"}));
        row("non-ASCII inside", "<img src=\"画像.png\" alt=\"①\">", list({"<img src=\"画像.png\" alt=\"①\">"}));
        row("non-ASCII before", "①②<img src=x.png>③", list({"<img src=x.png>"}));
        row("no tag", "<p>plain</p>", {});
    }
    void tags() {
        QFETCH(QString, page);
        QFETCH(QStringList, tags);
        QCOMPARE(FindImageTags(page), tags);
        QCOMPARE(findImageTags(page, RegexEngine::Interpreter), tags);
    }

    void resolve_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("siteRoot");
        QTest::addColumn<QString>("pagePath");
        QTest::addColumn<QString>("address");
        auto row = [](const char* name, const char* entry, const char* address, const char* pagePath = "/a/b/c/",
                      const QString& siteRoot = kRoot) {
            QTest::newRow(name) << QString::fromUtf8(entry) << siteRoot << QString::fromUtf8(pagePath)
                                << QString::fromUtf8(address).replace(QStringLiteral("R/"),
                                                                      siteRoot + QLatin1Char('/'));
        };
        row("src then attribute", "<img src=x.png alt=y>", "R/a/b/c/x.png");
        row("src ends the tag", "<img src=a.png>", "R/a/b/c/a.png");
        row("quoted", "<img src=\"a.png\" alt=\"\">", "R/a/b/c/a.png");
        row("same directory", "<img src=\"./x.png\">", "R/a/b/c/x.png");
        row("root-relative", "<img src=\"/x.png\">", "R/x.png");
        row("one level up", "<img src=\"../x.png\">", "R/a/b/x.png");
        row("two levels up", "<img src=\"../../img/x.png\">", "R/a/img/x.png");
        row("three levels up", "<img src=\"../../../x.png\">", "R/a/../x.png");
        row("up from /", "<img src=\"../x.png\">", "R/x.png", "/");
        row("two up from /a/", "<img src=\"../../x.png\">", "R/x.png", "/a/");
        row("protocol-relative", "<img src=\"//cdn.example.net/i.png\">", "http://cdn.example.net/i.png");
        row("protocol-relative on https", "<img src=\"//cdn.example.net/i.png\">", "http://cdn.example.net/i.png",
            "/a/b/c/", QStringLiteral("https://example.com"));
        row("absolute", "<img src=\"http://other.net/x.png\">", "http://other.net/x.png");
        row("absolute https", "<img src=\"https://other.net/x.png\" />", "https://other.net/x.png");
        row("upper-case HTTP is relative", "<img src=\"HTTP://other.net/x.png\">", "R/a/b/c/HTTP://other.net/x.png");
        row("no src", "<img alt=x>", "R/a/b/c/g");
        row("upper-case SRC", "<IMG SRC=a.png>", "R/a/b/c/G");
        row("first src= wins", "<img data-src=\"x.png\" src=\"y.png\">", "R/a/b/c/x.png");
        row("single quotes stay", "<img src='a.png'>", "R/a/b/c/'a.png'");
        row("self-closing", "<img src=\"a.png\"/>", "R/a/b/c/a.png/");
        row("blank after src=", "<img src= \"a.png\">", "R/a/b/c/");
        row("blank inside", "<img src=\"a b.png\">", "R/a/b/c/a");
        row("CR LF instead of blank", "<img src=\"a.png\"\r\nalt=\"x\">", "R/a/b/c/a.png\r\nalt=x");
    }
    void resolve() {
        QFETCH(QString, entry);
        QFETCH(QString, siteRoot);
        QFETCH(QString, pagePath);
        QTEST(ResolveImageAddress(entry, siteRoot, pagePath), "address");
    }

    void siteAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("siteRoot");
        QTest::addColumn<QString>("pagePath");
        auto row = [](const char* name, const char* url, const char* siteRoot, const char* pagePath) {
            QTest::newRow(name) << QString::fromUtf8(url) << QString::fromUtf8(siteRoot) << QString::fromUtf8(pagePath);
        };
        row("page with query", "http://example.com/a/b/page.html?x=1/2", "http://example.com", "/a/b/");
        row("port and user info", "http://user:pw@example.com:8080/a/", "http://example.com", "/a/");
        row("host only", "https://example.com", "https://example.com", "/");
        row("not trimmed", " http://example.com/a/b", " http://example.com", "/a/");
    }
    void siteAddress() {
        QFETCH(QString, url);
        const SiteAddress site = siteAddressFromUrl(url);
        QTEST(site.SiteRoot, "siteRoot");
        QTEST(site.PagePath, "pagePath");
    }
};

QTEST_GUILESS_MAIN(ImageRefsTest)
#include "test_image_refs.moc"
