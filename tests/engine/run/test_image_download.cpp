// The image stage on the engine alone: a batch run on a host that records what it is told,
// the scripted server on the other side. What the window shows of a run is test_window_run's.
#include <cerrno>
#include <cstring>
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "engine/common/error.h"
#include "engine/net/curl_global.h"
#include "engine/run/batch_run.h"
#include "shell/settings.h"
#include "tests/support/recording_host.h"
#include "tests/support/script_server.h"
#include "tests/support/test_env.h"

using namespace pagrove::test;

using Files = QMap<QString, QByteArray>;

namespace {

const QByteArray kOk = "HTTP/1.1 200 OK";
const QByteArray kPng = "Content-Type: image/png";

QByteArray headOk(qint64 length = 4) { return httpHead(kOk, {kPng}, length); }
QByteArray getOk(const QByteArray& body) { return httpResponse(kOk, {kPng}, body); }
QByteArray headStatus(const QByteArray& statusLine, const QList<QByteArray>& headers = {}) {
    return httpHead(statusLine, headers, 0);
}

// The dashes are fixed at 18 and 38 whatever the number, so slot 10 gives a line one character
// longer than slot 1. The tests both compare this line and search the log for it, so it must match
// the stage's text exactly.
QString header(int num) {
    return QString(18, u'-') + QStringLiteral("Image DownLoad[ %1 ]").arg(num) + QString(38, u'-');
}

// Every file of the folder, hidden ones included, except the page itself.
Files filesBesidesPage(const QString& folder) {
    Files files;
    const QDir dir(folder);
    // Hidden and system entries are listed so that a leftover temporary file would make the
    // comparison fail. Folders are not listed, which is why the folder.png made by
    // errorsFailOneImage() never shows up in the result.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name != QStringLiteral("page.html")) files.insert(name, readBytes(dir.filePath(name)));
    return files;
}

// An empty list gives a page without any img tag, which the whole-run test uses for its second
// slot. Sources are inserted without HTML escaping, so they must not contain a double quote.
QByteArray pageWithImages(const QStringList& sources) {
    QByteArray page = "<html><head><title>pictures</title></head><body>\r\n";
    for (const QString& source : sources)
        page += "<p>picture <img src=\"" + source.toUtf8() + "\" alt=\"a picture\"></p>\r\n";
    return page + "</body></html>\r\n";
}

// Each call asks for a closed port anew, so a test that needs the same address in several places
// calls this once and keeps the result. The path is filled in last so that percent signs in it are
// not taken for place markers.
QString closedPortAddress(const QString& path) {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(pagrove::test::closedPort()).arg(path);
}

}  // namespace

// Runs the stage against real files in a temporary folder and a scripted server on the loopback
// address. The data functions hold addresses, replies and expected lines as text with markers; the
// test functions fill in the markers, queue the replies, run the stage, then compare the log, the
// requests and the folder.
class ImageDownloadTest : public QObject {
    Q_OBJECT
    pagrove::CurlGlobal m_curl;
    // Not reset in cleanup(): the folder of a finished test lasts until the next init() replaces
    // it or the test object goes away.
    std::unique_ptr<QTemporaryDir> m_save;
    std::unique_ptr<ScriptServer> m_server;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<pagrove::BatchRun> m_run;

