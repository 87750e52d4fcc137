// The srcset candidate a browser shows at a pixel ratio of 1 in a window 1280 CSS pixels wide.
#include <QTest>

#include "engine/page/srcset_pick.h"

using namespace pagrove;

// The expected picks follow from two fixed values, a pixel ratio of 1 and a width of 1280. Other
// values would change many of the rows below.
class SrcsetPickTest : public QObject {
    Q_OBJECT
private slots:
    void pick_data() {
        QTest::addColumn<QString>("srcset");
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("picked");
        QTest::newRow("1x of 1x and 2x") << "a.png 1x, a@2x.png 2x"
                                         << ""
                                         << "s.png"
                                         << "a.png";
        // Where candidates have densities and none of them is 1x, src takes part as a 1x candidate
        // and wins over 2x here.
        QTest::newRow("src joins as 1x") << "big.png 2x"
                                         << ""
                                         << "small.png"
                                         << "small.png";
        // 0.5x is too coarse, and of 1.5x and 3x the smaller is enough. The order in the list does
        // not matter.
        QTest::newRow("smallest density not below 1") << "h.png 1.5x, x.png 3x, l.png 0.5x"
                                                      << ""
                                                      << ""
                                                      << "h.png";
        QTest::newRow("largest when all are below 1") << "a.png 0.5x, b.png 0.8x"
                                                      << ""
                                                      << ""
                                                      << "b.png";
        // Both count as 1x. src is added behind the list, so the candidate of the srcset wins the
        // tie.
        QTest::newRow("no descriptor counts as 1x, before src") << "plain.png"
                                                                << ""
                                                                << "s.png"
                                                                << "plain.png";
        QTest::newRow("equal densities: the first") << "first.png, second.png 1x"
                                                    << ""
                                                    << ""
                                                    << "first.png";
        // Without sizes the image is taken to fill the window, 1280 pixels. The widths give the
        // densities 640/1280 = 0.5, then 1 and 2, and m.png is the smallest that is not below 1.
        QTest::newRow("widths against 100vw") << "s.png 640w, m.png 1280w, l.png 2560w"
                                              << ""
                                              << "src.png"
                                              << "m.png";
        // Against 400 pixels the densities are 0.75, 1.5 and 3, so m.png is picked.
        QTest::newRow("widths against a sizes length") << "s.png 300w, m.png 600w, l.png 1200w"
                                                       << "400px"
                                                       << ""
                                                       << "m.png";
        // The first condition fails at 1280 and the second holds, so the slot is 50vw = 640 pixels
        // and 10px is not looked at. 700/640 is about 1.09, while 300/640 is below 1.
        QTest::newRow("sizes entry chosen by media") << "s.png 300w, m.png 700w, l.png 1400w"
                                                     << "(max-width: 800px) 100vw, (min-width: 1000px) 50vw, 10px"
                                                     << ""
                                                     << "m.png";
        // 20em is 320 pixels at 16 pixels per em, and calc() makes it 322. 320w then falls just
        // below a density of 1 and 330w just above it; without the added 2px s.png would win.
        QTest::newRow("sizes in em and calc()") << "s.png 320w, m.png 330w"
                                                << "calc(20em + 2px)"
                                                << ""
                                                << "m.png";
        // Once widths are used src stays out, although 2000/1280 is about 1.56 and src as 1x would
        // be nearer to 1.
        QTest::newRow("widths: src does not join") << "w.png 2000w"
                                                   << ""
                                                   << "src.png"
                                                   << "w.png";
        // An address runs up to the next blank, so the comma in "a,b.png" is part of it. A comma
        // after a descriptor ends the candidate even with no blank behind it.
        QTest::newRow("commas in addresses, no blank after the comma") << "a,b.png 2x,c.png 1x"
                                                                       << ""
                                                                       << ""
                                                                       << "c.png";
        // An unknown unit and a second density each make the candidate invalid. If they were read
        // as 1x instead, bad.png would win over the 2x one.
        QTest::newRow("refused descriptors left out") << "bad.png 1q, bad2.png 1x 2x, good.png 2x"
                                                      << ""
                                                      << ""
                                                      << "good.png";
        QTest::newRow("empty srcset: src") << ""
                                           << ""
                                           << "src.png"
                                           << "src.png";
        // Commas and blanks alone hold no candidate, and with no src either the answer is an empty
        // string.
        QTest::newRow("nothing at all") << " , "
                                        << ""
                                        << ""
                                        << "";
    }
    void pick() {
        QFETCH(QString, srcset);
        QFETCH(QString, sizes);
        QFETCH(QString, src);
        QFETCH(QString, picked);
        QCOMPARE(pickSrcsetCandidate(srcset, sizes, src), picked);
    }

    // The same fixed window answers the media queries: 1280 pixels wide, wider than high, a
    // screen, light colours, pixel ratio 1.
    void media_data() {
        QTest::addColumn<QString>("media");
        QTest::addColumn<bool>("holds");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("min-width below") << "(min-width: 1024px)" << true;
        QTest::newRow("min-width above") << "(min-width: 1440px)" << false;
        // 50em is 800 pixels, less than the 1280 of the window.
        QTest::newRow("max-width in em") << "(max-width: 50em)" << false;
        QTest::newRow("screen and") << "only screen and (min-width: 800px) and (max-width: 1300px)" << true;
        QTest::newRow("print") << "print" << false;
        // A comma means "or": print fails, but landscape holds and carries the list.
        QTest::newRow("list: one holds") << "print, (orientation: landscape)" << true;
        // "not" turns round the whole query and not just its first word: "all and (max-width:
        // 600px)" is false, so the result is true.
        QTest::newRow("not") << "not all and (max-width: 600px)" << true;
        // The upper bound is exclusive, and 1280 is still below 1281.
        QTest::newRow("range form") << "(600px <= width < 1281px)" << true;
        QTest::newRow("high resolution") << "(min-resolution: 2dppx)" << false;
        QTest::newRow("pixel ratio 1") << "(-webkit-min-device-pixel-ratio: 1)" << true;
        QTest::newRow("dark scheme") << "(prefers-color-scheme: dark)" << false;
        // A feature that is not known makes its query false, not an error.
        QTest::newRow("unknown feature") << "(scan: interlace)" << false;
    }
    void media() {
        QFETCH(QString, media);
        QFETCH(bool, holds);
        QCOMPARE(mediaMatches(media), holds);
    }
};

QTEST_GUILESS_MAIN(SrcsetPickTest)
#include "test_srcset_pick.moc"
