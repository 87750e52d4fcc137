/*
 * Drives the main window as a user would and checks its controls, its log and the settings file it
 * reads and writes. Each test has its own WindowSandbox, which supplies the settings path and
 * collects message boxes in a list instead of waiting for an answer. A test that needs stored
 * settings writes the file before start(), which loads it; close() saves it. Windows are put on
 * screen where focus, mouse clicks, scrolling or closing matter, and are otherwise just started.
 * The folder picker, the program starter and the tray probe are replaced by lambdas.
 */
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTranslator>

#include "shell/app_paths.h"
#include "tests/support/test_env.h"
#include "tests/support/window_sandbox.h"
#include "ui/about_dialog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/options_dialog.h"
#include "ui/toolkit_texts.h"

using pagrove::MainWindow;
using namespace pagrove::test;

namespace {

// Labels and check boxes show their whole text and lie inside their parent; no label
// covers another control beside it.
void expectTextsFit(const QWidget& window) {
    // Applies style and fonts to the window and its children first; size hints taken earlier could
    // belong to another font.
    window.ensurePolished();
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (!qobject_cast<const QLabel*>(control) && !qobject_cast<const QCheckBox*>(control)) continue;
        // Not isVisible(): the dialogs passed in by textsFit() are never shown, so that test would
        // skip all their controls and check nothing.
        if (control->isHidden()) continue;
        const QString where = control->objectName() + QLatin1Char(' ') + control->property("text").toString();
        // A failed check returns from this helper alone; the caller goes on with its next window
        // and the test still counts as failed.
        QVERIFY2(control->width() >= control->sizeHint().width(), qPrintable(where));
        QVERIFY2(control->parentWidget()->rect().contains(control->geometry()), qPrintable(where));
        const auto* label = qobject_cast<const QLabel*>(control);
        if (!label || label->text().isEmpty()) continue;
        for (const QWidget* sibling : control->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Frames drawn around a group of controls are meant to lie under them.
            const bool surround =
                sibling->metaObject() == &QFrame::staticMetaObject || qobject_cast<const QGroupBox*>(sibling);
            // The surround test compares the exact class, because QLabel, QPlainTextEdit and
            // QScrollArea derive from QFrame and a cast would exempt them too.
            if (sibling == control || sibling->isHidden() || surround) continue;
            QVERIFY2(!control->geometry().intersects(sibling->geometry()),
                     qPrintable(where + QStringLiteral(" covers ") + sibling->objectName()));
        }
    }
}

