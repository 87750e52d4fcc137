/*
 * Checks the page text decoder and the tag search against hand-built byte strings. Small encoders
 * turn readable text into UTF-16 or UTF-32 bytes, and the rows pair bytes and a code page with the
 * expected result. Decoding rows compare whole strings, so line ends, the cut at a NUL and
 * replacement characters must match exactly. Tag rows run the same bytes through both the decoder
 * and the tag search and require equal lists. The last test covers code pages that must fail with
 * an exception.
 */
#include <QStringEncoder>
#include <QTest>

#include "engine/error.h"
#include "engine/image_refs.h"
#include "engine/page_text.h"

using namespace pagrove;

namespace {

// Writes the text unit by unit without adding a byte-order mark, so callers put one in front when
// the row needs it. A surrogate pair stays two units. "A" gives 00 41 in big-endian order and 41
// 00 in little-endian order.
QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray bytes;
    for (const QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return bytes;
}

// toUcs4 joins surrogate pairs first, so each code point gives exactly four bytes. The big-endian
// shifts run 24, 16, 8, 0 and the little-endian ones 0, 8, 16, 24; the cast keeps the low byte of
// each shifted value. No mark is added here either.
QByteArray utf32(const QString& text, bool bigEndian) {
    QByteArray bytes;
    for (const char32_t c : text.toUcs4()) {
        for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>(c >> (bigEndian ? 24 - 8 * i : 8 * i)));
    }
    return bytes;
}

// Catches nothing, so an exception from the loader reaches the caller; codePageWithoutConverter
// depends on that.
QString decode(const QByteArray& bytes, int codePage) { return loadPageText(bytes, codePage); }

}  // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name plus _data first to
// fill its table. The pairs are matched by name alone, so a test and its data slot must be renamed
// together.
class PageTextTest : public QObject {
    Q_OBJECT
private slots:
    void decoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("text");

        // Marks are separate values joined with +, because a hex escape takes in every hex digit
        // after it: "\xBFa" in one literal would be read as a single escape.
        const QByteArray utf8Mark("\xEF\xBB\xBF");
        const QByteArray utf16LeMark("\xFF\xFE");
        const QByteArray utf16BeMark("\xFE\xFF");
        const QString japanese = QStringLiteral("日本の①㈱");

        // By byte-order mark for 0 and 1200, the mark skipped.
        QTest::newRow("0, UTF-8 mark") << utf8Mark + "a" << 0 << QStringLiteral("a\r\n");
        QTest::newRow("1200, UTF-8 mark") << utf8Mark + japanese.toUtf8() << 1200 << japanese + QStringLiteral("\r\n");
        QTest::newRow("0, UTF-16LE mark")
            << utf16LeMark + utf16(japanese, false) << 0 << japanese + QStringLiteral("\r\n");
        QTest::newRow("1200, UTF-16BE mark")
            << utf16BeMark + utf16(japanese, true) << 1200 << japanese + QStringLiteral("\r\n");
        // Without a mark: the ANSI code page (UTF-8), so UTF-16 text stops at its first zero byte.
        QTest::newRow("1200 without mark is ANSI")
            << utf16(QStringLiteral("ab"), false) << 1200 << QStringLiteral("a\r\n");
        QTest::newRow("0 without mark is ANSI") << japanese.toUtf8() << 0 << japanese + QStringLiteral("\r\n");

