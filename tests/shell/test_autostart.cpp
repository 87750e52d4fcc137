/*
 * Checks that a start-up entry can be created, read back by other software and removed, working in
 * temporary folders selected through XDG_CONFIG_HOME. Entries written by createAutostartEntry are
 * parsed by an independent reader: readText loads the file, readDesktopEntry splits it into keys
 * and undoes the string escapes, and splitExec undoes the quoting of Exec. The result must be the
 * very path that went in. One test hands the entry to the gio launcher instead, when that is
 * installed. The rest cover the choice of folder, links and directories in the entry's place, and
 * failures.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "engine/common/error.h"
#include "shell/autostart.h"
#include "tests/support/test_env.h"

using namespace pagrove;
using pagrove::test::ScopedEnv;

namespace {

// A file that cannot be opened reads as empty text. For an entry this still fails the test, since
// readDesktopEntry then misses the header line; for the launcher's marker file it simply means
// that the program has not written yet.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// A reader written from the Desktop Entry rules: the string escapes of the key file,
// then the quoting rules of Exec and its "%%". Fails the test on anything it does not
// accept.
QString unescapeStringValue(const QString& value, bool* ok) {
    // The flag is only ever set to false here and in the two parsers below, never to true. Callers
    // start it at true and may pass it through several calls; one failure anywhere stays visible
    // at the end.
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\')) {
            out += value[i];
            continue;
        }
        // Stepping onto the character after the backslash; a backslash at the very end has nothing
        // to escape and is refused. The comma operator clears the flag and returns the empty
        // string in one statement.
        if (++i == value.size()) return *ok = false, QString();
        switch (value[i].unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: return *ok = false, QString();
        }
    }
    return out;
}

// Strict on purpose: the header must be the first line, and any later non-empty line needs an
// equals sign. A comment without one, or a second group header, therefore clears the flag. If a
// key is repeated, the last value replaces the earlier one.
QHash<QString, QString> readDesktopEntry(const QString& text, bool* ok) {
    QHash<QString, QString> keys;
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.value(0) != QStringLiteral("[Desktop Entry]")) return *ok = false, keys;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        if (eq < 0) return *ok = false, keys;
        // The split is at the first equals sign, so a value may contain more of them. Trimming
        // comes before unescaping: blanks written plainly around the value are dropped, while a
        // leading blank written as \s survives.
        keys.insert(lines[i].left(eq).trimmed(), unescapeStringValue(lines[i].mid(eq + 1).trimmed(), ok));
    }
    return keys;
}

// Expects a value whose string escapes are already undone. For example, "/a b/c" in double quotes
// followed by a blank and d gives two arguments, /a b/c and d. On failure the arguments found so
// far are returned, so the flag has to be checked before the list is used.
QStringList splitExec(const QString& exec, bool* ok) {
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool haveArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        // Tested before the quote state, so a percent sign must be doubled inside quotes as well
        // as outside. The text 100%% gives 100%, while a single %f fails.
        if (c == QLatin1Char('%')) {
            if (i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%')) {
                current += c;
                ++i;
                continue;
            }
            return *ok = false, arguments;  // a field code: none is expected
        }
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\')) {
                if (++i == exec.size()) return *ok = false, arguments;
                // Inside quotes a backslash may precede just these four characters. Since the key
                // file has its own escapes, a dollar sign in a path passes through two layers: the
                // file holds \\$, unescapeStringValue makes it \$, and this step leaves $.
                if (!QStringLiteral("\"`$\\").contains(exec[i])) return *ok = false, arguments;
                current += exec[i];
            } else if (c == QLatin1Char('`') || c == QLatin1Char('$')) {
                return *ok = false, arguments;  // must be escaped inside quotes
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ')) {
            // The flag, not the text, decides whether an argument ends here, so several blanks in
            // a row add no empty arguments.
            if (haveArgument) arguments.append(current);
            current.clear();
            haveArgument = false;
        } else if (c == QLatin1Char('"')) {
            // An opening quote already counts as an argument, so an empty pair of quotes yields an
            // empty string instead of vanishing. A quoted piece that touches plain text joins it:
            // a"b c" becomes ab c.
            inQuotes = haveArgument = true;
        } else if (QStringLiteral("\t\n'\\><~|&;$*?#()`").contains(c)) {
            return *ok = false, arguments;  // reserved outside quotes
        } else {
            current += c;
            haveArgument = true;
        }
    }
    if (inQuotes) return *ok = false, arguments;
    if (haveArgument) arguments.append(current);
    return arguments;
}

}  // namespace

// The tests that write entries point XDG_CONFIG_HOME into a QTemporaryDir of their own, so they
// cannot touch the real start-up folder or each other's files.
class AutostartTest : public QObject {
    Q_OBJECT
private slots:
    // An XDG_CONFIG_HOME that is unset, empty or relative gives way to .config under HOME. If HOME
    // is missing or relative too, the folder is unknown and comes back empty.
    void folderFromEnvironment_data() {
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("folder");
        QTest::newRow("XDG_CONFIG_HOME") << QStringLiteral("/x/cfg") << QStringLiteral("/h")
                                         << QStringLiteral("/x/cfg/autostart");
        QTest::newRow("trailing slash") << QStringLiteral("/x/cfg/") << QStringLiteral("/h")
                                        << QStringLiteral("/x/cfg/autostart");
        QTest::newRow("unset: home") << QString() << QStringLiteral("/h") << QStringLiteral("/h/.config/autostart");
        QTest::newRow("empty: home") << QStringLiteral("") << QStringLiteral("/h")
                                     << QStringLiteral("/h/.config/autostart");
        QTest::newRow("relative: home") << QStringLiteral("cfg") << QStringLiteral("/h")
                                        << QStringLiteral("/h/.config/autostart");
        QTest::newRow("no home: unknown") << QString() << QString() << QString();
        QTest::newRow("relative home: unknown") << QStringLiteral("cfg") << QStringLiteral("h") << QString();
    }
    void folderFromEnvironment() {
        QFETCH(QString, configHome);
        QFETCH(QString, home);
        QFETCH(QString, folder);
        const ScopedEnv config("XDG_CONFIG_HOME", configHome);
        const ScopedEnv homeEnv("HOME", home);
        QCOMPARE(autostartFolder(), folder);
        // An unknown folder must give an empty entry path; appending the name regardless would
        // yield /Pagrove.desktop, a file in the root directory.
        QCOMPARE(autostartEntryPath(), folder.isEmpty() ? QString() : folder + QStringLiteral("/Pagrove.desktop"));
    }

    // The paths hold characters that mean something to the key file, to Exec quoting or to field
    // codes. None of the programs exist, as the entry is just written and parsed.
    void execParsesBackToThePath_data() {
        QTest::addColumn<QString>("executable");
        QTest::newRow("plain") << QStringLiteral("/opt/pagrove/pagrove");
        QTest::newRow("blanks") << QStringLiteral("/home/u/My Apps/pagrove");
        QTest::newRow("leading blank in a segment") << QStringLiteral("/home/u/ x/pagrove");
        QTest::newRow("double quotes") << QStringLiteral("/home/u/\"quoted\" dir/pagrove");
        QTest::newRow("single quote") << QStringLiteral("/home/u/it's/pagrove");
        QTest::newRow("dollar") << QStringLiteral("/home/u/$HOME/pagrove");
        QTest::newRow("percent") << QStringLiteral("/home/u/100% done/%f/pagrove");
        QTest::newRow("backslash") << QStringLiteral("/home/u/back\\slash\\\\/pagrove");
        QTest::newRow("backtick") << QStringLiteral("/home/u/`id`/pagrove");
        QTest::newRow("tab and newline") << QStringLiteral("/home/u/a\tb\nc/pagrove");
        QTest::newRow("japanese") << QStringLiteral("/home/u/ページ 保存/pagrove");
    }
    void execParsesBackToThePath() {
        QFETCH(QString, executable);
        QTemporaryDir temp;
        const ScopedEnv config("XDG_CONFIG_HOME", temp.path() + QStringLiteral("/cfg"));
        // Keeps the final slash: /opt/pagrove/pagrove gives /opt/pagrove/, and the Path key is
        // expected in that same form.
        const QString folder = executable.left(executable.lastIndexOf(QLatin1Char('/')) + 1);
        createAutostartEntry(executable, folder);

        bool ok = true;
        const QHash<QString, QString> keys = readDesktopEntry(readText(autostartEntryPath()), &ok);
        QVERIFY(ok);
        QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Pagrove"));
        QCOMPARE(keys.value(QStringLiteral("Path")), folder);
        QCOMPARE(keys.value(QStringLiteral("TryExec")), executable);  // skipped once the program is gone
        // Shown by the session's start-up settings as the menu entry shows it.
        const QHash<QString, QString> menu =
            readDesktopEntry(readText(pagrove::test::sourceDir() + "/packaging/example.pagrove.Pagrove.desktop"), &ok);
        for (const char* key : {"Icon", "Comment", "Comment[ja]"})
            QCOMPARE(keys.value(QLatin1String(key)), menu.value(QLatin1String(key)));
        // Guards the loop above, where a key absent from both files would compare as two equal
        // empty strings.
        QVERIFY(!keys.value("Icon").isEmpty());
        // The flag still carries the result of reading the menu entry, so the check after this
        // line also fails if that file did not parse.
        const QStringList arguments = splitExec(keys.value(QStringLiteral("Exec")), &ok);
        QVERIFY2(ok, qPrintable(keys.value(QStringLiteral("Exec"))));
        // One argument in all: a badly quoted blank would split the path into two.
        QCOMPARE(arguments, QStringList{executable});
    }

    // GLib's launcher reads the entry, starts the program with no arguments and in its
    // folder. GLib refuses an Exec with "%%" before expanding it, so no "%" here.
    void desktopLauncherStartsTheProgram() {
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (gio.isEmpty()) QSKIP("gio (libglib2.0-bin) is not installed");
        QTemporaryDir temp;
        const QString folder = temp.path() + QStringLiteral("/My \"odd\" it's $HOME back\\slash `x`/");
        QVERIFY(QDir().mkpath(folder));
        const QString executable = folder + QStringLiteral("page keeper");
        const QString marker = temp.path() + QStringLiteral("/marker");
        QFile script(executable);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Records the script's own path, its working folder and its argument count on three lines.
        // The last has no line end, so a complete marker holds exactly two newlines, which is what
        // the wait below looks for.
        script.write("#!/bin/sh\nprintf '%s\\n%s\\n%s' \"$0\" \"$PWD\" \"$#\" > '" + QFile::encodeName(marker) + "'\n");
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        const ScopedEnv config("XDG_CONFIG_HOME", temp.path() + QStringLiteral("/cfg"));
        createAutostartEntry(executable, folder);
        QProcess launch;
        launch.start(gio, {QStringLiteral("launch"), autostartEntryPath()});
        QVERIFY(launch.waitForFinished(60000));
        QCOMPARE(launch.exitCode(), 0);
        // gio may return before the program it started has finished, so the marker is polled
        // instead of read once.
        QTRY_VERIFY_WITH_TIMEOUT(readText(marker).count(QLatin1Char('\n')) == 2, 60000);
        const QStringList seen = readText(marker).split(QLatin1Char('\n'));
        QCOMPARE(seen.value(0), executable);
        // The shell reports its working folder without the final slash that folder carries.
        QCOMPARE(seen.value(1) + QLatin1Char('/'), folder);
        QCOMPARE(seen.value(2), QStringLiteral("0"));
    }

    void createMakesTheFolderAndLeavesNoTemporaryFile() {
        QTemporaryDir temp;
        const ScopedEnv config("XDG_CONFIG_HOME", temp.path() + QStringLiteral("/new/cfg"));
        createAutostartEntry(QStringLiteral("/opt/pagrove/pagrove"), QStringLiteral("/opt/pagrove/"));
        // Hidden and system files are listed too, so a leftover temporary file with a leading dot
        // would be noticed.
        const QDir autostart(temp.path() + QStringLiteral("/new/cfg/autostart"));
        QCOMPARE(autostart.entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("Pagrove.desktop")});
        const QFileInfo entry(autostart.filePath(QStringLiteral("Pagrove.desktop")));
        // A file that began as a private temporary one has mode 0600 unless its rights are
        // widened; the finished entry must be readable by others.
        QVERIFY(entry.permissions().testFlag(QFileDevice::ReadOther));
    }

    void createReplacesALinkWithoutWritingWhereItPoints() {
        QTemporaryDir temp;
        const QString outside = temp.path() + QStringLiteral("/outside.txt");
        QFile target(outside);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("keep me");
        target.close();
        const ScopedEnv config("XDG_CONFIG_HOME", temp.path() + QStringLiteral("/cfg"));
        QVERIFY(QDir().mkpath(autostartFolder()));
        // The first argument is what the link points to, the second the link itself. Opening the
        // entry's path for writing would follow it and overwrite outside.txt.
        QVERIFY(QFile::link(outside, autostartEntryPath()));

        createAutostartEntry(QStringLiteral("/opt/pagrove/pagrove"), QStringLiteral("/opt/pagrove/"));
        QCOMPARE(readText(outside), QStringLiteral("keep me"));
        QVERIFY(!QFileInfo(autostartEntryPath()).isSymLink());
        QVERIFY(readText(autostartEntryPath()).startsWith(QStringLiteral("[Desktop Entry]\n")));
    }

    // Creating throws when neither variable gives a folder, whereas removeAutostartEntry just
    // returns false. The two paths checked are those that would result from joining the names to
    // an empty folder.
    void createWithoutAKnownFolderWritesNothing() {
        const ScopedEnv config("XDG_CONFIG_HOME", QString());
        const ScopedEnv home("HOME", QString());
        QVERIFY_THROWS_EXCEPTION(Error,
                                 createAutostartEntry(QStringLiteral("/opt/p/pagrove"), QStringLiteral("/opt/p/")));
        QVERIFY(!QFile::exists(QStringLiteral("/Pagrove.desktop")));
        QVERIFY(!QFile::exists(QStringLiteral("/.config/autostart/Pagrove.desktop")));
    }

    void createFailureIsAnError() {
        QTemporaryDir temp;
        QFile blocker(temp.path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const ScopedEnv config("XDG_CONFIG_HOME", blocker.fileName());  // autostart cannot be made below a file
        QVERIFY_THROWS_EXCEPTION(Error,
                                 createAutostartEntry(QStringLiteral("/opt/p/pagrove"), QStringLiteral("/opt/p/")));
    }

    // A link is removed even when its target is missing, but a directory bearing the entry's name
    // stays. Finding nothing to remove returns false without being an error.
    void remove_data() {
        QTest::addColumn<QString>("existing");  // what bears the entry's name before
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("goneAfter");
        QTest::newRow("entry") << QStringLiteral("file") << true << true;
        QTest::newRow("nothing") << QStringLiteral("none") << false << true;
        QTest::newRow("directory") << QStringLiteral("directory") << false << false;
        QTest::newRow("dangling link") << QStringLiteral("link") << true << true;
    }
    void remove() {
        QFETCH(QString, existing);
        QFETCH(bool, removed);
        QFETCH(bool, goneAfter);
        QTemporaryDir temp;
        const ScopedEnv config("XDG_CONFIG_HOME", temp.path());
        QVERIFY(QDir().mkpath(autostartFolder()));
        const QString path = autostartEntryPath();
        if (existing == QStringLiteral("file"))
            createAutostartEntry(QStringLiteral("/p/pagrove"), QStringLiteral("/p/"));
        if (existing == QStringLiteral("directory")) QVERIFY(QDir().mkdir(path));
        if (existing == QStringLiteral("link")) QVERIFY(QFile::link(temp.path() + QStringLiteral("/missing"), path));

        QCOMPARE(removeAutostartEntry(), removed);
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to tell
        // that the link itself is gone.
        QCOMPARE(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink(), goneAfter);
    }

    void removeWithoutAKnownFolderFails() {
        const ScopedEnv config("XDG_CONFIG_HOME", QString());
        const ScopedEnv home("HOME", QString());
        QVERIFY(!removeAutostartEntry());
    }
};

QTEST_GUILESS_MAIN(AutostartTest)
#include "test_autostart.moc"
