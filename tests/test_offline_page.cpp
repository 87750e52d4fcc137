// A kept page rewritten to show its images from its own folder: only the src values of saved
// images change (and srcset, <base href> go), every other byte stays, in the page's own code.
#include <algorithm>
#include <optional>

#include <QDir>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "engine/char_refs.h"
#include "engine/curl_global.h"
#include "engine/error.h"
#include "engine/html_tokenizer.h"
#include "engine/http_client.h"
#include "engine/image_download.h"
#include "engine/image_refs.h"
#include "engine/offline_page.h"
#include "engine/page_text.h"
#include "engine/slot.h"
#include "engine/stage_host.h"
#include "tests/support/script_server.h"
#include "tests/support/test_env.h"

using pagrove::distinctImageNames;
using pagrove::findTagSpans;
using pagrove::offlinePage;

namespace {

// Puts the byte order mark FF FE in front and copies the UTF-16 units as they lie in memory, two
// bytes for each unit, which agrees with the mark on a little-endian machine.
QByteArray utf16le(const QString& text) {
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Log lines and messages go into one list in the order they arrive. The kind of a message is
// dropped, since the test looks for text alone.
class LogHost : public pagrove::StageHost {
public:
    void appendLog(const QString& line) override { lines.append(line); }
    void showMessage(pagrove::MessageKind, const QString& text) override { lines.append(text); }
    QStringList lines;
};

// The body repeats the request target, so a saved file shows which address it was fetched from.
// Two images named a.png can be told apart this way.
QByteArray servedImage(const QByteArray& target) { return "image at " + target; }

// A token of a page as the tokenizer reads it: a run of text, a tag with its attributes (the
// first of repeated names, names in lower case, values decoded) or other markup.
struct Token {
    QByteArray kind;  // "text", "start", "end", "markup"
    QByteArray name;
    // A missing value and an empty one differ: "alt" alone gives nothing, alt="" gives an empty
    // string. The order is that of the tag, so moved attributes count as a difference.
    QList<std::pair<QByteArray, std::optional<QString>>> attributes;  // nothing: written without "="
    QByteArray text;

    bool isStart(const char* tag) const { return kind == "start" && name == tag; }
    bool has(const char* attribute) const {
        return std::any_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == attribute; });
    }
    // False for <img src>, where the name stands without a value. Such a tag has no value to
    // replace, so keptReading() expects it unchanged.
    bool hasValue(const char* attribute) const {
        return std::any_of(attributes.begin(), attributes.end(),
                           [&](const auto& a) { return a.first == attribute && a.second; });
    }
    // Changes an attribute that is there and adds none, as the rewriting itself gives no tag a new
    // src.
    void set(const char* attribute, const QString& value) {
        for (auto& a : attributes)
            if (a.first == attribute) a.second = value;
    }
    void drop(const char* attribute) {
        attributes.removeIf([&](const auto& a) { return a.first == attribute; });
    }
    // One line for comparing and for the failure message. <img ismap src=a> becomes "start img
    // ismap src=a", so a name without a value can be told from one with an empty value, which
    // keeps its "=".
    QString shown() const {
        QString line = QString::fromUtf8(kind + ' ' + name);
        for (const auto& [attribute, value] : attributes)
            line += QString::fromUtf8(" " + attribute) + (value ? QLatin1Char('=') + *value : QString());
        return line + QString::fromUtf8(text);
    }
};

