/*
 * Checks the image functions of the engine with tables: findImageTags on the bytes of a page,
 * resolveImageAddress on one tag, and siteAddressFromUrl with imageBaseAddress, which supply the
 * site root and page path that resolving needs. Qt Test runs each slot once for every row that the
 * slot with the same name plus _data has added; longTag and longComment build their own input
 * instead. Only the columns are compared, so the text of a row's name, its brackets included, has
 * no effect on the result.
 */
#include <QTest>

#include "engine/image_refs.h"

using namespace pagrove;

namespace {

// Without a slash at the end: a page path begins with one, and the row helpers add it where they
// need it.
const QString kRoot = QStringLiteral("http://example.com");

}  // namespace

class ImageRefsTest : public QObject {
    Q_OBJECT
private slots:
    void tags_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("tags");
        // The literals are read as UTF-8, which the rows with Japanese text depend on. An empty
        // list means that the page must yield no tag at all.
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
        // The result lists occurrences, not distinct tags, so a repeated tag comes twice.
        row("same tag twice", "<img src=a.png><img src=a.png>", list({"<img src=a.png>", "<img src=a.png>"}));
        // The line break inside the tag comes back as it was written, and the one after the tag is
        // left out.
        row("across lines", "<img src=\"a.png\"\r\nalt=\"x\">\r\n", list({"<img src=\"a.png\"\r\nalt=\"x\">"}));
        row("tab after img (was no match: HTML white space)", "<img\tsrc=a.png>", list({"<img\tsrc=a.png>"}));
        row("line break after img (was no match)", "<Img\r\nsrc=a.png>", list({"<Img\r\nsrc=a.png>"}));
        row("LF and form feed after img (were no match)", "<img\nsrc=a><img\fsrc=b>",
            list({"<img\nsrc=a>", "<img\fsrc=b>"}));
        // HTML's white space is tab, line feed, form feed, carriage return and blank. A vertical
        // tab therefore belongs to the tag name, which then is no longer img.
        row("vertical tab is no HTML white space", "<img\vsrc=a.png>", {});
        // Finding a tag does not depend on a src. Such a tag is returned here, and resolving it
        // gives the empty address, as the "no src" row further down expects.
        row("no attributes (was none): a tag without src", "<img>", list({"<img>"}));
        row("longer tag name", "<imgx src=a.png><imgs src=b.png>", {});
        // HTML parsers treat the start tag image as img. The tag's text stays as written.
        row("image is read as img (was none)", "<IMAGE src=b.png>", list({"<IMAGE src=b.png>"}));
        row("blank then bracket (was up to the next >)", "<img >x<b>y", list({"<img >"}));
        // A line break is one character, whichever form it has, as in the page text (CR LF).
        row("line break then bracket", "<img\n>a><img\r>b><img\r\n>c>", list({"<img\n>", "<img\r>", "<img\r\n>"}));
        // A tag ends at the first ">" outside a quoted value (the tag search ended at any ">").
        row("bracket inside a value (was <img alt=\"a>)", "<img alt=\"a>b\" src=c.png>",
            list({"<img alt=\"a>b\" src=c.png>"}));
        row("bracket inside a single-quoted value", "<img alt='a>b' src=c.png>", list({"<img alt='a>b' src=c.png>"}));
        // The quoted title holds two ">" and a whole script element. Neither may end the tag or
        // start raw text.
        row("script inside a value",
            "<img src=\"/f/red.png\" srcset=\"/f/red.png 1x, a>b\" title=\"<script>document.title='x'</script>\">",
            list(
                {"<img src=\"/f/red.png\" srcset=\"/f/red.png 1x, a>b\" title=\"<script>document.title='x'</script>\">"}));
        // Outside quotes the first ">" ends the tag, so "b src=c.png>" is plain text.
        row("bracket in an unquoted value ends it", "<img alt=a>b src=c.png>", list({"<img alt=a>"}));
        // A quote opens a value only directly after "=" and white space. Here the first one sits
        // inside a name and the second inside an unquoted value, so the ">" after "src=e" still
        // ends the tag.
        row("quote inside a name or unquoted value opens nothing", "<img a\"b=c\"d src=e>x\">",
            list({"<img a\"b=c\"d src=e>"}));
        // The value of alt finds its closing quote nowhere, so it swallows the rest of the page,
        // the second tag included.
        row("an unclosed quote runs to the end: no tag", "<img alt=\"a src=b.png><img src=c.png>", {});
        row("slash between name and attribute (was none)", "<img/src=\"a.png\">", list({"<img/src=\"a.png\">"}));
        row("self-closing", "<img src=a.png /><img src=b.png/>", list({"<img src=a.png />", "<img src=b.png/>"}));
        // A "<" inside a tag is just another character of an attribute name, so this is one tag
        // and not two.
        row("no overlap", "<img a<img b>", list({"<img a<img b>"}));
        // A tag cut off by the end of the page is dropped; those before it stand.
        row("no closing bracket", "<img src=a.png><img src=b.png", list({"<img src=a.png>"}));
        row("non-ASCII inside", "<img src=\"画像.png\" alt=\"①\">", list({"<img src=\"画像.png\" alt=\"①\">"}));
        row("non-ASCII right after the blank", "<img ①>", list({"<img ①>"}));
        row("non-ASCII before", "①②<img src=x.png>③", list({"<img src=x.png>"}));
        row("no tag", "<p>plain</p>", {});
        // Comments are left out, as a browser leaves them.
        row("inside a comment (was found)", "<!-- <img src=\"old.png\"> --><img src=a.png>", list({"<img src=a.png>"}));
        row("unclosed comment runs to the end (was found)", "<img src=a.png><!-- <img src=b.png>\n<img src=c.png>",
            list({"<img src=a.png>"}));
        row("src after a comment on the same line", "<p><!-- old --><img src=\"new.png\"></p>",
            list({"<img src=\"new.png\">"}));
        row("comment over several lines", "<!--\r\n<img src=a.png>\r\n--><IMG\r\nSRC=b.png>",
            list({"<IMG\r\nSRC=b.png>"}));
        // Neither "--" followed by a blank nor "- >" ends the comment. "--->" does, because its
        // last three characters are "-->".
        row("dashes inside a comment end nothing", "<!-- a -- b - > <img src=x> ---><img src=y>",
            list({"<img src=y>"}));
        row("--!> ends a comment", "<!-- x --!><img src=a>", list({"<img src=a>"}));
        // The dashes of the opening may serve as those of the end, so both short forms are
        // complete comments and the tags after them count.
        row("<!--> and <!---> are empty comments", "<!--><img src=a><!---><img src=b>",
            list({"<img src=a>", "<img src=b>"}));
        // Unlike "-->", the form "--!>" needs dashes of its own after the opening. The comment
        // stays open here and takes in the rest of the page.
        row("<!--!> ends nothing", "<!--!><img src=a>", {});
        // Inside a quoted value "<!--" is ordinary text, and the "-->" at the end of the page
        // closes nothing.
        row("<!-- inside a tag starts no comment", "<img alt=\"<!--\" src=a.png><img src=b.png>-->",
            list({"<img alt=\"<!--\" src=a.png>", "<img src=b.png>"}));
        row("base tags are not image tags", "<base href=\"/x/\"><img src=a.png>", list({"<img src=a.png>"}));
        // Other markup, read as the tokenizer reads it.
        row("end tags are no image tags, their values hold none", "</img src=x></p title=\"<img src=a>\"><img src=b>",
            list({"<img src=b>"}));
        // What begins with "<?" ends at the first ">", and that is the one of the a.png tag. The "
        // ?>" left over is text, and only b.png remains.
        row("doctype and processing instruction end at >", "<!DOCTYPE html><? <img src=a.png> ?><img src=b.png>",
            list({"<img src=b.png>"}));
        row("</ before a blank ends at >", "</ <img src=a.png><img src=b.png>", list({"<img src=b.png>"}));
        row("< before a digit is text", "1<3 <img src=a.png>", list({"<img src=a.png>"}));
        // Raw text holds no tags (they were found).
        row("script", "<script>var s = '<img src=\"x.png\">';</script><img src=a.png>", list({"<img src=a.png>"}));
        // Neither </scripts> nor </b> closes the script, so the tag for x stays script text. The
        // real end tag may be in another letter case and may have white space after its name.
        row("script ends only at its own end tag", "<SCRIPT>a</scripts><img src=x></b></script\t><img src=y>",
            list({"<img src=y>"}));
        row("style, textarea, title",
            "<style>i{} <img src=v></style ><TITLE><img src=t></title><textarea><img src=u></textarea/><img src=w>",
            list({"<img src=w>"}));
        row("xmp, iframe, noembed, noframes",
            "<xmp><img src=1></xmp><iframe><img src=2></iframe><noembed><img src=3></noembed>"
            "<noframes><img src=4></noframes><img src=5>",
            list({"<img src=5>"}));
        // After "<!--" a nested <script> makes the next </script> close only the nested one. The
        // tag for a is therefore still script text, and the </script> after "-->" ends the
        // element.
        row("a script's <!-- <script> hides its first </script>",
            "<script><!-- <script> x </script> <img src=a> --> </script><img src=b>", list({"<img src=b>"}));
        // Without a nested <script> the first </script> ends the element, even though the comment
        // inside is still open. The "-->" is then page text.
        row("a script's <!-- alone hides nothing", "<script><!-- </script><img src=a>-->", list({"<img src=a>"}));
        row("a script's --> ends the hiding", "<script><!--<script>--></script><img src=a>", list({"<img src=a>"}));
        row("raw text without its end tag runs to the end", "<img src=a><script><img src=b>", list({"<img src=a>"}));
        // Nothing ends plaintext, not even its own end tag.
        row("plaintext runs to the end", "<img src=a><plaintext></plaintext><img src=b>", list({"<img src=a>"}));
        // The content of noscript is markup only where scripts are off, so its images are to be
        // found.
        row("noscript is read as a browser without scripts reads it", "<noscript><img src=n></noscript>",
            list({"<img src=n>"}));
        row("a script in a value starts no raw text", "<img alt=\"<script>\" src=a><img src=b>",
            list({"<img alt=\"<script>\" src=a>", "<img src=b>"}));
    }
    void tags() {
        QFETCH(QString, page);
        QFETCH(QStringList, tags);
        // The function takes the page as UTF-8 bytes and gives its tags back as strings.
        QCOMPARE(findImageTags(page.toUtf8()), tags);
    }

    void resolve_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("siteRoot");
        QTest::addColumn<QString>("pagePath");
        QTest::addColumn<QString>("address");
        // The expected address comes before the page path, so that most rows can leave the last
        // two arguments out. Each "R/" in the address stands for the site root and a slash:
        // "R/x.png" becomes kRoot followed by "/x.png". An address must not hold "R/" in any other
        // sense.
        auto row = [](const char* name, const char* entry, const char* address, const char* pagePath = "/a/b/c/",
                      const QString& siteRoot = kRoot) {
            QTest::newRow(name) << QString::fromUtf8(entry) << siteRoot << QString::fromUtf8(pagePath)
                                << QString::fromUtf8(address).replace(QStringLiteral("R/"),
                                                                      siteRoot + QLatin1Char('/'));
        };
        // Unchanged results.
        row("src then attribute", "<img src=x.png alt=y>", "R/a/b/c/x.png");
        row("src ends the tag", "<img src=a.png>", "R/a/b/c/a.png");
        row("quoted", "<img src=\"a.png\" alt=\"\">", "R/a/b/c/a.png");
        row("same directory", "<img src=\"./x.png\">", "R/a/b/c/x.png");
        row("root-relative", "<img src=\"/x.png\">", "R/x.png");
        row("one level up", "<img src=\"../x.png\">", "R/a/b/x.png");
        // Each "../" takes one folder off the page path: /a/b/c/ becomes /a/b/ and then /a/.
        row("two levels up", "<img src=\"../../img/x.png\">", "R/a/img/x.png");
        row("three levels up", "<img src=\"../../../x.png\">", "R/a/../x.png");
        // At the top there is no folder left to take off, so the "../" is dropped.
        row("up from /", "<img src=\"../x.png\">", "R/x.png", "/");
        row("two up from /a/", "<img src=\"../../x.png\">", "R/x.png", "/a/");
        row("protocol-relative", "<img src=\"//cdn.example.net/i.png\">", "http://cdn.example.net/i.png");
        row("protocol-relative on https", "<img src=\"//cdn.example.net/i.png\">", "http://cdn.example.net/i.png",
            "/a/b/c/", QStringLiteral("https://example.com"));
        row("absolute", "<img src=\"http://other.net/x.png\">", "http://other.net/x.png");
        row("absolute https", "<img src=\"https://other.net/x.png\" />", "https://other.net/x.png");
        row("site root with port", "<img src=\"../x.png\">", "http://example.com:8080/a/b/x.png", "/a/b/c/",
            QStringLiteral("http://example.com:8080"));
        // Any attribute whose name ends in src counts as a source, and the first one in the tag
        // wins. So data-src beats the src after it.
        row("first src wins", "<img data-src=\"x.png\" src=\"y.png\">", "R/a/b/c/x.png");
        row("src in another value without =", "<img alt=\"src of\" src=\"y.png\">", "R/a/b/c/y.png");
        // Attributes only where the tokenizer reads a name.
        row("src= inside a value (was a.png\")", "<img alt=\"src=a.png\" src=\"b.png\">", "R/a/b/c/b.png");
        // The text "src=" inside the script is part of the value of onerror. Only a name the
        // tokenizer reads as an attribute can be a source.
        row("script's src inside a value (was noimage.png)", "<img onerror=\"this.src='noimage.png'\" src=\"b.png\">",
            "R/a/b/c/b.png");
        row("src= inside an unquoted value (was a.png)", "<img alt=xsrc=a.png src=b.png>", "R/a/b/c/b.png");
        row("first of repeated src", "<img SRC=a.png src=b.png>", "R/a/b/c/a.png");
        row("a name ending in src counts", "<img lowsrc=a.png src=b.png>", "R/a/b/c/a.png");
        // The name begins with src but does not end with it, so it is passed over.
        row("srcset is no source", "<img srcset=\"a.png 2x\" src=b.png>", "R/a/b/c/b.png");
        row("data-src without value is passed over", "<img data-src src=\"b.png\">", "R/a/b/c/b.png");
        row("slash between name and src", "<img/src=\"a.png\">", "R/a/b/c/a.png");
        row("quoted value right after another (no blank)", "<img alt=\"x\"src=\"a.png\">", "R/a/b/c/a.png");
        row("tab after img", "<img\tsrc=a.png>", "R/a/b/c/a.png");
        // An empty src is still a src and gives the page's folder. A missing one gives an empty
        // address instead.
        row("empty value", "<img src=\"\">", "R/a/b/c/");
        row("bracket inside quotes (was a)", "<img src=\"a>b\">", "R/a/b/c/a>b");
        // An unquoted value runs up to white space or ">", so the slash belongs to it. With
        // quotes, the closing quote ends the value and the slash is ignored.
        row("unquoted self-closing keeps its slash", "<img src=a.png/>", "R/a/b/c/a.png/");
        row("non-ASCII", "<img src=\"画像/絵.png\">", "R/a/b/c/画像/絵.png");
        // Of the named references, the rows expect amp, lt, gt, quot and apos to be decoded.
        // Others, a lone "&" and a name without ";" stay as written.
        row("unknown reference stays", "<img src=\"a&nbsp;b&c.png\">", "R/a/b/c/a&nbsp;b&c.png");
        row("reference without ;", "<img src=\"a.php?x=1&amp\">", "R/a/b/c/a.php?x=1&amp");

        // Changed results: old -> new, and why.
        row("XHTML self-closing (was images/tip.png/: quote ends value)", "<img alt=\"x\" src=\"images/tip.png\"/>",
            "R/a/b/c/images/tip.png");
        row("single quotes (was 'a.png')", "<img src='a.png'>", "R/a/b/c/a.png");
        row("single-quoted with blank and double quote (was 'a)", "<img src='a \"b.png' alt=x>", "R/a/b/c/a \"b.png");
        row("upper case (was G: SRC any case)", "<IMG SRC=\"b.png\">", "R/a/b/c/b.png");
        row("tab after img (was \tsrc=a.png: tag not matched before)", "<img\tsrc=a.png>", "R/a/b/c/a.png");
        row("CR LF after value (was a.png\\r\\nalt=x: quote ends value)", "<img src=\"a.png\"\r\nalt=\"x\">",
            "R/a/b/c/a.png");
        row("unquoted value then tab (was a.png\\talt=x)", "<img src=a.png\talt=x>", "R/a/b/c/a.png");
        row("blanks around = (was g: no src= found)", "<img src = \"a.png\">", "R/a/b/c/a.png");
        row("blank after src= (was empty)", "<img src= \"a.png\">", "R/a/b/c/a.png");
        row("line breaks around = (was g)", "<img src\r\n=\r\na.png>", "R/a/b/c/a.png");
        row("blank inside quotes (was a: quote ends value)", "<img src=\"a b.png\">", "R/a/b/c/a b.png");
        // Tabs and line breaks vanish anywhere in the value, while blanks are cut only at its two
        // ends: "a b.png" keeps its blank.
        row("TAB CR LF inside value removed (were kept)", "<img src=\"im\tg/\r\na.png\">", "R/a/b/c/img/a.png");
        row("blanks around value trimmed (was empty)", "<img src=\" a.png \">", "R/a/b/c/a.png");
        row("&amp; in query (was sent as &amp;)", "<img src=\"a.php?x=1&amp;y=2\">", "R/a/b/c/a.php?x=1&y=2");
        row("named references (were kept)", "<img src=\"&lt;&gt;&quot;&apos;.png\">", "R/a/b/c/<>\"'.png");
        // Decimal 97 is a, hexadecimal 62 and 63 are b and c with either case of the x, and 26085
        // is U+65E5, the last character.
        row("numeric references (were kept)", "<img src=\"&#97;&#x62;&#X63;&#26085;.png\">", "R/a/b/c/abc日.png");
        // Zero and the surrogate D800 name no character. Each becomes U+FFFD, written here as its
        // UTF-8 bytes EF BF BD.
        row("numeric reference to no character (was kept)", "<img src=\"a&#0;&#xD800;.png\">",
            "R/a/b/c/a\xEF\xBF\xBD\xEF\xBF\xBD.png");
        // Hexadecimal 110000 is one past the last code point and becomes U+FFFD as well. The forms
        // without digits are no references and stay.
        row("number past U+10FFFF (was kept); empty numbers stay", "<img src=\"a&#x110000;&#;&#x;.png\">",
            "R/a/b/c/a\xEF\xBF\xBD&#;&#x;.png");
        // References are decoded before the path is read: "..&#47;x.png" turns into "../x.png",
        // which takes c off the page path.
        row("reference to a slash before ../ (was kept)", "<img src=\"..&#47;x.png\">", "R/a/b/x.png");
        // The scheme is recognised in any letter case but goes into the address as the page wrote
        // it.
        row("upper-case HTTP (was relative)", "<img src=\"HTTP://other.net/x.png\">", "HTTP://other.net/x.png");
        row("mixed-case Https (was relative)", "<img src=\"Https://other.net/x.png\">", "Https://other.net/x.png");
        // A value is absolute only when "://" follows http or https. A file or folder name that
        // merely begins with these letters is relative.
        row("httpdocs/ (was taken as absolute)", "<img src=\"httpdocs/x.png\">", "R/a/b/c/httpdocs/x.png");
        row("http without :// (was taken as absolute)", "<img src=\"http.png\">", "R/a/b/c/http.png");
        // An empty address tells the caller that the tag names no image to fetch.
        row("no src (was R/a/b/c/g): nothing to fetch", "<img alt=x>", "");
        row("lazy loading (was R/a/b/c/g)", "<img data-original=\"c.png\" width=\"9\">", "");
        row("src without = (was R/a/b/c/g)", "<img alt=\"src\">", "");
        // Values with a scheme such as data:, javascript:, about: or blob: are handed back as they
        // are, not joined to the page path.
        row("data: stays (was R/a/b/c/data:...)", "<img src=\"data:image/gif;base64,R0lG\">",
            "data:image/gif;base64,R0lG");
        row("DATA: in capitals, after blanks", "<img src=\" DATA:,x\">", "DATA:,x");
        row("javascript:", "<img src=\"JavaScript:void(0)\">", "JavaScript:void(0)");
        row("about:", "<img src=about:blank>", "about:blank");
        row("blob:", "<img src=\"blob:http://example.com/1-2\">", "blob:http://example.com/1-2");
        row("data: by reference", "<img src=\"&#100;ata:,x\">", "data:,x");
        row("datafile: is no data:", "<img src=\"datafile.png\">", "R/a/b/c/datafile.png");
    }
    // An inline image of megabytes is one tag like any other and hides none around it.
    void longTag() {
        // Twelve million characters in one attribute value, so a search that limits a tag's length
        // or backtracks over it would show up here.
        const QString data = QStringLiteral("data:image/png;base64,") + QString(12'000'000, u'Q');
        const QString big = QStringLiteral("<img alt=big src=\"") + data + QStringLiteral("\">");
        const QString page = QStringLiteral("<img src=a.png>\n") + big + QStringLiteral("\n<IMG\tSRC=b.png>");
        const QStringList expected{QStringLiteral("<img src=a.png>"), big, QStringLiteral("<IMG\tSRC=b.png>")};
        // A plain comparison inside QVERIFY keeps a failure message from formatting megabytes of
        // text.
        QVERIFY(findImageTags(page.toUtf8()) == expected);
        QVERIFY(resolveImageAddress(big, kRoot, QStringLiteral("/")) == data);
    }
    // A comment of megabytes, full of dashes, is passed over in one step.
    void longComment() {
        QByteArray dashes;
        // Each round adds 18 bytes, so one comment holds 54 million. The single dash in every
        // round looks like the start of an end mark but never is one.
        for (int i = 0; i < 3'000'000; ++i) dashes += "- <img src=x.png> ";
        // The first comment is closed and the second is not, so both ways through a long comment
        // are covered. Only the tag between them may be found.
        const QByteArray page = "<!--" + dashes + "--><img src=a.png><!--" + dashes;
        QCOMPARE(findImageTags(page), QStringList{QStringLiteral("<img src=a.png>")});
    }

    void resolve() {
        QFETCH(QString, entry);
        QFETCH(QString, siteRoot);
        QFETCH(QString, pagePath);
        // QTEST compares the result with the column of that name in the current row.
        QTEST(resolveImageAddress(entry, siteRoot, pagePath), "address");
    }

    // The page is http://example.com/a/b/c/page.html; each row resolves <img src="IMG">.
    void base_data() {
        QTest::addColumn<QStringList>("bases");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("address");
        // The bases are given in page order, since the order decides which of them counts. "R/"
        // stands for the site root here too.
        auto row = [](const char* name, std::initializer_list<const char*> bases, const char* image,
                      const char* address) {
            QStringList tags;
            for (const char* tag : bases) tags.append(QString::fromUtf8(tag));
            QTest::newRow(name) << tags << QString::fromUtf8(image)
                                << QString::fromUtf8(address).replace(QStringLiteral("R/"), kRoot + QLatin1Char('/'));
        };
        row("no base", {}, "x.png", "R/a/b/c/x.png");
        // The base is itself resolved against the page: /a/b/c/ with "../../" gives /a/, and the
        // image is then looked up there.
        row("relative", {"<base href=\"../../\">"}, "x.png", "R/a/x.png");
        row("relative, image one level up", {"<base href=\"d/\">"}, "../x.png", "R/a/b/c/x.png");
        row("absolute", {"<base href=\"/docs/\">"}, "img/x.png", "R/docs/img/x.png");
        // The base's own file name is cut off, leaving /help/, and its host and port replace those
        // of the page.
        row("other host", {"<base href=\"https://other.example:8443/help/page.html\">"}, "x.png",
            "https://other.example:8443/help/x.png");
        row("other host, root-relative image", {"<base href=\"http://other.example/help/\">"}, "/x.png",
            "http://other.example/x.png");
        row("protocol-relative", {"<base href=\"//cdn.example/i/\">"}, "x.png", "http://cdn.example/i/x.png");
        row("upper case", {"<BASE HREF=\"/UP/\">"}, "x.png", "R/UP/x.png");
        row("single quotes", {"<base href='/q/'>"}, "x.png", "R/q/x.png");
        row("unquoted, references, white space", {"<base\r\nhref = \" &#47;e/\t \">"}, "x.png", "R/e/x.png");
        row("without href", {"<base target=\"_blank\">"}, "x.png", "R/a/b/c/x.png");
        // For a base the name must be exactly href. The looser rule for images, where the end of
        // the name is enough, does not hold here.
        row("href only as a name (data-href was taken)",
            {"<base data-href=\"/no/\" title=\"href=/no/\" href=\"/yes/\">"}, "x.png", "R/yes/x.png");
        // A base without href is skipped, and the next one with href counts.
        row("without href, then one with", {"<base target=\"_blank\">", "<base href=\"/z/\">"}, "x.png", "R/z/x.png");
        row("two of them: the first counts", {"<base href=\"/one/\">", "<base href=\"/two/\">"}, "x.png",
            "R/one/x.png");
        // An empty href does count as the first one. It stands for the page itself, so /two/ is
        // not looked at.
        row("empty href is the page", {"<base href=\"\">", "<base href=\"/two/\">"}, "x.png", "R/a/b/c/x.png");
        row("ftp ignored", {"<base href=\"ftp://files.example/\">"}, "x.png", "R/a/b/c/x.png");
        row("javascript: ignored", {"<base href=\"javascript:alert(1)\">"}, "x.png", "R/a/b/c/x.png");
        // A base with an unusable scheme still takes the first place. The page's own folder is
        // used then, and not the second base.
        row("an ignored first one is not passed over", {"<base href=\"data:,\">", "<base href=\"/z/\">"}, "x.png",
            "R/a/b/c/x.png");
        row("absolute image unchanged", {"<base href=\"/z/\">"}, "http://other.net/x.png", "http://other.net/x.png");
    }
    void base() {
        QFETCH(QStringList, bases);
        QFETCH(QString, image);
        // The file name is cut off, which leaves the page path /a/b/c/ that the rows build on.
        const SiteAddress page = siteAddressFromUrl(kRoot + QStringLiteral("/a/b/c/page.html"));
        const SiteAddress base = imageBaseAddress(page, bases);
        // The image always goes in as a quoted src, so a row's image must not contain a double
        // quote.
        QTEST(resolveImageAddress(QStringLiteral("<img src=\"%1\">").arg(image), base.siteRoot, base.pagePath),
              "address");
    }

    void siteAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("siteRoot");
        QTest::addColumn<QString>("pagePath");
        auto row = [](const char* name, const char* url, const char* siteRoot, const char* pagePath) {
            QTest::newRow(name) << QString::fromUtf8(url) << QString::fromUtf8(siteRoot) << QString::fromUtf8(pagePath);
        };
        // The query goes before the last slash is looked for. Otherwise the slash in "x=1/2" would
        // make the query part of the folder.
        row("page with query", "http://example.com/a/b/page.html?x=1/2", "http://example.com", "/a/b/");
        row("port kept (was dropped)", "http://example.com:8080/a/", "http://example.com:8080", "/a/");
        row("user info dropped, port kept (port was dropped)", "http://user:pw@example.com:8080/a/",
            "http://example.com:8080", "/a/");
        row("default port 80 left out", "http://example.com:80/a/", "http://example.com", "/a/");
        // The scheme is compared without regard to case when the default port is dropped, yet the
        // root keeps its capitals.
        row("default port in capitals", "HTTP://example.com:80/a/", "HTTP://example.com", "/a/");
        row("https with its own port", "https://example.com:8443/", "https://example.com:8443", "/");
        row("https default port 443 left out", "https://example.com:443/a/", "https://example.com", "/a/");
        // Which port may be left out depends on the scheme: 80 for http and 443 for https.
        row("443 is no default for http", "http://example.com:443/a/", "http://example.com:443", "/a/");
        row("empty port", "http://example.com:/a/", "http://example.com", "/a/");
        // An address without a path gets "/", so the page path begins and ends with a slash in
        // every row.
        row("host only", "https://example.com", "https://example.com", "/");
        // The leading blank stays in the root. The last part, b, has no slash after it and is cut
        // off like a file name.
        row("not trimmed", " http://example.com/a/b", " http://example.com", "/a/");
    }
    void siteAddress() {
        QFETCH(QString, url);
        const SiteAddress site = siteAddressFromUrl(url);
        QTEST(site.siteRoot, "siteRoot");
        QTEST(site.pagePath, "pagePath");
    }
};

// The guiless main sets up a QCoreApplication, so the test needs no display. The moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(ImageRefsTest)
#include "test_image_refs.moc"
