/*
 * Checks the version text and the about dialog, both by itself and as the main window opens it.
 * Each test runs between init(), which builds a sandbox with a main window on screen, and
 * cleanup(), which drops both. Tests that press Button3 let the window create the dialog, once
 * with the modal loop replaced and once inside the real one. The contact line tests build the
 * dialog themselves and record the addresses it would open.
 */
#include <memory>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "tests/support/test_env.h"
#include "tests/support/window_sandbox.h"
#include "ui/about_dialog.h"
#include "ui/main_window.h"
#include "ui/modal.h"
#include "ui/version_line.h"

using namespace pagrove;
using namespace pagrove::test;

// QTest::addColumn rejects a type that is not declared as a meta type, and versionLine_data() has
// a column of this one.
Q_DECLARE_METATYPE(std::optional<QString>)

class InfoTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<WindowSandbox> m_box;
    // Dangles from cleanup() until the next init() sets it again.
    MainWindow* m_window = nullptr;  // the sandbox's

private slots:
    // Closing the last window would otherwise make Qt ask the application to quit, which could end
    // an event loop a later test waits in.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() {
        m_box = std::make_unique<WindowSandbox>();
        m_window = &m_box->newWindow();
        QVERIFY(showOnScreen(*m_window));
    }
    void cleanup() { m_box.reset(); }

    void versionLine_data() {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<QString>("line");
        QTest::newRow("no version") << std::optional<QString>() << QStringLiteral("No Ver Info");
        // No value and an empty value are different cases: the empty one gives a fixed text with a
        // colon where the others have a space.
        QTest::newRow("empty version") << std::optional<QString>(QString()) << QStringLiteral("Version:0.0.0.0");
        QTest::newRow("four numbers") << std::optional<QString>(QStringLiteral("1.2.3.4"))
                                      << QStringLiteral("Version 1.2.3.4");
        QTest::newRow("ends at NUL") << std::optional<QString>(QStringLiteral("2.0.10.7") + QChar(u'\0') +
                                                               QStringLiteral("x"))
                                     << QStringLiteral("Version 2.0.10.7");
    }
    void versionLine() {
        QFETCH(std::optional<QString>, version);
        QFETCH(QString, line);
        // Qualified because the slot of the same name hides the free function inside this class.
        QCOMPARE(pagrove::versionLine(version), line);
    }

    void opensWithTheBuildVersion() {
        QString shown;
        QPointer<AboutDialog> opened;
        // The runner takes the place of the modal loop, so the click below returns although nobody
        // closes the dialog.
        setDialogRunner([&](QDialog& dialog) {
            auto* info = qobject_cast<AboutDialog*>(&dialog);
            QVERIFY(info && info->parentWidget() == m_window);
            opened = info;
            shown = named<QLabel>(*info, "Label2")->text();
        });
        QTest::mouseClick(named<QPushButton>(*m_window, "Button3"), Qt::LeftButton);
        QCOMPARE(shown, QStringLiteral("Version ") + QStringLiteral(PAGROVE_VERSION));
        // The QPointer was set in the runner and turns null when its object is destroyed, so the
        // window must not keep the dialog after use.
        QVERIFY(!opened);
    }

    // Both end the real modal loop.
    void okAndTitleBarCloseBothClose_data() {
        QTest::addColumn<bool>("byOk");
        QTest::newRow("OK") << true;
        QTest::newRow("title bar") << false;
    }
    void okAndTitleBarCloseBothClose() {
        QFETCH(bool, byOk);
        bool driven = false;
        QPointer<AboutDialog> opened;
        // Queued before the click, because click() does not return until the modal loop ends; the
        // timer fires inside that loop.
        QTimer::singleShot(0, this, [&] {
            opened = m_window->findChild<AboutDialog*>();
            QVERIFY(opened && QTest::qWaitForWindowExposed(opened.data()));
            driven = true;
            if (byOk)
                QTest::mouseClick(named<QPushButton>(*opened, "Button1"), Qt::LeftButton);
            else
                opened->close();
        });
        named<QPushButton>(*m_window, "Button3")->click();
        // A QVERIFY in the lambda leaves the lambda alone, and a null pointer would also pass the
        // next check if the timer had never fired.
        QVERIFY(driven);
        QVERIFY(!opened);
    }

    void contactLines_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QUrl>("opened");
        QTest::newRow("e-mail") << QStringLiteral("Label4") << QUrl(QStringLiteral("mailto:") + AboutDialog::kEmail);
        QTest::newRow("web") << QStringLiteral("Label5") << QUrl(AboutDialog::kWebAddress);
    }
    void contactLines() {
        QFETCH(QString, label);
        QFETCH(QUrl, opened);
        AboutDialog dialog(m_window);
        QList<QUrl> urls;
        dialog.setUrlOpener([&](const QUrl& url) { urls.append(url); });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* line = dialog.findChild<QLabel*>(label);
        QVERIFY(line);
        const QColor windowText = QApplication::palette().color(QPalette::WindowText);
        QCOMPARE(line->palette().color(QPalette::WindowText), windowText);
        QVERIFY(!line->font().underline());

        // The enter and leave events are sent by hand, so the highlight does not depend on where
        // the real pointer stands.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), line->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(line, &enter);
        QCOMPARE(line->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(line->font().underline());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(line, &leave);
        QCOMPARE(line->palette().color(QPalette::WindowText), windowText);
        QVERIFY(!line->font().underline());

        QTest::mouseClick(line, Qt::LeftButton);
        QCOMPARE(urls, QList<QUrl>{opened});
        QTest::mouseClick(line, Qt::RightButton);
        QCOMPARE(urls.size(), 1);
    }

    // The dialog opens on OK; Tab reaches the two contact lines, which show the focus as the
    // mouse's highlight and open on Return or Space; Tab goes on to OK.
    void contactLinesByKeyboard() {
        AboutDialog dialog(m_window);
        QList<QUrl> urls;
        dialog.setUrlOpener([&](const QUrl& url) { urls.append(url); });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* ok = named<QPushButton>(dialog, "Button1");
        auto* email = dialog.findChild<QLabel*>(QStringLiteral("Label4"));
        auto* web = dialog.findChild<QLabel*>(QStringLiteral("Label5"));
        // Focus arrives with the window's activation, which may come after the window is exposed.
        QTRY_VERIFY(ok->hasFocus());
        QTest::keyClick(ok, Qt::Key_Tab);
        QVERIFY(email->hasFocus());
        QVERIFY(email->font().underline());
        QTest::keyClick(email, Qt::Key_Return);
        QTest::keyClick(email, Qt::Key_Tab);
        QVERIFY(web->hasFocus());
        QVERIFY(!email->font().underline());
        QTest::keyClick(web, Qt::Key_Space);
        // Return gave the first address and Space the second. The extra parentheses keep the comma
        // in the braces from splitting the macro's arguments.
        QCOMPARE(urls,
                 (QList<QUrl>{QUrl(QStringLiteral("mailto:") + AboutDialog::kEmail), QUrl(AboutDialog::kWebAddress)}));
        QTest::keyClick(web, Qt::Key_Tab);
        QVERIFY(ok->hasFocus());
        // Return on a contact line must not press OK as well and close the dialog.
        QVERIFY(dialog.isVisible());
    }
};

QTEST_MAIN(InfoTest)
#include "test_info.moc"