// Takes UTF-8. Each byte ends up in a text run, a tag or other markup, so anything lost or added
// between two tags shows up as a changed token.
QList<Token> readTokens(QByteArrayView text) {
    QList<Token> tokens;
    qsizetype at = 0;
    // The scanner reports no text, so a run of text is the gap between the end of the last token
    // and the start of the next. An empty gap adds nothing.
    const auto textUpTo = [&](qsizetype end) {
        if (end > at) tokens.append({"text", {}, {}, text.sliced(at, end - at).toByteArray()});
    };
    pagrove::scanHtml(text, [&](const pagrove::HtmlToken& token) {
        textUpTo(token.begin);
        at = token.end;
        // Kept as raw bytes, because nothing in such a token may change.
        if (token.kind == pagrove::HtmlToken::Kind::Markup) {
            tokens.append({"markup", {}, {}, text.sliced(token.begin, token.end - token.begin).toByteArray()});
            return;
        }
        Token tag{token.kind == pagrove::HtmlToken::Kind::StartTag ? "start" : "end",
                  token.name.toByteArray().toLower(),
                  {},
                  {}};
        // The positions in an attribute count from the start of the tag, not of the page, so they
        // must be applied to this slice.
        const QByteArrayView bytes = text.sliced(token.begin, token.end - token.begin);
        for (const pagrove::HtmlAttribute& attribute : pagrove::tagAttributes(bytes)) {
            const QByteArray name =
                bytes.sliced(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin).toByteArray().toLower();
            // HTML uses the first of repeated attributes. This also catches a srcset left behind:
            // with srcset="a 1x" srcset="b 2x", removing just the first would bring the second to
            // light here.
            if (tag.has(name.constData())) continue;
            std::optional<QString> value;
            // A negative start means there was no "=". An empty value has a start of its own and
            // is stored as an empty string.
            if (attribute.valueBegin >= 0)
                value = pagrove::decodeCharacterReferences(
                    QString::fromUtf8(bytes.sliced(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin)));
            tag.attributes.append({name, value});
        }
        tokens.append(tag);
    });
    // No token follows the last run of text, so the scan above has not added it.
    if (at < text.size()) textUpTo(text.size());
    return tokens;
}

// The first difference between the kept page as the tokenizer reads it and the original's
// reading with the intended edits (the src value of each named image, no srcset on it, no base
// href once any image got a name); empty when there is none.
QString keptReading(const QByteArray& page, const QByteArray& kept, int codePage, const QStringList& names) {
    // The edits are made on tokens rather than on bytes, so this check does not share the byte
    // positions the rewriting works with.
    QList<Token> expected = readTokens(pagrove::decodePageToUtf8(page, codePage));
    qsizetype image = 0;
    bool named = false;
    for (Token& token : expected) {
        if (!token.isStart("img")) continue;
        // The index moves on before the tests below, so an image without a saved name still uses
        // up its entry and later names stay with their tags. The list needs one entry for each
        // image tag.
        const QString& name = names[image++];
        if (name.isEmpty() || !token.hasValue("src")) continue;
        named = true;
        // Takes the address form from the engine itself. What that form looks like is pinned down
        // by the rows of rewrites_data().
        token.set("src", pagrove::relativeFileAddress(name));
        token.drop("srcset");
    }
    // A second pass, because a base tag stands before the images, and whether any of them got a
    // name is known only after the first.
    for (Token& token : expected)
        if (named && token.isStart("base")) token.drop("href");
    const QList<Token> read = readTokens(pagrove::decodePageToUtf8(kept, codePage));
    // Runs to the longer list, so a token too many or too few is reported against "(nothing)".
    for (qsizetype i = 0; i < std::max(read.size(), expected.size()); ++i) {
        const QString got = i < read.size() ? read[i].shown() : QStringLiteral("(nothing)");
        const QString wanted = i < expected.size() ? expected[i].shown() : QStringLiteral("(nothing)");
        // Both texts are filled in by one arg() call. With two calls, a "%2" in the first text, as
        // in an address with %26, would be taken for a placeholder.
        if (got != wanted) return QStringLiteral("read %1, expected %2").arg(got, wanted);
    }
    return {};
}

}  // namespace