        // Other code pages as themselves; a Unicode encoding's own mark skipped.
        QTest::newRow("65001, mark skipped") << utf8Mark + "x" << 65001 << QStringLiteral("x\r\n");
        QTest::newRow("1201, mark skipped")
            << utf16BeMark + utf16(QStringLiteral("A"), true) << 1201 << QStringLiteral("A\r\n");
        // The first group, +/v8-, is U+FEFF in UTF-7, so it counts as the mark and leaves no trace
        // in the text; +ZeVnLA- holds the two kanji.
        QTest::newRow("65000, UTF-7") << QByteArray("+/v8-Hi +ZeVnLA-") << 65000 << QStringLiteral("Hi 日本\r\n");
        QTest::newRow("932 with CP932 extras")
            << QByteArray("\x87\x40\x87\x8a\xfb\xfc") << 932 << QStringLiteral("①㈱髙\r\n");
        QTest::newRow("20932 with NEC signs") << QByteArray("\xad\xa1\xc6\xfc") << 20932 << QStringLiteral("①日\r\n");
        QTest::newRow("51932 as 20932") << QByteArray("\xad\xa1\xc6\xfc") << 51932 << QStringLiteral("①日\r\n");
        // The same two characters as in the 20932 rows with the high bit cleared: AD A1 becomes 2D
        // 21, written "-!", and C6 FC becomes 46 7C, written "F|". The escape sequences switch to
        // two-byte characters and back to ASCII.
        QTest::newRow("50220") << QByteArray("\x1b$B-!F|\x1b(B") << 50220 << QStringLiteral("①日\r\n");
        QTest::newRow("1252") << QByteArray("caf\xe9 \x80") << 1252 << QStringLiteral("café €\r\n");
        QTest::newRow("28591 mark is text") << utf8Mark << 28591 << QStringLiteral("ï»¿\r\n");

        // An invalid UTF-8 sequence is U+FFFD, one for each maximal part of a sequence, as a
        // browser decodes it (the whole text was empty).
        const QString fffd(QChar(0xFFFD));
        QTest::newRow("invalid byte") << QByteArray("a\nb\xff") << 65001 << "a\r\nb" + fffd + "\r\n";
        // C0 can't begin any valid sequence and 80 can't stand alone, so each byte is replaced by
        // itself.
        QTest::newRow("overlong") << QByteArray("\xc0\x80") << 65001 << fffd + fffd + "\r\n";
        // After ED only 80 to 9F may follow, so A0 already breaks the sequence and all three bytes
        // are replaced one by one. F4 in the next row works alike, with 8F as its limit.
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << 65001 << fffd + fffd + fffd + "\r\n";
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << 65001
                                         << fffd + fffd + fffd + fffd + "\r\n";
        // E3 81 is a valid beginning of a three-byte character, so both bytes together give one
        // U+FFFD, not two.
        QTest::newRow("cut at the end") << QByteArray("a\xe3\x81") << 65001 << "a" + fffd + "\r\n";
        QTest::newRow("cut before a valid character")
            << QByteArray("\xe3\x81\xe3\x81\x82") << 65001 << fffd + QStringLiteral("あ\r\n");
        QTest::newRow("invalid after mark") << utf8Mark + "a\xff" << 0 << "a" + fffd + "\r\n";
        QTest::newRow("invalid in ANSI") << QByteArray("\xff") << 0 << fffd + "\r\n";
        // The length is passed because the constructor would otherwise stop at the NUL. The bad
        // byte lies behind the cut and must leave no U+FFFD.
        QTest::newRow("invalid after NUL") << QByteArray("a\0\xff", 3) << 65001 << QStringLiteral("a\r\n");

        // NUL cut and line ends.
        QTest::newRow("NUL mid-line") << QByteArray("ab\ncd\0ef\ngh", 11) << 65001 << QStringLiteral("ab\r\ncd\r\n");
        // A NUL right after a line end adds no empty line, while text before a NUL in mid-line, as
        // in the row above, still gets its closing CR LF.
        QTest::newRow("NUL at line start") << QByteArray("ab\n\0cd", 6) << 65001 << QStringLiteral("ab\r\n");
        QTest::newRow("NUL first") << QByteArray("\0ab", 3) << 65001 << QString();
        QTest::newRow("mixed line ends") << QByteArray("a\r\nb\rc\nd") << 65001
                                         << QStringLiteral("a\r\nb\r\nc\r\nd\r\n");
        // CR LF pairs up before a lone CR counts: the first CR ends "a" and the CR LF after it
        // ends an empty line. In LF CR nothing pairs, so that too is two line ends.
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << 65001 << QStringLiteral("a\r\n\r\nb\r\n");
        QTest::newRow("LF CR") << QByteArray("a\n\rb") << 65001 << QStringLiteral("a\r\n\r\nb\r\n");
        QTest::newRow("empty lines") << QByteArray("\n\n") << 65001 << QStringLiteral("\r\n\r\n");
        QTest::newRow("final CR LF once") << QByteArray("a\r\n") << 65001 << QStringLiteral("a\r\n");
        QTest::newRow("UTF-16 line ends")
            << utf16LeMark + utf16(QStringLiteral("a\rb\n"), false) << 1200 << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("empty") << QByteArray() << 0 << QString();
        QTest::newRow("only a mark") << utf8Mark << 65001 << QString();

