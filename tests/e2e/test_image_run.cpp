// End-to-end image run: the real executable with -auto and no display, against nginx on a port
// of its own, serving pages in four character codes with images addressed in every form real
// pages use: XHTML, old upper-case HTML, and an inline image of 20 MB between ordinary tags.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/nginx_server.h"
#include "tests/support/program_run.h"
#include "tests/support/slot_settings.h"
#include "tests/support/test_env.h"

using namespace pagrove::test;

namespace {

// One line of the image stage. A saved image names its file and the served file it must equal.
struct Outcome {
    // The line may hold placeholders such as {SITE}, so it goes through expand() before it is
    // compared. savedAs and servedFrom are both empty when no file is expected, and the loops
    // below test for that.
    QString line;
    QString savedAs;
    QString servedFrom;
};

struct PageCase {
    // The slot number in the settings. It also names the save folder and appears in the header
    // line.
    int num;
    QString page;         // served path, also the fixture's path
    // Left empty for pages a test writes itself in UTF-8, because re-encoding happens only for the
    // pages of siteCases().
    QByteArray encoding;  // how the fixture's UTF-8 text is served
    // Kept in the order in which the program must report them, since the lines are compared as
    // whole lists.
    QList<Outcome> outcomes;
};

Outcome saved(const QString& address, const QString& savedAs, const QString& servedFrom) {
    return {QStringLiteral("[成功] ") + address, savedAs, servedFrom};
}
// The address is appended after arg() has run, so a percent sign in it can't be taken for a place
// marker. The full-width space before it is the separator at which outcomeLines() cuts.
Outcome notFound(int code, const QString& address) {
    return {QStringLiteral("[失敗] ファイルが見つかりません。[%1]　").arg(code) + address, {}, {}};
}
// Expected even with code 200: an address ending in a slash, such as "{SITE}/", can be answered
// but gives no name to save under.
Outcome noFileName(int code, const QString& address) {
    return {QStringLiteral("[失敗] URLが見つかりません。[%1]　").arg(code) + address, {}, {}};
}
// An inline image or the like: never requested, its address cut to 100 characters.
Outcome notFetched(const QString& address) {
    return {QStringLiteral("[対象外] 取得しない種類のアドレスです。　") + address, {}, {}};
}

// The inline image's base64 text, between ordinary tags on /big/inline.html.
const QByteArray& inlineImage() {
    // Built on the first call and shared afterwards, because the page writer and every expand()
    // call need the same text.
    static const QByteArray data = [] {
        // The size is a multiple of 3 and of 4. Base64 turns 15 MiB into exactly 20 MiB without
        // padding, and whole 32-bit words fill the buffer, so no byte stays uninitialized.
        QByteArray raw(15 * 1024 * 1024, Qt::Uninitialized);
        // The fixed seed makes the page identical in every run, so a failure can be repeated.
        QRandomGenerator generator(10);
        // fillRange() counts 32-bit words, not bytes, hence the division by 4.
        generator.fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
        return QByteArray("data:image/png;base64,") + raw.toBase64();
    }();
    return data;
}

// {SITE} is the test server's "http://host:port", where relative addresses lead.
QList<PageCase> siteCases() {
    // The list is built anew on each call with its placeholders still in place. A servedFrom path
    // may differ from the address: /img/moved.png redirects, so its file keeps the name moved.png
    // but must hold the bytes of /img/root.png. A query is part of the reported address but not of
    // the file name, as with render.php.
    return {
        {1,
         "/ja/sjis/page.html",
         "Shift_JIS",
         {saved("{SITE}/ja/sjis/写真.png", "写真.png", "/ja/sjis/写真.png"),
          saved("{SITE}/ja/sjis/dot.gif", "dot.gif", "/ja/sjis/dot.gif"),
          saved("{SITE}/ja/up1.png", "up1.png", "/ja/up1.png"), saved("{SITE}/up2.png", "up2.png", "/up2.png"),
          saved("{SITE}/img/root.png", "root.png", "/img/root.png"),
          saved("{SITE}/img/abs.png", "abs.png", "/img/abs.png"),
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
          saved("{SITE}/img/abs.png", "abs.png", "/img/abs.png"), noFileName(200, "{SITE}/"),
          saved("{SITE}/en/utf8/a/b/big.png", "big.png", "/en/utf8/a/b/big.png")}},
        {4,
         "/index.html",
         "US-ASCII",
         {saved("{SITE}/logo.gif", "logo.gif", "/logo.gif"), saved("{SITE}/up.png", "up.png", "/up.png"),
          saved("{SITE}/img/root.png", "root.png", "/img/root.png"),
          saved("{SITE}/img/abs.png", "abs.png", "/img/abs.png")}},
        {5,
         "/manual/ch01.html",
         "UTF-8",
         {saved("{SITE}/manual/images/note.png", "note.png", "/manual/images/note.png"),
          saved("{SITE}/manual/images/tip.png", "tip.png", "/manual/images/tip.png"),
          saved("{SITE}/manual/figures/single.png", "single.png", "/manual/figures/single.png"),
          saved("{SITE}/manual/figures/diagram.png", "diagram.png", "/manual/figures/diagram.png"),
          saved("{SITE}/manual/render.php?w=10&h=20", "render.php", "/manual/render.php"),
          saved("{SITE}/shared/up.png", "up.png", "/shared/up.png"),
          saved("{SITE}/manual/figures/lazy.png", "lazy.png", "/manual/figures/lazy.png"),
          saved("http://{HOST}:{PORT}/img/abs.png", "abs.png", "/img/abs.png")}},
        {6,
         "/ja/old/index.html",
         "Shift_JIS",
         {saved("{SITE}/ja/old/title.gif", "title.gif", "/ja/old/title.gif"),
          saved("{SITE}/ja/old/写真/富士山.JPG", "富士山.JPG", "/ja/old/写真/富士山.JPG"),
          saved("{SITE}/ja/banner.gif", "banner.gif", "/ja/banner.gif"),
          saved("{SITE}/ja/old/link.gif", "link.gif", "/ja/old/link.gif"),
          saved("{SITE}/img/root.png", "root.png", "/img/root.png"),
          saved("{SITE}/ja/old/count.gif", "count.gif", "/ja/old/count.gif")}},
        {7,
         "/big/inline.html",
         "UTF-8",
         {saved("{SITE}/big/before.png", "before.png", "/big/before.png"), notFetched("{INLINE_SHOWN}…"),
          saved("{SITE}/big/after.png", "after.png", "/big/after.png")}},
    };
}

// Distinct bytes per image, with what a text-mode or charset mix-up would change.
QByteArray imageBytes(const QString& servedPath) {
    // The length 6 must be given, because the last part begins with a zero byte and would
    // otherwise be read as an empty string. The path in the middle makes two images differ, so a
    // file saved under the wrong name is noticed.
    QByteArray bytes = "\x89PNG\r\n\x1A\n" + servedPath.toUtf8() + QByteArray("\0\xFF\xFE\r\n\x80", 6);
    if (servedPath.endsWith(QStringLiteral("big.png"))) {
        bytes.resize(300000);
        // The term i / 509 shifts the 256-byte pattern by one every 509 bytes, so a lost or
        // repeated block is likely to change the content. Positions 64 and 320 both give 0xC0, but
        // 576 gives 0xC1.
        for (qsizetype i = 64; i < bytes.size(); ++i) bytes[i] = char((i * 131 + i / 509) & 0xFF);
    }
    return bytes;
}

// The complete header line, dashes included, because headers are compared as whole lines.
QString header(int num) {
    return QString(18, u'-') + QStringLiteral("Image DownLoad[ %1 ]").arg(num) + QString(38, u'-');
}

// The outcome lines of the image stages, with the response code of a request that was never
// answered shown as "*".
QStringList outcomeLines(const QStringList& lines, const QStringList& expected) {
    static const QRegularExpression code(QStringLiteral("^(\\[失敗\\] ファイルが見つかりません。\\[)-?\\d+(\\]　)"));
    QStringList picked;
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("[成功] ")) && !line.startsWith(QStringLiteral("[失敗] ")) &&
            !line.startsWith(QStringLiteral("[対象外] ")))
            continue;
        // The cause after the address is the client's business (its own tests check it).
        picked << (line.startsWith(QStringLiteral("[失敗] ")) ? line.section(QChar(0x3000), 0, 1) : line);
        // The line just picked is matched with the expected one at the same position. The size
        // test comes first so that surplus output can't index past the end of expected; such lines
        // stay in the result and make the comparison fail.
        if (picked.size() <= expected.size() && expected[picked.size() - 1].contains(QStringLiteral("。[*]　"))) {
            picked.last().replace(code, QStringLiteral("\\1*\\2"));
            // Without a response the line says why after the address, in the client's words.
            const QString& want = expected[picked.size() - 1];
            if (picked.last().startsWith(want + QChar(0x3000))) picked.last() = want;
        }
    }
    return picked;
}

}  // namespace

