/*
 * Drives the options dialog through the main window and checks what it shows, what a save changes
 * and what a failed save leaves behind. Before each test a new sandbox and window are set up; the
 * test then prepares the settings file and calls openOptions, whose body works the dialog in place
 * of the modal loop. Afterwards it compares the window's flags, the bytes of the settings file,
 * the start-up entry and the messages shown. The settings must be written before the dialog opens,
 * since its boxes are compared with them.
 */
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "engine/run/batch_run.h"
#include "shell/app_paths.h"
#include "shell/autostart.h"
#include "tests/support/test_env.h"
#include "tests/support/window_sandbox.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/modal.h"
#include "ui/options_dialog.h"

using namespace pagrove;

using namespace pagrove::test;

namespace {

const QString kWarning = QStringLiteral(
    "「システムトレイ起動」の設定でアプリを終了させるには、システムトレイアイコンで右クリックし「終了」を選んでください。"
    "\r\n\r\nメイン画面を終了してもアプリは終了しません！");
// Differs from what a new registration writes, so an entry left alone can be told from one written
// again.
const QByteArray kStaleEntry = "[Desktop Entry]\nExec=/old/place/pagrove\n";

}  // namespace

class OptionsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<WindowSandbox> m_box;
    // Valid from init() to cleanup(), which destroys the sandbox that owns the window.
    MainWindow* m_window = nullptr;  // the sandbox's

    // Opens the dialog through the main window's "opt" button; body drives it in place of
    // the modal loop.
    void openOptions(const std::function<void(OptionsDialog&)>& body) {
        // Without this flag a click that opened no dialog would pass, because none of the checks
        // in body would have run.
        bool ran = false;
        // A QPointer turns null when its object is destroyed, which lets the last check see that
        // the dialog was deleted and not just hidden.
        QPointer<OptionsDialog> opened;
        // The runner refers to locals of this function and to body, so it is removed again before
        // the function returns.
        setDialogRunner([&](QDialog& dialog) {
            ran = true;
            auto* options = qobject_cast<OptionsDialog*>(&dialog);
            // A failing QVERIFY leaves just this lambda: the test counts as failed, body is
            // skipped, and openOptions goes on.
            QVERIFY(options && options->parentWidget() == m_window);
            opened = options;
            // show() does not block, so body can work the visible dialog. When the lambda returns,
            // the main window carries on as if the modal loop had ended.
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            body(*options);
        });
        // The click is handled before mouseClick returns, so body has finished by the time the
        // runner is removed.
        QTest::mouseClick(named<QPushButton>(*m_window, "Button2"), Qt::LeftButton);
        setDialogRunner(nullptr);
        QVERIFY(ran);
        QVERIFY(!opened);  // released once closed
    }
    // Each entry has the form "title|text", in the order the messages came.
    QStringList shownTexts() const { return m_box->shownTexts(); }

