// What a page names besides its <img> sources, read as the HTML tokenizer reads tags: each
// reference with the span of the page it stands in.
#include <QTest>

#include "engine/page/page_style_refs.h"

using namespace pagrove;

namespace {

// "kind|address|covered text" per reference, kinds in a fixed order.
QStringList described(const QString& text) {
    // Spans are byte offsets into this UTF-8 array. Cutting them out of the QString would give
    // other text as soon as a character before them takes more than one byte.
    const QByteArray page = text.toUtf8();
    const PageStyleRefs refs = findPageStyleRefs(page);
    const auto covered = [&](qsizetype begin, qsizetype end) {
        return QString::fromUtf8(page.mid(begin, end - begin));
    };
    QStringList out;
    // Puts the decoded address next to the raw bytes of its span, so a right address with a wrong
    // span still fails the row.
    const auto add = [&](const char* kind, const QList<PageRef>& found) {
        for (const PageRef& ref : found)
            out.append(QStringLiteral("%1|%2|%3")
                           .arg(QLatin1StringView(kind), ref.address, page.mid(ref.begin, ref.end - ref.begin)));
    };
    // The output is grouped by kind, not by place in the page. Expected lists must follow this
    // order: sheet, icon, source, import, url, base.
    add("sheet", refs.stylesheets);
    add("icon", refs.icons);
    add("source", refs.pictureSources);
    add("import", refs.styleImports);
    add("url", refs.styleUrls);
    // A base href is given as a span only, so the address field between the two bars stays empty.
    for (const auto& [begin, end] : refs.baseHrefs) out.append(QStringLiteral("base||") + covered(begin, end));
    return out;
}

}  // namespace

class PageStyleRefsTest : public QObject {
    Q_OBJECT
private slots:
    void refs_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("refs");
        // rel is read as a list of words in either case: "preload stylesheet" is a stylesheet and
        // "Shortcut Icon" an icon. The icon stands second in the page but last in the list because
        // of the grouping.
        QTest::newRow("stylesheet and icon links")
            << "<link rel=\"stylesheet\" href=\"a.css\"><LINK REL='Shortcut Icon' HREF='f.ico'><link href=b.css "
               "rel=\"preload stylesheet\">"
            << QStringList{"sheet|a.css|a.css", "sheet|b.css|b.css", "icon|f.ico|f.ico"};
        // The word "alternate" takes a link out again even though "stylesheet" is there too.
        QTest::newRow("alternate, preload and empty href are no stylesheet")
            << "<link rel=\"alternate stylesheet\" href=\"alt.css\"><link rel=preload href=p.css>"
               "<link rel=stylesheet href=\"\"><link rel=stylesheet>"
            << QStringList{};
        // The address is trimmed and its &amp; decoded, while the span still covers the raw value
        // with both blanks. Of two href attributes the first one counts, as in HTML.
        QTest::newRow("references decoded, blanks dropped, first of repeated attributes")
            << "<link rel=stylesheet href=\" a.css?x=1&amp;y=2 \" href=\"no.css\">"
            << QStringList{"sheet|a.css?x=1&y=2| a.css?x=1&amp;y=2 "};
        QTest::newRow("a quoted > does not end the tag")
            << "<link title=\"a>b\" rel=stylesheet href=a.css>" << QStringList{"sheet|a.css|a.css"};
        QTest::newRow("comments, script and textarea hold no tags")
            << "<!-- <link rel=stylesheet href=c.css> --><script>'<link rel=stylesheet href=s.css>'</script>"
               "<textarea><link rel=stylesheet href=t.css></textarea><link rel=stylesheet href=yes.css>"
            << QStringList{"sheet|yes.css|yes.css"};
        // The spans leave out the quotes and count from the start of the page, not from the start
        // of the style text.
        QTest::newRow("style element: @import and url(), spans in the page")
            << "<style>@import 'i.css'; b{background:url(b.png)}</style>"
            << QStringList{"import|i.css|i.css", "url|b.png|b.png"};
        // HTML decodes no character references inside a style element, so here &quot; is five
        // letters between two signs and not a quote.
        QTest::newRow("style element text keeps &quot; as written")
            << "<style>b{background:url(a&quot;.png)}</style>" << QStringList{"url|a&quot;.png|a&quot;.png"};
        // In an attribute the references are decoded before the CSS is read, so &quot; does act as
        // a quote. The span must still be the place in the undecoded page, just bg/x.png.
        QTest::newRow("style attribute with references")
            << "<div style=\"background:url(&quot;bg/x.png&quot;)\"></div><p style='b:url(y.png)'>"
            << QStringList{"url|bg/x.png|bg/x.png", "url|y.png|y.png"};
        // The first source fails on its width and the second on its type, so the third is taken
        // and late.png is never reached. The address is the 1x candidate, but the span covers the
        // whole srcset value.
        QTest::newRow("picture: first source whose media and type hold")
            << "<picture><source media=\"(max-width: 600px)\" srcset=\"narrow.png\">"
               "<source type=\"image/jxl\" srcset=\"x.jxl\"><source type=\"image/webp\" srcset=\"a.webp 1x, "
               "b.webp 2x\"><source srcset=\"late.png\"><img src=\"f.png\"></picture>"
            << QStringList{"source|a.webp|a.webp 1x, b.webp 2x"};
        QTest::newRow("source outside a picture, or after its img, is not read")
            << "<video><source srcset=\"v.png\"></video><picture><img src=f.png><source srcset=after.png></picture>"
            << QStringList{};
        // The two characters in the title take six bytes, so an offset counted in characters would
        // be four too small by the time the link is reached.
        QTest::newRow("kanji in a value: byte spans")
            << "<p title=\"日本\"><link rel=stylesheet href=\"スタイル/画面.css\">"
            << QStringList{"sheet|スタイル/画面.css|スタイル/画面.css"};
        // The span takes in the blank before the attribute and the closing quote, so cutting it
        // out leaves a whole tag: "<base target=_top>" and "<BASE>".
        QTest::newRow("base hrefs from the blank before them")
            << "<base target=_top href=\"http://x/\"><BASE HREF=y>"
            << QStringList{"base|| href=\"http://x/\"", "base|| HREF=y"};
    }
    void refs() {
        QFETCH(QString, page);
        QFETCH(QStringList, refs);
        QCOMPARE(described(page), refs);
    }
};

QTEST_GUILESS_MAIN(PageStyleRefsTest)
#include "test_page_style_refs.moc"