// One server and one program folder serve all tests, while each run gets its own settings and its
// own save folders. A path that a test checks for absence in the access log must therefore not be
// requested by another test.
class ImageRunTest : public QObject {
    Q_OBJECT
    ProgramFolder m_app;   // the program's folder: pagrove, Pagrove.ini, Pagrove.log
    // The tests use different names below it (slot1, browser1, standard, pages), because each one
    // compares the complete content of its folders.
    QTemporaryDir m_save;  // one save folder per slot below it
    QTemporaryDir m_site;  // what nginx serves
    // Declared after m_site so that it is destroyed first: the server object goes away before the
    // folder it serves is deleted.
    std::unique_ptr<NginxServer> m_nginx;

    QString site() const { return m_site.path(); }
    // Needs m_nginx, so it can't be called before initTestCase() has created the server. The
    // argument is a copy, which leaves the table texts unchanged.
    QString expand(QString text) const {
        text.replace(QStringLiteral("{SITE}"), m_nginx->baseUrl());
        text.replace(QStringLiteral("{HOST}"), m_nginx->host());
        text.replace(QStringLiteral("{PORT}"), QString::number(m_nginx->port()));
        // The first 100 characters are the 22 of the "data:image/png;base64," prefix and 78 of
        // base64. The ellipsis that marks the cut is part of the expected line, not of this text.
        text.replace(QStringLiteral("{INLINE_SHOWN}"), QString::fromLatin1(inlineImage().left(100)));
        return text;
    }
    QString folderOf(int num) const { return m_save.filePath(QStringLiteral("slot%1").arg(num)); }

