// End-to-end: the real executable, started with -auto and no display, against nginx.
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/full_folder.h"
#include "tests/support/nginx_server.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

using namespace pagrove::test;

// Each test writes its settings, runs the executable as a separate process and judges it by exit
// code, output streams and the files left behind. initTestCase builds the site and starts nginx
// once; init runs before each test and each data row and clears the save folder and the log. It
// leaves Pagrove.ini alone, so a test has to write its own before it starts the program.
class AutoRunTest : public QObject {
    Q_OBJECT
    ProgramFolder m_app;   // the program's own folder: pagrove, Pagrove.ini, Pagrove.log
    QTemporaryDir m_save;  // the slots' save folder
    QTemporaryDir m_site;  // what nginx serves: the fixture pages and a generated binary
    // Created in initTestCase, once the site folder is filled. Declared after m_site, so it is
    // destroyed first, while the folder it serves still exists.
    std::unique_ptr<NginxServer> m_nginx;

    QString site() const { return m_site.path(); }

    void writeIni(const QByteArray& text) { m_app.writeSettings(text); }
    // An empty platform means a run without a display; a platform name makes the program load its
    // window layer.
    RunResult runAuto(const QString& platform = {}) const {
        RunOptions options;
        options.platform = platform;
        return m_app.run(options);
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_app.isValid(), qPrintable(m_app.errorText()));
        pagrove::test::copyFolder(pagrove::test::fixturePath(QStringLiteral("site")), site());
        QByteArray binary(300000, '\0');
        // The factor alone would repeat the pattern after 256 bytes; i / 251 shifts it, so bytes
        // 256 apart differ by 1 or 2 and a block that is lost, doubled or misplaced shows up in
        // the comparison. The data also holds zero, CR and LF bytes, which a text conversion would
        // damage.
        for (qsizetype i = 0; i < binary.size(); ++i) binary[i] = char((i * 7919 + i / 251) & 0xFF);
        writeBytes(site() + QStringLiteral("/data.bin"), binary);
        // /moved answers with a redirect, so that the address entered and the address finally
        // fetched differ.
        m_nginx =
            std::make_unique<NginxServer>(site(), QStringLiteral("location = /moved { return 302 /index.html; }"));
        QVERIFY2(m_nginx->isRunning(), qPrintable(m_nginx->errorText()));
    }

    void init() {
        // The folder is deleted and made again under the same path: m_save stays usable, and the
        // files counted later come from this run alone.
        QDir(m_save.path()).removeRecursively();
        QDir().mkpath(m_save.path());
        // This removes the name itself, so a FIFO or a link that an earlier test put in place of
        // the log goes too; mkfifo and QFile::link would fail on a name that exists.
        QFile::remove(m_app.logPath());
        const QString base = m_nginx->baseUrl();
        // The image addresses are absolute and contain the server's base address, so these pages
        // can be written only once nginx runs.
        writeBytes(site() + QStringLiteral("/gallery.html"), ("<img src=\"" + base + "/data.bin\">").toUtf8());
        writeBytes(site() + QStringLiteral("/broken-gallery.html"),
                   ("<img src=\"" + base + "/data.bin\"><img src=\"" + base + "/gone.png\">").toUtf8());
    }

    void threeSlotsSavedLoggedAndSettingsUntouched() {
        const QByteArray base = m_nginx->baseUrl().toUtf8();
        const QByteArray folder = m_save.path().toUtf8();
        // Slot 1 goes through the redirect. Slot 2 is filled in completely but switched off. Slot
        // 3 has blanks around its address, one inside it, and a slash at the end of its folder.
        // Slot 7 fetches the binary and leaves a gap in the numbering. The CRLF line ends matter
        // for the byte comparison of the file below.
        const QByteArray ini =
            "[MAIN]\r\nheight=600\r\n[OnOff]\r\n01=1\r\n02=0\r\n03=1\r\n07=1\r\n"
            "[01]\r\nURL=" +
            base + "/moved\r\nSavePath=" + folder +
            "\r\nFileName=top.html\r\n"
            "[02]\r\nURL=" +
            base + "/index.html\r\nSavePath=" + folder +
            "\r\nFileName=never.html\r\n"
            "[03]\r\nURL= " +
            base + "/docs/page one.html \r\nSavePath=" + folder +
            "/\r\n"
            "FileName=page.html\r\n"
            "[07]\r\nURL=" +
            base + "/data.bin\r\nSavePath=" + folder +
            "\r\nFileName=data.bin\r\n"
            "[OPTION]\r\nLogOutput=1\r\n";
        writeIni(ini);
        const RunResult run = runAuto();
        QVERIFY2(run.exitCode == 0, run.err.constData());

        // The redirect was followed: the file holds the page it led to, under the name set for the
        // slot.
        QCOMPARE(readBytes(m_save.filePath(QStringLiteral("top.html"))),
                 readBytes(site() + QStringLiteral("/index.html")));
        QCOMPARE(readBytes(m_save.filePath(QStringLiteral("page.html"))),
                 readBytes(site() + QStringLiteral("/docs/page one.html")));
        QCOMPARE(readBytes(m_save.filePath(QStringLiteral("data.bin"))),
                 readBytes(site() + QStringLiteral("/data.bin")));
        QVERIFY(!QFile::exists(m_save.filePath(QStringLiteral("never.html"))));
        QCOMPARE(QDir(m_save.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);  // no temporary files left
        // Compared byte for byte, so a rewrite that merely added default keys or changed line ends
        // would fail as well.
        QCOMPARE(readBytes(m_app.settingsPath()), ini);

        const QByteArray log = readBytes(m_app.logPath());
        QVERIFY(!log.startsWith("\xEF\xBB\xBF"));
        QVERIFY(log.endsWith("\r\n"));
        // The last CRLF is cut off first; otherwise the split would yield an extra empty line at
        // the end.
        const QStringList lines = QString::fromUtf8(log.chopped(2)).split(QStringLiteral("\r\n"));
        // The rule is logged once for each slot that is processed: 1, 3 and 7.
        QCOMPARE(lines.count(
                     QStringLiteral("------------------HTMLDownLoad-----------------------------------------------")),
                 3);
        QVERIFY(lines.contains(QStringLiteral("[ 1 ]を処理")));
        QVERIFY(lines.contains(QStringLiteral("[ 7 ]を処理")));
        QVERIFY(!lines.contains(QStringLiteral("[ 2 ]を処理")));
        QVERIFY(lines.contains(QStringLiteral("ServerResponseCode:200")));
        // The first address is the one from the settings, the second the one reached after the
        // redirect.
        QVERIFY(lines.contains(QStringLiteral("入力URL：") + m_nginx->baseUrl() + QStringLiteral("/moved")));
        QVERIFY(lines.contains(QStringLiteral("実行URL：") + m_nginx->baseUrl() + QStringLiteral("/index.html")));
        // The blanks around the address are gone in the log, while the one inside it is kept and
        // not shown as %20.
        QVERIFY(
            lines.contains(QStringLiteral("入力URL：") + m_nginx->baseUrl() + QStringLiteral("/docs/page one.html")));
        QVERIFY(
            lines.contains(QStringLiteral("実行URL：") + m_nginx->baseUrl() + QStringLiteral("/docs/page one.html")));
        QVERIFY(lines.contains(QStringLiteral("127.0.0.1 と接続中。")));
        QVERIFY(!lines.contains(QStringLiteral("切断中。")));  // the disconnect comes after the file was written

        // Standard output: the same lines as they were appended, then the clean-up's disconnect.
        const QStringList out = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList nonEmpty = lines;
        // Standard output was split without its empty lines, so the log has to lose them too
        // before the two can be compared by position.
        nonEmpty.removeAll(QString());
        QCOMPARE(out.mid(0, nonEmpty.size()), nonEmpty);
        // Everything after the log's lines has to be exactly these two, so an unexpected further
        // line fails here.
        QCOMPARE(out.mid(nonEmpty.size()), (QStringList{"切断中。", "切断されました。"}));
    }

    // 0: every enabled slot and image saved; 2: the run finished, but a box was shown or an
    // image failed; 1: an error ended the run.
    void exitStatus_data() {
        QTest::addColumn<QByteArray>("ini");  // @BASE@: the server, @SAVE@: the save folder
        QTest::addColumn<int>("status");
        // Each entry has to appear on standard error up to its line end; an empty list means that
        // no box title and no "Pagrove: " line may appear.
        QTest::addColumn<QStringList>("stderrLines");
        // Whether Pagrove.log is a regular file after the run.
        QTest::addColumn<bool>("logWritten");
        const QByteArray options = "[OPTION]\nLogOutput=1\n";
        QTest::newRow("page and images saved")
            << "[OnOff]\n01=1\n[01]\nURL=@BASE@/gallery.html\nSavePath=@SAVE@\nGetImage=1\n" + options << 0
            << QStringList{} << true;
        // Without an OPTION section LogOutput keeps its default, off, so no log file is expected.
        // The refused first slot alone turns the status from 0 to 2.
        QTest::newRow("slot refused, next slot saved")
            << QByteArray(
                   "[OnOff]\n01=1\n02=1\n[01]\nURL=@BASE@/index.html\nSavePath=/nonexistent/folder\n"
                   "[02]\nURL=@BASE@/index.html\nSavePath=@SAVE@\n")
            << 2 << QStringList{"エラー: 保存フォルダが見つかりません。 [1] /nonexistent/folder"} << false;
        // Both slots fail, yet the run still gets to its end, hence 2 and not 1.
        QTest::newRow("page not found")
            << QByteArray(
                   "[OnOff]\n01=1\n02=1\n[01]\nURL=@BASE@/index.html\nSavePath=/nonexistent/folder\n"
                   "[02]\nURL=@BASE@/missing.html\nSavePath=@SAVE@\n")
            << 2
            << QStringList{"エラー: 保存フォルダが見つかりません。 [1] /nonexistent/folder",
                           "情報: 指定したページまたはファイルが見つかりませんでした． @BASE@/missing.html: "
                           "サーバーがエラーを返しました（HTTP/1.1 404 Not Found）"}
            << false;
        // The page and one image can be saved; gone.png is the one that fails. This is told in the
        // log and not in a box, so standard error has no titled line.
        QTest::newRow("an image failed")
            << "[OnOff]\n01=1\n[01]\nURL=@BASE@/broken-gallery.html\nSavePath=@SAVE@\nGetImage=1\n" + options << 2
            << QStringList{} << true;
        // An address without its scheme fails its own slot; the run goes on and writes its log.
        QTest::newRow("address without scheme, next slot saved")
            << "[OnOff]\n01=1\n02=1\n[01]\nURL=www.example.test/\nSavePath=@SAVE@\n"
               "[02]\nURL=@BASE@/index.html\nSavePath=@SAVE@\nFileName=two.html\n" +
                   options
            << 2
            << QStringList{"エラー: http:// または https:// で始まるアドレスを入力してください [1] www.example.test/"}
            << true;
        // The log is switched on here too, but the error ends the run before a file is written.
        QTest::newRow("error ends the run")
            << "[OnOff]\n01=1\n[01]\nURL=http:///index.html\nSavePath=@SAVE@\n" + options << 1
            << QStringList{"Pagrove: ホスト フィールドが空です."} << false;
        // The word "fifo" at the end is a mark for exitStatus(), which cuts it off before the
        // settings are written. A FIFO is not a regular file, so logWritten is false although
        // something lies at that path.
        QTest::newRow("log file is a FIFO")
            << "[OnOff]\n01=1\n[01]\nURL=@BASE@/index.html\nSavePath=@SAVE@\n" + options + "fifo" << 2
            << QStringList{"警告: @APP@/Pagrove.log は通常のファイルではないため、読み込みも書き込みもしません。"}
            << false;
    }
    void exitStatus() {
        QFETCH(QByteArray, ini);
        QFETCH(int, status);
        QFETCH(QStringList, stderrLines);
        QFETCH(bool, logWritten);
        const QString log = m_app.logPath();
        // The FIFO has to be there before the program starts, since it is the program's handling
        // of an existing one that is tested.
        if (ini.endsWith("fifo")) {
            ini.chop(4);
            QVERIFY(::mkfifo(QFile::encodeName(log).constData(), 0600) == 0);
        }
        // The server's address and the temporary folder are known only at run time, so the rows
        // hold placeholders that are filled in here.
        writeIni(ini.replace("@BASE@", m_nginx->baseUrl().toUtf8()).replace("@SAVE@", m_save.path().toUtf8()));
        const RunResult run = runAuto();
        QVERIFY2(run.exitCode == status, run.err.constData());
        for (QString line : stderrLines) {
            line.replace(QStringLiteral("@APP@"), m_app.path()).replace(QStringLiteral("@BASE@"), m_nginx->baseUrl());
            // The added line end makes sure that the message stops where the row says, with no
            // further text behind it.
            QVERIFY2(run.err.contains((line + u'\n').toUtf8()), run.err.constData());
        }
        if (stderrLines.isEmpty()) {
            // Just the titles of boxes and the prefix of a fatal error are looked for, so other
            // text on standard error does not fail the row.
            for (const char* title : {"エラー: ", "警告: ", "情報: ", "Pagrove: "})
                QVERIFY2(!run.err.contains(title), run.err.constData());
        }
        // isFile() is false both for a missing path and for a FIFO, which covers the rows without
        // a log and the row with the FIFO.
        QCOMPARE(QFileInfo(log).isFile(), logWritten);
    }

    // The refused slot and the run's summary reach standard output like every log line; the
    // slot after it is saved.
    void refusedAddressThenSummary() {
        // What stands before the first colon is a host here, not a scheme; the address has to be
        // refused like one without a colon.
        writeIni("[OnOff]\n01=1\n02=1\n[01]\nURL=127.0.0.1:8080/a.html\nSavePath=" + m_save.path().toUtf8() +
                 "\n[02]\nURL=" + m_nginx->baseUrl().toUtf8() + "/index.html\nSavePath=" + m_save.path().toUtf8() +
                 "\nFileName=two.html\n");
        const RunResult run = runAuto();
        QCOMPARE(run.exitCode, 2);
        const QStringList out = QString::fromUtf8(run.out).split(u'\n');
        QVERIFY(
            out.contains("[失敗] 127.0.0.1:8080/a.html: http:// または https:// で始まるアドレスを入力してください"));
        const QStringList summary{"[1] http:// または https:// で始まるアドレスを入力してください", "[2] ページ保存",
                                  "完了：保存 1 件、失敗 1 件"};
        // The summary has to follow the rule directly. One refused and one saved slot give the
        // counts 1 and 1 in its last line.
        const qsizetype rule = out.indexOf(QRegularExpression("^-+結果-+$"));
        QCOMPARE(out.mid(rule + 1, summary.size()), summary);
        QVERIFY(QFile::exists(m_save.filePath("two.html")));
    }

    void logOnFullDiskKeepsEarlierLogAndEndsWithOne() {
        pagrove::test::FullFolder full;
        // Not every machine can provide a folder of limited size; the test is then skipped, not
        // failed.
        if (!full.ready()) QSKIP(qPrintable(full.skipReason()));
        const QString log = full.filePath(QStringLiteral("Pagrove.log"));
        // Written before the folder is filled, as there would be no room for it afterwards.
        writeBytes(log, "earlier run\r\n");
        full.fill();
        // The program's log path becomes a link into the full folder. The page goes to m_save,
        // outside it, so only writing the log fails, and the message is expected to name the file
        // linked to, not the link.
        QVERIFY(QFile::link(log, m_app.logPath()));
        writeIni("[OnOff]\n01=1\n[01]\nURL=" + m_nginx->baseUrl().toUtf8() +
                 "/index.html\nSavePath=" + m_save.path().toUtf8() + "\n[OPTION]\nLogOutput=1\n");
        const RunResult run = runAuto();
        QCOMPARE(run.exitCode, 1);
        const QByteArray expected = ("Pagrove: ファイル " + log + " に書き込めません。").toUtf8();
        // The message has to begin a line, at the very start or after a line end. The reason that
        // follows it is not compared.
        QVERIFY2(run.err.startsWith(expected) || run.err.contains("\n" + expected), run.err.constData());
        // A replacement that emptied or shortened the old file before running out of space would
        // be noticed here.
        QCOMPARE(readBytes(log), QByteArray("earlier run\r\n"));
    }

    // With a display and tray mode off the run ends by itself, never shows or closes the window,
    // and leaves the settings file as it was, even one that could not be written.
    void withDisplaySettingsUntouched() {
        // The width differs from the default of 600, so both a write of defaults and one that adds
        // the missing keys would change the file. No FileName is given, hence index01.html below.
        const QByteArray ini = "[MAIN]\nwidth=650\n[OnOff]\n01=1\n[01]\nURL=" + m_nginx->baseUrl().toUtf8() +
                               "/index.html\nSavePath=" + m_save.path().toUtf8() + "\n";
        writeIni(ini);
        const RunResult run = runAuto(QStringLiteral("minimal"));
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(readBytes(m_app.settingsPath()), ini);
        QVERIFY(QFile::exists(m_save.filePath(QStringLiteral("index01.html"))));
    }

    // A run without a display maps no GUI library: the window layer, a module of its own, is
    // loaded only when there is a platform to show a window on.
    void windowLayerLoadedOnlyForAWindow_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("windowLoaded");
        QTest::newRow("no display") << QString() << false;
        QTest::newRow("platform chosen") << QStringLiteral("minimal") << true;
    }

    void windowLayerLoadedOnlyForAWindow() {
        QFETCH(QString, platform);
        QFETCH(bool, windowLoaded);
        writeIni("[OnOff]\n01=1\n[01]\nURL=" + m_nginx->baseUrl().toUtf8() +
                 "/index.html\nSavePath=" + m_save.path().toUtf8() + "\n");
        QTemporaryDir trace;
        RunOptions options;
        options.platform = platform;
        // The glibc loader then records each library it opens, those loaded later by dlopen()
        // included. It adds the process id to the output name, which is why all files in the trace
        // folder are read.
        options.extra.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        options.extra.insert(QStringLiteral("LD_DEBUG_OUTPUT"), trace.filePath(QStringLiteral("ld")));
        const RunResult run = m_app.run(options);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY(QFile::exists(m_save.filePath(QStringLiteral("index01.html"))));
        QByteArray loaded;
        for (const QString& name : QDir(trace.path()).entryList(QDir::Files)) loaded += readBytes(trace.filePath(name));
        // Qt Core is loaded in both rows, so finding it proves that the trace was recorded; with
        // an empty trace the row without a display would pass for nothing.
        QVERIFY(loaded.contains("libQt6Core.so"));
        // The comparison works both ways: all four libraries have to be present with a platform
        // and absent without one.
        for (const char* library : {"libpagrove_window.so", "libQt6Gui.so", "libQt6Widgets.so", "libfontconfig.so"})
            QVERIFY2(loaded.contains(library) == windowLoaded, library);
    }

    // A copy of the build folder runs on its own libraries, and a window module of another
    // build is refused before its entry runs.
    void windowModuleOfAnotherBuildIsRefused_data() {
        // The row with the same build shows that a copied folder runs at all, so the refusal in
        // the other row comes from the changed stamp and not from the copying.
        QTest::addColumn<bool>("sameBuild");
        QTest::newRow("same build") << true;
        QTest::newRow("another build") << false;
    }
    void windowModuleOfAnotherBuildIsRefused() {
        QFETCH(bool, sameBuild);
        QTemporaryDir copy;
        for (const char* name : {"pagrove", "libpagrove_core.so"})
            QVERIFY(QFile::copy(pagrove::test::binaryDir() + QLatin1Char('/') + QLatin1String(name),
                                copy.filePath(QLatin1String(name))));
        QFile::setPermissions(copy.filePath(QStringLiteral("pagrove")), QFile::ReadOwner | QFile::ExeOwner);
        QByteArray module = readBytes(pagrove::test::binaryDir() + QStringLiteral("/libpagrove_window.so"));
        // The stamp is found in the module's bytes by the version and the plus sign that begin it.
        const qsizetype stamp = module.indexOf(QByteArray(PAGROVE_VERSION "+"));
        QVERIFY(stamp >= 0);
        // sizeof counts the closing zero, which here makes up for the plus sign: with a version
        // "1.2" it is 4, the offset of the first character after "1.2+". Flipping one bit there
        // changes the stamp but not its length, so the rest of the library stays in place.
        if (!sameBuild) module[stamp + qsizetype(sizeof(PAGROVE_VERSION))] ^= 1;
        writeBytes(copy.filePath(QStringLiteral("libpagrove_window.so")), module);
        // With empty settings no slot is enabled, so the accepted module has nothing to download
        // and ends with 0.
        writeBytes(copy.filePath(QStringLiteral("Pagrove.ini")), "");

        RunOptions options;
        // A platform has to be chosen, or the program would not load the window module and its
        // stamp would not be checked.
        options.platform = QStringLiteral("offscreen");
        options.timeoutMs = 60000;
        const RunResult run = runProgram(copy.filePath(QStringLiteral("pagrove")), options);
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, sameBuild ? 0 : 1);
        // The message has to appear in exactly one of the two rows, which tells this refusal from
        // another failure that also ends with 1.
        QVERIFY2(run.err.contains("is of another build") != sameBuild, run.err.constData());
    }

    void withoutAutoAndDisplayTheProgramRefuses() {
        writeIni("");
        // The option counts only in this exact spelling and as the first argument. Other case, a
        // slash, or any argument before it makes the start an ordinary one, which cannot go on
        // without a display.
        for (const QStringList& arguments : {QStringList{}, QStringList{"-AUTO"}, QStringList{"/auto"},
                                             QStringList{"x", "-auto"}, QStringList{"-reverse", "-auto"}}) {
            RunOptions options;
            options.arguments = arguments;
            const RunResult run = m_app.run(options);
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains("needs a display"), run.err.constData());
        }
    }
};

// Runs the tests on a QCoreApplication, so the test program itself needs no display either.
QTEST_GUILESS_MAIN(AutoRunTest)
#include "test_auto_run.moc"