    QString save() const { return m_save->path(); }
    // "%BASE%" is the scripted server's address, "%SAVE%" the save folder.
    QString expand(QString text) const {
        // QtTest runs a data function before init(), when the server and folder of its rows do not
        // exist yet, hence markers instead of real values. Plain replacement is used rather than
        // arg(), so escapes such as the one in a%20b.png pass through unchanged, and so do markers
        // unknown here, such as %CLOSED%.
        text.replace(QStringLiteral("%BASE%"), QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()));
        text.replace(QStringLiteral("%SAVE%"), save());
        return text;
    }
    // The list is taken by value, so the loop changes a copy and the caller's list keeps its
    // markers.
    QStringList expand(QStringList texts) const {
        for (QString& text : texts) text = expand(text);
        return texts;
    }
    // The stage's own lines, without the client's connection events (which vary with the server).
    QStringList stageLines() const { return withoutConnectionLines(m_host->log); }

    // Slot num set to the page /dir/page.html, already saved with these image addresses.
    void preparePage(int num, const QStringList& sources) {
        // The two trailing flags are left at their defaults because these tests call
        // runImageStage() directly; the tests that go through run() pass both as true.
        m_host->setSlot(num, m_server->url(QStringLiteral("/dir/page.html")), save(), QStringLiteral("page.html"));
        // The stage reads the page from disk, so it must be written before the run. No request for
        // the page itself appears in the lists of expected requests.
        writeBytes(save() + QStringLiteral("/page.html"), pageWithImages(sources));
    }