// Checks the rewriting from two sides: rewrites() compares exact bytes for small pages, the
// keptPage and keptRandom tests compare what the tokenizer reads. The last tests cover the names
// and the whole image stage.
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
        // Tag and attribute names match in upper case too, and the page's own spelling and quotes
        // stay.
        QTest::newRow("single quotes, upper case") << QByteArray("<IMG SRC='HTTP://SITE/IMG/B.PNG'>") << 65001
                                                   << QStringList{"B.PNG"} << QByteArray("<IMG SRC='B.PNG'>");
        // An unquoted value is replaced without adding quotes, and the blanks around "=" stay.
        QTest::newRow("unquoted, blanks around =") << QByteArray("<img width=3 src = x/y.png>") << 65001
                                                   << QStringList{"y.png"} << QByteArray("<img width=3 src = y.png>");
        // The name is the decoded one, c&d.png. Its "&" is written as %26, so the new value needs
        // no entity.
        QTest::newRow("entities in the value") << QByteArray("<img src=\"p/c&amp;d.png\">") << 65001
                                               << QStringList{"c&d.png"} << QByteArray("<img src=\"c%26d.png\">");
        // Unescaped, "#" would begin a fragment, "?" a query and "%" an escape, and "c:" would
        // read as a scheme, so the address would not lead to the file.
        QTest::newRow("blank, #, ?, %, colon in the name")
            << QByteArray("<img src=\"x\"><img src=\"y\">") << 65001 << QStringList{"my photo#1?.png", "c:100%.png"}
            << QByteArray("<img src=\"my%20photo%231%3F.png\"><img src=\"c%3A100%25.png\">");
        // Both srcset attributes go, whatever their case, along with the blanks or line break
        // before them. Parentheses in the name stay as they are, while the blank becomes %20.
        QTest::newRow("srcset goes, other attributes stay")
            << QByteArray("<img srcset=\"a-2x.png 2x\" src=\"a.png\"\r\n SRCSET=b sizes=\"1px\">") << 65001
            << QStringList{"a (2).png"} << QByteArray("<img src=\"a%20(2).png\" sizes=\"1px\">");
        // With its href, the base tag would lead the new names away from the page's folder. The
        // tag itself stays, since its target still applies.
        QTest::newRow("base href goes")
            << QByteArray("<head><base href=\"http://x/\"><BASE target=_top HREF=http://y/ ></head><img src=a.png>")
            << 65001 << QStringList{"a.png"} << QByteArray("<head><base><BASE target=_top ></head><img src=a.png>");
        // The empty name means nothing was saved. No src becomes relative to the folder, so base
        // and srcset keep their meaning and must stay.
        QTest::newRow("failed image keeps its address, base stays when nothing changed")
            << QByteArray("<base href=\"http://x/\"><img src=\"http://x/gone.png\" srcset=\"g 2x\">") << 65001
            << QStringList{""}
            << QByteArray("<base href=\"http://x/\"><img src=\"http://x/gone.png\" srcset=\"g 2x\">");
        QTest::newRow("one failed, one saved")
            << QByteArray("<img src=\"http://x/gone.png\">\n<img src=\"b/b.png\">") << 65001 << QStringList{"", "b.png"}
            << QByteArray("<img src=\"http://x/gone.png\">\n<img src=\"b.png\">");
        // The address saved came from data-src, which stays. The name goes into src, so the image
        // shows even where no script copies data-src over.
        QTest::newRow("lazy image: src gets the saved one")
            << QByteArray("<img data-src=\"big/lazy.png\" src=\"blank.gif\">") << 65001 << QStringList{"lazy.png"}
            << QByteArray("<img data-src=\"big/lazy.png\" src=\"lazy.png\">");
        // An empty value still has a place in the tag, so the name is inserted between the quotes.
        QTest::newRow("empty value") << QByteArray("<img src=\"\" alt=a>") << 65001 << QStringList{"x.png"}
                                     << QByteArray("<img src=\"x.png\" alt=a>");
        // Other characters are written as the percent codes of their UTF-8 bytes: 画 is E7 94 BB
        // and 像 is E5 83 8F. The alt text is not touched.
        QTest::newRow("Japanese name in a UTF-8 page")
            << QByteArray("<img alt=\"写真\" src=\"画像.png\">") << 65001 << QStringList{"画像.png"}
            << QByteArray("<img alt=\"写真\" src=\"%E7%94%BB%E5%83%8F.png\">");
        // "画像" is 89 E6 91 9C; "Ｔ" is 82 73, its second byte an "s": the bytes "src=" inside
        // the alt value are no attribute.
        QTest::newRow("Shift_JIS page stays Shift_JIS")
            << QByteArray("<p>\x89\xe6\x91\x9c</p><img alt=\"\x82\x73rc=z\" src=\"img/\x89\xe6\x91\x9c.png\">") << 932
            << QStringList{"画像.png"}
            << QByteArray("<p>\x89\xe6\x91\x9c</p><img alt=\"\x82\x73rc=z\" src=\"%E7%94%BB%E5%83%8F.png\">");
        // Here the tag, the inserted name and the removed srcset are in two-byte units. The mark
        // FF FE at the start must survive as well.
        QTest::newRow("UTF-16 page") << utf16le("<p>画像</p><img srcset=\"s 2x\" src=\"a/b c.png\">") << 1200
                                     << QStringList{"b c.png"} << utf16le("<p>画像</p><img src=\"b%20c.png\">");
        // A ">" in a value is no end of the tag: the value of title stays a value (it was kept
        // as <img src="red.png">b" title="<script>…</script>">, a script the page never ran).
        QTest::newRow("bracket in srcset (was a script)")
            << QByteArray("<img src=\"/f/red.png\" srcset=\"/f/red.png 1x, a>b\" title=\"<script>x()</script>\">")
            << 65001 << QStringList{"red.png"} << QByteArray("<img src=\"red.png\" title=\"<script>x()</script>\">");
        QTest::newRow("bracket in base href (was a script)")
            << QByteArray("<base href=\"/p/x>y\" title=\"<script>x()</script>\"><img src=/p/a.png>") << 65001
            << QStringList{"a.png"} << QByteArray("<base title=\"<script>x()</script>\"><img src=a.png>");
        // The blank before srcset has to stay: with nothing after the closing quote to separate
        // them, the tag name and src would otherwise run together.
        QTest::newRow("srcset without a blank after it (was <imgsrc=…>)")
            << QByteArray("<img srcset=\"big.png 2x\"src=\"small.png\">") << 65001 << QStringList{"s.png"}
            << QByteArray("<img src=\"s.png\">");
        // Nothing is needed in the gap here, because the closing quote of alt already ends that
        // value.
        QTest::newRow("srcset between quoted values") << QByteArray("<img alt=\"a\"srcset=\"b 2x\"src=c>") << 65001
                                                      << QStringList{"c.png"} << QByteArray("<img alt=\"a\"src=c.png>");
        // A blank alone would leave "ismap =x", which reads as ismap with the value x. The slash
        // keeps the two apart, so "=x" remains a name of its own.
        QTest::newRow("srcset after a name without value")
            << QByteArray("<img ismap srcset=\"b 2x\" =x src=c>") << 65001 << QStringList{"c.png"}
            << QByteArray("<img ismap / =x src=c.png>");
        // An unquoted value runs on until a blank or ">", so without the blank the slash would
        // become part of it and the file would be "a.png/".
        QTest::newRow("srcset between an unquoted value and />")
            << QByteArray("<img src=x/a.png srcset=\"b 2x\"/>") << 65001 << QStringList{"a.png"}
            << QByteArray("<img src=a.png />");
        QTest::newRow("src= in other values is no src (were rewritten)")
            << QByteArray("<img alt=\"src=a.png\" onerror=\"this.src='no.png'\" src=\"b/b.png\">") << 65001
            << QStringList{"b.png"}
            << QByteArray("<img alt=\"src=a.png\" onerror=\"this.src='no.png'\" src=\"b.png\">");
        // Slashes between attributes act as separators and both stay; the slash inside the
        // unquoted a/b.png belongs to the value and goes with it.
        QTest::newRow("slash between name and attributes") << QByteArray("<img/srcset=\"x\"/src=a/b.png>") << 65001
                                                           << QStringList{"b.png"} << QByteArray("<img//src=b.png>");
        // The list holds one name although "<img" occurs twice: text in a script is no tag and
        // takes no name.
        QTest::newRow("tags in a script stay as they are")
            << QByteArray("<script>s='<img src=x.png srcset=y>'</script><img src=b/b.png>") << 65001
            << QStringList{"b.png"} << QByteArray("<script>s='<img src=x.png srcset=y>'</script><img src=b.png>");
        // These bytes stand for no characters, so decoding the page and encoding it again would
        // change them. They come through because the edits are made in the original bytes.
        QTest::newRow("invalid UTF-8 before the tag")
            << QByteArray("<p>\xff\xe3\x81</p><img src=\"x/a.png\">") << 65001 << QStringList{"a.png"}
            << QByteArray("<p>\xff\xe3\x81</p><img src=\"a.png\">");
        // In ISO-2022-JP the new value starts in ASCII and the state the next byte was read in
        // comes back (the value lost its shift state: the rest of the page was garbage).
        QTest::newRow("ISO-2022-JP: value in kanji")
            << QByteArray("<img src=\"\x1b$B<L\x1b(B/\x1b$B<L??\x1b(B.png\">\x1b$B<L??\x1b(B") << 50220
            << QStringList{"写真.png"} << QByteArray("<img src=\"%E5%86%99%E7%9C%9F.png\">\x1b$B<L??\x1b(B");
        // The value begins in ASCII and ends in the Roman set, where the byte of "~" means an
        // overline. So the name is written in ASCII, and the switch ESC ( J follows it, because
        // the quote was read in that state.
        QTest::newRow("ISO-2022-JP: value ends in kanji, the quote in JIS X 0201 Roman")
            << QByteArray("<img src=\"a\x1b$B<L\x1b(J\" alt=\"\x1b$B<L\x1b(B\">") << 50220 << QStringList{"a~.png"}
            << QByteArray("<img src=\"a~.png\x1b(J\" alt=\"\x1b$B<L\x1b(B\">");
    }
    void rewrites() {
        QFETCH(QByteArray, page);
        QFETCH(int, codePage);
        QFETCH(QStringList, names);
        QFETCH(QByteArray, expected);
        // Compares whole pages as bytes, so a change outside the intended edits fails too.
        QCOMPARE(offlinePage(page, codePage, names).page, expected);
    }

    // The kept page read by the tokenizer gives the original's tags, attributes and text, but
    // for the intended edits: the src value of each named image, no srcset on it, no base href.
    void keptPageReadsAsTheOriginal_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QStringList>("names");
        // Puts image tags where they are mere text (title, script, comment, textarea, attribute
        // values) next to real ones, with separators and repeated attributes that are easy to
        // misread.
        const QByteArray hostile =
            "<!DOCTYPE html><html><head><title>a <img src=t.png></title>"
            "<base href=\"/p/x>y\" title=\"<script>document.title='x'</script>\" target=_top>"
            "<script>var s = '<img src=\"s.png\" srcset=\"z 2x\">';</script></head><body>\n"
            "<img src=\"/f/red.png\" srcset=\"/f/red.png 1x, a>b\" title=\"<script>document.title='x'</script>\">\n"
            "<img srcset=\"big.png 2x\"src=\"small.png\"><img alt=\"src=a.png\" src=\"b.png\" SRCSET=q>\n"
            "<img onerror=\"this.src='noimage.png'\" src=\"c&amp;d.png\"><IMG/srcset=\"x\"/SRC=e.png/>\n"
            "<img ismap srcset=\"x\" =y src=f.png><img srcset=x=y src=g.png><img src=h.png srcset>\n"
            "<!-- <img src=comment.png> --><textarea><img src=u.png></textarea><img src=kept.png>\n"
            "<img data-src=lazy.png src=blank.gif srcset=\"a 1x\" srcset=\"b 2x\"></body></html>\n";
        // Ten names for the ten real image tags, in page order. The empty one belongs to kept.png,
        // whose tag must come out unchanged.
        const QStringList hostileNames{"red.png", "s.png",     "b.png", "c&d.png", "e.png",
                                       "f.png",   "g (2).png", "h.png", "",        "lazy.png"};
        QTest::newRow("hostile markup, UTF-8") << hostile << 65001 << hostileNames;
        QTest::newRow("hostile markup, UTF-16") << utf16le(QString::fromUtf8(hostile)) << 1200 << hostileNames;
        // Japanese text stands directly before and after the tags, so the stateful codes have to
        // switch at the borders of what is edited.
        const QString japanese = QStringLiteral(
            "<p>写真の一覧</p><img alt=\"写真\" src=\"写真/一.png\" srcset=\"写 2x\">日本語の文\n"
            "<img src=\"二.png\"title=\"二\">終わり");
        for (const char* code : {"ISO-2022-JP", "Shift_JIS", "EUC-JP"}) {
            QStringEncoder encoder(code);
            // Which of these codes Qt can write depends on how it was built; without this check a
            // missing one would give an empty or wrong page.
            QVERIFY(encoder.isValid());
            // The views compare the text. Two plain char pointers would be compared by address.
            const int codePage = QByteArrayView(code) == "ISO-2022-JP" ? 50220
                                 : QByteArrayView(code) == "EUC-JP"    ? 20932
                                                                       : 932;
            QTest::newRow(code) << QByteArray(encoder.encode(japanese)) << codePage
                                << QStringList{"一.png", "写 (2).png"};
        }
        // The other stateful codes: shifts (SO, SI) and HZ's "~{" "~}" with "~" written "~~".
        QStringEncoder korean("ISO-2022-KR");
        QTest::newRow("ISO-2022-KR") << QByteArray(korean.encode(
                                            QStringLiteral("<p>사진</p><img alt=\"사진\" src=\"사진/하나.png\">끝")))
                                     << 50225 << QStringList{"하나~.png"};
        QStringEncoder hz("HZ-GB-2312");
        QTest::newRow("HZ-GB-2312") << QByteArray(hz.encode(
                                           QStringLiteral("<p>照片</p><img alt=\"照片\" src=\"照片/一.png\">完")))
                                    << 52936 << QStringList{"一~.png"};
    }
    void keptPageReadsAsTheOriginal() {
        QFETCH(QByteArray, page);
        QFETCH(int, codePage);
        QFETCH(QStringList, names);
        const QByteArray kept = offlinePage(page, codePage, names).page;
        QCOMPARE(keptReading(page, kept, codePage, names), QString());
        // Needed besides the reading: if the tokenizer found no image tag, keptReading() would
        // expect no edits and accept an unchanged page. Every row names at least one image, so
        // some byte has to change.
        QVERIFY(kept != page);
    }

    // The same on random markup: attributes of every form one after the other (bare names,
    // quoted and unquoted values, "=" where a name would stand, blanks, "/" or nothing between
    // them), stray quotes and brackets, comments, scripts, kanji; in four codes.
    void keptRandomMarkupReadsAsTheOriginal() {
        // The fixed seed gives the same pages in each run, so a failure can be repeated.
        QRandomGenerator random(7);
        const auto pick = [&](const QList<QByteArray>& from) { return from[int(random.bounded(from.size()))]; };
        const QList<QByteArray> names{"src", "SRC", "srcset", "href", "alt", "ismap", "=", "写", "\"", "<"};
        // The empty entry is there twice, which makes names without a value more frequent. The
        // last entry opens a quote without closing it, so what follows up to the next quote
        // becomes part of the value.
        const QList<QByteArray> values{"", "", "=v", "=\"x y\"", "='q'", " = a.png", "=写", "=\"写\"", "=&amp;", "=\""};
        const QList<QByteArray> between{" ", " ", "", "/", "\n", " / ", " =", ">", "<!-- -->", "<script>"};
        const QList<std::pair<const char*, int>> codes{
            {"UTF-8", 65001}, {"ISO-2022-JP", 50220}, {"UTF-16LE", 1200}, {"Shift_JIS", 932}};
        for (int n = 0; n < 3000; ++n) {
            QByteArray page;
            // One to three tags, about a quarter of them base, with up to five attributes each.
            for (int tags = 1 + int(random.bounded(3)); tags > 0; --tags) {
                page += random.bounded(4) == 0 ? "<base" : "<img";
                for (int count = int(random.bounded(6)); count > 0; --count)
                    page += pick(between) + pick(names) + pick(values);
                // Half of the tags end with a closing script tag, so that a "<script>" picked as a
                // separator does not swallow the rest of the page in each case.
                page += random.bounded(2) ? ">text</script>" : "/>";
            }
            QStringList saved;
            // The list must be as long as the number of image tags found, or offlinePage() throws.
            // Names count down, so of three images the first is n3.png and the last n1.png; about
            // a third stay empty, as if not saved.
            for (qsizetype i = findTagSpans(page).images.size(); i > 0; --i)
                saved << (random.bounded(3) ? QStringLiteral("n%1.png").arg(i) : QString());
            // The names are worked out once from the UTF-8 page and used for all four codes, since
            // the same markup must give the same image tags in each.
            for (const auto& [code, codePage] : codes) {
                QStringEncoder encoder(code);
                // UTF-16 goes through utf16le() to get its byte order mark, which the encoder
                // leaves out by default.
                const QByteArray bytes = codePage == 1200 ? utf16le(QString::fromUtf8(page))
                                                          : QByteArray(encoder.encode(QString::fromUtf8(page)));
                const QByteArray kept = offlinePage(bytes, codePage, saved).page;
                const QString difference = keptReading(bytes, kept, codePage, saved);
                QVERIFY2(difference.isEmpty(), qPrintable(QString::fromUtf8(page) + QLatin1Char(' ') +
                                                          QLatin1String(code) + QLatin1Char(' ') + difference));
            }
        }
    }

    // The count the log shows is of src values that changed.
    void countsChangedSources_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("changed");
        // Both values differ from their new names: x/a.png becomes a.png and b.png becomes c.png.
        QTest::newRow("two changed") << QByteArray("<img src=x/a.png><img src=b.png>") << QStringList{"a.png", "c.png"}
                                     << 2;
        // Removing srcset changes the page but not the src value, so it does not count.
        QTest::newRow("already the name") << QByteArray("<img src=a.png srcset=\"a 2x\">") << QStringList{"a.png"} << 0;
        // No src is added to a tag that lacks one, so there is nothing to count even though the
        // image was saved.
        QTest::newRow("no src attribute (was counted)")
            << QByteArray("<img data-src=x/a.png>") << QStringList{"a.png"} << 0;
        QTest::newRow("src without value (was counted)")
            << QByteArray("<img src data-src=a.png>") << QStringList{"a.png"} << 0;
    }
    void countsChangedSources() {
        QFETCH(QByteArray, page);
        QFETCH(QStringList, names);
        QTEST(offlinePage(page, 65001, names).changedSources, "changed");
    }

    void namesMustMatchTheTags() {
        // Names belong to tags by position, so with one name for two images the match is unknown.
        // The call throws rather than rewriting part of the page.
        QVERIFY_THROWS_EXCEPTION(pagrove::Error, offlinePage("<img src=a><img src=b>", 65001, {"a"}));
    }

    void twoImagesOneName() {
        // The first and third addresses are the same, so they share p.png, while y/p.png is
        // another image and becomes "p (2).png". P.PNG differs in case alone, which some file
        // systems ignore, so it gets number 3 and keeps its spelling. Without an extension the
        // number goes at the end, and an empty name stays empty.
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
        // Declared before the HTTP client and so destroyed after it, which keeps libcurl set up
        // for as long as the client lives.
        pagrove::CurlGlobal curl;
        pagrove::test::ScriptServer server;
        server.setHandler([](const pagrove::test::ReceivedRequest& request) {
            const QByteArray body = servedImage(request.target);
            // Tested before the method, so a HEAD request for the missing image gets the 404 as
            // well.
            if (request.target.contains("missing"))
                return pagrove::test::Reply{pagrove::test::httpResponse("HTTP/1.1 404 Not Found")};
            // A HEAD reply has no body but states the length the GET reply will have.
            if (request.method == "HEAD")
                return pagrove::test::Reply{pagrove::test::httpHead("HTTP/1.1 200 OK", {}, body.size())};
            return pagrove::test::Reply{pagrove::test::httpResponse("HTTP/1.1 200 OK", {}, body)};
        });
        // Both names reach the same server, but as addresses they are different hosts, so this
        // a.png counts as another image than the first.
        const QByteArray otherHost = server.url(QString()).replace("127.0.0.1", "localhost").toUtf8();
        // Resolved against the base /site/, "../up/c d.png" leads to /up/c%20d.png. The last
        // source gets a 404.
        const QList<QByteArray> sources{"images/menus/a.png", "/img/b.png", "../up/c d.png", otherHost + "/x/a.png",
                                        "missing/e.png"};
        QByteArray page =
            "<html><head><meta charset=\"utf-8\"><base href=\"/site/\"></head><body>"
            "<p>画像の一覧です。このページには日本語の文章と画像があります。</p>\n";
        for (const QByteArray& source : sources) page += "<img src=\"" + source + "\" srcset=\"x 2x\">\n";
        page += "</body></html>\n";
        QTemporaryDir folder;
        // The stage works on the page already in the folder, so it has to be written before the
        // call. The server has no copy: its handler would answer with an image body.
        pagrove::test::writeBytes(folder.filePath("page.html"), page);
        pagrove::HttpClient http;
        LogHost host;

        pagrove::downloadImages(1, {server.url("/site/page.html"), folder.path(), "page.html"},
                                server.url("/site/page.html"), http, host, true);

        const QByteArray kept = pagrove::test::readBytes(folder.filePath("page.html"));
        // In the order of the sources, but without the missing one. Both lists are read by the
        // same index, so they must stay in step.
        const QStringList expectedNames{"a.png", "b.png", "c%20d.png", "a%20(2).png"};
        const QStringList servedTargets{"/site/images/menus/a.png", "/img/b.png", "/up/c%20d.png", "/x/a.png"};
        // Starts from the original and applies just the intended edits. The missing image gets
        // none, so its src and srcset must be found unchanged in the kept page.
        QByteArray expected = page;
        expected.replace("<base href=\"/site/\">", "<base>");
        for (qsizetype i = 0; i < expectedNames.size(); ++i) {
            expected.replace("<img src=\"" + sources[i] + "\" srcset=\"x 2x\">",
                             "<img src=\"" + expectedNames[i].toUtf8() + "\">");
            // Decodes the address as a browser would, "a%20(2).png" to "a (2).png", and so checks
            // that the src in the page really leads to a file in the folder.
            const QString file = QUrl::fromPercentEncoding(expectedNames[i].toUtf8());
            QCOMPARE(pagrove::test::readBytes(folder.filePath(file)), servedImage(servedTargets[i].toUtf8()));
        }
        // Compares the whole page, so the Japanese text and the line breaks are covered too.
        QCOMPARE(kept, expected);
        // When an image is saved under another name than its address gives, the log line has to
        // show that name after the address.
        QVERIFY2(host.lines.contains("[成功] " + otherHost + "/x/a.png（保存名：a (2).png）"),
                 qPrintable(host.lines.join('\n')));
    }
};

QTEST_GUILESS_MAIN(OfflinePageTest)
#include "test_offline_page.moc"
