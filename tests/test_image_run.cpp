// End-to-end image run: the real executable with -auto and no display, against nginx serving
// pages in four character codes with images addressed in every form the pages use.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/nginx_server.h"
#include "tests/support/test_env.h"

using pagrove::test::NginxOptions;
using pagrove::test::NginxServer;

using pagrove::test::readBytes;
using pagrove::test::writeBytes;

namespace {

// One line of the image stage. A saved image names its file and the served file it must equal.
struct Outcome {
    // The whole log line as it must appear, with {SITE} or {ABS} still in it. expand() fills these
    // in just before the comparison, because the host and port are known only once nginx runs.
    QString line;
    // Empty for a failed image, which then adds no name to the files expected in the save folder.
    QString savedAs;
    // May differ from the address in the line: moved.png is redirected, so it is served from
    // /img/root.png.
    QString servedFrom;
};

// The order of outcomes counts: the log must show the lines in just this order, page after page.
struct PageCase {
    int num;
    QString page;       // served path, also the fixture's path
    QByteArray encoding;  // how the fixture's UTF-8 text is served
    QList<Outcome> outcomes;
};

Outcome saved(const QString& address, const QString& savedAs, const QString& servedFrom) {
    return {QStringLiteral("[成功] ") + address, savedAs, servedFrom};
}
Outcome notFound(int code, const QString& address) {
    return {QStringLiteral("[失敗] ファイルが見つかりません。[%1]　").arg(code) + address, {}, {}};
}
// The status may be a success: page 3 expects 200 here for "{SITE}/", an address that ends in a
// slash and so gives no name to save under.
Outcome noFileName(int code, const QString& address) {
    return {QStringLiteral("[失敗] URLが見つかりません。[%1]　").arg(code) + address, {}, {}};
}

// {SITE} is the site without port (where relative addresses lead), {ABS} the site with the
// test server's own port.
QList<PageCase> siteCases() {
    // Saved names come from the address as written in the page. "/img/root.png?v=2" is saved as
    // root.png, without the query, and the redirected moved.png keeps its own name though it holds
    // the bytes of root.png.
    return {
        {1,
         "/ja/sjis/page.html",
         "Shift_JIS",
         {saved("{SITE}/ja/sjis/写真.png", "写真.png", "/ja/sjis/写真.png"),
          saved("{SITE}/ja/sjis/dot.gif", "dot.gif", "/ja/sjis/dot.gif"),
          saved("{SITE}/ja/up1.png", "up1.png", "/ja/up1.png"), saved("{SITE}/up2.png", "up2.png", "/up2.png"),
          saved("{SITE}/img/root.png", "root.png", "/img/root.png"),
          saved("{ABS}/img/abs.png", "abs.png", "/img/abs.png"),
          saved("{SITE}/img/moved.png", "moved.png", "/img/root.png"), notFound(404, "{SITE}/ja/sjis/nothere.png")}},
        {2,
         "/ja/euc/deep/page.html",
         "EUC-JP",
         {saved("{SITE}/ja/euc/deep/画像/絵.png", "絵.png", "/ja/euc/deep/画像/絵.png"),
          saved("{SITE}/ja/euc/deep/dot.gif", "dot.gif", "/ja/euc/deep/dot.gif"),
          saved("{SITE}/ja/euc/up1.png", "up1.png", "/ja/euc/up1.png"),
          saved("{SITE}/ja/up2.png", "up2.png", "/ja/up2.png"),
          saved("{SITE}/img/root.png?v=2", "root.png", "/img/root.png"),
          saved("{SITE}/img/abs.png", "abs.png", "/img/abs.png"), notFound(403, "{SITE}/img/")}},
        {3,
         "/en/utf8/a/b/page.html",
         "UTF-8",
         {saved("{SITE}/en/utf8/a/b/pic.png", "pic.png", "/en/utf8/a/b/pic.png"),
          saved("{SITE}/en/utf8/a/b/café.png", "café.png", "/en/utf8/a/b/café.png"),
          saved("{SITE}/en/utf8/a/up1.png", "up1.png", "/en/utf8/a/up1.png"),
          saved("{SITE}/en/utf8/up2.png", "up2.png", "/en/utf8/up2.png"),
          saved("{SITE}/img/root.png", "root.png", "/img/root.png"),
          saved("{ABS}/img/abs.png", "abs.png", "/img/abs.png"), noFileName(200, "{SITE}/"),
          saved("{SITE}/en/utf8/a/b/big.png", "big.png", "/en/utf8/a/b/big.png")}},
        {4,
         "/index.html",
         "US-ASCII",
         {saved("{SITE}/logo.gif", "logo.gif", "/logo.gif"), saved("{SITE}/up.png", "up.png", "/up.png"),
          saved("{SITE}/img/root.png", "root.png", "/img/root.png"),
          saved("{ABS}/img/abs.png", "abs.png", "/img/abs.png")}},
    };
}

// Distinct bytes per image, with what a text-mode or charset mix-up would change.
QByteArray imageBytes(const QString& servedPath) {
    // The last part is given its length, 6, because it begins with a zero byte: as a plain C
    // string it would end there and add nothing.
    QByteArray bytes = "\x89PNG\r\n\x1A\n" + servedPath.toUtf8() + QByteArray("\0\xFF\xFE\r\n\x80", 6);
    if (servedPath.endsWith(QStringLiteral("big.png"))) {
        bytes.resize(300000);
        // The term i / 509 keeps the pattern from repeating every 256 bytes, so a lost or doubled
        // block shows. Bytes 64 and 320 are both 192, but byte 576 is 193, since 576 / 509 adds 1.
        for (qsizetype i = 64; i < bytes.size(); ++i) bytes[i] = char((i * 131 + i / 509) & 0xFF);
    }
    return bytes;
}

QString header(int num) {
    return QString(18, u'-') + QStringLiteral("Image DownLoad[ %1 ]").arg(num) + QString(38, u'-');
}

// Keeps the order of the lines and drops everything else the program writes, such as headers, so
// that the log and the standard output can be compared with one list.
QStringList outcomeLines(const QStringList& lines) {
    QStringList picked;
    for (const QString& line : lines)
        if (line.startsWith(QStringLiteral("[成功] ")) || line.startsWith(QStringLiteral("[失敗] "))) picked << line;
    return picked;
}

// A loopback address of its own (so that port 80 is free there) on which port 80 can be bound.
QString loopbackWithPort80(QString* why) {
    // bounded() excludes its upper limit, so the second number runs from 16 to 249 and the last
    // two from 1 to 254. On failure the result is empty and *why holds the error of the last
    // attempt.
    for (int attempt = 0; attempt < 10; ++attempt) {
        QRandomGenerator* random = QRandomGenerator::global();
        const QString host = QStringLiteral("127.%1.%2.%3")
                                 .arg(random->bounded(16, 250))
                                 .arg(random->bounded(1, 255))
                                 .arg(random->bounded(1, 255));
        // Closed by its destructor when the function returns, which leaves the port free for nginx
        // to bind.
        QTcpServer probe;
        if (probe.listen(QHostAddress(host), 80)) return host;
        *why = probe.errorString();
        // Without the right to bind port 80 no other address would help, so the search ends here.
        // Other errors, such as an address in use, lead to another attempt.
        if (probe.serverError() == QAbstractSocket::SocketAccessError) return {};
    }
    return {};
}

}  // namespace

