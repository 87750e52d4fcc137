#include <QDialog>
#include <QTest>

#include "ui/window_placement.h"

using namespace pagrove;

namespace {

// Centres within a pixel of each other, frames included.
bool centredOn(const QWidget& dialog, const QWidget& parent) {
    const QPoint off = outerGeometry(&dialog).center() - outerGeometry(&parent).center();
    return qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1;
}

}  // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT
private slots:
    // The dialog grows after it was first centred (as when the window manager's frame
    // arrives late): it is centred again.
    void followsTheOuterSizeWhileShown() {
        QWidget parent;
        parent.setGeometry(100, 80, 600, 600);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QDialog dialog(&parent);
        dialog.setFixedSize(200, 100);
        new CentreOnParent(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_VERIFY(centredOn(dialog, parent));
        dialog.setFixedSize(260, 190);
        QTRY_VERIFY(centredOn(dialog, parent));
    }

    // Once the user has put the dialog elsewhere, a later change of size leaves it there.
    void leftWhereTheUserPutIt() {
        QWidget parent;
        parent.setGeometry(100, 80, 600, 600);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QDialog dialog(&parent);
        dialog.setFixedSize(200, 100);
        new CentreOnParent(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_VERIFY(centredOn(dialog, parent));
        const QPoint put(20, 30);
        dialog.move(put);
        QTest::qWait(1000);
        dialog.setFixedSize(260, 190);
        QTest::qWait(200);
        QCOMPARE(dialog.pos(), put);
    }
};

QTEST_MAIN(WindowPlacementTest)
#include "test_window_placement.moc"
