// The addresses a stylesheet names, read as a browser's CSS tokenizer reads them, and the
// stylesheet rewritten to name saved files with every other character as it was.
#include <QTest>

#include "engine/page/css_refs.h"

using namespace pagrove;

namespace {

// "U|value|raw" or "I|value|raw": kind, decoded value, the text its span covers.
QStringList described(const QString& css) {
    // begin and end are offsets into css, end exclusive, and the span leaves out the quotes:
    // url("x.png") gives U|x.png|x.png. Value and raw text go in through one arg() call, so a
    // percent sequence in the value is not taken for a place to fill.
    QStringList out;
    for (const CssRef& ref : findCssRefs(css))
        out.append(QStringLiteral("%1|%2|%3")
                       .arg(ref.kind == CssRef::Kind::Import ? QStringLiteral("I") : QStringLiteral("U"))
                       .arg(ref.value, css.mid(ref.begin, ref.end - ref.begin)));
    return out;
}

}  // namespace

class CssRefsTest : public QObject {
    Q_OBJECT
private slots:
    void refs_data() {
        QTest::addColumn<QString>("css");
        QTest::addColumn<QStringList>("refs");
        auto row = [](const char* name, const char* css, const QStringList& refs) {
            QTest::newRow(name) << QString::fromUtf8(css) << refs;
        };
        row("unquoted", "a{background:url(img/bg.png) no-repeat}", {"U|img/bg.png|img/bg.png"});
        row("double and single quotes", "a{b:url(\"x.png\");c:URL( 'y z.png' )}",
            {"U|x.png|x.png", "U|y z.png|y z.png"});
        row("blanks inside unquoted url()", "a{b:url(  x.png\n )}", {"U|x.png|x.png"});
        // An escape takes its hex digits and one blank after them: \66 oo reads as foo, and in \E9
        // t\E9.png the dot ends the second escape by itself, giving été.png. The third part keeps
        // the text as written, since that is the span a rewrite replaces.
        row("escapes", "a{b:url(a\\(1\\).png);c:url(\"\\66 oo\\\"q.png\");d:url(\\E9 t\\E9.png)}",
            {"U|a(1).png|a\\(1\\).png", "U|foo\"q.png|\\66 oo\\\"q.png", "U|été.png|\\E9 t\\E9.png"});
        row("line continuation in a string", "a{b:url(\"lo\\\nng.png\")}", {"U|long.png|lo\\\nng.png"});
        row("comments hold nothing", "/* url(no.png) @import 'no.css'; */a{b:url(/*x*/yes.png)}",
            {"U|/*x*/yes.png|/*x*/yes.png"});
        row("unclosed comment", "a{b:url(x.png)} /* url(no.png)", {"U|x.png|x.png"});
        row("strings hold nothing", "a{content:\"url(no.png)\";b:url(yes.png)}", {"U|yes.png|yes.png"});
        row("import by string and by url()",
            "@import \"a.css\";\n@IMPORT url(b.css) screen;\n@import url('c.css') layer(x);",
            {"I|a.css|a.css", "I|b.css|b.css", "I|c.css|c.css"});
        row("import with media and supports", "@import 'p.css' print; a{b:url(q.png)}",
            {"I|p.css|p.css", "U|q.png|q.png"});
        row("namespace is no address", "@namespace svg url(http://www.w3.org/2000/svg); a{b:url(x.png)}",
            {"U|x.png|x.png"});
        row("font-face src list",
            "@font-face{font-family:F;src:url(f.woff2) format(\"woff2\"),url('f.woff') format('woff')}",
            {"U|f.woff2|f.woff2", "U|f.woff|f.woff"});
        row("inside image-set and -webkit- functions", "a{b:-webkit-image-set(url(a.png) 1x,url(b.png) 2x)}",
            {"U|a.png|a.png", "U|b.png|b.png"});
        row("a longer name ending in url( is no url()", "a{b:myurl(x.png);c:x-url(y.png);d:url(z.png)}",
            {"U|z.png|z.png"});
        // Each bad url() has to be skipped up to its closing parenthesis and no further. If the
        // quote in a"b.png opened a string, it would swallow what follows and ok.png would be
        // lost.
        row("quote or blank inside unquoted url() makes it invalid",
            "a{b:url(a\"b.png);c:url(a b.png);d:url(a(b.png);e:url(ok.png)}", {"U|ok.png|ok.png"});
        row("string broken by a line end", "a{b:url(\"x\n.png\");c:url(y.png)}", {"U|y.png|y.png"});
        row("empty values name nothing", "a{b:url();c:url(\"\");d:url( )}", {});
        row("data: kept as a reference", "a{b:url(data:image/png;base64,AAAA)}",
            {"U|data:image/png;base64,AAAA|data:image/png;base64,AAAA"});
        row("text ends in url()", "a{b:url(x.png", {"U|x.png|x.png"});
        // A browser ignores an @import that follows another rule; the scan reports it all the
        // same.
        row("@import after a rule block", "a{}@import 'late.css';", {"I|late.css|late.css"});
    }
    void refs() {
        QFETCH(QString, css);
        QFETCH(QStringList, refs);
        QCOMPARE(described(css), refs);
    }

