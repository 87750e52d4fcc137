// The names an image is never saved under: Pagrove's own files (found by device and inode or
// by their place, whatever path leads there), hidden names and names no file system holds.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "engine/save/save_guard.h"
#include "tests/support/test_env.h"

using pagrove::imageNameRefusal;
using pagrove::ownFileRefusal;
using pagrove::test::writeBytes;

// Checks the two refusal functions against one small folder tree that is built once and then only
// queried. The set-up creates the files and links, then registers three paths as Pagrove's own;
// the tests that follow ask about names in that tree and write nothing, so their rows don't depend
// on each other's order. An empty answer means the name may be used, and any other text is the
// reason for refusing it.
class SaveGuardTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_root;

    // app/: pagrove, Pagrove.ini (a link to conf/real.ini); logs/: Pagrove.log, not yet written;
    // save/: an ordinary folder; via -> app (another path to the same folder).
    QString app() const { return m_root.filePath(QStringLiteral("app")); }
    QString save() const { return m_root.filePath(QStringLiteral("save")); }

private slots:
    void initTestCase() {
        for (const char* folder : {"app", "conf", "logs", "save"}) QVERIFY(QDir(m_root.path()).mkdir(folder));
        // The literal is split because a hex escape takes every hex digit after it: written as one
        // piece, the E of ELF would join \x7f. The file must also exist before the hard link to it
        // is made below.
        writeBytes(app() + QStringLiteral("/pagrove"),
                   "\x7f"
                   "ELF");
        writeBytes(m_root.filePath(QStringLiteral("conf/real.ini")), "[OPTION]\n");
        QVERIFY(QFile::link(m_root.filePath(QStringLiteral("conf/real.ini")), app() + QStringLiteral("/Pagrove.ini")));
        QVERIFY(QFile::link(app(), m_root.filePath(QStringLiteral("via"))));
        // A hard link shares device and inode with the executable but neither its name nor its
        // folder, so comparing paths could not find it.
        QVERIFY(::link(QFile::encodeName(app() + QStringLiteral("/pagrove")).constData(),
                       QFile::encodeName(save() + QStringLiteral("/hard-linked")).constData()) == 0);
        // The settings file is registered by its link, not by conf/real.ini, and the log is
        // registered while no such file exists.
        pagrove::setOwnFiles({app() + QStringLiteral("/pagrove"), app() + QStringLiteral("/Pagrove.ini"),
                              m_root.filePath(QStringLiteral("logs/Pagrove.log"))});
    }

    void imageNames_data() {
        QTest::addColumn<QString>("folder");  // under the temporary root
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");  // a piece of the reason, empty when saved
        const QString own = QStringLiteral("Pagrove 自身のファイル");
        const QString hidden = QStringLiteral("隠しファイル名");
        const QString badCharacter = QStringLiteral("使えない文字");
        const QString tooLong = QStringLiteral("長すぎる");
        QTest::newRow("ordinary") << "save"
                                  << "photo.png"
                                  << "";
        QTest::newRow("the executable") << "app"
                                        << "pagrove" << own;
        // On a case-sensitive file system app/Pagrove does not exist, so there is no inode to
        // match and the refusal has to come from comparing names without regard to case.
        QTest::newRow("the executable, other letter case") << "app"
                                                           << "Pagrove" << own;
        QTest::newRow("the executable through another path") << "via"
                                                             << "pagrove" << own;
        QTest::newRow("a hard link to the executable") << "save"
                                                       << "hard-linked" << own;
        QTest::newRow("the settings link") << "app"
                                           << "Pagrove.ini" << own;
        QTest::newRow("the settings link, upper case") << "app"
                                                       << "PAGROVE.INI" << own;
        // This path was never registered; it is refused only if the registered link is followed to
        // its target.
        QTest::newRow("where the settings link points") << "conf"
                                                        << "real.ini" << own;
        QTest::newRow("the log before it exists") << "logs"
                                                  << "Pagrove.log" << own;
        // The counterpart of the row above: the same file name in another folder is accepted, so
        // the name alone must not decide.
        QTest::newRow("a log name elsewhere") << "save"
                                              << "Pagrove.log"
                                              << "";
        QTest::newRow("shell start-up file") << "save"
                                             << ".bashrc" << hidden;
        QTest::newRow("dot") << "save"
                             << "." << hidden;
        QTest::newRow("dot dot") << "save"
                                 << ".." << hidden;
        QTest::newRow("a temporary file") << "app"
                                          << ".pagrove-abcd1234.part" << hidden;
        QTest::newRow("slash") << "save"
                               << "a/b.png" << badCharacter;
        // The NUL is put in through arg() because a plain C string would end at it and leave just
        // "a".
        QTest::newRow("NUL") << "save" << QStringLiteral("a%1b.png").arg(QChar(0)) << badCharacter;
        QTest::newRow("line feed") << "save"
                                   << "a\nb.png" << badCharacter;
        QTest::newRow("DEL") << "save"
                             << "a\x7f.png" << badCharacter;
        QTest::newRow("C1 control") << "save" << QStringLiteral("a\u0085.png") << badCharacter;
        QTest::newRow("255 bytes") << "save" << QString(255, QLatin1Char('a')) << "";
        QTest::newRow("256 bytes") << "save" << QString(256, QLatin1Char('a')) << tooLong;
        // The limit counts encoded bytes, not characters: U+3042 takes three bytes in UTF-8, so 86
        // of them make 258, over 255, while 85 would just fit.
        QTest::newRow("86 kana, 258 bytes") << "save" << QString(86, QChar(0x3042)) << tooLong;
    }
    void imageNames() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        const QString said = imageNameRefusal(m_root.filePath(folder), name);
        // The empty case needs its own branch, since contains() with an empty string is true for
        // any text and would let a wrong refusal pass.
        if (refusal.isEmpty())
            QVERIFY2(said.isEmpty(), qPrintable(said));
        else
            QVERIFY2(said.contains(refusal), qPrintable(said));
        // Holds for every row, and matters for those whose name carries a NUL or line feed: the
        // message must not repeat these raw.
        QVERIFY(!said.contains(QChar(0)) && !said.contains(QLatin1Char('\n')));
    }

    void pageNames() {
        QVERIFY(!ownFileRefusal(app() + QStringLiteral("/Pagrove.ini")).isEmpty());
        QVERIFY(!ownFileRefusal(m_root.filePath(QStringLiteral("via/pagrove"))).isEmpty());
        // Refused in an ordinary folder and with no such file there, so the form of the name
        // decides.
        QVERIFY(!ownFileRefusal(save() + QStringLiteral("/.pagrove-abcd1234.part")).isEmpty());
        // The slot's own name is the user's choice: hidden names and others' files stay allowed.
        QVERIFY(ownFileRefusal(save() + QStringLiteral("/.index.html")).isEmpty());
        QVERIFY(ownFileRefusal(save() + QStringLiteral("/Pagrove.ini")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(SaveGuardTest)
#include "test_save_guard.moc"
