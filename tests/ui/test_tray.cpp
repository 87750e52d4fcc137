/*
 * Checks the main window's tray mode: whether it starts hidden, when a close hides it and when it
 * ends the program, and how the icon's menu opens. Each test gets a new sandbox and makes its
 * window through newWindow, which fixes the answer to whether a tray exists. The tests then drive
 * the window through start(), enterTrayMode(), close() and its menu actions. A hidden window looks
 * the same whether it went to the tray or closed for good, so a [MAIN] section in the settings
 * file serves as the sign of a real end.
 */
#include <memory>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "shell/app_paths.h"
#include "tests/support/test_env.h"
#include "tests/support/window_sandbox.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

using namespace pagrove;
using namespace pagrove::test;

// Lets the enum be used as a column type in the test data and be read back by QFETCH.
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

namespace {

// The callers pass an [OPTION] section alone. A [MAIN] section in the text would make
// settingsSaved() true from the start.
void writeSettings(const QByteArray& text) {
    QFile file(settingsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A missing file counts as not saved, so tests that write no settings can use this too.
bool settingsSaved() {
    QFile file(settingsFilePath());
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("[MAIN]");
}

bool hasMinimiseButton(const QWidget& w) { return w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint); }

}  // namespace

// Stands in for the window Qt's X11 tray code docks into the tray, by the same class name: a
// right press reports Context, a double click is reported for the left button only.
class QSystemTrayIconSys : public QWidget {
    Q_OBJECT
public:
    // The icon is borrowed and must outlive this widget. At 24 by 24 the point (12, 12) used by
    // the tests lies in the middle.
    explicit QSystemTrayIconSys(QSystemTrayIcon* icon) : m_icon(icon) { resize(24, 24); }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) emit m_icon->activated(QSystemTrayIcon::Context);
    }
    // QWidget's own version passes a double click on to mousePressEvent. This override does not,
    // so a right press that Qt takes for a double click reports nothing at all.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) emit m_icon->activated(QSystemTrayIcon::DoubleClick);
    }

private:
    QSystemTrayIcon* m_icon;
};

class TrayTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<WindowSandbox> m_box;
    MainWindow* m_window = nullptr;  // the sandbox's

    // The probe is called after this function has returned, so it captures the flag by value.
    MainWindow& newWindow(bool trayAvailable) {
        m_window = &m_box->newWindow();
        m_window->setTrayProbe([trayAvailable] { return trayAvailable; });
        return *m_window;
    }

