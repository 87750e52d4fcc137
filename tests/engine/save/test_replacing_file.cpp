// Replacing a download target: one rename over the old name, a new name given only to the
// whole file, the earlier copy kept on any failure, and the new file's permission bits.
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "engine/common/error.h"
#include "engine/save/replacing_file.h"
#include "tests/support/folder_events.h"
#include "tests/support/full_folder.h"
#include "tests/support/test_env.h"

using pagrove::ReplacingFile;
using pagrove::test::readBytes;
using pagrove::test::writeBytes;

namespace {

mode_t modeOf(const QString& path, bool followLinks = false) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if ((followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0) return 0;
    return info.st_mode;
}

void replace(const QString& path, const QByteArray& bytes) {
    ReplacingFile file(path);
    QCOMPARE(file.device().write(bytes), bytes.size());
    file.commit();
}

}  // namespace

class ReplacingFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    mode_t m_umask = 0;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QStringList entries() const { return pagrove::test::folderEntries(m_dir.path()); }

private slots:
    void initTestCase() { m_umask = ::umask(027); }
    void cleanupTestCase() { ::umask(m_umask); }
    void init() {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void modes_data() {
        QTest::addColumn<QString>("before");  // what stands at the target: "", a mode in octal, or "link"
        QTest::addColumn<int>("expected");
        QTest::newRow("new name: 0666 less the umask") << "" << 0640;
        QTest::newRow("replaced file keeps its bits") << "0604" << 0604;
        QTest::newRow("replaced executable loses its execute bits") << "0755" << 0644;
        QTest::newRow("setuid dropped") << "4755" << 0644;
        QTest::newRow("setgid and sticky dropped") << "3775" << 0664;
        QTest::newRow("link to a setuid file: its mode never consulted") << "link" << 0640;
        QTest::newRow("dangling link") << "dangling" << 0640;
    }
    void modes() {
        QFETCH(QString, before);
        QFETCH(int, expected);
        const QString target = path(QStringLiteral("image.png"));
        const QString setuidFile = path(QStringLiteral("setuid-tool"));
        writeBytes(setuidFile, "#!/bin/sh\n");
        QVERIFY(::chmod(QFile::encodeName(setuidFile).constData(), 04755) == 0);
        if (before == QStringLiteral("link")) {
            QVERIFY(QFile::link(setuidFile, target));
        } else if (before == QStringLiteral("dangling")) {
            QVERIFY(QFile::link(path(QStringLiteral("nowhere")), target));
        } else if (!before.isEmpty()) {
            writeBytes(target, "old");
            QVERIFY(::chmod(QFile::encodeName(target).constData(), before.toUInt(nullptr, 8)) == 0);
        }

        replace(target, "new bytes");

        QVERIFY(S_ISREG(modeOf(target)));  // a link is replaced, not written through
        QCOMPARE(modeOf(target) & 07777, mode_t(expected));
        QCOMPARE(readBytes(target), QByteArray("new bytes"));
        QCOMPARE(readBytes(setuidFile), QByteArray("#!/bin/sh\n"));
        QCOMPARE(modeOf(setuidFile) & 07777, mode_t(04755));
        QVERIFY(!QFile::exists(path(QStringLiteral("nowhere"))));
    }

    void replacedFileKeepsOwnerAndGroup() {
        if (::geteuid() != 0) QSKIP("only root may give a file to another user");
        const QString target = path(QStringLiteral("page.html"));
        writeBytes(target, "earlier");
        const QByteArray native = QFile::encodeName(target);
        QVERIFY(::chown(native.constData(), 65534, 65534) == 0);
        const QString otherLink = path(QStringLiteral("hard-link"));
        QVERIFY(::link(native.constData(), QFile::encodeName(otherLink).constData()) == 0);

        replace(target, "later");

        struct stat info {};
        QVERIFY(::stat(native.constData(), &info) == 0);
        QCOMPARE(info.st_uid, uid_t(65534));
        QCOMPARE(info.st_gid, gid_t(65534));
        QCOMPARE(readBytes(otherLink), QByteArray("earlier"));  // a new file, not a write into the old one
    }

    void failedRenameKeepsEarlierCopy() {
        // The earlier copy must stand until the new one takes its name: a target that turns into
        // a folder (which a file cannot be renamed over) shows what a failed rename leaves.
        const QString target = path(QStringLiteral("page.html"));
        writeBytes(target, "earlier");
        ReplacingFile file(target);
        file.device().write("later");
        const QString aside = path(QStringLiteral("aside"));
        QVERIFY(QFile::rename(target, aside));
        QVERIFY(QDir().mkdir(target));
        QVERIFY_THROWS_EXCEPTION(pagrove::Error, file.commit());
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(readBytes(aside), QByteArray("earlier"));
    }

    void replacedInOneStep() {
        // One rename over the old name: the name never stands empty (no DELETE before the new
        // copy arrives), and a reader that had the earlier copy open keeps reading it whole.
        const QString target = path(QStringLiteral("page.html"));
        writeBytes(target, "earlier");
        QFile reader(target);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        pagrove::test::FolderEvents events(m_dir.path());
        replace(target, "later");
        const QStringList happened = events.take(QStringLiteral("page.html"));
        QVERIFY2(happened.contains(QStringLiteral("MOVED_TO page.html")), qPrintable(happened.join(u',')));
        QVERIFY2(!happened.contains(QStringLiteral("DELETE page.html")), qPrintable(happened.join(u',')));
        QVERIFY2(!happened.contains(QStringLiteral("CREATE page.html")), qPrintable(happened.join(u',')));
        QCOMPARE(reader.readAll(), QByteArray("earlier"));
        QCOMPARE(readBytes(target), QByteArray("later"));
        QCOMPARE(entries(), QStringList{QStringLiteral("page.html")});
    }

    // A new name: the folder shows nothing of the file until it is complete, under no name at
    // all, and then shows it whole under its own.
    void newFileAppearsOnlyWhole_data() {
        QTest::addColumn<bool>("foundAbsent");
        QTest::newRow("target looked up") << false;
        QTest::newRow("caller found the target absent") << true;
    }
    void newFileAppearsOnlyWhole() {
        QFETCH(bool, foundAbsent);
        const QString target = path(QStringLiteral("image.png"));
        ReplacingFile file(target, foundAbsent ? ReplacingFile::Target::FoundAbsent : ReplacingFile::Target::Unknown);
        QCOMPARE(file.device().write("new bytes"), qint64(9));
        file.finishWriting();
        QCOMPARE(entries(), QStringList());
        file.commit();
        QCOMPARE(entries(), QStringList{QStringLiteral("image.png")});
        QCOMPARE(readBytes(target), QByteArray("new bytes"));
        QCOMPARE(modeOf(target) & 07777, mode_t(0640));
    }

    // Something takes the name while the new file is written (an earlier image of the same
    // name saved at its turn): it is replaced as any earlier copy is, a folder is not.
    void nameTakenWhileWriting_data() {
        QTest::addColumn<QString>("meanwhile");  // a mode in octal, "link" or "folder"
        QTest::addColumn<int>("expected");       // mode of the result; 0: the commit fails
        QTest::newRow("a file") << "0604" << 0604;
        QTest::newRow("an executable") << "0755" << 0644;
        QTest::newRow("a link") << "link" << 0640;
        QTest::newRow("a folder") << "folder" << 0;
    }
    void nameTakenWhileWriting() {
        QFETCH(QString, meanwhile);
        QFETCH(int, expected);
        const QString target = path(QStringLiteral("image.png"));
        const QString other = path(QStringLiteral("other"));
        writeBytes(other, "other");
        ReplacingFile file(target, ReplacingFile::Target::FoundAbsent);
        file.device().write("new bytes");
        if (meanwhile == QStringLiteral("link")) {
            QVERIFY(QFile::link(other, target));
        } else if (meanwhile == QStringLiteral("folder")) {
            QVERIFY(QDir().mkdir(target));
        } else {
            writeBytes(target, "earlier");
            QVERIFY(::chmod(QFile::encodeName(target).constData(), meanwhile.toUInt(nullptr, 8)) == 0);
        }
        if (expected == 0) {
            QVERIFY_THROWS_EXCEPTION(pagrove::Error, file.commit());
            QVERIFY(QFileInfo(target).isDir());
        } else {
            file.commit();
            QVERIFY(S_ISREG(modeOf(target)));
            QCOMPARE(modeOf(target) & 07777, mode_t(expected));
            QCOMPARE(readBytes(target), QByteArray("new bytes"));
        }
        QCOMPARE(readBytes(other), QByteArray("other"));
        QCOMPARE(entries(), (QStringList{QStringLiteral("image.png"), QStringLiteral("other")}));
    }

    void uncommittedLeavesNothing() {
        const QString target = path(QStringLiteral("page.html"));
        writeBytes(target, "earlier");
        {
            ReplacingFile file(target);
            file.device().write("half");
        }
        QCOMPARE(readBytes(target), QByteArray("earlier"));
        QCOMPARE(entries(), QStringList{QStringLiteral("page.html")});
        {
            ReplacingFile file(path(QStringLiteral("new.html")));
            file.device().write("half");
            file.finishWriting();
        }
        QCOMPARE(entries(), QStringList{QStringLiteral("page.html")});
    }

    void fullDiskKeepsEarlierCopy() {
        pagrove::test::FullFolder full;
        if (!full.ready()) QSKIP(qPrintable(full.skipReason()));
        const QString target = full.filePath(QStringLiteral("image.png"));
        writeBytes(target, "earlier");
        full.fill();
        try {
            ReplacingFile file(target);
            file.device().write(QByteArray(100000, 'x'));  // the result unchecked, as a careless caller would
            file.commit();
            QFAIL("a write to a full disk was taken for success");
        } catch (const pagrove::Error& error) {
            QVERIFY2(error.message().startsWith(QStringLiteral("ファイル %1 に書き込めません。").arg(target)),
                     qPrintable(error.message()));
        }
        QCOMPARE(readBytes(target), QByteArray("earlier"));
        QCOMPARE(QDir(full.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // target and filler only
    }

    // A disk that takes only part of the bytes: the message names the reason the system gives.
    void replaceFileOnFillingDiskSaysWhy() {
        pagrove::test::FullFolder full;
        if (!full.ready()) QSKIP(qPrintable(full.skipReason()));
        const QString target = full.filePath(QStringLiteral("page.html"));
        const QByteArray earlier(200 * 1024, 'e');
        writeBytes(target, earlier);
        try {
            pagrove::replaceFile(target, QByteArray(100 * 1024, 'x'));
            QFAIL("a write to a full disk was taken for success");
        } catch (const pagrove::Error& error) {
            QCOMPARE(error.message(), QStringLiteral("ファイル %1 に書き込めません。").arg(target) +
                                          QString::fromLocal8Bit(std::strerror(ENOSPC)));
        }
        QCOMPARE(readBytes(target), earlier);
        QCOMPARE(QDir(full.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("page.html")});
    }
};

QTEST_GUILESS_MAIN(ReplacingFileTest)
#include "test_replacing_file.moc"