    // Runs "pagrove -auto" headless with these settings (and the log file on) to its end.
    RunResult runAuto(const QByteArray& ini) const {
        // Replaces the settings of the previous run. The log switch is added here for every test,
        // since m_app.log() has nothing to compare without it.
        m_app.writeSettings(ini + "[OPTION]\nLogOutput=1\n");
        return m_app.run();
    }

private slots:
    // Qt Test runs this once before the tests and skips them all if it fails. The order matters:
    // the fixture is copied, then the server is started, and only then can the pages be filled in
    // with its address.
    void initTestCase() {
        pagrove::test::copyFolder(pagrove::test::fixturePath(QStringLiteral("image_site")), site());
        QVERIFY(QDir().mkpath(site() + QStringLiteral("/big")));
        // The two ordinary images show that reading goes on correctly up to and beyond the huge
        // attribute, and that the outcome lines keep the order of the page.
        writeBytes(site() + QStringLiteral("/big/inline.html"),
                   "<html><head><meta charset=\"utf-8\"><title>大きな埋め込み画像</title></head><body>\n"
                   "<p>埋め込み画像の前後にも普通の画像があります。</p>\n<p><img src=\"before.png\" alt=\"前\"></p>\n"
                   "<p><img alt=\"埋め込み\" src=\"" +
                       inlineImage() +
                       "\"></p>\n"
                       "<p><img src=\"after.png\" alt=\"後\"></p>\n</body></html>\n");
        // The exact-match locations answer before any file is looked up. One redirects an image,
        // the other a page whose relative addresses must then be resolved from the new folder.
        m_nginx = std::make_unique<NginxServer>(
            site(), QStringLiteral("location = /img/moved.png { return 302 /img/root.png; }\n"
                                   "location = /old/ { return 301 /docs/sub/page.html; }"));
        QVERIFY2(m_nginx->isRunning(), qPrintable(m_nginx->errorText()));

        for (const PageCase& page : siteCases()) {
            // The fixture is UTF-8 text with placeholders. It is replaced in the served folder by
            // its final form, so later comparisons with that file use the bytes the program really
            // received.
            const QString text = expand(QString::fromUtf8(readBytes(site() + page.page)));
            QStringEncoder encoder(page.encoding.constData());
            // The declared type matters: encode() returns a helper object that converts when it is
            // turned into a QByteArray. With auto, hasError() would be asked before any conversion
            // had taken place.
            const QByteArray bytes = encoder.encode(text);
            // Catches a character that the page's encoding can't express, such as Japanese text in
            // the US-ASCII page.
            QVERIFY2(!encoder.hasError(), page.encoding.constData());
            writeBytes(site() + page.page, bytes);
            // Several pages share images such as /img/root.png. Writing them again does no harm,
            // because the bytes depend on the path alone.
            for (const Outcome& outcome : page.outcomes)
                if (!outcome.servedFrom.isEmpty())
                    writeBytes(site() + outcome.servedFrom, imageBytes(outcome.servedFrom));
        }
        QVERIFY2(m_app.isValid(), qPrintable(m_app.errorText()));
    }