private slots:
    // Many tests close or hide the one visible window, upon which Qt would by default ask the
    // application to quit.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() { m_box = std::make_unique<WindowSandbox>(); }
    void cleanup() { m_box.reset(); }

    void startInTrayMode_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<bool>("iconShown");
        QTest::newRow("tray mode off") << QByteArray("[OPTION]\nAppStyle=0\n") << true << true << false;
        QTest::newRow("tray mode on") << QByteArray("[OPTION]\nAppStyle=1\n") << true << false << true;
        // QSystemTrayIcon::isVisible() tells whether the icon was asked to show, not whether a
        // tray displays it. It is therefore true here without a tray, while the window is shown so
        // that the user can still reach the program.
        QTest::newRow("tray mode on, no tray") << QByteArray("[OPTION]\nAppStyle=1\n") << false << true << true;
    }
    void startInTrayMode() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, trayAvailable);
        QFETCH(bool, windowShown);
        QFETCH(bool, iconShown);
        writeSettings(settings);
        MainWindow& w = newWindow(trayAvailable);
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        QCOMPARE(w.showsAtStart(), windowShown);
        QCOMPARE(named<QSystemTrayIcon>(w, "TrayIcon1")->isVisible(), iconShown);
        // The tray set-up shows the icon and takes the minimise button away together, so the two
        // are opposites throughout.
        QCOMPARE(hasMinimiseButton(w), !iconShown);
        if (iconShown) {
            QCOMPARE(named<QSystemTrayIcon>(w, "TrayIcon1")->toolTip(), QStringLiteral("Pagrove"));
            QVERIFY(!named<QSystemTrayIcon>(w, "TrayIcon1")->icon().isNull());
        }
    }

    void menuItems() {
        MainWindow& w = newWindow(true);
        const QList<QAction*> items = named<QMenu>(w, "PopupMenu1")->actions();
        QCOMPARE(items.size(), 5);
        QCOMPARE(items[0]->text(), QStringLiteral("Pagrove"));
        // Pointers are compared, so the menu must hold the very actions that the other tests look
        // up by name, in this order.
        QCOMPARE(items[1], named<QAction>(w, "N4"));
        QCOMPARE(items[2], named<QAction>(w, "N1"));
        QCOMPARE(items[3], named<QAction>(w, "N2"));
        QCOMPARE(items[4], named<QAction>(w, "N3"));
        QVERIFY(named<QAction>(w, "N4")->isSeparator() && named<QAction>(w, "N2")->isSeparator());
        QCOMPARE(named<QAction>(w, "N1")->text(), QStringLiteral("メイン画面の表示"));
        QCOMPARE(named<QAction>(w, "N3")->text(), QStringLiteral("終了"));
    }

    // Every state of the tray table, closed as by the close button.
    void closeRule_data() {
        // A close is refused when three things hold at once: tray mode is on, the window is
        // visible and a tray exists. If one is missing the program ends. setUpBefore makes no
        // difference to that, as "shown from tray" and "normal, tray mode just switched on" show.
        QTest::addColumn<bool>("trayMode");
        QTest::addColumn<bool>("setUpBefore");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<bool>("ends");
        QTest::newRow("normal") << false << false << true << true << true;
        QTest::newRow("in tray (hidden)") << true << true << false << true << true;
        QTest::newRow("shown from tray") << true << true << true << true << false;
        QTest::newRow("normal, tray mode just switched on") << true << false << true << true << false;
        QTest::newRow("shown from tray, tray mode switched off") << false << true << true << true << true;
        QTest::newRow("tray mode without a tray") << true << true << true << false << true;
    }
    void closeRule() {
        QFETCH(bool, trayMode);
        QFETCH(bool, setUpBefore);
        QFETCH(bool, visible);
        QFETCH(bool, trayAvailable);
        QFETCH(bool, ends);
        MainWindow& w = newWindow(trayAvailable);
        // The set-up and the flag are separate states. "shown from tray, tray mode switched off"
        // has the icon set up but the flag off, and so ends.
        if (setUpBefore) w.enterTrayMode(true);
        w.setTrayMode(trayMode);
        if (visible) QVERIFY(showOnScreen(w));

        w.close();
        // The window is hidden in both outcomes, so the saved settings are what tells them apart.
        QCOMPARE(settingsSaved(), ends);
        QVERIFY(!w.isVisible());
        // Only a refused close runs the set-up; once shown, the icon stays until the end.
        const bool setUp = setUpBefore || !ends;
        QCOMPARE(named<QSystemTrayIcon>(w, "TrayIcon1")->isVisible(), setUp);
        QCOMPARE(hasMinimiseButton(w), !setUp);
        QVERIFY(m_box->messages.isEmpty());
    }

    void onlyTheRightButtonOpensTheMenu_data() {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("opens");
        QTest::newRow("right") << QSystemTrayIcon::Context << true;
        QTest::newRow("left") << QSystemTrayIcon::Trigger << false;
        QTest::newRow("double") << QSystemTrayIcon::DoubleClick << false;
        QTest::newRow("middle") << QSystemTrayIcon::MiddleClick << false;
    }
    void onlyTheRightButtonOpensTheMenu() {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, opens);
        MainWindow& w = newWindow(true);
        w.enterTrayMode(true);
        // No mouse button is down when the signal comes, so there is no release to wait for and
        // the menu must be open at once.
        emit named<QSystemTrayIcon>(w, "TrayIcon1")->activated(reason);
        QCOMPARE(named<QMenu>(w, "PopupMenu1")->isVisible(), opens);
        QVERIFY(!w.isVisible());
        // An open popup takes the application's mouse input, so it is not left open for the next
        // row.
        named<QMenu>(w, "PopupMenu1")->hide();
    }

    // The icon reports the right button when it goes down; the menu waits for it to come up.
    void menuOpensOnRelease() {
        MainWindow& w = newWindow(true);
        w.enterTrayMode(true);
        // Nothing connects this widget to the tray icon, so the release has to be noticed although
        // it goes to an unrelated window.
        QWidget icon;  // stands in for the tray's icon window, which receives the button
        icon.resize(24, 24);
        QVERIFY(showOnScreen(icon));
        auto* menu = named<QMenu>(w, "PopupMenu1");
        // The press comes before the signal, as the button must be down when the window learns of
        // it; otherwise the menu would open at once.
        QTest::mousePress(&icon, Qt::RightButton, {}, QPoint(12, 12));
        emit named<QSystemTrayIcon>(w, "TrayIcon1")->activated(QSystemTrayIcon::Context);
        QVERIFY(!menu->isVisible());
        QTest::mouseRelease(&icon, Qt::RightButton, {}, QPoint(12, 12));
        QVERIFY(menu->isVisible());
        menu->hide();
        QTest::mouseClick(&icon, Qt::RightButton, {}, QPoint(12, 12));  // a later click alone opens nothing
        QVERIFY(!menu->isVisible());
    }

    // The menu used and the icon right-clicked again at once, as the window system reports it:
    // Qt takes the second press for a double click, and the menu still opens on its release.
    void quickSecondRightClick() {
        MainWindow& w = newWindow(true);
        w.enterTrayMode(true);
        QSystemTrayIconSys icon(named<QSystemTrayIcon>(w, "TrayIcon1"));
        QVERIFY(showOnScreen(icon));
        auto* menu = named<QMenu>(w, "PopupMenu1");
        // The native window exists once the widget has been shown, so the handle is fetched after
        // showOnScreen.
        QWindow* window = icon.windowHandle();
        const QPoint at(12, 12);
        const int start = QTest::lastMouseTimestamp + 1000;  // later than any click sent before
        // Enters the event where the window system would, so that Qt itself decides from time and
        // place whether a press is a double click. The held buttons are those after the event: the
        // right one for a press, none for a release.
        auto right = [&](QEvent::Type type, int ms) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton;
            qt_handleMouseEvent(window, at, window->mapToGlobal(at), held, Qt::RightButton, type, {}, start + ms);
            QCoreApplication::processEvents();
        };
        for (const int ms : {0, 150}) {
            right(QEvent::MouseButtonPress, ms);
            QVERIFY2(!menu->isVisible(), "the menu opened on the press");
            right(QEvent::MouseButtonRelease, ms + 20);
            QVERIFY2(menu->isVisible(), ms ? "no menu for the second click" : "no menu for the first click");
            menu->hide();  // as when an item is picked by keys
        }
        // Moves QTest's clock past the last event at 170 ms, so that a click sent by a later test
        // is not joined to this series.
        QTest::lastMouseTimestamp = start + 1000;
    }

    // Start in the tray, then show, close, "終了" from the menu a few times: one icon, the
    // same hint and menu, and the settings saved only by the last "終了".
    void showAndCloseCycles() {
        writeSettings("[OPTION]\nAppStyle=1\n");
        MainWindow& w = newWindow(true);
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        QVERIFY(!w.showsAtStart());
        // Rounds 0 and 2 use the close button and round 1 the menu's "終了". With the window
        // visible, both must merely hide it.
        for (int round = 0; round < 3; ++round) {
            named<QAction>(w, "N1")->trigger();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            const QRect place = w.geometry();
            named<QAction>(w, "N1")->trigger();  // already shown: nothing changes
            QVERIFY(w.isVisible());
            QCOMPARE(w.geometry(), place);
            if (round % 2 == 0)
                w.close();
            else
                named<QAction>(w, "N3")->trigger();
            QVERIFY(!w.isVisible());
            QVERIFY(!settingsSaved());
            // Each refused close goes through the tray set-up again, which must reuse the icon and
            // not add another.
            QCOMPARE(w.findChildren<QSystemTrayIcon*>().size(), 1);
            QVERIFY(named<QSystemTrayIcon>(w, "TrayIcon1")->isVisible());
            QCOMPARE(named<QSystemTrayIcon>(w, "TrayIcon1")->toolTip(), QStringLiteral("Pagrove"));
            QVERIFY(!hasMinimiseButton(w));
            emit named<QSystemTrayIcon>(w, "TrayIcon1")->activated(QSystemTrayIcon::Context);
            QVERIFY(named<QMenu>(w, "PopupMenu1")->isVisible());
            named<QMenu>(w, "PopupMenu1")->hide();
        }
        // The same action that hid the window in round 1 now ends the program, because the window
        // is already hidden: the "in tray (hidden)" row of closeRule.
        named<QAction>(w, "N3")->trigger();
        QVERIFY(settingsSaved());
    }
};

QTEST_MAIN(TrayTest)
#include "test_tray.moc"