// The whole file, byte for byte, that closeWritesEveryKeyInOrder() must produce from an empty
// folder: defaults everywhere except slot 3, which is filled in, and slot 10, whose file name is
// cleared. Line ends are CRLF and the text is UTF-8.
QByteArray expectedFirstSave() {
    QByteArray text = "[MAIN]\r\nheight=600\r\nwidth=600\r\nmemo=1\r\nlabel=↑隠す↑\r\n[OnOff]\r\n";
    for (int n = 1; n <= 10; ++n) text += QString::asprintf("%02d=%d\r\n", n, n == 3 ? 1 : 0).toUtf8();
    for (int n = 1; n <= 10; ++n) {
        text += QString::asprintf("[%02d]\r\n", n).toUtf8();
        text += n == 3 ? "URL=http://example.test/a b\r\nSavePath=/tmp/x\r\n" : "URL=\r\nSavePath=\r\n";
        // A cleared name is still written as a key with nothing after the equals sign, so that
        // loading can tell it from a missing key. Slot 9 gives FileName=index09.html.
        text += n == 10 ? QByteArray("FileName=\r\n") : QString::asprintf("FileName=index%02d.html\r\n", n).toUtf8();
        text += QString::asprintf("GetImage=%d\r\n", n == 3 ? 1 : 0).toUtf8();
    }
    return text;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowSandbox> m_box;
    // Valid only between init() and cleanup(), since it asks the sandbox.
    QString iniPath() const { return m_box->settingsPath(); }

private slots:
    void init() { m_box = std::make_unique<WindowSandbox>(); }
    // The windows are locals of the test functions, so they are gone before their sandbox is.
    void cleanup() { m_box.reset(); }

    void defaultsWithoutFileAndNoFileCreated() {
        MainWindow w;
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        QCOMPARE(w.outerSize(), QSize(600, 600));
        // The window is never shown in this test, so isVisible() would be false here whatever the
        // setting; isHidden() tells whether the log itself was folded away.
        QVERIFY(!named<QPlainTextEdit>(w, "Memo1")->isHidden());
        QCOMPARE(named<QPushButton>(w, "Button1")->text(), QStringLiteral("↑隠す↑"));
        for (int n = 1; n <= 10; ++n) {
            QVERIFY(!w.mainSwitch(n)->isChecked());
            QVERIFY(!w.imageSwitch(n)->isChecked());
            QVERIFY(w.urlField(n)->text().isEmpty());
            QVERIFY(w.saveFolderField(n)->text().isEmpty());
            // The number is padded to two digits: index01.html for slot 1, index10.html for slot
            // 10.
            QCOMPARE(w.fileNameField(n)->text(), QStringLiteral("index%1.html").arg(n, 2, 10, QLatin1Char('0')));
            QVERIFY(!w.urlField(n)->isEnabled());  // rows synchronised at start
        }
        QVERIFY(!w.logToFile());
        QVERIFY(!w.trayMode());
        QVERIFY(w.showsAtStart());
        // Starting reads the settings but must not write them; the file appears when the window
        // closes.
        QVERIFY(!QFile::exists(iniPath()));
        QVERIFY(m_box->messages.isEmpty());
        // The icon files made from ui/icons/pagrove.svg are in the program's resources.
        QCOMPARE(w.windowIcon().pixmap(48, 48).size(), QSize(48, 48));
        // QIcon::pixmap() may return less than the size asked for but does not enlarge, so an
        // exact match shows that an image this large is there.
        QCOMPARE(w.windowIcon().pixmap(256, 256).size(), QSize(256, 256));
    }

    void closeWritesEveryKeyInOrder() {
        {
            // The first window lives in its own block, so it is closed and destroyed before the
            // second one reads the file.
            MainWindow w;
            QVERIFY(startOnScreen(w));
            w.mainSwitch(3)->click();
            w.urlField(3)->setText(QStringLiteral("http://example.test/a b"));
            w.saveFolderField(3)->setText(QStringLiteral("/tmp/x"));
            w.imageSwitch(3)->setChecked(true);
            w.fileNameField(10)->clear();
            // close() returns true when the window accepts it, which here includes having saved
            // the settings.
            QVERIFY(w.close());
        }
        QCOMPARE(readBytes(iniPath()), expectedFirstSave());

        // The same file is read back: the switch of slot 3 must also enable its row at start,
        // while row 4 stays disabled.
        MainWindow again;
        QVERIFY(again.start({QStringLiteral("pagrove")}));
        QVERIFY(again.mainSwitch(3)->isChecked());
        QVERIFY(again.urlField(3)->isEnabled());
        QVERIFY(!again.urlField(4)->isEnabled());
        QCOMPARE(again.urlField(3)->text(), QStringLiteral("http://example.test/a b"));
        QVERIFY(again.imageSwitch(3)->isChecked());
        QCOMPARE(again.fileNameField(10)->text(), QString());  // an empty value is not the default
    }

    void closeKeepsOptionSectionAndForeignLines() {
        // A file without the sections the window saves: its comment and its option section must
        // survive unchanged, and the new sections go after them.
        writeBytes(iniPath(), "; kept\r\n[OPTION]\r\nLogOutput=1\r\nAppStyle=0\r\nStartUp=1\r\n");
        {
            MainWindow w;
            QVERIFY(w.start({QStringLiteral("pagrove")}));
            QVERIFY(w.logToFile());
            w.show();
            QVERIFY(w.close());
        }
        const QByteArray saved = readBytes(iniPath());
        QVERIFY(saved.startsWith("; kept\r\n[OPTION]\r\nLogOutput=1\r\nAppStyle=0\r\nStartUp=1\r\n[MAIN]\r\n"));
        // The option section is kept where it stood and not written a second time.
        QCOMPARE(saved.count("[OPTION]"), 1);
    }

    void loadAppliesStoredValues() {
        // Values in unusual forms, with plain LF line ends. The width is hexadecimal: 0x258 is
        // 2*256 + 5*16 + 8 = 600. A switch stored as 2 counts as on, and blanks and quotes around
        // the address are dropped. The caption contradicts memo=0 on purpose, to show that loading
        // takes each key by itself.
        writeBytes(iniPath(),
                   "[MAIN]\nheight=483\nwidth=0x258\nmemo=0\nlabel=↑隠す↑\n[OnOff]\n10=2\n"
                   "[10]\nURL=  \"http://h/x\"  \nGetImage=true\n");
        MainWindow w;
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        QCOMPARE(w.outerSize(), QSize(600, 483));
        QVERIFY(named<QPlainTextEdit>(w, "Memo1")->isHidden());
        QCOMPARE(named<QPushButton>(w, "Button1")->text(),
                 QStringLiteral("↑隠す↑"));  // loaded as written, not reconciled
        QVERIFY(w.mainSwitch(10)->isChecked());
        QVERIFY(w.urlField(10)->isEnabled());
        QCOMPARE(w.urlField(10)->text(), QStringLiteral("http://h/x"));
        QVERIFY(!w.imageSwitch(10)->isChecked());  // "true" is not a number: default off
    }

    void unwritableFolderKeepsWindowOpen() {
        // A plain file stands where the folder should be, so the settings file cannot be created
        // under it. Unlike permission bits, this also holds when the tests run as root.
        const QString notAFolder = m_box->filePath(QStringLiteral("plain-file"));
        writeBytes(notAFolder, "x");
        pagrove::setExecutableFolderOverride(notAFolder);
        MainWindow w;
        QVERIFY(startOnScreen(w));
        // A failed save refuses the close, so the user's entries are not lost with the window; one
        // message names the path.
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QCOMPARE(m_box->messages.size(), 1);
        QCOMPARE(m_box->messages[0].title, QStringLiteral("Pagrove"));
        QCOMPARE(m_box->messages[0].text, notAFolder + QStringLiteral("/Pagrove.ini に書き込めません."));
        QFile::remove(notAFolder);
    }

    void rowNamesForFirstAndLastRow() {
        MainWindow w;
        // Names follow from the row number n: the edits are 3n-2, 3n-1 and 3n, one button has n in
        // two digits, and the other button and the image switch have 100n. Row 10 gives Edit28 to
        // Edit30, Button10, Button1000 and CheckBox1000. Button01 is therefore a row's button,
        // while Button1 is the details toggle.
        const QStringList row1{"CheckBox1", "Edit1", "Edit2", "Edit3", "Button01", "Button100", "CheckBox100"};
        const QStringList row10{"CheckBox10", "Edit28", "Edit29", "Edit30", "Button10", "Button1000", "CheckBox1000"};
        for (const QStringList& names : {row1, row10}) {
            for (const QString& name : names) QVERIFY2(w.findChild<QWidget*>(name), qPrintable(name));
        }
        QCOMPARE(w.findChild<QGroupBox*>(QStringLiteral("GroupBox10"))->title(), QStringLiteral("10"));
        // This window was constructed but not started, so the caption is the folded one; start()
        // replaces it with the stored or default caption.
        QCOMPARE(w.findChild<QPushButton*>(QStringLiteral("Button1"))->text(), QStringLiteral("↓詳細↓"));
        QCOMPARE(w.findChild<QWidget*>(QStringLiteral("Edit28"))->parentWidget()->objectName(),
                 QStringLiteral("GroupBox10"));
        // The scroll range is fixed at 1115 high and wide enough for the boxes' right border,
        // with no horizontal scrolling.
        QVERIFY(showOnScreen(w));
        const QScrollArea* slotArea = named<QScrollArea>(w, "ScrollBox1");
        const QWidget* box10 = named<QGroupBox>(w, "GroupBox10");
        QCOMPARE(slotArea->widget()->height(), 1115);
        // The box ends at 995 + 110 = 1105, which leaves 10 pixels of the scrolled height below
        // it.
        QCOMPARE(box10->geometry(), QRect(3, 995, 540, 110));
        QVERIFY(slotArea->widget()->rect().contains(box10->geometry()));
        // Content no wider than the viewport is what keeps the horizontal scroll bar away.
        QVERIFY(slotArea->widget()->width() <= slotArea->viewport()->width());
        const QWidget* switch10 = named<QCheckBox>(w, "CheckBox10");
        QCOMPARE(switch10->x(), 520);
        QVERIFY(named<QGroupBox>(w, "GroupBox11")->contentsRect().contains(switch10->geometry()));
    }

    void mainSwitchTogglesOnlyItsRow_data() {
        QTest::addColumn<int>("num");
        QTest::newRow("row 1") << 1;
        QTest::newRow("row 10") << 10;
    }
    void mainSwitchTogglesOnlyItsRow() {
        QFETCH(int, num);
        MainWindow w;
        QVERIFY(startOnScreen(w));
        // Entered while the row is still off; the checks at the end show that switching on and off
        // again does not clear it.
        w.urlField(num)->setText(QStringLiteral("kept"));
        // The main switch is left out, since it has to stay usable while its row is off. The three
        // edits come first, which the colour check below relies on.
        const auto rowControls = [&](int n) {
            return QList<QWidget*>{w.urlField(n),
                                   w.saveFolderField(n),
                                   w.fileNameField(n),
                                   w.findChild<QWidget*>(QStringLiteral("Button%1").arg(n, 2, 10, QLatin1Char('0'))),
                                   w.findChild<QWidget*>(QStringLiteral("Button%1").arg(100 * n)),
                                   w.imageSwitch(n)};
        };
        // A direct neighbour, where a row number wrong by one would show: row 2 for row 1, row 9
        // for row 10.
        const int other = num == 1 ? 2 : 9;
        // Disabled edits take the button colour as their background, enabled ones are white.
        const QColor buttonFace = w.palette().color(QPalette::Button);

        QTest::mouseClick(w.mainSwitch(num), Qt::LeftButton);
        for (QWidget* c : rowControls(num)) QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
        for (QWidget* c : rowControls(other)) QVERIFY(!c->isEnabled());
        QCOMPARE(w.urlField(num)->palette().color(QPalette::Base), QColor(255, 255, 255));
        w.imageSwitch(num)->setChecked(true);

        QTest::mouseClick(w.mainSwitch(num), Qt::LeftButton);
        for (QWidget* c : rowControls(num)) QVERIFY(!c->isEnabled());
        for (int i = 0; i < 3; ++i) QCOMPARE(rowControls(num)[i]->palette().color(QPalette::Base), buttonFace);
        QCOMPARE(w.urlField(num)->text(), QStringLiteral("kept"));
        QVERIFY(w.imageSwitch(num)->isChecked());
        // The group box itself stays enabled; the controls in it are switched one by one.
        QVERIFY(w.findChild<QWidget*>(QStringLiteral("GroupBox%1").arg(num))->isEnabled());
    }

    void detailsToggle_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("newCaption");
        QTest::addColumn<bool>("memoShown");
        QTest::newRow("collapsed opens") << "↓詳細↓" << 600 << "↑隠す↑" << true;
        QTest::newRow("expanded closes") << "↑隠す↑" << 483 << "↓詳細↓" << false;
        // The caption decides the direction: the collapsed caption opens the log, and any other
        // text folds it away.
        QTest::newRow("any other caption closes") << "xyz" << 483 << "↓詳細↓" << false;
    }
    void detailsToggle() {
        QFETCH(QString, caption);
        QFETCH(int, height);
        QFETCH(QString, newCaption);
        QFETCH(bool, memoShown);
        MainWindow w;
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        // A height that is neither 483 nor 600, so both directions have to set it. The width of
        // 640 differs from the default and must be kept.
        w.setOuterSize(640, 550);
        named<QPushButton>(w, "Button1")->setText(caption);
        named<QPushButton>(w, "Button1")->click();
        QCOMPARE(w.outerSize(), QSize(640, height));
        QCOMPARE(named<QPushButton>(w, "Button1")->text(), newCaption);
        QCOMPARE(!named<QPlainTextEdit>(w, "Memo1")->isHidden(), memoShown);
        // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the edge below
        // it.
        QCOMPARE(named<QProgressBar>(w, "ProgressBar1")->geometry().bottom() + 1,
                 w.height() - 4);  // the bars follow the bottom edge
        // The toggle stays at the same place at both heights; the space gained or lost lies below
        // it.
        QCOMPARE(named<QPushButton>(w, "Button1")->geometry().top(), 388);
    }

    void browseFillsOrKeepsFolder() {
        MainWindow w;
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        std::optional<QString> answer = QStringLiteral("/srv/pages");
        // The lambda holds answer by reference, so the reset() further down turns the next pick
        // into a cancelled one.
        w.setFolderPicker([&] { return answer; });
        // The row must be on first, because click() does nothing on a disabled button.
        w.mainSwitch(7)->click();
        w.saveFolderField(7)->setText(QStringLiteral("old"));
        named<QPushButton>(w, "Button07")->click();
        QCOMPARE(w.saveFolderField(7)->text(), QStringLiteral("/srv/pages"));
        QCOMPARE(w.saveFolderField(6)->text(), QString());
        answer.reset();
        // A cancelled pick leaves the folder as it was instead of emptying it.
        named<QPushButton>(w, "Button07")->click();
        QCOMPARE(w.saveFolderField(7)->text(), QStringLiteral("/srv/pages"));
    }

    void confirmStartsBrowserWithTextUnchanged() {
        MainWindow w;
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        QStringList started;
        // Program and arguments go into one flat list, so the comparisons below also prove a
        // single start with a single argument.
        w.setProgramStarter(
            [&](const QString& program, const QStringList& arguments) { started << program << arguments; });
        w.mainSwitch(1)->click();
        w.mainSwitch(10)->click();
        // Text in the neighbouring row, which the confirm button of row 10 must not pick up.
        w.urlField(9)->setText(QStringLiteral("http://other/"));
        // Blanks, a semicolon and a dollar sign must reach the program as one untouched argument,
        // neither trimmed nor split nor expanded by a shell.
        w.urlField(10)->setText(QStringLiteral("  http://h/;rm -rf $HOME  "));
        named<QPushButton>(w, "Button1000")->click();
        QCOMPARE(started, (QStringList{"xdg-open", "  http://h/;rm -rf $HOME  "}));
        started.clear();
        named<QPushButton>(w, "Button100")->click();
        // An empty address is still passed on, as an empty argument.
        QCOMPARE(started, (QStringList{"xdg-open", ""}));
    }

    // Without xdg-open (xdg-utils not installed) the confirm button says so.
    void browserThatCannotStartIsReported() {
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        // With an empty folder as the whole search path, xdg-open cannot be found, whether or not
        // it is installed.
        qputenv("PATH", empty.path().toUtf8());
        MainWindow w;
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        w.mainSwitch(2)->click();
        w.urlField(2)->setText(QStringLiteral("http://example.test/"));
        named<QPushButton>(w, "Button200")->click();
        // Put back before the comparisons, since a failing one returns at once and would leave
        // later tests without a search path.
        qputenv("PATH", path);
        QCOMPARE(m_box->messages.size(), 1);
        QCOMPARE(m_box->messages.at(0).title, QStringLiteral("エラー"));
        QCOMPARE(m_box->messages.at(0).text, pagrove::AboutDialog::kBrowserFailed);
    }

    void logLinesReachMemoWhenItShows() {
        MainWindow w;
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        // Appended before the window is on screen. The five entries include two empty ones at the
        // start, and all of them must be in the log view once it shows.
        for (const char* line : {"", "", "a", "", "b"}) w.appendLog(QString::fromUtf8(line));
        QVERIFY(showOnScreen(w));
        QCOMPARE(named<QPlainTextEdit>(w, "Memo1")->toPlainText(), QStringLiteral("\n\na\n\nb"));
        w.appendLog(QStringLiteral("c"));
        // Read without the event loop turning in between: a visible log shows a new line at once.
        QCOMPARE(named<QPlainTextEdit>(w, "Memo1")->toPlainText(), QStringLiteral("\n\na\n\nb\nc"));

        w.clearLog();
        // An empty first line is easily lost, because a cleared document already consists of one
        // empty block. The result must be an empty line and then x, not x alone.
        w.appendLog(QString());
        w.appendLog(QStringLiteral("x"));
        QCOMPARE(named<QPlainTextEdit>(w, "Memo1")->toPlainText(), QStringLiteral("\nx"));
        named<QPushButton>(w, "Button1")->click();  // folds the log away
        QVERIFY(named<QPlainTextEdit>(w, "Memo1")->isHidden());
        // Lines added while the log is folded away must appear when it opens again, in order and
        // including the empty one at the end.
        w.appendLog(QStringLiteral("y"));
        w.appendLog(QString());
        named<QPushButton>(w, "Button1")->click();
        QCOMPARE(named<QPlainTextEdit>(w, "Memo1")->toPlainText(), QStringLiteral("\nx\ny\n"));
        // Four entries make four blocks; the last is empty and shows in the plain text as the
        // closing line break.
        QCOMPARE(named<QPlainTextEdit>(w, "Memo1")->document()->blockCount(), 4);
        QCOMPARE(w.logLines(), (QStringList{"", "x", "y", ""}));
    }

    void textsFit() {
        MainWindow w;
        QVERIFY(startOnScreen(w));
        expectTextsFit(w);
        pagrove::OptionsDialog options({}, &w);
        expectTextsFit(options);
        pagrove::AboutDialog about(&w);
        // Two digits in each number make a wide version line, so the fit is not tested with a
        // short one.
        about.setVersionLine(QStringLiteral("Version 10.20.30.40"));
        expectTextsFit(about);
        // The title's letters end above the version line.
        const QLabel* title = named<QLabel>(about, "Label1");
        QVERIFY(title->y() + title->fontMetrics().ascent() + title->fontMetrics().descent() / 2 <=
                named<QLabel>(about, "Label2")->y());
    }

    void hintsInheritTheWindowHint_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        // Controls without a hint of their own take the window's. The first five rows check this,
        // and the others have their own text.
        const QString window = QStringLiteral("ブラウザを起動します");
        QTest::newRow("main switch") << "CheckBox4" << window;
        QTest::newRow("image switch") << "CheckBox400" << window;
        QTest::newRow("browse") << "Button04" << window;
        QTest::newRow("details toggle") << "Button1" << window;
        QTest::newRow("log") << "Memo1" << window;
        QTest::newRow("confirm") << "Button400"
                                 << "ブラウザ起動";
        QTest::newRow("url") << "Edit10"
                             << "ダウンロードするURLを入力してください";
        QTest::newRow("folder")
            << "Edit11"
            << "ダウンロードしたファイルを保存するフォルダを指定してください。　末尾の/は不要です。";
        QTest::newRow("download") << "BitBtn1"
                                  << "ダウンロードを実行します。";
        QTest::newRow("opt") << "Button2"
                             << "設定";
        QTest::newRow("info") << "Button3"
                              << "バージョン情報";
    }
    void hintsInheritTheWindowHint() {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        MainWindow w;
        QWidget* c = w.findChild<QWidget*>(name);
        QVERIFY(c);
        // The window is not started, so the hints have to be in place once it is constructed.
        QCOMPARE(MainWindow::effectiveHint(c), hint);
    }

    // Tab walks the window as it reads, top to bottom and left to right; the slot area is no
    // stop of its own, and the focused row scrolls into view.
    void tabOrderFollowsTheScreen() {
        MainWindow w;
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        // Tab passes over disabled controls, so a row left off would be missing from the walk.
        for (int n = 1; n <= 10; ++n) w.mainSwitch(n)->click();  // every row enabled
        QVERIFY(showOnScreen(w));
        QStringList expected{"BitBtn1", "Button2", "Button3"};
        for (int n = 1; n <= 10; ++n) expected << QStringLiteral("CheckBox%1").arg(n);
        // Six stops in each row; row 1 gives Edit1, Button100, Edit2, Button01, Edit3,
        // CheckBox100. With 3 buttons, 10 main switches, 60 row controls, the toggle and the log,
        // the list has 75 entries.
        for (int n = 1; n <= 10; ++n)
            expected << QStringLiteral("Edit%1").arg(3 * n - 2) << QStringLiteral("Button%1").arg(100 * n)
                     << QStringLiteral("Edit%1").arg(3 * n - 1) << QString::asprintf("Button%02d", n)
                     << QStringLiteral("Edit%1").arg(3 * n) << QStringLiteral("CheckBox%1").arg(100 * n);
        expected << "Button1"
                 << "Memo1";
        named<QPushButton>(w, "BitBtn1")->setFocus();
        QStringList seen{QApplication::focusWidget()->objectName()};
        auto* area = named<QScrollArea>(w, "ScrollBox1");
        // Starts at 1 because the first entry is the button focused above; 74 presses of Tab reach
        // the log.
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            seen << focused->objectName();
            if (area->widget()->isAncestorOf(focused)) {
                const QRect shown = area->viewport()->rect();
                // Mapped to the viewport, so the position includes how far the area has scrolled.
                // The control must be wholly in view, not merely touched.
                const QRect at(focused->mapTo(area->viewport(), QPoint(0, 0)), focused->size());
                QVERIFY2(shown.contains(at), qPrintable(focused->objectName()));
            }
        }
        QCOMPARE(seen, expected);
        QCOMPARE(area->focusPolicy(), Qt::NoFocus);
    }

    // Return and keypad Enter on the focused download button start a run, as Space does.
    void enterOnTheDownloadButtonStartsARun_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        // A keypad key carries the keypad modifier in a real event, and a handler that accepts no
        // modifiers at all would miss it.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    }
    void enterOnTheDownloadButtonStartsARun() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        MainWindow w;
        QVERIFY(startOnScreen(w));
        auto* button = named<QPushButton>(w, "BitBtn1");
        button->setFocus();
        // Slot 1 on, with no save folder: the run refuses it with a message box.
        w.mainSwitch(1)->click();
        // The address is filled in so that the folder is what the run objects to; it stops there,
        // before any transfer.
        w.urlField(1)->setText(QStringLiteral("http://127.0.0.1:9/"));
        QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(m_box->messages.size(), 1);
        QCOMPARE(m_box->messages.at(0).text, QStringLiteral("保存フォルダが見つかりません。\r\n[1] （空欄）"));
        // The message comes while the run is still under way, so its end is awaited before the
        // focus is checked.
        QTRY_VERIFY(!w.isRunning());
        QVERIFY(button->hasFocus());  // back where it was once the run is over
    }

    // Fixed size everywhere: no maximise button on the main window, close only on the dialogs.
    void windowFlags() {
        MainWindow w;
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        const Qt::WindowFlags main = w.windowFlags();
        QVERIFY(!(main & Qt::WindowMaximizeButtonHint));
        QVERIFY(main & Qt::WindowMinimizeButtonHint);
        QVERIFY(main & Qt::WindowCloseButtonHint);
        // Equal minimum and maximum sizes are what fix the window's size.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        pagrove::OptionsDialog options({}, &w);
        pagrove::AboutDialog about(&w);
        // The element type is spelled out because the two pointers have different classes and no
        // common type would be deduced.
        for (const QWidget* dialog : std::initializer_list<const QWidget*>{&options, &about}) {
            const Qt::WindowFlags flags = dialog->windowFlags();
            QVERIFY2(!(flags & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)),
                     qPrintable(dialog->objectName()));
            QVERIFY(flags & Qt::WindowCloseButtonHint);
            QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
            QCOMPARE(dialog->parentWidget(), &w);  // transient for the main window
        }
    }

    // Ctrl+End and Ctrl+Home move through the read-only log.
    void logTakesTheKeyboard() {
        MainWindow w;
        QVERIFY(startOnScreen(w));
        // Enough lines to overflow the view; blocks count from 0, so the last one is number 199.
        for (int i = 0; i < 200; ++i) w.appendLog(QStringLiteral("line %1").arg(i));
        auto* log = named<QPlainTextEdit>(w, "Memo1");
        log->setFocus();
        QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(log->textCursor().blockNumber(), 0);
        QTest::keyClick(log, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(log->textCursor().blockNumber(), 199);
        QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
        QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(log->verticalScrollBar()->value(), 0);
    }

    // At start the keyboard is in slot 1's address, or on its main switch while the row is
    // off: never on the download button, where Enter would run every slot unseen.
    void slot1TakesTheKeyboardAtStart_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("focused");
        QTest::newRow("slot 1 on") << QByteArray("[OnOff]\n01=1\n") << "Edit1";
        QTest::newRow("slot 1 off") << QByteArray("[OnOff]\n01=0\n") << "CheckBox1";
    }
    void slot1TakesTheKeyboardAtStart() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, focused);
        // Written before the window starts, since the row's stored switch decides where the focus
        // goes.
        writeBytes(iniPath(), ini);
        MainWindow w;
        QVERIFY(startOnScreen(w));
        QApplication::setActiveWindow(&w);
        // The application has no focus widget until the window is active, which may take some
        // turns of the event loop.
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        QVERIFY(w.testAttribute(Qt::WA_KeyboardFocusChange));  // the focus frame is drawn
        QTest::mouseClick(named<QLabel>(w, "Image1"), Qt::LeftButton);
        QVERIFY(!w.testAttribute(Qt::WA_KeyboardFocusChange));  // until the mouse is used
    }

    // New lines are followed whenever the view stands at the end, also after the keyboard took
    // it to the start and back; a view left elsewhere stays where it is.
    void logFollowsNewLinesAtItsEnd() {
        MainWindow w;
        QVERIFY(startOnScreen(w));
        auto* log = named<QPlainTextEdit>(w, "Memo1");
        QScrollBar* bar = log->verticalScrollBar();
        // Adds blocks of unequal height: long lines that wrap, an empty one at each multiple of 7
        // and a short one at each multiple of 11. The first call gives 200 + 29 + 19 = 248 blocks.
        // Following the end by a fixed line height would fail here.
        const auto add = [&w](int from, int count) {
            for (int i = from; i < from + count; ++i) {
                w.appendLog(QStringLiteral("a long line %1 that wraps in the log view: ").arg(i).repeated(3));
                if (i % 7 == 0) w.appendLog(QString());
                if (i % 11 == 0) w.appendLog(QStringLiteral("short"));
            }
        };
        add(0, 200);
        QCOMPARE(bar->value(), bar->maximum());
        log->setFocus();
        QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
        add(200, 20);
        // The view was left at the start, so the new lines must not pull it down.
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(log, Qt::Key_End, Qt::ControlModifier);
        for (int round = 0; round < 3; ++round) {
            // Several rounds, starting at 220, 240 and 260, since following once could still lose
            // the end at the next addition.
            add(220 + 20 * round, 20);
            QCOMPARE(bar->value(), bar->maximum());
            // The scroll bar at its maximum does not by itself prove that the last line is in
            // view, so the bottom of that line is checked too.
            QVERIFY(log->cursorRect(QTextCursor(log->document()->lastBlock())).bottom() <= log->viewport()->height());
        }
    }

    // Qt's own texts speak Japanese whatever the locale (the folder picker's buttons, the
    // fields' context menus), where the translations are installed as the package recommends.
    void toolkitTextsInJapanese() {
        QTranslator translator;
        if (!pagrove::installToolkitTranslations(*QCoreApplication::instance(), translator))
            QSKIP("qt6-translations-l10n is not installed");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
        // Only a difference from the English text is required, so the exact wording is left to the
        // installed translation.
        QVERIFY(QCoreApplication::translate("QWidgetTextControl", "&Copy") != QStringLiteral("&Copy"));
        // The picker's type column, as its model fills it for a folder.
        pagrove::FileTypeTexts fileTypes;
        // A second translator, for the file type names; the check below asks QFileIconProvider for
        // the name of a real folder.
        QVERIFY(fileTypes.install(*QCoreApplication::instance()));
        QFileIconProvider icons;
        QCOMPARE(icons.type(QFileInfo(m_box->folder())), QStringLiteral("フォルダ"));
        // Translators act on the whole application, so both are taken out before later tests run.
        QCoreApplication::removeTranslator(&fileTypes);
        QCoreApplication::removeTranslator(&translator);
    }

    // Tray mode on a desktop without a tray: the window shows and the log says why, once.
    void trayModeWithoutTraySaysWhy() {
        // This key asks for tray mode, in which the window would otherwise not show at start.
        writeBytes(iniPath(), "[OPTION]\nAppStyle=1\n");
        MainWindow w;
        // Set before start(), which decides from the probe whether the window shows; the result
        // then does not depend on the desktop running the test.
        w.setTrayProbe([] { return false; });
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        QVERIFY(w.showsAtStart());
        // The comparison covers the whole log, so a second notice or any other line at start fails
        // it.
        QCOMPARE(w.logLines(), QStringList{MainWindow::kNoTrayNotice});
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