        // The content is decoded in pieces of 64 KiB: state must carry over their borders.
        const QByteArray filler(65535, 'x');
        QTest::newRow("CR | LF on a border")
            << filler + "\r\ny" << 65001 << QString::fromLatin1(filler) + QStringLiteral("\r\ny\r\n");
        QTest::newRow("character on a border")
            << filler + "日" << 65001 << QString::fromLatin1(filler) + QStringLiteral("日\r\n");
        QTest::newRow("invalid in a later piece")
            << filler + filler + "\xff" << 65001 << QString::fromLatin1(filler + filler) + QChar(0xFFFD) + "\r\n";
        QTest::newRow("mark and several pieces")
            << utf8Mark + filler + "\xe6\x97\xa5" << 0 << QString::fromLatin1(filler) + QStringLiteral("日\r\n");
    }
    void decoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        QFETCH(QString, text);
        QCOMPARE(decode(bytes, codePage), text);
    }

    // Pieces of the conversion meet inside a surrogate pair and before a NUL.
    void utf16AcrossPieces() {
        // 524288 units. In the big-endian call, which has no mark, the letters fill units 0 to
        // 524286, so the high surrogate of U+1F600 is the last unit of the first 1 MiB and its low
        // half opens the next.
        const qsizetype piece = (1 << 20) / 2;  // UTF-16 units in one piece of bytes
        QString text(piece - 1, u'a');
        text += QStringLiteral("\U0001F600\U0001F601") + QString(piece, u'b') + QStringLiteral("\U0001F602");
        // The two zero bytes are one NUL unit, and "after" behind it must not show up in the
        // result.
        QByteArray bytes =
            "\xFF\xFE" + utf16(text, false) + QByteArray(2, '\0') + utf16(QStringLiteral("after"), false);
        QCOMPARE(decode(bytes, 1200), text + QStringLiteral("\r\n"));
        QCOMPARE(decode(utf16(text, true), 1201), text + QStringLiteral("\r\n"));
    }

    // The image tags of a page are those of its page text, whether the search reads the bytes
    // (code pages that keep the ASCII bytes) or the decoded text.
    void pageImageTags_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<int>("count");
        // 写真 and 表 in Shift_JIS end in trail bytes "^" and "\\"; 0x81 is a lead byte cut short.
        const QByteArray sjis =
            "<p>\x8e\xca\x90\x5e</p><img src=\"\x8e\xca\x90\x5e.png\"><IMG\r>x>\n<img\n>a>"
            "<img alt=\"\x95\x5c\"\r\nsrc=b.png>\r<img src=c\x81>\r\n<img \x95\x5c>"
            "<img\r\n>d>";
        QTest::newRow("Shift_JIS") << sjis + QByteArray("\0<img src=after.png>", 21) << 932 << 7;
        QTest::newRow("EUC-JP") << QByteArray("<img src=\"\xbc\xcc\xbf\xbf.png\"\n alt=x><img\r\r>y>\r\n<img \x8e\xb1>")
                                << 20932 << 3;
        QTest::newRow("windows-1252") << QByteArray("<img src=caf\xe9.png\ralt=\"\x93x\x94\">") << 1252 << 1;
        QTest::newRow("UTF-16LE") << "\xFF\xFE" + utf16(QStringLiteral("<img src=\"写真.png\"\nalt=a><img\n>b>"), false)
                                  << 1200 << 2;
        // C4 B0 and C4 B1 are the dotted capital and dotless small i, which must not pass for the
        // "i" of img. EF BC 9E is a fullwidth ">", which does not close a tag. That leaves four
        // tags.
        QTest::newRow("UTF-8") << QByteArray(
                                      "<img src=\"\xe5\x86\x99.png\"\r>\n<img\r>z><\xc4\xb0mg a><\xc4\xb1mg b>"
                                      "<img \xe2\x91\xa0>\xef\xbb\xbf<img \xef\xbc\x9e>")
                               << 65001 << 4;
        // QByteArrayLiteral keeps the whole literal, embedded NUL included, so no length is
        // needed. The tag behind the NUL is not counted.
        QTest::newRow("UTF-8 by its mark")
            << QByteArrayLiteral("\xef\xbb\xbf<img src=a.png>\0<img src=b.png>") << 0 << 1;
        QTest::newRow("invalid UTF-8 after a NUL") << QByteArrayLiteral("<img src=a.png>\0\xff") << 65001 << 1;
        QTest::newRow("invalid UTF-8 in and around tags (was no tag)")
            << QByteArray("\xff<img src=\"\xe3\x81.png\" alt=\xc0>\xed\xa0\x80<img src=b>") << 65001 << 2;
        // Between the escape sequences "<img" is two kanji, "<i" and "mg", so a search of the raw
        // bytes would see a tag that the text doesn't have.
        QTest::newRow("ISO-2022-JP: bytes of kanji are ASCII")
            << QByteArray("\x1b$B<img\x1b(B <img src=a.png>") << 50220 << 1;
        const QString marked =
            QStringLiteral("\uFEFF<img src=\"写真.png\"\r\nalt=a><!-- <img src=old.png> --><img src=b>");
        QTest::newRow("UTF-32LE with its mark") << utf32(marked, false) << 12000 << 2;
        QTest::newRow("UTF-32BE with its mark") << utf32(marked, true) << 12001 << 2;
        // The "--" followed by a kanji does not end the comment; only the later "-->" does, so
        // just b.png counts.
        QTest::newRow("Shift_JIS comment")
            << QByteArray("<!-- \x95\x5c <img src=a.png> --\x95\x5c--><img src=b.png>") << 932 << 1;
        // The decoding goes in pieces of 1 MiB: a comment that spans two of them still hides its tag.
        const QString filler(300'000, u'x');
        // Each filler is 600,000 bytes in UTF-16 and 1,200,000 in UTF-32, so the first comment
        // crosses a border in both. The last comment is never closed and hides everything to the
        // end, which leaves a.png and b.png.
        const QString spanning =
            QStringLiteral("<img src=a.png><!--") + filler + QStringLiteral("<img src=hidden.png>") + filler +
            QStringLiteral("--><img src=b.png><!--") + filler + QStringLiteral("<img src=unclosed.png>");
        QTest::newRow("UTF-16LE comment across pieces") << "\xFF\xFE" + utf16(spanning, false) << 1200 << 2;
        QTest::newRow("UTF-32BE comment across pieces") << utf32(QChar(0xFEFF) + spanning, true) << 12001 << 2;
    }
    void pageImageTags() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        QFETCH(int, count);
        const QStringList expected = findImageTags(decode(bytes, codePage).toUtf8());
        // The count is checked on its own first, since two lists that are both empty or both wrong
        // would still be equal.
        QCOMPARE(expected.size(), count);
        const QStringList found = findPageTags(bytes, codePage).images;
        QCOMPARE(found.size(), count);
        QCOMPARE(found, expected);
    }

    // <base> tags come out as the page text shows them, comments left out, in any encoding.
    void pageBaseTags() {
        const QString page =
            QStringLiteral("<!-- <base href=\"/old/\"> --><BASE\nhref=\"/写真/\"><base target=_top><img src=a.png>");
        // The LF inside the first tag is expected as CR LF, and the tags come in page order with
        // their own letter case kept.
        const QStringList bases{QStringLiteral("<BASE\r\nhref=\"/写真/\">"), QStringLiteral("<base target=_top>")};
        QCOMPARE(findPageTags(page.toUtf8(), 65001).bases, bases);
        QCOMPARE(findPageTags("\xFF\xFE" + utf16(page, false), 1200).bases, bases);
        QStringEncoder sjis("Shift_JIS");
        const QByteArray sjisPage = sjis.encode(page);
        QCOMPARE(findPageTags(sjisPage, 932).bases, bases);
    }

    void codePageWithoutConverter_data() {
        QTest::addColumn<int>("codePage");
        QTest::newRow("unknown number") << 12345;
        QTest::newRow("detection failure") << -1;
    }
    void codePageWithoutConverter() {
        QFETCH(int, codePage);
        // Passes only if an Error, or a type derived from it, is thrown; a returned text, even an
        // empty one, fails the test.
        QVERIFY_THROWS_EXCEPTION(Error, decode(QByteArray("abc"), codePage));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(PageTextTest)
#include "test_page_text.moc"
