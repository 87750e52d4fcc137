// Pagrove.ini and Pagrove.log as whole files: one replace per save, keys the writer does not
// own kept, a full disk or a special file never costing the earlier copy.
#include <sys/stat.h>
#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "engine/common/error.h"
#include "shell/log_file.h"
#include "shell/settings.h"
#include "tests/support/folder_events.h"
#include "tests/support/full_folder.h"
#include "tests/support/test_env.h"

using pagrove::Settings;
using pagrove::SettingsWriter;
using pagrove::test::readBytes;
using pagrove::test::writeBytes;

// The slots share m_dir, which init() empties before each test function and each data row. What
// the process remembers is not reset: a refused file gets its notice once, so a test that expects
// a notice needs a path that no earlier test has had refused.
class SettingsFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString& name = QStringLiteral("Pagrove.ini")) const { return m_dir.filePath(name); }

private slots:
    // Removes the folder itself as well, so it is made again under the same name; path() stays
    // valid and QTemporaryDir still deletes it at the end.
    void init() {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void defaultsWithoutFile() {
        const pagrove::LoadedSettings loaded = pagrove::readSettings(path());
        QVERIFY(loaded.notice.isEmpty());
        QCOMPARE(loaded.values.height, 600);
        QCOMPARE(loaded.values.width, 600);
        QVERIFY(loaded.values.logShown);
        QCOMPARE(loaded.values.logButtonCaption, QStringLiteral("↑隠す↑"));
        // A slot's number is its index plus one, in two digits: index 0 gives index01.html and
        // index 9 gives index10.html.
        QCOMPARE(loaded.values.downloadSlots[0].fileName, QStringLiteral("index01.html"));
        QCOMPARE(loaded.values.downloadSlots[9].fileName, QStringLiteral("index10.html"));
        QVERIFY(!loaded.values.options.logToFile && !loaded.values.options.trayMode &&
                !loaded.values.options.startAtSignIn);
        // Reading falls back to defaults in memory and must not create the file.
        QVERIFY(!QFile::exists(path()));
    }

    void closeWritesEveryKeyInOneReplaceAndKeepsTheRest() {
        // Sections in another order than the writer's, a comment and two foreign keys (timeout,
        // extra): a save that rebuilt the file from the settings would lose them.
        writeBytes(path(), "; mine\r\n[OPTION]\r\nLogOutput=1\r\ntimeout=5\r\n[MAIN]\r\nwidth=1\r\nextra=x\r\n");
        Settings settings = pagrove::readSettings(path()).values;
        settings.width = 640;
        settings.downloadSlots[2].enabled = true;
        settings.downloadSlots[2].url = QStringLiteral("http://h/");
        // An empty name has to survive as a value of its own. Were the empty key left out of the
        // file, reading it back would give the slot's default name instead.
        settings.downloadSlots[2].fileName.clear();
        settings.options.logToFile = false;  // not the close's to write
        // Has to come after writeBytes(), whose own CLOSE_WRITE would otherwise be among the
        // events and fail the check below.
        pagrove::test::FolderEvents events(m_dir.path());
        QVERIFY(pagrove::writeSettings(path(), settings, SettingsWriter::Close).isEmpty());
        // One replace: the name changes hands once, and nothing is written into it in place.
        const QStringList happened = events.take(QStringLiteral("Pagrove.ini"));
        QCOMPARE(happened.count(QStringLiteral("MOVED_TO Pagrove.ini")), 1);
        QVERIFY2(!happened.contains(QStringLiteral("CLOSE_WRITE Pagrove.ini")), qPrintable(happened.join(u',')));
        QVERIFY2(!happened.contains(QStringLiteral("DELETE Pagrove.ini")), qPrintable(happened.join(u',')));

        const QByteArray text = readBytes(path());
        // width changes where it stands, from 1 to 640. Keys the file lacked go to the end of
        // their section, missing sections go after the last one, and added lines end in CRLF like
        // the rest. LogOutput stays 1 although the settings saved say false.
        QVERIFY(
            text.startsWith("; mine\r\n[OPTION]\r\nLogOutput=1\r\ntimeout=5\r\n[MAIN]\r\nwidth=640\r\nextra=x\r\n"
                            "height=600\r\nmemo=1\r\nlabel=↑隠す↑\r\n[OnOff]\r\n01=0\r\n02=0\r\n03=1\r\n"));
        QVERIFY(text.contains("[03]\r\nURL=http://h/\r\nSavePath=\r\nFileName=\r\nGetImage=0\r\n[04]\r\n"));
        QVERIFY(text.endsWith("[10]\r\nURL=\r\nSavePath=\r\nFileName=index10.html\r\nGetImage=0\r\n"));
        // Close does not add the option keys that the file lacks, either.
        QVERIFY(!text.contains("StartUp"));

        const Settings again = pagrove::readSettings(path()).values;
        QCOMPARE(again.width, 640);
        QVERIFY(again.downloadSlots[2].enabled);
        QCOMPARE(again.downloadSlots[2].fileName, QString());
        // True comes from the untouched LogOutput=1, not from the false in the settings just
        // saved.
        QVERIFY(again.options.logToFile);
    }

    // The counterpart of the Close test: here the [OPTION] keys are written and the window and
    // slot values are left alone.
    void optionsDialogWritesItsKeysOnly() {
        writeBytes(path(), "[OPTION]\nLogOutput=1\ntimeout=5\nhttps=1\n[01]\nURL=x\n");
        Settings settings;
        settings.options.trayMode = true;
        QVERIFY(pagrove::writeSettings(path(), settings, SettingsWriter::OptionsDialog).isEmpty());
        // LogOutput goes from 1 to 0 in place, and the three missing keys join [OPTION] after
        // https, ahead of [01]. URL=x stays although the settings saved never read it, no [MAIN]
        // appears, and the line ends remain LF.
        QCOMPARE(
            readBytes(path()),
            QByteArray("[OPTION]\nLogOutput=0\ntimeout=5\nhttps=1\nAppStyle=1\nStartUp=0\noffline=0\n[01]\nURL=x\n"));
    }

    // A rename onto the link's own name would leave a plain file there and the target still at
    // 700. Hence both checks: the name is still a link, and the new width is in the target.
    void linkedSettingsFileStaysLinked() {
        const QString real = path(QStringLiteral("elsewhere.ini"));
        writeBytes(real, "[MAIN]\nwidth=700\n");
        QVERIFY(QFile::link(real, path()));
        Settings settings = pagrove::readSettings(path()).values;
        QCOMPARE(settings.width, 700);
        settings.width = 710;
        pagrove::writeSettings(path(), settings, SettingsWriter::Close);
        QVERIFY(QFileInfo(path()).isSymLink());
        QCOMPARE(pagrove::readSettings(real).values.width, 710);
    }

    // Opening a FIFO for reading blocks while it has no writer, and /dev/zero never reaches an
    // end, so a reader has to look at the file's type before it opens or reads it.
    void specialFilesNeitherReadNorWritten_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
    }
    void specialFilesNeitherReadNorWritten() {
        QFETCH(QString, kind);
        // A folder per row: the notice is given once per file and process.
        const QString folder = m_dir.filePath(kind);
        QVERIFY(QDir().mkpath(folder));
        // Hides the member function path(), so that the calls below name files in this row's
        // folder.
        const auto path = [&](const QString& name = QStringLiteral("Pagrove.ini")) { return folder + u'/' + name; };
        for (const QString& name : {QStringLiteral("Pagrove.ini"), QStringLiteral("Pagrove.log")}) {
            if (kind == QStringLiteral("fifo"))
                QVERIFY(::mkfifo(QFile::encodeName(path(name)).constData(), 0600) == 0);
            else
                QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path(name)));
        }
        const pagrove::LoadedSettings loaded = pagrove::readSettings(path());  // returns: no hang, no endless read
        QCOMPARE(loaded.notice,
                 path() + QStringLiteral(" は通常のファイルではないため、読み込みも書き込みもしません。"));
        QCOMPARE(loaded.values.width, 600);
        // Said once: neither a second read nor the saves repeat it, and nothing is written.
        QVERIFY(pagrove::readSettings(path()).notice.isEmpty());
        QVERIFY(pagrove::writeSettings(path(), loaded.values, SettingsWriter::Close).isEmpty());
        QVERIFY(pagrove::writeSettings(path(), loaded.values, SettingsWriter::OptionsDialog).isEmpty());

        const QString log = path(QStringLiteral("Pagrove.log"));
        // The log has a notice of its own, not used up by the one for Pagrove.ini, and the first
        // write gives it because nothing touched the log before.
        QCOMPARE(pagrove::writeLogFile(log, {QStringLiteral("line")}),
                 log + QStringLiteral(" は通常のファイルではないため、読み込みも書き込みもしません。"));
        QVERIFY(pagrove::writeLogFile(log, {QStringLiteral("line")}).isEmpty());

        for (const QString& name : {QStringLiteral("Pagrove.ini"), QStringLiteral("Pagrove.log")}) {
            const QFileInfo info(path(name));
            // isFile() follows links, so the link is checked with isSymLink(): a save that
            // replaced it would have left a plain file.
            QVERIFY(kind == QStringLiteral("fifo") ? !info.isFile() : info.isSymLink());
        }
        // QDir::System is needed for a FIFO or a device link to be listed at all. Two entries are
        // the ini and the log; a temporary file left behind would make three.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 2);
    }

    // A settings file over 1 MiB cannot be Pagrove's own: it is neither read (it used to be
    // read whole, slowly) nor written over. One of exactly 1 MiB is read.
    void oversizedSettingsFileRefused() {
        const QByteArray ownKeys = "[OPTION]\nLogOutput=1\n";
        // The 5 bytes are "[x]\n" and the final line end. With 21 bytes of ownKeys and 1048550 of
        // filler, the file has exactly 1048576.
        const QByteArray limit = ownKeys + "[x]\n" + QByteArray(1024 * 1024 - ownKeys.size() - 5, 'y') + "\n";
        writeBytes(path(), limit);
        pagrove::LoadedSettings loaded = pagrove::readSettings(path());
        QCOMPARE(loaded.notice, QString());
        QVERIFY(loaded.values.options.logToFile);

        const QByteArray over = limit + "z";
        writeBytes(path(), over);
        loaded = pagrove::readSettings(path());
        QCOMPARE(loaded.notice,
                 path() + QStringLiteral(" は 1048577 バイトあり、Pagrove の設定ファイルとしては大きすぎるため"
                                         "（上限 1048576 バイト）、読み込みも書き込みもしません。"));
        // The default, false, shows that nothing was taken from the file, whose LogOutput=1 was
        // read above at one byte less.
        QVERIFY(!loaded.values.options.logToFile);
        // A changed value, so that a save which went ahead would alter the bytes compared below.
        loaded.values.width = 123;
        pagrove::writeSettings(path(), loaded.values, SettingsWriter::Close);
        pagrove::writeSettings(path(), loaded.values, SettingsWriter::OptionsDialog);
        QCOMPARE(readBytes(path()), over);
    }

    void fullDiskKeepsEarlierFiles() {
        pagrove::test::FullFolder full;
        if (!full.ready()) QSKIP(qPrintable(full.skipReason()));
        const QString ini = full.filePath(QStringLiteral("Pagrove.ini"));
        const QString log = full.filePath(QStringLiteral("Pagrove.log"));
        writeBytes(ini, "[MAIN]\nwidth=700\n");
        writeBytes(log, "earlier run\r\n");
        // Both earlier files must be in place by now, as nothing more fits afterwards.
        full.fill();

        Settings settings;
        settings.downloadSlots[0].url = QString(5000, QLatin1Char('u'));
        // Both writers have to throw and name the file; the loop ends with the earlier content
        // checked once for the two of them.
        for (const SettingsWriter writer : {SettingsWriter::Close, SettingsWriter::OptionsDialog}) {
            try {
                pagrove::writeSettings(ini, settings, writer);
                QFAIL("a save to a full disk was taken for success");
            } catch (const pagrove::Error& error) {
                QCOMPARE(error.message(), ini + QStringLiteral(" に書き込めません"));
            }
        }
        QCOMPARE(readBytes(ini), QByteArray("[MAIN]\nwidth=700\n"));

        try {
            pagrove::writeLogFile(log, QStringList(200, QStringLiteral("ログの行")));
            QFAIL("a log write to a full disk was taken for success");
        } catch (const pagrove::Error& error) {
            // Only the start of the message is compared; whatever follows it is shown if the check
            // fails.
            QVERIFY2(error.message().startsWith(QStringLiteral("ファイル %1 に書き込めません。").arg(log)),
                     qPrintable(error.message()));
        }
        QCOMPARE(readBytes(log), QByteArray("earlier run\r\n"));
        QCOMPARE(QDir(full.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);  // no temporary file left
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(SettingsFileTest)
#include "test_settings_file.moc"