private slots:
    // QtTest calls this before every test function and before every row of a data-driven one, so
    // no saved file, queued reply or log line passes from one row to the next. The host must exist
    // before the run that is built on it.
    void init() {
        m_save = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<ScriptServer>();
        m_host = std::make_unique<RecordingHost>();
        m_run = std::make_unique<pagrove::BatchRun>(*m_host);
        pagrove::applyConnectionSettings(pagrove::Settings(), m_run->http());  // as without a settings file
        // The scripted server answers in the order requests arrive: one connection keeps that
        // order (test_image_fetcher runs many).
        m_run->http().setConnectionLimit(1);
    }

    void cleanup() {
        // Torn down in the reverse order of init(): the run goes first, because it was given a
        // reference to the host and talks to the server.
        m_run.reset();
        m_host.reset();
        m_server.reset();
    }

    void preconditionsRefuseWithOneBox_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("message");

        // With both fields empty only the folder is reported, which fixes the order of the checks:
        // folder first, then file name. An empty folder is shown as （空欄）.
        QTest::newRow("neither folder nor file name") << ""
                                                      << ""
                                                      << "保存フォルダが見つかりません。\r\n[4] （空欄）";
        QTest::newRow("folder missing") << "%SAVE%/missing"
                                        << "page.html"
                                        << "保存フォルダが見つかりません。\r\n[4] %SAVE%/missing";
        // A name of spaces and tabs counts as no name. The message shows the path as far as it is
        // known, the folder with a slash and nothing after it.
        QTest::newRow("file name blank") << "%SAVE%"
                                         << " \t "
                                         << "保存ファイル名が指定されていません。\r\n[4] %SAVE%/";
        // Blanks around the name are trimmed before the path is built, so the message shows
        // page.html without the space and the tab.
        QTest::newRow("page not saved") << "%SAVE%"
                                        << " page.html\t"
                                        << "抽出ファイルがありません！\r\n%SAVE%/page.html";
        // Folder and name are joined with a slash without tidying the result, so a folder that
        // already ends in one shows two.
        QTest::newRow("folder ending in a slash") << "%SAVE%/"
                                                  << "page.html"
                                                  << "抽出ファイルがありません！\r\n%SAVE%//page.html";
    }
    void preconditionsRefuseWithOneBox() {
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        QFETCH(QString, message);
        // Slot 4 is the number the expected texts carry as [4]. No page is written in this test,
        // so the rows with a good folder and name get as far as the missing page.
        m_host->setSlot(4, m_server->url(QStringLiteral("/dir/page.html")), expand(folder), fileName);

        m_run->runImageStage(4);

        QCOMPARE(m_host->messages.size(), 1);
        QCOMPARE(m_host->messages[0].kind, pagrove::MessageKind::Error);
        QCOMPARE(m_host->messages[0].text, expand(message));
        // A refusal goes to the message box only: not even the empty line and the header reach the
        // log.
        QCOMPARE(m_host->log, QStringList());
        QCOMPARE(m_server->requests().size(), 0);
    }

    // Each of these ends the call normally before the header, having logged what went wrong.
    void analysisEndsWithALogLine_data() {
        QTest::addColumn<QByteArray>("page");  // null: the page file is a folder
        QTest::addColumn<QStringList>("lines");

        // The loop sets every byte by a formula, so the buffer may start uninitialized and the row
        // is the same on each run. For i = 7 it gives 7 * 37 + 7 / 7 = 260, and & 0xFF leaves 4.
        QByteArray noise(4096, Qt::Uninitialized);
        for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 37 + i / 7) & 0xFF);
        // A complete image tag sits inside the noise, yet only the detection lines are expected
        // and no request: a page whose encoding cannot be told is not searched for images. The
        // test writes these bytes as they are, without expanding %BASE%.
        noise.insert(100, "<img src=\"%BASE%/dir/x.png\">");
        QTest::newRow("detection fails") << noise
                                         << QStringList{"文字コード判定に失敗しました。画像をダウンロードできません。",
                                                        "HTMLが英数字だけ、または文書文字数が少ない可能性があります。"};
        // Three near misses that must not count as image tags: no blank after img, a longer tag
        // name, and a vertical tab where a blank belongs.
        QTest::newRow("no image tag")
            << QByteArray(
                   "<html><body><p>No pictures here, only text.</p>\r\n"
                   "<imgsrc=\"x.png\"><imgx src=\"y.png\"><img\vsrc=\"z.png\"></body></html>\r\n")
            << QStringList{"取得できませんでした"};
        QTest::newRow("page unreadable") << QByteArray()
                                         << QStringList{"失敗しました．ファイル %SAVE%/page.html を開けません。"};
    }
    void analysisEndsWithALogLine() {
        QFETCH(QByteArray, page);
        QFETCH(QStringList, lines);
        m_host->setSlot(2, m_server->url(QStringLiteral("/dir/page.html")), save(), QStringLiteral("page.html"));
        const QString pageFile = save() + QStringLiteral("/page.html");
        // Null and empty differ here: only a default-constructed QByteArray selects the branch
        // with the folder, while an empty page would be written as an empty file.
        if (page.isNull()) {
            // A folder under the page's name exists but cannot be opened as a file. The reason
            // comes from the system and varies with it, so the test provokes the same failure
            // itself and appends that text to the expected line.
            QVERIFY(QDir().mkdir(pageFile));
            QFile folder(pageFile);
            QVERIFY(!folder.open(QIODevice::ReadOnly));
            lines.last() += folder.errorString();
        } else {
            writeBytes(pageFile, page);
        }

        m_run->runImageStage(2);

        // The raw log is compared, not stageLines(): nothing connects in these cases, so there are
        // no connection lines to leave out.
        QCOMPARE(m_host->log, expand(lines));
        QCOMPARE(m_host->messages.size(), 0);
        QCOMPARE(m_server->requests().size(), 0);
    }

    // Replies are handed out in the order queued, so each row lists them exactly as the stage will
    // ask: a HEAD for each image and, if that succeeds, its GET before the next image's HEAD.
    void eachImageProbedThenSaved_data() {
        QTest::addColumn<int>("num");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QByteArrayList>("replies");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("lines");  // after the empty line and the header
        QTest::addColumn<Files>("files");

        const QByteArray a = imageBytes("a");
        const QByteArray b = imageBytes("b");

        QTest::newRow("one image, slot 10")
            << 10 << QStringList{"%BASE%/dir/a.png"} << QByteArrayList{headOk(), getOk(a)}
            << QStringList{"HEAD /dir/a.png", "GET /dir/a.png"} << QStringList{"[成功] %BASE%/dir/a.png"}
            << Files{{"a.png", a}};
        // The failed probe uses up one reply and no GET follows, so the next two replies belong to
        // b.png.
        QTest::newRow("404, then the next image")
            << 1 << QStringList{"%BASE%/dir/missing.png", "%BASE%/dir/b.png"}
            << QByteArrayList{headStatus("HTTP/1.1 404 Not Found"), headOk(), getOk(b)}
            << QStringList{"HEAD /dir/missing.png", "HEAD /dir/b.png", "GET /dir/b.png"}
            << QStringList{"[失敗] ファイルが見つかりません。[404]　%BASE%/dir/missing.png　サーバーがエラーを返しました（HTTP/1.1 404 Not "
                           "Found）", "[成功] %BASE%/dir/b.png"}
            << Files{{"b.png", b}};
        QTest::newRow("405 on HEAD: no GET")
            << 1 << QStringList{"%BASE%/dir/a.png"} << QByteArrayList{headStatus("HTTP/1.1 405 Not Allowed")}
            << QStringList{"HEAD /dir/a.png"} << QStringList{"[失敗] ファイルが見つかりません。[405]　%BASE%/dir/a.png　サーバーがエラーを返しました（HTTP/1.1 "
                           "405 Not Allowed）"}
            << Files{};
        // The HEAD follows the redirect and the GET goes straight to the address it ended at, not
        // through /dir/old.png again. The file name still comes from the address in the page.
        QTest::newRow("302: saved under the name asked for")
            << 1 << QStringList{"%BASE%/dir/old.png"}
            << QByteArrayList{headStatus("HTTP/1.1 302 Found", {"Location: /store/new.png"}), headOk(), getOk(a)}
            << QStringList{"HEAD /dir/old.png", "HEAD /store/new.png", "GET /store/new.png"}
            << QStringList{"[成功] %BASE%/dir/old.png"} << Files{{"old.png", a}};
        // A path ending in a slash leaves no file name. That is noticed only after the probe, so
        // the line carries the probe's status, [200], although the image counts as failed.
        QTest::newRow("empty file name: probed, not fetched")
            << 1 << QStringList{"%BASE%/dir/sub/"} << QByteArrayList{headOk()} << QStringList{"HEAD /dir/sub/"}
            << QStringList{"[失敗] URLが見つかりません。[200]　%BASE%/dir/sub/"} << Files{};
        // The second occurrence sends neither HEAD nor GET, but repeats the outcome in the log;
        // two queued replies are enough.
        QTest::newRow("same address twice: fetched once, logged twice")
            << 1 << QStringList{"%BASE%/dir/a.png", "%BASE%/dir/a.png"} << QByteArrayList{headOk(), getOk(a)}
            << QStringList{"HEAD /dir/a.png", "GET /dir/a.png"}
            << QStringList{"[成功] %BASE%/dir/a.png", "[成功] %BASE%/dir/a.png"} << Files{{"a.png", a}};
        // Addresses are told apart with their query, so both are fetched, but the query is not
        // part of the file name. Both land in q.png and the second body replaces the first.
        QTest::newRow("query-only difference: one file, the later kept")
            << 1 << QStringList{"%BASE%/dir/q.png?v=1", "%BASE%/dir/q.png?v=2"}
            << QByteArrayList{headOk(), getOk(a), headOk(), getOk(b)}
            << QStringList{"HEAD /dir/q.png?v=1", "GET /dir/q.png?v=1", "HEAD /dir/q.png?v=2", "GET /dir/q.png?v=2"}
            << QStringList{"[成功] %BASE%/dir/q.png?v=1", "[成功] %BASE%/dir/q.png?v=2"} << Files{{"q.png", b}};
        QTest::newRow("percent escapes kept in the file name")
            << 1 << QStringList{"%BASE%/dir/a%20b.png"} << QByteArrayList{headOk(), getOk(a)}
            << QStringList{"HEAD /dir/a%20b.png", "GET /dir/a%20b.png"} << QStringList{"[成功] %BASE%/dir/a%20b.png"}
            << Files{{"a%20b.png", a}};
        // The client keeps no response code across requests, so a failure without any
        // response shows -1, never the code (or the Location) of an earlier answer.
        const QString longName = QString(250, u'n') + QStringLiteral(".png");
        // 250 letters and ".png" make 254 characters, one short of the 255 bytes that common file
        // systems allow. A temporary name made by adding more than one character to it could not
        // be created there.
        QTest::newRow("longest file name")
            << 1 << QStringList{"%BASE%/dir/" + longName} << QByteArrayList{headOk(), getOk(a)}
            << QStringList{"HEAD /dir/" + longName, "GET /dir/" + longName}
            << QStringList{"[成功] %BASE%/dir/" + longName} << Files{{longName, a}};
        // Four images but only three replies: the two on the closed port never reach the scripted
        // server. The 404 comes first so that a status carried over from it would show as [404]
        // where [-1] is expected.
        QTest::newRow("no connection over http or https: -1, the run goes on")
            << 1
            << QStringList{"%BASE%/dir/missing.png", "%CLOSED%/c.png", "https://127.0.0.1:%CLOSEDPORT%/s.png",
                           "%BASE%/dir/b.png"}
            << QByteArrayList{headStatus("HTTP/1.1 404 Not Found"), headOk(), getOk(b)}
            << QStringList{"HEAD /dir/missing.png", "HEAD /dir/b.png", "GET /dir/b.png"}
            << QStringList{"[失敗] ファイルが見つかりません。[404]　%BASE%/dir/missing.png　サーバーがエラーを返しました（HTTP/1.1 404 Not "
                           "Found）",
                           "[失敗] ファイルが見つかりません。[-1]　%CLOSED%/c.png　127.0.0.1 に接続を拒否されました（Failed "
                           "to connect to 127.0.0.1 port %CLOSEDPORT%: Couldn't connect to server）",
                           "[失敗] ファイルが見つかりません。[-1]　https://127.0.0.1:%CLOSEDPORT%/s.png　127.0.0.1 "
                           "に接続を拒否されました（Failed to connect to 127.0.0.1 port %CLOSEDPORT%: Couldn't connect to "
                           "server）",
                           "[成功] %BASE%/dir/b.png"}
            << Files{{"b.png", b}};
    }
    void eachImageProbedThenSaved() {
        QFETCH(int, num);
        QFETCH(QStringList, sources);
        QFETCH(QByteArrayList, replies);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, lines);
        QFETCH(Files, files);
        // One closed port for the whole row, so that the page and the expected lines agree.
        const QString closed = closedPortAddress(QString());
        for (QString& source : sources)
            source.replace(QStringLiteral("%CLOSED%"), closed)
                .replace(QStringLiteral("%CLOSEDPORT%"), closed.section(u':', -1));
        for (QString& line : lines)
            line.replace(QStringLiteral("%CLOSED%"), closed)
                .replace(QStringLiteral("%CLOSEDPORT%"), closed.section(u':', -1));
        for (const QByteArray& reply : replies) m_server->reply(reply);
        preparePage(num, expand(sources));

        m_run->runImageStage(num);

        // The header comes before the first probe's connection events. A failure without an
        // HTTP status says why after the address.
        QCOMPARE(m_host->log.mid(0, 2), (QStringList{QString(), header(num)}));
        // Connection lines are filtered out first, then the empty line and the header are skipped,
        // which leaves one line for each image in page order.
        const QStringList shown = stageLines().mid(2);
        QCOMPARE(shown.size(), lines.size());
        for (int i = 0; i < shown.size(); ++i) {
            const QString line = expand(lines[i]);
            // Lines must match exactly, except that one with [-1] may go on with a full-width
            // space and at least one more character, since the connection error's wording can have
            // more detail. The size check rejects a trailing space with nothing after it.
            QVERIFY2(
                shown[i] == line || (line.contains(QStringLiteral("[-1]")) &&
                                     shown[i].startsWith(line + QChar(0x3000)) && shown[i].size() > line.size() + 1),
                qPrintable(shown[i]));
        }
        QCOMPARE(requestLines(*m_server), requests);
        // Catches a stage that asked less often than the row planned, for instance by skipping a
        // GET.
        QCOMPARE(m_server->unusedReplies(), 0);
        QCOMPARE(filesBesidesPage(save()), files);
        QCOMPARE(m_host->messages.size(), 0);
        QCOMPARE(openFilesIn(save()), 0);
    }

    // Errors after the analysis are one image's fault: its line says why, the next image follows,
    // no file is left half-written.
    void errorsFailOneImage_data() {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QByteArrayList>("replies");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("line");  // how the first image's line begins

        // Plain text: the replies of these rows pass through expand().
        const QByteArrayList nextImage{headOk(), getOk("b image")};
        // Every row but the redirect loop puts b.png after the failing image; these replies and
        // requests show that the run went on to it.
        const QStringList nextRequests{"HEAD /dir/b.png", "GET /dir/b.png"};
        const QStringList sourcesThenB{"%BASE%/dir/a.png", "%BASE%/dir/b.png"};
        // The address is refused before anything is sent, so the only requests are those for
        // b.png.
        QTest::newRow("an address without a host is refused")
            << QStringList{"http://:80/x.png", "%BASE%/dir/b.png"} << nextImage << nextRequests
            << "[失敗] URLが正しくありません。　http://:80/x.png　ホスト名がありません";
        // The probe succeeds, so the failure is worded as one of saving. The body "oops" must not
        // end up in a.png: the folder is expected to hold b.png alone.
        QTest::newRow("GET answered 500 after a good probe")
            << sourcesThenB
            << QByteArrayList{headOk(), httpResponse("HTTP/1.1 500 Internal Server Error", {}, "oops")} + nextImage
            << QStringList{"HEAD /dir/a.png", "GET /dir/a.png"} + nextRequests
            << "[失敗] 画像を保存できません。　%BASE%/dir/a.png　サーバーがエラーを返しました（HTTP/1.1 500 Internal Server "
               "Error）";
        // The port differs from run to run, so the expected text stops just before it; the test
        // compares only how the line begins.
        QTest::newRow("302 whose target cannot be reached: the second HEAD fails")
            << sourcesThenB
            << QByteArrayList{headStatus("HTTP/1.1 302 Found", {"Location: %CLOSED%/x.png"})} + nextImage
            << QStringList{"HEAD /dir/a.png"} + nextRequests
            << "[失敗] ファイルが見つかりません。[-1]　%BASE%/dir/a.png　http://127.0.0.1:";
        // A chain that reaches the limit is not retried: no request to where it pointed last.
        QStringList loopRequests{"HEAD /dir/a.png"};
        // One request for a.png and 14 for loop.png make 15, each answered with a 302. The
        // fifteenth answer is not followed, so 15 queued replies are used up, and the line shows
        // the last status, [302].
        for (int i = 1; i < 15; ++i) loopRequests << "HEAD /dir/loop.png";
        QTest::newRow("302 loop: the chain reaches the redirect limit")
            << QStringList{"%BASE%/dir/a.png"}
            << QByteArrayList(15, headStatus("HTTP/1.1 302 Found", {"Location: %BASE%/dir/loop.png"})) << loopRequests
            << "[失敗] ファイルが見つかりません。[302]　%BASE%/dir/a.png　リダイレクトが 15 回続いたため、たどるのをやめました";
        // The file is opened before the GET is sent: with the name taken by a folder, only the
        // HEAD appears among the requests. The system's own text for EISDIR ends the line.
        QTest::newRow("file cannot be created: a folder has the name")
            << QStringList{"%BASE%/dir/folder.png", "%BASE%/dir/b.png"} << QByteArrayList{headOk()} + nextImage
            << QStringList{"HEAD /dir/folder.png"} + nextRequests
            << QStringLiteral(
                   "[失敗] 画像を保存できません。　%BASE%/dir/folder.png　ファイル %SAVE%/folder.png を作成できません。") +
                   QString::fromLocal8Bit(std::strerror(EISDIR));
    }
    void errorsFailOneImage() {
        QFETCH(QStringList, sources);
        QFETCH(QByteArrayList, replies);
        QFETCH(QStringList, requests);
        QFETCH(QString, line);
        const QString closed = closedPortAddress(QString());
        // Location headers need the address of this row's server, so the replies are expanded too.
        // That takes them through UTF-8 text, which would damage binary bodies.
        for (QByteArray& reply : replies)
            m_server->reply(expand(QString::fromUtf8(reply)).replace(QStringLiteral("%CLOSED%"), closed).toUtf8());
        preparePage(1, expand(sources));
        // Made for every row, though only one needs it; filesBesidesPage() does not list folders,
        // so the others are unaffected.
        QVERIFY(QDir(save()).mkpath(QStringLiteral("folder.png")));

        m_run->runImageStage(1);

        const QStringList shown = stageLines().mid(2);
        QCOMPARE(shown.size(), sources.size());
        QVERIFY2(shown[0].startsWith(expand(line)), qPrintable(shown[0]));
        // The redirect loop row has a single source, so it has no second line and expects no saved
        // file.
        if (sources.size() > 1) QCOMPARE(shown[1], expand(QStringLiteral("[成功] %BASE%/dir/b.png")));
        QCOMPARE(requestLines(*m_server), requests);
        QCOMPARE(openFilesIn(save()), 0);
        const Files saved = sources.size() > 1 ? Files{{"b.png", "b image"}} : Files{};
        QCOMPARE(filesBesidesPage(save()), saved);
        QCOMPARE(m_host->messages.size(), 0);
    }

    // A whole run: a GET that breaks off fails its image only; the earlier copy stays and the
    // run goes on with the next image and the next slot, to its end (the log is written).
    void failingGetKeepsTheEarlierCopy() {
        m_host->setSlot(1, m_server->url(QStringLiteral("/dir/page.html")), save(), QStringLiteral("page.html"), true,
                        true);
        m_host->setSlot(2, m_server->url(QStringLiteral("/two.html")), save(), QStringLiteral("two.html"), true, true);
        const QByteArray earlier = imageBytes("earlier b");
        // A copy from before the run, with content of its own, so that the final comparison can
        // tell it from the broken download.
        writeBytes(save() + QStringLiteral("/b.png"), earlier);
        const QByteArray a = imageBytes("a");
        const QByteArray c = imageBytes("c");
        const QByteArray page =
            pageWithImages({m_server->url(QStringLiteral("/dir/a.png")), m_server->url(QStringLiteral("/dir/b.png")),
                            m_server->url(QStringLiteral("/dir/c.png"))});
        const QByteArray two = pageWithImages({});
        // One connection at a time makes the order predictable: page 1, its three images, then
        // page 2, each as HEAD then GET.
        m_server->reply(httpHead(kOk, {"Content-Type: text/html"}, page.size()));
        m_server->reply(httpResponse(kOk, {"Content-Type: text/html"}, page));
        m_server->reply(headOk());
        m_server->reply(getOk(a));
        // 100000 bytes are announced and 40000 arrive before the connection closes, so the client
        // can tell that 60000 are missing.
        m_server->reply(headOk(100000));
        // The body breaks off after part of it has been written to disk.
        m_server->replyAndClose(httpHead(kOk, {kPng}, 100000) + QByteArray(40000, 'p'));
        m_server->reply(headOk());
        m_server->reply(getOk(c));
        m_server->reply(httpHead(kOk, {"Content-Type: text/html"}, two.size()));
        m_server->reply(httpResponse(kOk, {"Content-Type: text/html"}, two));
        int logsWritten = 0;

        // The callback receives the run's log lines; here it only counts its calls, so the test
        // can check that the log is written exactly once, despite the failed image.
        m_run->run([&](const QStringList&) {
            ++logsWritten;
            return QString();
        });

        QCOMPARE(m_host->messages.size(), 0);
        QCOMPARE(requestLines(*m_server),
                 (QStringList{"HEAD /dir/page.html", "GET /dir/page.html", "HEAD /dir/a.png", "GET /dir/a.png",
                              "HEAD /dir/b.png", "GET /dir/b.png", "HEAD /dir/c.png", "GET /dir/c.png",
                              "HEAD /two.html", "GET /two.html"}));
        const QStringList lines = stageLines();
        // Four lines from the header on: the header itself and one for each of a.png, b.png and
        // c.png.
        const QStringList imageLines = lines.mid(lines.indexOf(header(1)), 4);
        QCOMPARE(imageLines.mid(0, 2),
                 (QStringList{header(1), "[成功] " + m_server->url(QStringLiteral("/dir/a.png"))}));
        QVERIFY2(imageLines[2].startsWith(QStringLiteral("[失敗] 画像を保存できません。　") +
                                          m_server->url(QStringLiteral("/dir/b.png")) + QChar(0x3000)),
                 qPrintable(imageLines[2]));
        QCOMPARE(imageLines[3], "[成功] " + m_server->url(QStringLiteral("/dir/c.png")));
        // Four stages, all done, and the run ended (the window then fills both bars).
        QVERIFY(m_host->events.contains(QStringLiteral("overall of 4")));
        // The filter also picks up "overall of 4", the total of two slots with two stages each;
        // the last match must be the progress value that equals it.
        QCOMPARE(m_host->events.filter(QStringLiteral("overall ")).last(), QStringLiteral("overall 4"));
        QCOMPARE(m_host->events.last(), QStringLiteral("end"));
        QCOMPARE(openFilesIn(save()), 0);
        QCOMPARE(logsWritten, 1);
        // b.png must still hold the earlier bytes, not the 40000 that arrived. two.html is listed
        // because only page.html is left out of the comparison.
        QCOMPARE(filesBesidesPage(save()), (Files{{"a.png", a}, {"b.png", earlier}, {"c.png", c}, {"two.html", two}}));
    }

    // Nothing is saved beforehand here: the image stage has to read the page.html that the page
    // stage of the same slot has just written.
    void stageRunsAfterItsPageInTheBatch() {
        m_host->setSlot(3, m_server->url(QStringLiteral("/dir/page.html")), save(), QStringLiteral("page.html"), true,
                        true);
        const QByteArray page = pageWithImages({m_server->url(QStringLiteral("/dir/a.png"))});
        const QByteArray a = imageBytes("a");
        m_server->reply(httpHead(kOk, {"Content-Type: text/html"}, page.size()));
        m_server->reply(httpResponse(kOk, {"Content-Type: text/html"}, page));
        m_server->reply(headOk());
        m_server->reply(getOk(a));

        m_run->run();

        QStringList lines = stageLines();
        // The run's summary follows the stage, after an empty line and its rule.
        lines = lines.mid(0, lines.indexOf(QStringLiteral("[3] ページ保存・画像 1 件")) - 2);
        // Compares from the first status line to the end of the cut list, so an extra line between
        // the page's result and the image stage, or after the image, fails the test.
        QCOMPARE(lines.mid(lines.indexOf(QStringLiteral("ServerResponseCode:200"))),
                 (QStringList{"ServerResponseCode:200", "入力URL：" + m_server->url(QStringLiteral("/dir/page.html")),
                              "実行URL：" + m_server->url(QStringLiteral("/dir/page.html")), QString(), header(3),
                              "[成功] " + m_server->url(QStringLiteral("/dir/a.png"))}));
        const QStringList stages = m_host->events.filter(QStringLiteral("stage "));
        // The last two stage events are the start of the image stage and its closing count, one
        // saved and none failed.
        QCOMPARE(stages.mid(stages.size() - 2),
                 (QStringList{"stage [3]Imageダウンロード", "stage 完了：保存 1 件、失敗 0 件"}));
        QVERIFY(m_host->events.contains(QStringLiteral("overall of 2")));
        QCOMPARE(m_host->events.filter(QStringLiteral("overall ")).last(), QStringLiteral("overall 2"));
        QCOMPARE(readBytes(save() + QStringLiteral("/a.png")), a);
        QCOMPARE(m_host->messages.size(), 0);
    }
};

QTEST_MAIN(ImageDownloadTest)
#include "test_image_download.moc"