    // Runs all seven pages as seven slots in one go, then checks the saved files, the log file and
    // the output against the same table.
    void everyImageSavedAndLogged() {
        QList<IniSlot> switchedOn;
        for (const PageCase& page : siteCases()) {
            QVERIFY(QDir().mkpath(folderOf(page.num)));
            switchedOn.append({page.num, m_nginx->baseUrl() + page.page, folderOf(page.num), "page.html", true});
        }
        const QByteArray ini = slotSettings(switchedOn);
        const RunResult run = runAuto(ini);
        QVERIFY(run.ended);
        const QByteArray& err = run.err;
        // Some images fail on purpose: the run finished, not everything was saved.
        QVERIFY2(run.exitCode == 2, err.constData());

        QStringList expectedLines;
        QStringList expectedHeaders;
        for (const PageCase& page : siteCases()) {
            expectedHeaders << header(page.num);
            QStringList expectedFiles{QStringLiteral("page.html")};
            // The page must be saved byte for byte as served, still in its own encoding.
            QCOMPARE(readBytes(folderOf(page.num) + QStringLiteral("/page.html")), readBytes(site() + page.page));
            for (const Outcome& outcome : page.outcomes) {
                expectedLines << expand(outcome.line);
                // Failed and skipped images contribute a line but no file, so the folder check
                // below also proves that they left nothing behind.
                if (outcome.savedAs.isEmpty()) continue;
                expectedFiles << outcome.savedAs;
                QVERIFY2(readBytes(folderOf(page.num) + QLatin1Char('/') + outcome.savedAs) ==
                             readBytes(site() + outcome.servedFrom),
                         qPrintable(outcome.savedAs));
            }
            expectedFiles.removeDuplicates();
            // Plain string order, the same order in which entryList() returns the names with
            // QDir::Name.
            expectedFiles.sort();
            // Nothing else: no temporary files, no files under redirected or decoded names.
            QCOMPARE(QDir(folderOf(page.num)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                     expectedFiles);
        }

        const QByteArray log = m_app.log();
        QVERIFY(log.endsWith("\r\n"));
        // Removing the last line break first keeps split() from adding an empty line at the end.
        const QStringList logLines = QString::fromUtf8(log.chopped(2)).split(QStringLiteral("\r\n"));
        const QStringList outLines = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
        // The log and the output must report the same outcomes and headers, though they end their
        // lines differently.
        for (const QStringList& lines : {logLines, outLines}) {
            QCOMPARE(outcomeLines(lines, expectedLines), expectedLines);
            QStringList headers;
            for (const QString& line : lines)
                if (line.contains(QStringLiteral("Image DownLoad"))) headers << line;
            QCOMPARE(headers, expectedHeaders);
        }
    }

    // Addresses as a browser resolves them, and requests a browser would not make left out: a
    // page reached through a redirect into another folder, a page with <base href>, a page with
    // a lazy-loading tag, commented-out tags and an inline image. Every image is saved and
    // nothing else is asked for, so the run exits 0.
    void addressesAsABrowserResolvesThem() {
        // The argument starts inside the head element, so each caller closes the head itself. That
        // leaves room for the base tags of the second page.
        const auto page = [](const QByteArray& body) {
            return "<html><head><meta charset=\"utf-8\"><title>画像の場所</title>\n" + body +
                   "\n<p>このページの画像は、ページが実際に置かれている場所か、ページが指定した基準の場所から読み込まれます。"
                   "コメントの中の画像や、スクリプトが後から読み込む画像は取得しません。</p>\n</body></html>\n";
        };
        // Served for /old/ through the redirect. "pic.png" must lead to /docs/sub/pic.png;
        // resolved from the requested address it would be /old/pic.png, which the check at the end
        // looks for.
        writeBytes(site() + QStringLiteral("/docs/sub/page.html"),
                   page("</head><body><img src=\"pic.png\"><img src=\"../up.png\"><img src=\"./same.png\">"));
        // The base in the comment doesn't count, and of the two real ones the first wins. From
        // /help/ja/text/ it leads two folders up to /help/shared/, so "res/a.png" becomes
        // /help/shared/res/a.png, while "/img/root.png" keeps just the host.
        writeBytes(site() + QStringLiteral("/help/ja/text/page.html"),
                   page("<!-- <base href=\"/commented/\"> --><BASE HREF=\"../../shared/\"><base href=\"/wrong/\">"
                        "</head><body><img src=\"res/a.png\"><img src=\"/img/root.png\">"));
        // The last comment is never closed, so it swallows the rest of the page, gone.png
        // included. The first tag has no src, and must cause neither a request nor a line.
        writeBytes(site() + QStringLiteral("/lazy/page.html"),
                   page("</head><body><img data-original=\"c.png\" width=\"9\">\n"
                        "<!-- <img src=\"old.png\"> --><img src=\"real.png\">\n"
                        "<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" alt=\"\">\n"
                        "<!-- <img src=\"gone.png\">"));
        const QList<PageCase> pages = {
            {1,
             "/old/",
             {},
             {saved("{SITE}/docs/sub/pic.png", "pic.png", "/docs/sub/pic.png"),
              saved("{SITE}/docs/up.png", "up.png", "/docs/up.png"),
              saved("{SITE}/docs/sub/same.png", "same.png", "/docs/sub/same.png")}},
            {2,
             "/help/ja/text/page.html",
             {},
             {saved("{SITE}/help/shared/res/a.png", "a.png", "/help/shared/res/a.png"),
              saved("{SITE}/img/root.png", "root.png", "/img/root.png")}},
            {3,
             "/lazy/page.html",
             {},
             {saved("{SITE}/lazy/real.png", "real.png", "/lazy/real.png"),
              notFetched("data:image/gif;base64,R0lGODlhAQABAAAAACw=")}},
        };
        QList<IniSlot> switchedOn;
        for (const PageCase& page : pages) {
            const QString folder = m_save.filePath(QStringLiteral("browser%1").arg(page.num));
            QVERIFY(QDir().mkpath(folder));
            switchedOn.append({page.num, m_nginx->baseUrl() + page.page, folder, "page.html", true});
            for (const Outcome& outcome : page.outcomes)
                if (!outcome.servedFrom.isEmpty())
                    writeBytes(site() + outcome.servedFrom, imageBytes(outcome.servedFrom));
        }

        const RunResult run = runAuto(slotSettings(switchedOn));
        QVERIFY(run.ended);
        const QByteArray& err = run.err;
        // The inline image gets a line of its own but doesn't count as a failure, so the exit code
        // stays 0.
        QVERIFY2(run.exitCode == 0, err.constData());

        QStringList expectedLines;
        for (const PageCase& page : pages) {
            const QString folder = m_save.filePath(QStringLiteral("browser%1").arg(page.num));
            QStringList expectedFiles{QStringLiteral("page.html")};
            for (const Outcome& outcome : page.outcomes) {
                expectedLines << expand(outcome.line);
                if (outcome.savedAs.isEmpty()) continue;
                expectedFiles << outcome.savedAs;
                QVERIFY2(
                    readBytes(folder + QLatin1Char('/') + outcome.savedAs) == readBytes(site() + outcome.servedFrom),
                    qPrintable(outcome.savedAs));
            }
            expectedFiles.sort();
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expectedFiles);
        }
        const QStringList outLines = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
        QCOMPARE(outcomeLines(outLines, expectedLines), expectedLines);

        // No request for what a browser would not fetch either.
        const QString requests = m_nginx->accessLog();
        // Shows that the log was really filled; with an empty log all the checks for absence below
        // would pass.
        QVERIFY(requests.contains(QStringLiteral("/lazy/real.png")));
        for (const char* never : {"/lazy/g", "/lazy/c.png", "/lazy/old.png", "/lazy/gone.png", "data:", "/commented/",
                                  "/wrong/", "/old/pic"})
            QVERIFY2(!requests.contains(QString::fromLatin1(never)), never);
    }

