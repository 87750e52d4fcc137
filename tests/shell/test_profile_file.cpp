/*
 * Exercises reading, changing and saving a settings file, mostly by comparing whole files byte for
 * byte. Tables supply the contents; the tests write them to one path in a shared temporary folder,
 * open a ProfileFile on it, and call its readers or a series of setString calls followed by save.
 * The reading tables fix how names, blanks, quotes and numbers are understood. The writing tables
 * fix what a save may alter: the lines of changed keys and added ones, while foreign encodings,
 * line ends and the user's own layout stay. The last tests cover saves that fail.
 */
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "engine/common/error.h"
#include "shell/profile_file.h"
#include "tests/support/test_env.h"

using pagrove::ProfileFile;

using pagrove::test::readBytes;
using pagrove::test::writeBytes;

namespace {

// Stands in a table for the value a key reads as at that moment, which a row cannot spell out when
// the bytes are not valid text. A real value of this text could not be tested.
const QString kAsRead = QStringLiteral("<as read>");

}  // namespace

// The temporary folder belongs to the test object, so it is shared by all tests and rows and
// deleted when the object goes.
class ProfileFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("Pagrove.ini")); }

private slots:
    // Qt Test calls this before each test function and again before each data row. Without it a
    // row that expects no file, such as "new file", would find the one left by the row before.
    void init() { QFile::remove(path()); }

    void readString_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QByteArray base = "[01]\r\nURL=http://a/\r\nEmpty=\r\n";
        QTest::newRow("plain") << base << "01"
                               << "URL"
                               << "http://a/";
        QTest::newRow("names without case") << base << "01"
                                            << "url"
                                            << "http://a/";
        // A key that is present with nothing after the equals sign reads as an empty string; the
        // default is for a key or section that is missing.
        QTest::newRow("empty value is not the default") << base << "01"
                                                        << "Empty"
                                                        << "";
        QTest::newRow("missing key gives default") << base << "01"
                                                   << "SavePath"
                                                   << "<default>";
        QTest::newRow("missing section gives default") << base << "02"
                                                       << "URL"
                                                       << "<default>";
        // Blanks and tabs go at both ends of the value but stay within it.
        QTest::newRow("blanks dropped") << QByteArray("[s]\nk =  \t v w \t\n") << "s"
                                        << "k"
                                        << "v w";
        // Just the outer pair goes: two quotes on either side of x leave one on either side.
        QTest::newRow("one pair of quotes dropped") << QByteArray("[s]\nk=\"\"x\"\"\n") << "s"
                                                    << "k"
                                                    << "\"x\"";
        QTest::newRow("single quotes dropped") << QByteArray("[s]\nk= 'x' \n") << "s"
                                               << "k"
                                               << "x";
        QTest::newRow("unbalanced quote kept") << QByteArray("[s]\nk=\"x\n") << "s"
                                               << "k"
                                               << "\"x";
        // Section names match without case, so [s] and [S] are the same section and the second one
        // is not consulted.
        QTest::newRow("first section of a name wins") << QByteArray("[s]\nk=1\n[S]\nk=2\n") << "s"
                                                      << "k"
                                                      << "1";
        QTest::newRow("key not found in the next section") << QByteArray("[a]\nx=1\n[b]\nk=2\n") << "a"
                                                           << "k"
                                                           << "<default>";
        QTest::newRow("section line with blanks") << QByteArray("  [ s ]  \nk=v\n") << "s"
                                                  << "k"
                                                  << "v";
        // The three leading bytes are the UTF-8 byte order mark; left in the text they would hide
        // the section on the first line.
        QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF[s]\nk=日本\n") << "s"
                                         << "k"
                                         << "日本";
        QTest::newRow("comment is not a key") << QByteArray("[s]\n;k=1\n") << "s"
                                              << ";k"
                                              << "<default>";
        QTest::newRow("value with equals sign") << QByteArray("[s]\nk=a=b\n") << "s"
                                                << "k"
                                                << "a=b";
    }
    void readString() {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeBytes(path(), file);
        // A fresh object per row makes the value come from the file. The default cannot be
        // mistaken for any value in the table.
        QCOMPARE(ProfileFile(path()).readString(section, key, QStringLiteral("<default>")), expected);
    }

    void utf16FileReadAndKept() {
        QStringEncoder encode(QStringEncoder::Utf16LE);
        // The encoder writes no byte order mark by default, so it is put in front by hand. The
        // same mark and byte order must be there after the save.
        writeBytes(path(), "\xFF\xFE" + QByteArray(encode(QStringLiteral("[s]\r\nk=日本語\r\n"))));
        ProfileFile ini(path());
        QCOMPARE(ini.readString(QStringLiteral("s"), QStringLiteral("k"), QString()), QStringLiteral("日本語"));
        ini.setString(QStringLiteral("s"), QStringLiteral("n"), QStringLiteral("値"));
        ini.save();
        QCOMPARE(readBytes(path()), "\xFF\xFE" + QByteArray(encode(QStringLiteral("[s]\r\nk=日本語\r\nn=値\r\n"))));
    }

    void longValueCutOnRead() {
        // The value has 9 + 3000 = 3009 characters. The file must hold them all, but reading gives
        // the first 2047: the 9 of the address and 2038 times the letter a.
        const QString longUrl = QStringLiteral("http://h/") + QString(3000, QLatin1Char('a'));
        ProfileFile ini(path());
        ini.setString(QStringLiteral("01"), QStringLiteral("URL"), longUrl);
        ini.save();
        QVERIFY(readBytes(path()).contains(longUrl.toUtf8()));
        QCOMPARE(ProfileFile(path()).readString(QStringLiteral("01"), QStringLiteral("URL"), QString()),
                 longUrl.left(2047));
    }

    // A sign may come first, then a hexadecimal prefix of 0x, 0X, x or $. Text that is not wholly
    // a number, or is out of range, gives the default 123, a value that no valid row produces.
    void integers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << "483" << 483;
        QTest::newRow("negative") << "-5" << -5;
        QTest::newRow("plus sign") << "+7" << 7;
        QTest::newRow("0x") << "0x258" << 600;
        QTest::newRow("0X") << "0X258" << 600;
        QTest::newRow("dollar") << "$258" << 600;
        QTest::newRow("x") << "x258" << 600;
        // The sign stands before the prefix, and the digits after it are still hexadecimal: $10 is
        // 16, so the result is -16.
        QTest::newRow("negative hex") << "-$10" << -16;
        // Eight hexadecimal digits are taken as a 32-bit pattern, so all ones means -1. Decimal
        // text gets no such wrap: 2147483648 is refused below.
        QTest::newRow("hex all ones") << "$FFFFFFFF" << -1;
        // Nine digits need 33 bits, so the value is refused, not cut down to 0.
        QTest::newRow("hex too long") << "$100000000" << 123;
        QTest::newRow("trailing letters") << "600px" << 123;
        QTest::newRow("word") << "true" << 123;
        QTest::newRow("empty") << "" << 123;
        QTest::newRow("sign only") << "-" << 123;
        QTest::newRow("prefix only") << "0x" << 123;
        QTest::newRow("int max") << "2147483647" << 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int, and a minus sign in
        // front of it would be applied to a wider type.
        QTest::newRow("int min") << "-2147483648" << int(-2147483647 - 1);
        QTest::newRow("above int max") << "2147483648" << 123;
        QTest::newRow("inner blank") << "6 00" << 123;
        // These are digits to Unicode but not ASCII, and they do not count as a number.
        QTest::newRow("full-width digits") << "６００" << 123;
    }
    void integers() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        writeBytes(path(), "[MAIN]\nheight=" + text.toUtf8() + "\n");
        QCOMPARE(ProfileFile(path()).readInteger(QStringLiteral("MAIN"), QStringLiteral("height"), 123), expected);
    }

    // A number is true unless it is 0, and a word, even true, gives the default. The numeric rows
    // use a default opposite to the expected result, so falling back by mistake would show.
    void booleans_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << "1" << false << true;
        QTest::newRow("0") << "0" << true << false;
        QTest::newRow("2") << "2" << false << true;
        QTest::newRow("-1") << "-1" << false << true;
        QTest::newRow("true gives default off") << "true" << false << false;
        QTest::newRow("abc gives default on") << "abc" << true << true;
    }
    void booleans() {
        QFETCH(QString, text);
        QFETCH(bool, fallback);
        QFETCH(bool, expected);
        writeBytes(path(), "[MAIN]\nmemo=" + text.toUtf8() + "\n");
        QCOMPARE(ProfileFile(path()).readBool(QStringLiteral("MAIN"), QStringLiteral("memo"), fallback), expected);
    }

    void writes_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("writes");  // section, key, value triples
        QTest::addColumn<QByteArray>("after");
        // With nothing before, the test writes no file at all. A file made from scratch uses CR LF
        // line ends.
        QTest::newRow("new file") << QByteArray() << QStringList{"MAIN", "height", "600", "MAIN", "width", "600"}
                                  << QByteArray("[MAIN]\r\nheight=600\r\nwidth=600\r\n");
        // The key line is rewritten whole: the indent and blanks go and the caller's spelling
        // height replaces Height. The section line keeps its own spelling, and the file stays with
        // LF.
        QTest::newRow("rewritten key keeps its place, other lines byte for byte")
            << QByteArray("; my notes\n[main]\n  Height = 1 \nno equals sign here\nwidth=2\n\n[x]\n")
            << QStringList{"MAIN", "height", "600"}
            << QByteArray("; my notes\n[main]\nheight=600\nno equals sign here\nwidth=2\n\n[x]\n");
        // Placed after the last line with content in the section, so the blank line still
        // separates it from [b].
        QTest::newRow("new key at the end of its section, before blank lines")
            << QByteArray("[a]\r\nk=1\r\n\r\n[b]\r\nz=0\r\n") << QStringList{"a", "n", "2"}
            << QByteArray("[a]\r\nk=1\r\nn=2\r\n\r\n[b]\r\nz=0\r\n");
        // Without the added line end, the new section header would become part of the comment. It
        // is LF, as in the rest of the file.
        QTest::newRow("new section at the end, missing final line end added")
            << QByteArray("[a]\nk=1\n; trailing comment") << QStringList{"b", "n", ""}
            << QByteArray("[a]\nk=1\n; trailing comment\n[b]\nn=\n");
        QTest::newRow("empty value written as key with nothing after =")
            << QByteArray("[01]\r\nFileName=index01.html\r\n") << QStringList{"01", "FileName", ""}
            << QByteArray("[01]\r\nFileName=\r\n");
        // The writes jump between sections, so positions found earlier shift as lines are added.
        // K=7 is addressed to A but lands in the first [a], and q=4 is added there although the
        // later [A] already has a q.
        QTest::newRow("inserted lines move what follows; a repeated section is never written")
            << QByteArray("[a]\nk=1\n[b]\nz=0\n[A]\nk=9\nq=1\n")
            << QStringList{"a", "n", "2", "b", "z", "5", "b", "y", "6", "a", "m", "3", "A", "K", "7", "a", "q", "4"}
            << QByteArray("[a]\nK=7\nn=2\nm=3\nq=4\n[b]\nz=5\ny=6\n[A]\nk=9\nq=1\n");
    }
    void writes() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, writes);
        QFETCH(QByteArray, after);
        if (!before.isEmpty()) writeBytes(path(), before);
        ProfileFile ini(path());
        // Takes three strings at a time; the bound stops before an incomplete triple at the end.
        for (qsizetype i = 0; i + 2 < writes.size(); i += 3) ini.setString(writes[i], writes[i + 1], writes[i + 2]);
        ini.save();
        QCOMPARE(readBytes(path()), after);
    }

    // A file read and written again, as the settings are, loses nothing: each row's writes are
    // applied (kAsRead: the value the key reads as now), then the file must hold after and every
    // written key read back as written.
    void roundTrips_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("writes");  // section, key, value triples
        QTest::addColumn<QByteArray>("after");
        const QString asRead = kAsRead;
        // Builds a whole UTF-16 file from UTF-8 text: the byte order mark for the chosen order,
        // then the encoded characters.
        const auto utf16 = [](const char* text, bool littleEndian = true) {
            QStringEncoder encode(littleEndian ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
            return QByteArray(littleEndian ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(encode(QString::fromUtf8(text)));
        };
        // "; 日本語のメモ" and "写真" in Shift_JIS, which a user's editor may write.
        const QByteArray sjisNote = "; \x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x81\x83\x82";
        const QByteArray sjisFolder = "/home/\x8E\xCA\x90\x5E";
        QTest::newRow("Shift_JIS comment kept byte for byte (was U+FFFD)")
            << "[MAIN]\r\n" + sjisNote + "\r\nheight=600\r\n"
            << QStringList{"MAIN", "height", "483"} << "[MAIN]\r\n" + sjisNote + "\r\nheight=483\r\n";
        // The folder's bytes are not valid UTF-8, so what is read differs from what the file
        // holds. Writing that value back must leave the line alone, while the other two keys still
        // change.
        QTest::newRow("Shift_JIS value written back as read stays (was U+FFFD)")
            << "[01]\r\nSavePath=" + sjisFolder + "\r\nURL=a\r\n"
            << QStringList{"01", "SavePath", asRead, "01", "URL", "b", "01", "GetImage", "1"}
            << "[01]\r\nSavePath=" + sjisFolder + "\r\nURL=b\r\nGetImage=1\r\n";
        // The lone CR does end the comment: were it not a line end, [MAIN] would belong to the
        // comment and a second [MAIN] would be added. New lines still take CR LF, as the other
        // lines have.
        QTest::newRow("first line ended by a lone CR: added lines end as the others (were CR)")
            << QByteArray("; old note\r[MAIN]\r\nheight=600\r\n")
            << QStringList{"MAIN", "width", "600", "OnOff", "01", "1"}
            << QByteArray("; old note\r[MAIN]\r\nheight=600\r\nwidth=600\r\n[OnOff]\r\n01=1\r\n");
        QTest::newRow("quoted value with blanks written back as read stays (lost its quotes)")
            << QByteArray("[01]\r\nURL=\" http://a/ \"\r\n") << QStringList{"01", "URL", asRead}
            << QByteArray("[01]\r\nURL=\" http://a/ \"\r\n");
        // Reading drops outer blanks, so they survive only inside quotes. This holds for a value
        // that is nothing but a tab as well.
        QTest::newRow("value with blanks around is quoted (lost its blanks)")
            << QByteArray("[01]\r\nURL=x\r\n") << QStringList{"01", "URL", " http://b/ ", "01", "FileName", "\t"}
            << QByteArray("[01]\r\nURL=\" http://b/ \"\r\nFileName=\"\t\"\r\n");
        // Reading drops one matching pair, so a value that has its own pair gets another around
        // it. The unbalanced quote before z would not be dropped, so that value is written as it
        // is.
        QTest::newRow("value in quotes keeps them (lost one pair)")
            << QByteArray("[s]\nk=1\n") << QStringList{"s", "k", "\"x\"", "s", "q", "'y'", "s", "h", "\"z"}
            << QByteArray("[s]\nk=\"\"x\"\"\nq=\"'y'\"\nh=\"z\n");
        // Setting what the key already reads as leaves its line alone, with indent, blanks and
        // quotes. In the writes table the similar line Height = 1 is rewritten because its value
        // changes.
        QTest::newRow("unchanged value keeps how the user wrote it")
            << QByteArray("[MAIN]\r\n  Height = 600 \r\nlabel= '↑隠す↑'\r\n")
            << QStringList{"MAIN", "height", "600", "MAIN", "label", "↑隠す↑"}
            << QByteArray("[MAIN]\r\n  Height = 600 \r\nlabel= '↑隠す↑'\r\n");
        // UTF-16 takes two bytes a unit, so the final Z is half of one. It stays the last byte of
        // the file, behind the section added at the end.
        QTest::newRow("odd-length UTF-16 file keeps its last byte (was U+FFFD)")
            << utf16("[s]\r\nk=1\r\n") + "Z" << QStringList{"s", "k", "2", "t", "n", "値"}
            << utf16("[s]\r\nk=2\r\n[t]\r\nn=値\r\n") + "Z";
        QTest::newRow("UTF-16 big-endian stays so")
            << utf16("[s]\nk=1\n", false) << QStringList{"s", "n", "値"} << utf16("[s]\nk=1\nn=値\n", false);
    }
    void roundTrips() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, writes);
        QFETCH(QByteArray, after);
        writeBytes(path(), before);
        ProfileFile ini(path());
        // Each marker is resolved just before its write and on the same object, so it would see
        // earlier writes of the row.
        for (qsizetype i = 0; i + 2 < writes.size(); i += 3)
            ini.setString(
                writes[i], writes[i + 1],
                writes[i + 2] == kAsRead ? ini.readString(writes[i], writes[i + 1], QString()) : writes[i + 2]);
        ini.save();
        QCOMPARE(readBytes(path()), after);
        // A second object reads from disk, so the values are checked as saved and not as held in
        // memory. A row must therefore not write one key twice with different values, since the
        // earlier one could not be read back.
        const ProfileFile reread(path());
        for (qsizetype i = 0; i + 2 < writes.size(); i += 3)
            if (writes[i + 2] != kAsRead)
                QCOMPARE(reread.readString(writes[i], writes[i + 1], QString()), writes[i + 2]);
    }

    void unwritableFolderRaisesWithPath() {
        // A folder that is a plain file cannot take the file, whatever the rights of the user.
        const QString notAFolder = m_dir.filePath(QStringLiteral("plain-file"));
        writeBytes(notAFolder, "x");
        const QString file = notAFolder + QStringLiteral("/Pagrove.ini");
        // Opening a path that cannot exist raises nothing, and neither does changing a value; the
        // error is due at save.
        ProfileFile ini(file);
        ini.setString(QStringLiteral("MAIN"), QStringLiteral("height"), QStringLiteral("600"));
        // Caught by hand because the message is compared too: it must begin with the full path, so
        // the user can see which file failed.
        try {
            ini.save();
            QFAIL("no error");
        } catch (const pagrove::Error& e) {
            QCOMPARE(e.message(), file + QStringLiteral(" に書き込めません"));
        }
        QCOMPARE(readBytes(notAFolder), QByteArray("x"));
    }

    void failedWriteLeavesNoHalfFile() {
        writeBytes(path(), "[MAIN]\nheight=1\n");
        QFile::setPermissions(path(), QFile::ReadOwner);
        // Some accounts, such as root, can write despite the read-only mode, and then no failure
        // can be provoked. A successful open empties the file, which does no harm because the test
        // ends there.
        if (QFile(path()).open(QIODevice::WriteOnly)) QSKIP("running with rights that ignore file permissions");
        ProfileFile ini(path());
        ini.setString(QStringLiteral("MAIN"), QStringLiteral("height"), QStringLiteral("2"));
        // The folder itself is writable, so a save that replaced the file by renaming a new one
        // over it could succeed. The read-only mode must be honoured all the same.
        QVERIFY_THROWS_EXCEPTION(pagrove::Error, ini.save());
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(readBytes(path()), QByteArray("[MAIN]\nheight=1\n"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Pagrove.ini")});
    }
};

QTEST_GUILESS_MAIN(ProfileFileTest)
#include "test_profile_file.moc"
