/*
 * Checks the step that guesses a page's code page from its bytes, and that the guess can be used
 * afterwards. Stored pages go through detectCodePage, and for the HTML ones the result is handed
 * on to findPageTags, so a number that is right but useless for the tag search shows up too. A
 * second group starts from charset names instead and turns each into a code page, then a converter
 * name, then an open converter. In both groups -1 stands for no answer.
 */
#include <QFile>
#include <QTest>

#include "engine/page/charset_detector.h"
#include "engine/page/icu_converter.h"
#include "engine/page/page_text.h"
#include "tests/support/test_env.h"

using namespace pagrove;

namespace {

// qFatal ends the whole program, because an unreadable fixture returned as empty bytes would be
// detected as -1, the value bin_noise.bin expects, and pass for the wrong reason.
QByteArray readFixture(const QString& name) {
    QFile file(test::fixturePath(QStringLiteral("charset/") + name));
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

}  // namespace

class DetectTest : public QObject {
    Q_OBJECT
private slots:
    // The corpus comes from scripts/make_charset_corpus.py: one page per encoding and size.
    void corpus_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("expected");
        // The numbers are Windows code pages. Some rows expect a superset of the encoding in the
        // file name: GB2312 text gives 54936, which is GB18030, and EUC-KR text gives 949.
        const QList<std::pair<const char*, int>> rows = {
            {"ja_sjis_30.txt", 932},
            {"ja_sjis_30link.txt", 932},
            {"ja_sjis_30price.txt", 932},
            {"ja_sjis_400.html", 932},
            {"ja_sjis_20k.html", 932},
            {"ja_sjis_dense.html", 932},
            {"ja_eucjp_30.txt", 20932},
            {"ja_eucjp_30link.txt", 20932},
            {"ja_eucjp_30price.txt", 20932},
            {"ja_eucjp_400.html", 20932},
            {"ja_eucjp_20k.html", 20932},
            {"ja_eucjp_dense.html", 20932},
            {"ja_iso2022jp_30.txt", 50220},
            {"ja_iso2022jp_400.html", 50220},
            {"ja_iso2022jp_20k.html", 50220},
            {"ja_utf8_30.txt", 65001},
            {"ja_utf8_400.html", 65001},
            {"ja_utf8_20k.html", 65001},
            {"ja_utf8bom_400.html", 65001},
            {"ja_utf16le_400.html", 1200},
            {"ja_utf16le_20k.html", 1200},
            {"ja_utf16be_400.html", 1201},
            {"ja_utf16le_nomark_400.html", 1200},
            {"ja_utf32le_400.html", 12000},
            {"ja_utf32be_400.html", 12001},
            {"en_ascii_30.txt", 20127},
            {"en_ascii_400.html", 20127},
            {"en_ascii_20k.html", 20127},
            {"eu_latin1_30.txt", 28591},
            {"eu_latin1_400.html", 28591},
            {"eu_latin1_20k.html", 28591},
            {"eu_cp1252_400.html", 1252},
            {"ko_euckr_400.html", 949},
            {"zh_gb2312_400.html", 54936},
            {"zh_big5_400.html", 950},
            {"bin_noise.bin", -1},
        };
        // The row is named after the file, and the QEXPECT_FAIL lines in corpus() match on that
        // name, so renaming a fixture means changing them too.
        for (const auto& [file, expected] : rows) QTest::newRow(file) << QString::fromLatin1(file) << expected;
    }
    void corpus() {
        QFETCH(QString, file);
        QFETCH(int, expected);
        const QByteArray content = readFixture(file);
        const int detected = detectCodePage(content, kDetectHtml);

        // Under 30 bytes with five Japanese characters neither detector has enough to go on;
        // a Latin answer still finds the page's ASCII tags.
        QEXPECT_FAIL("ja_sjis_30price.txt", "uchardet: no answer, ICU: windows-1252", Continue);
        // Continue lets the slot go on after the expected failure. If detection gets one of these
        // pages right, Qt Test reports an unexpected pass, which counts as a failure, so the mark
        // must then go.
        QEXPECT_FAIL("ja_eucjp_30price.txt", "uchardet: WINDOWS-1252, ICU: ISO-8859-6", Continue);
        QCOMPARE(detected, expected);
        // Every page shows one image, which the tag search finds in the detected code page.
        if (!file.endsWith(QStringLiteral(".html"))) return;
        // Detection itself is expected to succeed for this page; just the image count below is
        // marked.
        QEXPECT_FAIL("ja_utf16le_nomark_400.html", "code page 1200 without its mark is read as the ANSI code page",
                     Continue);
        QCOMPARE(findPageTags(content, detected).images.size(), 1);
    }

    void emptyContentHasNoAnswer() { QCOMPARE(detectCodePage(QByteArrayView(), kDetectHtml), -1); }

    // Every charset name the two detectors can answer with must lead to a code page that
    // decodePageToUtf8 can decode; otherwise the image stage fails on a detected page.
    void detectorNamesHaveConverters_data() {
        QTest::addColumn<QByteArray>("name");
        const char* names[] = {
            // uchardet 0.0.7
            "ASCII", "UTF-8", "UTF-16", "UTF-32", "SHIFT_JIS", "EUC-JP", "ISO-2022-JP", "ISO-2022-KR", "ISO-2022-CN",
            "EUC-KR", "UHC", "GB18030", "HZ-GB-2312", "BIG5", "EUC-TW", "ISO-8859-1", "ISO-8859-2", "ISO-8859-3",
            "ISO-8859-4", "ISO-8859-5", "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "ISO-8859-11",
            "ISO-8859-13", "ISO-8859-15", "WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1252", "WINDOWS-1253",
            "WINDOWS-1254", "WINDOWS-1255", "WINDOWS-1256", "WINDOWS-1257", "WINDOWS-1258", "KOI8-R", "IBM852",
            "IBM855", "IBM866", "MAC-CYRILLIC", "MAC-CENTRALEUROPE", "TIS-620",
            // ICU 72
            "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE", "Shift_JIS", "Big5", "ISO-8859-8-I", "windows-1252",
            "IBM420_rtl", "IBM420_ltr", "IBM424_rtl", "IBM424_ltr"};
        // Spellings that differ in case, such as SHIFT_JIS and Shift_JIS, are separate rows, so
        // the name lookup is tested with both.
        for (const char* name : names) QTest::newRow(name) << QByteArray(name);
    }
    void detectorNamesHaveConverters() {
        QFETCH(QByteArray, name);
        const int codePage = codePageForCharset(name);
        // The checks stand in this order because each result feeds the next: -1 stops the slot
        // here, and a null converter name stops it before the constructor sees it.
        QVERIFY2(codePage > 0, name.constData());
        const char* converter = converterForCodePage(codePage);
        QVERIFY2(converter, qPrintable(QString::number(codePage)));
        IcuConverter open(converter, false);
    }

    void unknownCharsetHasNoCodePage() {
        QCOMPARE(codePageForCharset("VISCII"), -1);
        QCOMPARE(codePageForCharset(""), -1);
    }
};

QTEST_GUILESS_MAIN(DetectTest)
#include "test_detect.moc"