// Members are destroyed in reverse order, so the server goes before the folder it serves.
// initTestCase() must have run first, as the test reads the pages and the host from what it set
// up.
class ImageRunTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_app;   // the program's folder: pagrove, Pagrove.ini, Pagrove.log
    QTemporaryDir m_save;  // one save folder per slot below it
    QTemporaryDir m_site;  // what nginx serves
    std::unique_ptr<NginxServer> m_nginx;

    QString site() const { return m_site.path(); }
    // Needs m_nginx to exist. It serves both the fixture pages and the expected log lines, so both
    // name the same host and port.
    QString expand(QString text) const {
        text.replace(QStringLiteral("{SITE}"), QStringLiteral("http://") + m_nginx->host());
        text.replace(QStringLiteral("{ABS}"), m_nginx->baseUrl());
        text.replace(QStringLiteral("{HOST}"), m_nginx->host());
        text.replace(QStringLiteral("{PORT}"), QString::number(m_nginx->port()));
        return text;
    }
    QString folderOf(int num) const { return m_save.filePath(QStringLiteral("slot%1").arg(num)); }

private slots:
    void initTestCase() {
        // Relative addresses lead to the page's site without its port, so the site has to answer
        // on port 80; a loopback address of its own keeps it clear of anything else there.
        QString why;
        const QString host = loopbackWithPort80(&why);
        // A skip in initTestCase() skips the test functions after it as well.
        if (host.isEmpty()) QSKIP(qPrintable(QStringLiteral("port 80 on a loopback address is needed: ") + why));

        // The pages are rewritten below, so the work is done on a copy and the fixtures keep their
        // placeholders.
        pagrove::test::copyFolder(pagrove::test::fixturePath(QStringLiteral("image_site")), site());
        // The exact match on moved.png answers with a redirect, whatever files the folder holds.
        m_nginx = std::make_unique<NginxServer>(
            site(), NginxOptions{QStringLiteral("location = /img/moved.png { return 302 /img/root.png; }"), host, true});
        QVERIFY2(m_nginx->isRunning(), qPrintable(m_nginx->errorText()));

        // The placeholders are replaced while the text is still Unicode; encoding comes
        // afterwards, so the addresses end up in the page's own code too.
        for (const PageCase& page : siteCases()) {
            const QString text = expand(QString::fromUtf8(readBytes(site() + page.page)));
            QStringEncoder encoder(page.encoding.constData());
            const QByteArray bytes = encoder.encode(text);
            // A character the code cannot hold would be served as a replacement, and the addresses
            // would no longer match; the run stops here instead.
            QVERIFY2(!encoder.hasError(), page.encoding.constData());
            writeBytes(site() + page.page, bytes);
            // Some files, such as /img/root.png, belong to several outcomes. Writing them again
            // does no harm, because their bytes depend on the path alone.
            for (const Outcome& outcome : page.outcomes)
                if (!outcome.servedFrom.isEmpty()) writeBytes(site() + outcome.servedFrom, imageBytes(outcome.servedFrom));
        }
        QVERIFY(QFile::copy(pagrove::test::binaryDir() + QStringLiteral("/pagrove"), m_app.filePath(QStringLiteral("pagrove"))));
    }

    void everyImageSavedAndLogged() {
        QByteArray ini = "[OnOff]\r\n";
        // Slot numbers have two digits, in the keys here and in the section names below: page 1
        // gives "01=1" and "[01]".
        for (const PageCase& page : siteCases()) ini += QString::asprintf("%02d=1\r\n", page.num).toUtf8();
        for (const PageCase& page : siteCases()) {
            QVERIFY(QDir().mkpath(folderOf(page.num)));
            ini += QString::asprintf("[%02d]\r\n", page.num).toUtf8() + "URL=http://" + m_nginx->host().toUtf8() +
                   page.page.toUtf8() + "\r\nSavePath=" + folderOf(page.num).toUtf8() +
                   "\r\nFileName=page.html\r\nGetImage=1\r\n";
        }
        ini += "[OPTION]\r\nLogOutput=1\r\n";
        writeBytes(m_app.filePath(QStringLiteral("Pagrove.ini")), ini);

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Even when the test is started from a desktop, the program must not find a display or a
        // platform choice in its environment.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(env);
        process.start(m_app.filePath(QStringLiteral("pagrove")), {QStringLiteral("-auto")});
        // False after two minutes, so a program that hangs fails the test rather than blocking it.
        QVERIFY(process.waitForFinished(120000));
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(process.exitCode() == 2, err.constData());  // some images fail on purpose

        QStringList expectedLines;
        QStringList expectedHeaders;
        for (const PageCase& page : siteCases()) {
            expectedHeaders << header(page.num);
            QStringList expectedFiles{QStringLiteral("page.html")};
            // The kept page must be byte for byte what was served, still in its own character
            // code.
            QCOMPARE(readBytes(folderOf(page.num) + QStringLiteral("/page.html")), readBytes(site() + page.page));
            for (const Outcome& outcome : page.outcomes) {
                expectedLines << expand(outcome.line);
                if (outcome.savedAs.isEmpty()) continue;
                expectedFiles << outcome.savedAs;
                QVERIFY2(readBytes(folderOf(page.num) + QLatin1Char('/') + outcome.savedAs) ==
                             readBytes(site() + outcome.servedFrom),
                         qPrintable(outcome.savedAs));
            }
            // A name shared by two outcomes is one file in the folder. The list is sorted because
            // the folder is read in name order and the two are compared item by item.
            expectedFiles.removeDuplicates();
            expectedFiles.sort();
            // Nothing else: no temporary files, no files under redirected or decoded names.
            QCOMPARE(QDir(folderOf(page.num)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                     expectedFiles);
        }

        const QByteArray log = readBytes(m_app.filePath(QStringLiteral("Pagrove.log")));
        // The final line break is required, then cut off, so that split() leaves no empty line at
        // the end.
        QVERIFY(log.endsWith("\r\n"));
        const QStringList logLines = QString::fromUtf8(log.chopped(2)).split(QStringLiteral("\r\n"));
        const QStringList outLines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        // The log file and the standard output break lines differently, but must carry the same
        // outcomes in the same order, and one header per page.
        for (const QStringList& lines : {logLines, outLines}) {
            QCOMPARE(outcomeLines(lines), expectedLines);
            QStringList headers;
            for (const QString& line : lines)
                if (line.contains(QStringLiteral("Image DownLoad"))) headers << line;
            QCOMPARE(headers, expectedHeaders);
        }
    }
};

// Runs on a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(ImageRunTest)
#include "test_image_run.moc"
