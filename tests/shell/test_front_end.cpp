// Which front end a start gets, from "-auto" and the environment's display variables.
#include <QTest>

#include "shell/front_end.h"

using namespace pagrove;

// Lets FrontEnd travel through QVariant, which the data columns and QFETCH need. It has to stand
// outside any namespace and before the first use.
Q_DECLARE_METATYPE(pagrove::FrontEnd)

class FrontEndTest : public QObject {
    Q_OBJECT

private slots:
    // Without a chosen platform or a display, -auto decides between Console and Refused. A chosen
    // platform leads to Window and is left alone, even under -auto.
    void choice_data() {
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<bool>("platformChosen");
        QTest::addColumn<bool>("x11");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<FrontEnd>("expected");
        QTest::addColumn<QByteArray>("platforms");  // null: QT_QPA_PLATFORM left alone
        const QByteArray unchanged;
        QTest::newRow("no display, no -auto") << false << false << false << false << FrontEnd::Refused << unchanged;
        QTest::newRow("no display, -auto") << true << false << false << false << FrontEnd::Console << unchanged;
        QTest::newRow("platform chosen, no display") << true << true << false << false << FrontEnd::Window << unchanged;
        QTest::newRow("platform chosen, display") << true << true << true << true << FrontEnd::Window << unchanged;
        QTest::newRow("X11, no -auto") << false << false << true << false << FrontEnd::Window << unchanged;
        // Qt tries the listed platforms in order. Ending with offscreen lets an unattended run go
        // on when the display variable is set but the display cannot be opened.
        QTest::newRow("X11, -auto") << true << false << true << false << FrontEnd::Window
                                    << QByteArray("xcb;offscreen");
        QTest::newRow("Wayland, -auto") << true << false << false << true << FrontEnd::Window
                                        << QByteArray("wayland;xcb;offscreen");
        // The same list as for Wayland alone, since xcb is already its second choice.
        QTest::newRow("both, -auto") << true << false << true << true << FrontEnd::Window
                                     << QByteArray("wayland;xcb;offscreen");
    }
    void choice() {
        QFETCH(bool, unattended);
        QFETCH(bool, platformChosen);
        QFETCH(bool, x11);
        QFETCH(bool, wayland);
        QFETCH(FrontEnd, expected);
        QFETCH(QByteArray, platforms);
        // Display state comes in as arguments, so no environment variable needs changing.
        const FrontEndChoice choice = chooseFrontEnd(unattended, platformChosen, x11, wayland);
        QCOMPARE(choice.frontEnd, expected);
        QCOMPARE(QByteArray(choice.platforms), platforms);
    }
};

QTEST_GUILESS_MAIN(FrontEndTest)
#include "test_front_end.moc"