    // Address forms a browser resolves by the URL standard: a query alone is the page's own
    // address with that query, backslashes are slashes, "../" above the root and "%2e%2e" are
    // dot segments, the fragment is never sent, and an empty src or one of only a fragment asks
    // for nothing (no request, no line).
    void addressesByTheUrlStandard() {
        const QString root = QStringLiteral("/std/doc/page.html");
        // From /std/doc/, "../../../std/b.png" climbs past the root and stays there, giving
        // /std/b.png, and "%2e%2e/c.png" gives /std/c.png. "http:e.png" has the page's own scheme
        // and no slashes, so it is relative: /std/doc/e.png. The surplus slash before the host is
        // ignored. " #x " is a mere fragment once its spaces are trimmed.
        writeBytes(site() + root,
                   "<html><head><meta charset=\"utf-8\"><title>アドレスの書き方</title></head><body>\n"
                   "<p>画像のアドレスはブラウザと同じ規則で解決されます。</p>\n"
                   "<img src=\"?x=1\"><img src=\"\"><img src=\"#top\"><img src=\" #x \">\n"
                   "<img src=\"\\std\\pics\\a.png\"><img src=\"../../../std/b.png\"><img src=\"%2e%2e/c.png\">\n"
                   "<img src=\"d.png?v=1#top\"><img src=\"http:e.png\"><img src=\"///" +
                       expand(QStringLiteral("{HOST}:{PORT}")).toUtf8() + "/std/f.png\">\n</body></html>\n");
        const QList<Outcome> outcomes{saved("{SITE}/std/doc/page.html?x=1", "page.html", root),
                                      saved("{SITE}/std/pics/a.png", "a.png", "/std/pics/a.png"),
                                      saved("{SITE}/std/b.png", "b.png", "/std/b.png"),
                                      saved("{SITE}/std/c.png", "c.png", "/std/c.png"),
                                      saved("{SITE}/std/doc/d.png?v=1", "d.png", "/std/doc/d.png"),
                                      saved("{SITE}/std/doc/e.png", "e.png", "/std/doc/e.png"),
                                      saved("{SITE}/std/f.png", "f.png", "/std/f.png")};
        // The first outcome is the page itself asked for with a query, so its file must not be
        // overwritten with image bytes.
        for (const Outcome& outcome : outcomes)
            if (outcome.servedFrom != root) writeBytes(site() + outcome.servedFrom, imageBytes(outcome.servedFrom));
        const QString folder = m_save.filePath(QStringLiteral("standard"));
        QVERIFY(QDir().mkpath(folder));

        // The page is saved as saved.html because its first image takes the name page.html in the
        // same folder.
        const RunResult run = runAuto(slotSettings({{1, m_nginx->baseUrl() + root, folder, "saved.html", true}}));
        QVERIFY(run.ended);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QStringList expectedLines;
        QStringList expectedFiles{QStringLiteral("saved.html")};
        for (const Outcome& outcome : outcomes) {
            expectedLines << expand(outcome.line);
            expectedFiles << outcome.savedAs;
            QVERIFY2(readBytes(folder + QLatin1Char('/') + outcome.savedAs) == readBytes(site() + outcome.servedFrom),
                     qPrintable(outcome.savedAs));
        }
        expectedFiles.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expectedFiles);
        QCOMPARE(outcomeLines(QString::fromUtf8(run.out).split(QLatin1Char('\n')), expectedLines), expectedLines);