    void rewrite_data() {
        QTest::addColumn<QString>("css");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        // names runs parallel to the references found, in text order. The empty third entry leaves
        // f.woff as it was.
        QTest::newRow("every other byte stays")
            << "@import \"../x/a.css\" screen;\r\n/* c */ b{background:URL( img/bg.png ) no-repeat;c:url('f.woff')}"
            << QStringList{"a.css", "bg.png", ""}
            << "@import \"a.css\" screen;\r\n/* c */ b{background:URL( bg.png ) no-repeat;c:url('f.woff')}";
        // A blank or parenthesis would make the unquoted url() invalid and a double quote would
        // end the quoted one, so they become %20, %28, %29 and %22. Non-ASCII characters are
        // encoded as their UTF-8 bytes, 写 being E5 86 99.
        QTest::newRow("names percent-encoded, parentheses too")
            << "a{b:url(x);c:url(\"y\")}" << QStringList{"bg (2).png", "写\"真.png"}
            << "a{b:url(bg%20%282%29.png);c:url(\"%E5%86%99%22%E7%9C%9F.png\")}";
        QTest::newRow("escaped value replaced whole")
            << "a{b:url(a\\(1\\).png)}" << QStringList{"a(1).png"} << "a{b:url(a%281%29.png)}";
    }
    void rewrite() {
        QFETCH(QString, css);
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        // The references carry offsets into css, so they must come from the very text that is
        // rewritten.
        const QString rewritten = rewriteCssRefs(css, findCssRefs(css), names);
        QCOMPARE(rewritten, expected);
        // What the rewritten text names is the saved files.
        QStringList named;
        // Scanning again shows that the new text still parses. The check below uses contains()
        // because references with an empty name stay in the list beside the renamed ones.
        for (const CssRef& ref : findCssRefs(rewritten)) named.append(ref.value);
        for (qsizetype i = 0; i < names.size(); ++i)
            if (!names[i].isEmpty()) QVERIFY2(named.contains(cssFileAddress(names[i])), qPrintable(names[i]));
    }

    // Unclosed constructs repeated over a long text end the scan with nothing named.
    void unclosed_data() {
        QTest::addColumn<QString>("piece");
        // At 4 characters this is repeated 50000 times. The second parenthesis makes the first
        // url() invalid, so nothing is named, unlike a single url(x.png that the end of the text
        // closes.
        QTest::newRow("url( without )") << "url(";
        QTest::newRow("quote without its end") << "@import '\n";
        QTest::newRow("comment openings") << "/*";
        QTest::newRow("bad url()") << "url(a b";
        QTest::newRow("backslashes") << "\\";
    }
    void unclosed() {
        QFETCH(QString, piece);
        // Rescanning to the end from each "url(" would cost about 50000 times 100000 steps, so the
        // scan has to move on past a broken construct.
        QVERIFY(findCssRefs(piece.repeated(200000 / piece.size())).isEmpty());
    }
};

QTEST_GUILESS_MAIN(CssRefsTest)
#include "test_css_refs.moc"