private slots:
    // The tests close windows and dialogs. By default Qt asks the application to quit when the
    // last visible one goes.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() {
        m_box = std::make_unique<WindowSandbox>();
        m_window = &m_box->newWindow();
        // A fixed answer keeps the tests independent of whether the desktop running them has a
        // tray.
        m_window->setTrayProbe([] { return true; });
        QVERIFY(showOnScreen(*m_window));
    }
    // Qt Test calls this after each data row, also after a failed one, so no window or file is
    // carried over to the next.
    void cleanup() { m_box.reset(); }

    void opensWithTheFileValues_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("log");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("startUp");
        QTest::addColumn<bool>("https");
        QTest::addColumn<bool>("offline");
        // The defaults for absent keys: https is on, the other four are off.
        QTest::newRow("no file") << QByteArray() << false << false << false << true << false;
        QTest::newRow("all on") << QByteArray("[OPTION]\nLogOutput=1\nAppStyle=1\nStartUp=1\nhttps=1\noffline=1\n")
                                << true << true << true << true << true;
        // Section and key names are matched whatever their case. StartUp, https and offline are
        // absent here and take their defaults.
        QTest::newRow("mixed, one absent")
            << QByteArray("[option]\nappstyle=1\nLogOutput=0\n") << false << true << false << true << false;
        QTest::newRow("start-up only, https off")
            << QByteArray("[OPTION]\nStartUp=1\nhttps=0\n") << false << false << true << false << false;
    }
    void opensWithTheFileValues() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, log);
        QFETCH(bool, tray);
        QFETCH(bool, startUp);
        QFETCH(bool, https);
        QFETCH(bool, offline);
        // The empty row writes nothing at all, so it tests a missing file and not an empty one.
        if (!settings.isEmpty()) writeBytes(settingsFilePath(), settings);
        // The running flags say the opposite: the dialog must not show them.
        m_window->setLogToFile(!log);
        m_window->setTrayMode(!tray);
        openOptions([&](OptionsDialog& dialog) {
            QCOMPARE(named<QCheckBox>(dialog, "CheckBox2")->isChecked(), log);
            QCOMPARE(named<QCheckBox>(dialog, "CheckBox3")->isChecked(), tray);
            QCOMPARE(named<QCheckBox>(dialog, "CheckBox4")->isChecked(), startUp);
            QCOMPARE(named<QCheckBox>(dialog, "CheckBox5")->isChecked(), https);
            QCOMPARE(named<QCheckBox>(dialog, "CheckBox6")->isChecked(), offline);
            // The dialog keeps the start-up value it was opened with apart from the box. The rows
            // of save() show why it matters: the entry is touched when the box differs from the
            // file's value.
            QCOMPARE(dialog.storedValues().startAtSignIn, startUp);
            dialog.close();
        });
    }

    void titleBarCloseAppliesNothing() {
        // https and offline are left out on purpose of the comparison below: a save would append
        // both keys, so equal bytes prove that none took place.
        const QByteArray settings = "[OPTION]\nLogOutput=0\nAppStyle=0\nStartUp=0\n";
        writeBytes(settingsFilePath(), settings);
        openOptions([](OptionsDialog& dialog) {
            named<QCheckBox>(dialog, "CheckBox2")->setChecked(true);
            named<QCheckBox>(dialog, "CheckBox3")->setChecked(true);
            named<QCheckBox>(dialog, "CheckBox4")->setChecked(true);
            dialog.close();
        });
        QVERIFY(!m_window->logToFile());
        QVERIFY(!m_window->trayMode());
        QCOMPARE(readBytes(settingsFilePath()), settings);
        QVERIFY(!QFile::exists(autostartEntryPath()));
        // Ticking the tray box shows no warning by itself; that comes with the save.
        QVERIFY(m_box->messages.isEmpty());
    }

    // The save: flags, warning, start-up entry created / left alone / removed, the three keys.
    void save_data() {
        // What happens to the entry depends on the change between the file's StartUp and the box,
        // not on what is on disk. Off to on writes it, over an older one if need be; on to off
        // deletes it; an unchanged box leaves it as found, missing or out of date.
        QTest::addColumn<bool>("startUpInFile");
        QTest::addColumn<QString>("entryBefore");  // none, stale
        QTest::addColumn<bool>("log");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("startUp");
        QTest::addColumn<QString>("entryAfter");  // none, stale, new
        QTest::addColumn<bool>("deletionFails");
        QTest::newRow("register") << false << "none" << true << true << true << "new" << false;
        QTest::newRow("register over an existing file") << false << "stale" << false << false << true << "new" << false;
        QTest::newRow("unchanged on, entry deleted by hand")
            << true << "none" << false << true << true << "none" << false;
        QTest::newRow("unchanged on, program moved") << true << "stale" << true << false << true << "stale" << false;
        QTest::newRow("unchanged off, entry present")
            << false << "stale" << false << false << false << "stale" << false;
        QTest::newRow("unregister") << true << "stale" << true << false << false << "none" << false;
        // The deletion has nothing to delete and reports an error, yet the save goes on: the
        // dialog closes and the settings are written as in the other rows.
        QTest::newRow("unregister, entry already gone") << true << "none" << false << true << false << "none" << true;
    }
    void save() {
        QFETCH(bool, startUpInFile);
        QFETCH(QString, entryBefore);
        QFETCH(bool, log);
        QFETCH(bool, tray);
        QFETCH(bool, startUp);
        QFETCH(QString, entryAfter);
        QFETCH(bool, deletionFails);
        // timeout is not the dialog's: it stays as it is.
        writeBytes(settingsFilePath(),
                   QByteArray("[MAIN]\nwidth=600\n[OPTION]\nStartUp=") + (startUpInFile ? "1" : "0") + "\ntimeout=7\n");
        const QString entry = autostartEntryPath();
        if (entryBefore == QStringLiteral("stale")) {
            QVERIFY(QDir().mkpath(autostartFolder()));
            writeBytes(entry, kStaleEntry);
        }
        // Both flags start as the opposite of what is saved, so the values found afterwards must
        // come from the save.
        m_window->setLogToFile(!log);
        m_window->setTrayMode(!tray);

        openOptions([&](OptionsDialog& dialog) {
            named<QCheckBox>(dialog, "CheckBox2")->setChecked(log);
            named<QCheckBox>(dialog, "CheckBox3")->setChecked(tray);
            named<QCheckBox>(dialog, "CheckBox4")->setChecked(startUp);
            named<QPushButton>(dialog, "Button1")->click();
            // The save runs inside click(), so the dialog is already closed here.
            QVERIFY(!dialog.isVisible());
        });

        QCOMPARE(m_window->logToFile(), log);
        QCOMPARE(m_window->trayMode(), tray);
        // The order counts. "unregister, entry already gone" has tray mode on and a failing
        // deletion, and so expects the tray warning first and the error second.
        QStringList expected;
        if (tray) expected << QStringLiteral("警告|") + kWarning;
        if (deletionFails) expected << QStringLiteral("エラー|スタートアップ削除失敗！");
        QCOMPARE(shownTexts(), expected);

        // Read in every case, but used just in the two where an entry must exist.
        const QByteArray entryText = readBytes(entry);
        if (entryAfter == QStringLiteral("none")) QVERIFY(!QFile::exists(entry));
        if (entryAfter == QStringLiteral("stale")) QCOMPARE(entryText, kStaleEntry);
        if (entryAfter == QStringLiteral("new")) {
            // The line breaks on both sides make this match a whole line, so nothing may follow
            // the quoted path.
            QVERIFY(entryText.contains("\nExec=" + quoteExecArgument(executablePath()).toUtf8() + "\n"));
            QVERIFY(entryText.contains("\nPath=" + executableFolder().toUtf8() + "\n"));
        }

        const auto flag = [](bool on) { return QByteArray(on ? "1" : "0"); };
        // A key already in the file is changed in place, and missing ones are appended to the
        // section. StartUp therefore stays ahead of timeout, while LogOutput, AppStyle, https and
        // offline follow it. https becomes 1 because its box was ticked by default.
        QCOMPARE(readBytes(settingsFilePath()), "[MAIN]\nwidth=600\n[OPTION]\nStartUp=" + flag(startUp) +
                                                    "\ntimeout=7\nLogOutput=" + flag(log) + "\nAppStyle=" + flag(tray) +
                                                    "\nhttps=1\noffline=0\n");
    }

    void keysWrittenInOrder() {
        // There is no [OPTION] section yet, so the save has to add it after [MAIN], with all five
        // keys in the order expected below.
        writeBytes(settingsFilePath(), "[MAIN]\nwidth=600\n");
        openOptions([](OptionsDialog& dialog) {
            named<QCheckBox>(dialog, "CheckBox2")->setChecked(true);
            QTest::mouseClick(named<QPushButton>(dialog, "Button1"), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
            // Has to be read inside the body: openOptions checks that the dialog is destroyed by
            // the time it returns.
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        });
        QCOMPARE(readBytes(settingsFilePath()),
                 QByteArray("[MAIN]\nwidth=600\n[OPTION]\nLogOutput=1\nAppStyle=0\nStartUp=0\nhttps=1\noffline=0\n"));
    }

    // https and offline: shown as the file says, written like the other boxes, taken by the
    // running window at once; keys the dialog does not own stay.
    void httpsAndOfflineBoxes() {
        writeBytes(settingsFilePath(), "[OPTION]\nhttps=0\ntimeout=7\n");
        openOptions([](OptionsDialog& dialog) {
            QVERIFY(!named<QCheckBox>(dialog, "CheckBox5")->isChecked());
            QVERIFY(!named<QCheckBox>(dialog, "CheckBox6")->isChecked());
            named<QCheckBox>(dialog, "CheckBox6")->setChecked(true);
            QTest::mouseClick(named<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        });
        // https was in the file and keeps its place and value; the four missing keys come after
        // timeout, with offline last.
        QCOMPARE(readBytes(settingsFilePath()),
                 QByteArray("[OPTION]\nhttps=0\ntimeout=7\nLogOutput=0\nAppStyle=0\nStartUp=0\noffline=1\n"));
        QVERIFY(!m_window->batchRun().http().httpsEnabled());
        QVERIFY(m_window->batchRun().offlineImages());

        // The second dialog starts from the file the first one saved. Both boxes now go the other
        // way, so each setting is seen to switch on as well as off.
        openOptions([](OptionsDialog& dialog) {
            named<QCheckBox>(dialog, "CheckBox5")->setChecked(true);
            named<QCheckBox>(dialog, "CheckBox6")->setChecked(false);
            QTest::mouseClick(named<QPushButton>(dialog, "Button1"), Qt::LeftButton);
        });
        QVERIFY(readBytes(settingsFilePath()).contains("\nhttps=1\n"));
        QVERIFY(m_window->batchRun().http().httpsEnabled());
        QVERIFY(!m_window->batchRun().offlineImages());
    }

    // Every caption fits, the boxes stand one under the other, and the line and the button
    // come after the last box, inside the dialog.
    void layoutFits() {
        openOptions([](OptionsDialog& dialog) {
            const QList<QCheckBox*> boxes = {
                named<QCheckBox>(dialog, "CheckBox2"), named<QCheckBox>(dialog, "CheckBox3"),
                named<QCheckBox>(dialog, "CheckBox4"), named<QCheckBox>(dialog, "CheckBox5"),
                named<QCheckBox>(dialog, "CheckBox6")};
            for (int i = 0; i < boxes.size(); ++i) {
                QCheckBox* box = boxes[i];
                // sizeHint() is the width the box needs for its caption in the current font;
                // anything less would cut the text.
                QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->text()));
                // geometry() is relative to the parent widget, so this comparison relies on the
                // boxes being direct children of the dialog.
                QVERIFY(dialog.rect().contains(box->geometry()));
                // QRect::bottom() is the last row inside the rectangle. A box at y 10 with height
                // 20 has bottom 29, so the next one may start at 30.
                if (i > 0) QVERIFY(box->y() > boxes[i - 1]->geometry().bottom());
            }
            const QWidget* line = named<QWidget>(dialog, "Bevel1");
            const QWidget* button = named<QWidget>(dialog, "Button1");
            QVERIFY(line->y() > boxes.last()->geometry().bottom());
            QVERIFY(button->y() > line->geometry().bottom());
            QVERIFY(dialog.rect().contains(button->geometry()));
            // Equal limits mean that the user cannot resize the dialog.
            QVERIFY(dialog.minimumSize() == dialog.maximumSize());
            dialog.close();
        });
    }

    // A failure ends the save in the default error box; the dialog stays open.
    void failureKeepsTheDialogOpen_data() {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("message");
        // %1 stands for the sandbox folder, filled in when the messages are compared. The final
        // full stop is the one the default error box adds.
        QTest::newRow("settings file") << QStringLiteral("settings")
                                       << QStringLiteral("%1/Pagrove.ini に書き込めません.");
        QTest::newRow("autostart folder")
            << QStringLiteral("autostart") << QStringLiteral("%1/config/autostart を作成できません.");
    }
    void failureKeepsTheDialogOpen() {
        QFETCH(QString, blocked);
        QFETCH(QString, message);
        // Each row puts the wrong kind of item in the way: a folder where the settings file
        // belongs, or a file where the config folder belongs. Unlike withdrawn permissions, this
        // stops a process running as root too.
        if (blocked == QStringLiteral("settings"))
            QVERIFY(QDir().mkdir(settingsFilePath()));
        else
            writeBytes(m_box->folder() + QStringLiteral("/config"), "a file where the folder would go");
        openOptions([](OptionsDialog& dialog) {
            named<QCheckBox>(dialog, "CheckBox2")->setChecked(true);
            named<QCheckBox>(dialog, "CheckBox4")->setChecked(true);
            QTest::mouseClick(named<QPushButton>(dialog, "Button1"), Qt::LeftButton);
            // The save failed, so the dialog is still open and the body has to close it itself.
            QVERIFY(dialog.isVisible());
            dialog.close();
        });
        // One message and no more, titled with the program's name and not "エラー" as in a box shown
        // by kind.
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("Pagrove|") + message.arg(m_box->folder())});
        QVERIFY(m_window->logToFile());  // applied before the failure
        // The start-up entry is dealt with before the settings file, so a failure there leaves the
        // file unwritten. The flag checked above is not rolled back.
        if (blocked == QStringLiteral("autostart")) QVERIFY(!QFile::exists(settingsFilePath()));
    }

    // Tray mode saved on: the very next close hides the window into the tray.
    void trayModeTakesEffectAtTheNextClose() {
        m_window->setTrayProbe([] { return true; });
        openOptions([](OptionsDialog& dialog) {
            named<QCheckBox>(dialog, "CheckBox3")->setChecked(true);
            named<QPushButton>(dialog, "Button1")->click();
        });
        m_window->close();
        QVERIFY(!m_window->isVisible());
        QVERIFY(named<QSystemTrayIcon>(*m_window, "TrayIcon1")->isVisible());
        // A close that ends the program writes the [MAIN] section. Its absence shows that this one
        // merely hid the window.
        QVERIFY(!readBytes(settingsFilePath()).contains("[MAIN]"));
    }

    // Without a tray the warning says what a close will do, and the log says it once however
    // often the options are saved; the close then ends the program.
    void trayModeWithoutATraySaysSo() {
        // Replaces the probe set in init(), before the dialog and the close ask for it.
        m_window->setTrayProbe([] { return false; });
        // The second round saves with tray mode already on, which must show the box again but add
        // no second log line.
        for (int save = 0; save < 2; ++save) {
            openOptions([](OptionsDialog& dialog) {
                named<QCheckBox>(dialog, "CheckBox3")->setChecked(true);
                named<QPushButton>(dialog, "Button1")->click();
            });
        }
        const QString warning =
            "システムトレイが見つからないため、「システムトレイで起動する」は働きません。"
            "メイン画面を閉じるとアプリは終了します。";
        QCOMPARE(shownTexts(), (QStringList{"警告|" + warning, "警告|" + warning}));
        QCOMPARE(m_window->logLines(), QStringList{warning});
        m_window->close();
        QVERIFY(!m_window->isVisible());
        QVERIFY(!named<QSystemTrayIcon>(*m_window, "TrayIcon1")->isVisible());
        QVERIFY(readBytes(settingsFilePath()).contains("[MAIN]"));  // closed for good, settings saved
    }
};

QTEST_MAIN(OptionsTest)
#include "test_options.moc"