        const QString requests = m_nginx->accessLog();
        // The query must reach the server, and in the next check the fragment "#top" must be gone
        // from the request.
        QVERIFY(requests.contains(QStringLiteral("\"HEAD /std/doc/page.html?x=1 HTTP/1.1\" 200")));
        QVERIFY(requests.contains(QStringLiteral("\"GET /std/doc/d.png?v=1 HTTP/1.1\" 200")));
        // The space after "/std/doc/" limits that check to a request for the folder itself, as
        // files in it are requested legitimately. "#" and "%23" would be a fragment sent plainly
        // or escaped.
        for (const char* never : {"/std/doc/ ", "#", "%23", "/../", "%2e", " 400 "})
            QVERIFY2(!requests.contains(QString::fromLatin1(never)), never);
    }

    // Slot 2's page (another site, say) shows images named like slot 1's page file in the same
    // folder: the page this run saved stays, each such image gets a line naming slot 1 (letter
    // case aside, as for Pagrove's own files), while a page an earlier run left is replaced.
    void imageNeverReplacesAPageOfThisRun() {
        const QByteArray first =
            "<html><head><meta charset=\"utf-8\"></head><body><p>一つ目のページ</p></body></html>\n";
        writeBytes(site() + QStringLiteral("/p5/one/statement.html"), first);
        // The first image is slot 1's page itself and the second differs from its file name in
        // letter case. old.html meets a file from before the run, and ok.png has no conflict.
        writeBytes(site() + QStringLiteral("/p5/two/page.html"),
                   "<html><head><meta charset=\"utf-8\"><title>二つ目のページ</title></head><body>\n"
                   "<p>別のサイトのページが、同じ名前の画像を表示しています。</p>\n"
                   "<img src=\"../one/statement.html\"><img src=\"Statement.HTML\"><img src=\"old.html\">"
                   "<img src=\"ok.png\">\n</body></html>\n");
        // These files really exist on the server, so a missing Statement.HTML can't be explained
        // by a 404.
        for (const char* served : {"/p5/two/Statement.HTML", "/p5/two/old.html", "/p5/two/ok.png"})
            writeBytes(site() + QString::fromLatin1(served), imageBytes(QString::fromLatin1(served)));
        const QString folder = m_save.filePath(QStringLiteral("pages"));
        QVERIFY(QDir().mkpath(folder));
        // Its content differs from the served image, so the comparison below shows whether it was
        // replaced.
        writeBytes(folder + QStringLiteral("/old.html"), "a page an earlier run saved");

        const RunResult run =
            runAuto(slotSettings({{1, m_nginx->baseUrl() + "/p5/one/statement.html", folder, "statement.html"},
                                  {2, m_nginx->baseUrl() + "/p5/two/page.html", folder, "two.html", true}}));
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, 2);
        // arg() returns a new string, so the pattern can be filled in twice. The name appears as
        // the image's address spells it, not as slot 1's file is spelled.
        const QString refused = QStringLiteral(
            "[失敗] ファイル名 %1 はこの実行でスロット 1 のページを保存したファイルのため保存しません。　");
        const QStringList expectedLines{
            refused.arg(QStringLiteral("statement.html")) + expand("{SITE}/p5/one/statement.html"),
            refused.arg(QStringLiteral("Statement.HTML")) + expand("{SITE}/p5/two/Statement.HTML"),
            expand("[成功] {SITE}/p5/two/old.html"), expand("[成功] {SITE}/p5/two/ok.png")};
        QCOMPARE(outcomeLines(QString::fromUtf8(run.out).split(QLatin1Char('\n')), expectedLines), expectedLines);
        QCOMPARE(readBytes(folder + QStringLiteral("/statement.html")), first);
        QCOMPARE(readBytes(folder + QStringLiteral("/old.html")), imageBytes(QStringLiteral("/p5/two/old.html")));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                 (QStringList{"ok.png", "old.html", "statement.html", "two.html"}));
        // The refusal must come before any request. This can be checked for the capitalized name
        // alone, because the lower-case one is requested anyway as slot 1's page.
        QVERIFY(!m_nginx->accessLog().contains(QStringLiteral("Statement.HTML")));
    }
};

// Creates an application object without a GUI, so the test process needs no display either. The
// moc file is included below because the Q_OBJECT class is defined in this source file rather than
// in a header.
QTEST_GUILESS_MAIN(ImageRunTest)
#include "test_image_run.moc"
