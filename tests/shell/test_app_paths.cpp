// Where Pagrove.ini and Pagrove.log live: beside the executable or in the user's config folder.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "shell/app_paths.h"
#include "shell/log_file.h"
#include "shell/profile_file.h"
#include "tests/support/test_env.h"

using namespace pagrove;
using pagrove::test::ScopedEnv;

// Tests the folder choice on its own through settingsFolderFor with made-up folders, then the
// files themselves under a QTemporaryDir. Cases that need a per-user folder override
// XDG_CONFIG_HOME, so nothing is written to the real configuration of whoever runs them.
class AppPathsTest : public QObject {
    Q_OBJECT

private slots:
    // The rows fix the order of choice. A writable executable folder wins, even with
    // XDG_CONFIG_HOME set; then comes an absolute XDG_CONFIG_HOME, then .config under HOME, and
    // last the executable's folder again. /usr/bin/ skips the first step whatever its rights.
    void settingsFolderRule_data() {
        QTest::addColumn<QString>("exeFolder");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("xdgConfigHome");  // null: unset
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        const QString unset;
        QTest::newRow("writable folder") << "/home/u/tools/" << true << "/x/cfg"
                                         << "/home/u"
                                         << "/home/u/tools/";
        // The result ends in a slash even when the input does not, because file names are appended
        // to it directly.
        QTest::newRow("writable, no trailing slash") << "/media/u/STICK" << true << unset << "/home/u"
                                                     << "/media/u/STICK/";
        QTest::newRow("read-only, no XDG_CONFIG_HOME") << "/opt/bin/" << false << unset << "/home/u"
                                                       << "/home/u/.config/pagrove/";
        QTest::newRow("read-only, XDG_CONFIG_HOME set") << "/opt/bin/" << false << "/x/cfg/"
                                                        << "/home/u"
                                                        << "/x/cfg/pagrove/";
        QTest::newRow("read-only, XDG_CONFIG_HOME empty") << "/opt/bin/" << false << ""
                                                          << "/home/u"
                                                          << "/home/u/.config/pagrove/";
        // A relative value counts as unset: resolving cfg against the working directory would make
        // the place depend on where the program was started.
        QTest::newRow("read-only, XDG_CONFIG_HOME relative") << "/opt/bin/" << false << "cfg"
                                                             << "/home/u"
                                                             << "/home/u/.config/pagrove/";
        // root may write to /usr/bin, but an installed program keeps its files per user.
        QTest::newRow("installed, writable by root") << "/usr/bin/" << true << unset << "/root"
                                                     << "/root/.config/pagrove/";
        QTest::newRow("read-only, no HOME either") << "/opt/bin/" << false << unset << ""
                                                   << "/opt/bin/";
    }

    void settingsFolderRule() {
        QFETCH(QString, exeFolder);
        QFETCH(bool, writable);
        QFETCH(QString, xdgConfigHome);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        const ScopedEnv xdg("XDG_CONFIG_HOME", xdgConfigHome);
        const ScopedEnv homeEnv("HOME", home);
        QCOMPARE(settingsFolderFor(exeFolder, writable), expected);
    }

    // The running test sits in the writable build folder: its files stay beside it.
    void runningFromWritableFolder() {
        QCOMPARE(settingsFilePath(), executableFolder() + "Pagrove.ini");
        QCOMPARE(logFilePath(), executableFolder() + "Pagrove.log");
    }

    // The per-user folder and its missing parents appear, private, at the first write of
    // either file; the folder is not created before.
    void firstSaveCreatesPerUserFolder() {
        QTemporaryDir root;
        const QString config = root.filePath("deep/config");
        const ScopedEnv xdg("XDG_CONFIG_HOME", config);
        const QString folder = settingsFolderFor("/usr/bin/", false);
        QCOMPARE(folder, config + "/pagrove/");

        // Constructing and reading must leave the disk alone: the default comes back and config is
        // still absent. This has to run before the save below, which creates the folder.
        const ProfileFile untouched(folder + "Pagrove.ini");
        QCOMPARE(untouched.readString("MAIN", "label", "x"), QString("x"));
        QVERIFY(!QFileInfo::exists(config));

        ProfileFile ini(folder + "Pagrove.ini");
        ini.setInteger("MAIN", "width", 600);
        ini.save();
        QCOMPARE(test::readBytes(folder + "Pagrove.ini"), QByteArray("[MAIN]\r\nwidth=600\r\n"));
        // The mask 0x7777 keeps the read, write and execute bits of owner, user, group and others.
        // The expected value is 0x7700, which is mode 0700; a level made with mode 0755 would give
        // 0x7755 and fail. The root is left out because QTemporaryDir made it.
        for (const QString& level : {root.filePath("deep"), config, config + "/pagrove"})
            QCOMPARE(QFileInfo(level).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                                  QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);

        // With the folder gone again, the log cannot rely on the one the settings file made and
        // has to create it itself.
        QVERIFY(QDir(config + "/pagrove").removeRecursively());
        writeLogFile(folder + "Pagrove.log", {"line"});
        QCOMPARE(test::readBytes(folder + "Pagrove.log"), QByteArray("line\r\n"));
    }

    // Only the per-user settings folder is ever created; a missing folder elsewhere fails the write.
    void otherMissingFolderIsNotCreated() {
        QTemporaryDir root;
        // The target lies under the same config folder but in other instead of pagrove, so a rule
        // that merely looked for the XDG_CONFIG_HOME prefix would wrongly create it.
        const ScopedEnv xdg("XDG_CONFIG_HOME", root.filePath("config"));
        const QString elsewhere = root.filePath("config/other/Pagrove.log");
        QVERIFY_THROWS_EXCEPTION(std::exception, writeLogFile(elsewhere, {"line"}));
        QVERIFY(!QFileInfo::exists(root.filePath("config")));
    }
};

QTEST_GUILESS_MAIN(AppPathsTest)
#include "test_app_paths.moc"
