// The page stage on the engine alone: a batch run on a host that records what it is told,
// the scripted server on the other side. What the window shows of a run is test_window_run's.
#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include "engine/common/error.h"
#include "engine/common/log_text.h"
#include "engine/net/curl_global.h"
#include "engine/net/http_client.h"
#include "engine/run/batch_run.h"
#include "engine/run/page_download.h"
#include "shell/settings.h"
#include "tests/support/recording_host.h"
#include "tests/support/script_server.h"
#include "tests/support/test_env.h"

using namespace pagrove;
using namespace pagrove::test;

namespace {

// checkHeader() expects this as the third header line, after two empty ones, and separately pins
// its length at 77 characters.
const QString kRule = "------------------HTMLDownLoad-----------------------------------------------";
const QString kNotFound = "指定したページまたはファイルが見つかりませんでした．";
const QByteArray kOk = "HTTP/1.1 200 OK";

// HEAD and GET of a page answered with 200 and the body.
Reply servePage(const ReceivedRequest& request, const QByteArray& body, const QByteArray& type = "text/html") {
    // Both answers share the headers, and the HEAD is built from the size of the body that the GET
    // would carry, so a probe and the transfer after it describe the same page.
    const QList<QByteArray> headers{"Content-Type: " + type};
    if (request.method == "HEAD") return {httpHead(kOk, headers, body.size())};
    return {httpResponse(kOk, headers, body)};
}

// Masking with 07777 drops the file type bits and leaves the permission bits: a regular file's
// 0100644 becomes 0644. A failed stat gives -1, which no real mode can equal, so a missing file
// fails the comparison.
int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Tells apart the ways a page stage can end. saved false with an empty error means that it
// returned false, having reported through the host; a non-empty error means that it threw.
struct Outcome {
    bool saved = false;
    QString error;
};

}  // namespace

// Members are destroyed in reverse order of declaration, so the run goes before the host it
// reports to, and m_curl outlives both.
class PageDownloadTest : public QObject {
    Q_OBJECT
    CurlGlobal m_curl;
    // One directory lasts for the whole test object. init() empties it, so a test may assume that
    // it starts with no entries.
    QTemporaryDir m_save;  // the slots' save folder
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<BatchRun> m_run;

    QString saved(const QString& name) const { return m_save.filePath(name); }
    QStringList saveFolderEntries() const { return folderEntries(m_save.path()); }
    // The log without the client's connection lines, whose sequence is the client's business.
    QStringList pageLines() const { return withoutConnectionLines(m_host->log); }

    // Turns a thrown Error into data that a test can compare. When runPageStage() throws, the
    // assignment to saved never happens and it stays false. Exceptions of other types are not
    // caught here.
    Outcome download(int num) {
        Outcome outcome;
        try {
            outcome.saved = m_run->runPageStage(num);
        } catch (const Error& error) {
            outcome.error = error.message();
        }
        return outcome;
    }

    // The five header lines, with the time stamp checked against the clock around the call.
    void checkHeader(const QStringList& lines, int num, const QString& before, const QString& after) {
        // The size check comes first because the lines below index up to lines[4]. A failed check
        // returns from this helper only: the test is marked as failed, but its caller runs on and
        // must guard its own indexing.
        QVERIFY2(lines.size() >= 5, qPrintable(lines.join('|')));
        QCOMPARE(lines.mid(0, 3), (QStringList{"", "", kRule}));
        // The comparison above already ties this line to kRule, so what is pinned here is the
        // length of the constant itself.
        QCOMPARE(lines[2].size(), 77);
        // The stamp shows seconds, and the clock may tick during the download. One tick is
        // covered, as the stamp then equals the earlier or the later reading; the scripted page
        // therefore has to be answered quickly.
        QVERIFY2(lines[3] == before || lines[3] == after, qPrintable(lines[3]));
        QCOMPARE(lines[4], QStringLiteral("[ %1 ]を処理").arg(num));
    }

private slots:
    // Runs before every test function and again before every data row, so files, log, messages and
    // client settings do not carry over from one row to the next.
    void init() {
        // Recursive removal is needed because tests also leave folders behind, such as the
        // page.html folder of uncreatableFile(). The same path is then created again, so m_save
        // stays valid.
        QDir(m_save.path()).removeRecursively();
        QDir().mkpath(m_save.path());
        m_host = std::make_unique<RecordingHost>();
        // A new run also means a new HTTP client setup, so a change such as setHttpsEnabled(false)
        // in probeFailures() ends with its row.
        m_run = std::make_unique<BatchRun>(*m_host);
        applyConnectionSettings(Settings(), m_run->http());  // as a run without a settings file has it
    }

    // The run reports to the host during a stage, so it is dropped first.
    void cleanup() {
        m_run.reset();
        m_host.reset();
    }

    // Each row is a refusal for slot 4. The second line of the message names the slot and the
    // folder; for a bad file name the folder is followed by a slash and nothing more.
    void refusals_data() {
        QTest::addColumn<QString>("folder");  // %SAVE% stands for the save folder
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("message");
        const QString noFolder = "保存フォルダが見つかりません。";
        const QString noName = "保存ファイル名が指定されていません。";
        // An empty value would leave nothing to see after the slot number, so the message shows a
        // placeholder text for it.
        QTest::newRow("empty folder") << ""
                                      << "page.html" << noFolder + "\r\n[4] （空欄）";
        QTest::newRow("missing folder") << "%SAVE%/missing"
                                        << "page.html" << noFolder + "\r\n[4] %SAVE%/missing";
        // The folder is not trimmed, unlike the file name: the blank makes it another path, which
        // does not exist. The message keeps that blank, hence the two blanks after [4].
        QTest::newRow("blank before the folder") << " %SAVE%"
                                                 << "page.html" << noFolder + "\r\n[4]  %SAVE%";
        QTest::newRow("folder is a file") << "%SAVE%/plain"
                                          << "page.html" << noFolder + "\r\n[4] %SAVE%/plain";
        QTest::newRow("empty file name") << "%SAVE%"
                                         << "" << noName + "\r\n[4] %SAVE%/";
        // Blanks and tabs alone are trimmed to nothing, so this row has the same message as the
        // empty name.
        QTest::newRow("blank file name") << "%SAVE%"
                                         << " \t " << noName + "\r\n[4] %SAVE%/";
        // Both values are bad here, and a single message about the folder shows which check comes
        // first.
        QTest::newRow("folder checked first") << "%SAVE%/missing"
                                              << "" << noFolder + "\r\n[4] %SAVE%/missing";
    }
    void refusals() {
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        QFETCH(QString, message);
        // This is the target of the "folder is a file" row. It exists in the other rows too, so
        // the folder listing at the end must show it and nothing else.
        writeBytes(saved("plain"), "x");
        ScriptServer server;
        // The server would answer with a good page, so an empty request list proves that the
        // refusal came before any network use.
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "page"); });
        m_host->setSlot(4, server.url("/page.html"), folder.replace("%SAVE%", m_save.path()), fileName);

        const Outcome outcome = download(4);
        QVERIFY(!outcome.saved);
        // An empty error shows that the stage returned false and did not throw.
        QCOMPARE(outcome.error, QString());
        QCOMPARE(m_host->messages.size(), 1);
        QCOMPARE(m_host->messages[0].text, message.replace("%SAVE%", m_save.path()));
        QCOMPARE(m_host->messages[0].kind, MessageKind::Error);
        // The whole log is compared, connection lines included: these refusals come before even
        // the header is written.
        QCOMPARE(m_host->log, QStringList());
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(saveFolderEntries(), QStringList{"plain"});
    }

    // Slot 10; blanks and control characters around the address and the file name go, the
    // address is requested encoded and logged as typed and decoded.
    void pageSavedWithHeaderAndAddresses() {
        ScriptServer server;
        const QByteArray body = "<html>画像のないページ</html>";
        server.setHandler([&](const ReceivedRequest& r) { return servePage(r, body); });
        const QString address = server.url("/a b/画.html");
        // The folder ends in a slash here, which must not disturb the save path; the file is
        // looked for under plain page.html below.
        m_host->setSlot(10, " \t" + address + "  ", m_save.path() + "/", "  page.html\t");
        QList<int> filesOpenDuringGet;
        // The handler already in place is kept and called from the replacement, so the run still
        // hears of its progress while the test takes its samples.
        const auto onWork = m_run->http().workAdvanced;
        m_run->http().workAdvanced = [&](qint64 count) {
            // Samples how many files are open in the save folder at each progress call. The list
            // is a local captured by reference, which works because download() returns only after
            // the stage has ended.
            filesOpenDuringGet << openFilesIn(m_save.path());
            onWork(count);
        };

        const QString before = logTimestamp(QDateTime::currentDateTime());
        const Outcome outcome = download(10);
        const QString after = logTimestamp(QDateTime::currentDateTime());

        QVERIFY2(outcome.saved, qPrintable(outcome.error));
        QVERIFY(m_host->messages.isEmpty());
        const QStringList lines = pageLines();
        checkHeader(lines, 10, before, after);
        // Both lines show the address without the surrounding blanks and without percent encoding,
        // although the requests below are encoded.
        QCOMPARE(lines.mid(5), (QStringList{"ServerResponseCode:200", "入力URL：" + address, "実行URL：" + address}));
        // The blank becomes %20, and 画 becomes its three UTF-8 bytes, E7 94 BB.
        QCOMPARE(requestLines(server), (QStringList{"HEAD /a%20b/%E7%94%BB.html", "GET /a%20b/%E7%94%BB.html"}));
        QCOMPARE(readBytes(saved("page.html")), body);
        QCOMPARE(saveFolderEntries(), QStringList{"page.html"});
        // Without this check the next one would pass on an empty list, that is, if no progress had
        // been reported at all.
        QVERIFY(!filesOpenDuringGet.isEmpty());
        // A zero would mean that progress was reported while no file was open in the save folder.
        QVERIFY(!filesOpenDuringGet.contains(0));
        QCOMPARE(openFilesIn(m_save.path()), 0);
    }

    void timestamp_data() {
        // Only minutes and seconds are expected, each with its colon, because the system locale
        // decides how the hour is written: 13:05:09 may appear as 1:05:09 with a PM mark. Both
        // forms contain ":05:09".
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("shownTime");  // empty: the time is left out
        QTest::newRow("midnight") << QTime(0, 0, 0) << "";
        QTest::newRow("one second past") << QTime(0, 0, 1) << ":00:01";
        QTest::newRow("afternoon") << QTime(13, 5, 9) << ":05:09";
    }
    void timestamp() {
        QFETCH(QTime, time);
        QFETCH(QString, shownTime);
        const QDate date(2024, 2, 29);
        // Formatted with the same system locale as the stamp is expected to use, so the test does
        // not depend on the machine's language.
        const QString shownDate = QLocale::system().toString(date, QLocale::ShortFormat);
        const QString stamp = logTimestamp(QDateTime(date, time));
        if (shownTime.isEmpty()) {
            // Full equality, so at midnight not even a separating blank may follow the date.
            QCOMPARE(stamp, shownDate);
        } else {
            QVERIFY2(stamp.startsWith(shownDate + ' '), qPrintable(stamp));
            QVERIFY2(stamp.contains(shownTime), qPrintable(stamp));
        }
    }

    void probeFailures_data() {
        QTest::addColumn<QString>("address");        // %PORT%: the server, %CLOSED%: nothing listens
        QTest::addColumn<QByteArray>("headStatus");  // the answer to HEAD /page; empty: none asked
        QTest::addColumn<QByteArray>("location");
        // Stays at -1 when no response was read at all, and at the redirect's own code when its
        // target could not be reached. It is compared only in rows with an empty error.
        QTest::addColumn<int>("responseCode");  // what the client read, for the information box
        QTest::addColumn<QString>("error");     // empty: the information box is shown
        QTest::addColumn<QString>("cause");     // how the box's second line begins

        // The ports are placeholders because the rows are built before the test function starts
        // its server; probeFailures() fills them in.
        const QString page = "http://127.0.0.1:%PORT%/page";
        const QString httpsOff =
            ": IOHandler 値が無効です（https は設定で無効になっています。Pagrove.ini の [OPTION] で https=1 にすると有効に"
            "なります）";
        const QString refused =
            ": 127.0.0.1 に接続を拒否されました（Failed to connect to 127.0.0.1 port %CLOSED%: Couldn't connect to server）";
        QTest::newRow("404") << page << QByteArray("HTTP/1.1 404 Not Found") << QByteArray() << 404 << ""
                             << page + ": サーバーがエラーを返しました（HTTP/1.1 404 Not Found）";
        // The server would serve a GET of this page, so the row shows that a refused HEAD is not
        // followed by one.
        QTest::newRow("405 on HEAD, GET would serve")
            << page << QByteArray("HTTP/1.1 405 Method Not Allowed") << QByteArray() << 405 << ""
            << page + ": サーバーがエラーを返しました（HTTP/1.1 405 Method Not Allowed）";
        // The code is that of the redirect, the last response read, while the cause names the
        // redirect's target, where the connection failed.
        QTest::newRow("301 to a closed port") << page << QByteArray("HTTP/1.1 301 Moved Permanently")
                                              << QByteArray("http://127.0.0.1:%CLOSED%/x") << 301 << ""
                                              << "http://127.0.0.1:%CLOSED%/x" + refused;
        QTest::newRow("connection refused")
            << "http://127.0.0.1:%CLOSED%/page" << QByteArray() << QByteArray() << -1 << ""
            << "http://127.0.0.1:%CLOSED%/page" + refused;
        // The address points at the live test server, so a connection attempt could succeed; the
        // setting alone has to stop it.
        QTest::newRow("https off") << "https://127.0.0.1:%PORT%/page" << QByteArray() << QByteArray() << -1 << ""
                                   << "https://127.0.0.1:%PORT%/page" + httpsOff;
        QTest::newRow("301 to https, https off") << page << QByteArray("HTTP/1.1 301 Moved Permanently")
                                                 << QByteArray("https://127.0.0.1:%PORT%/x") << 301 << ""
                                                 << "https://127.0.0.1:%PORT%/x" + httpsOff;
        // Compare the 301 row above with the same target: there the failure ends in the
        // information box, while after a 302 the stage tries again and the error of that second
        // try is thrown. The 0 for the response code is not compared in this row.
        QTest::newRow("302 to https, https off: the retry's error")
            << page << QByteArray("HTTP/1.1 302 Found") << QByteArray("https://127.0.0.1:%PORT%/x") << 0
            << "https://127.0.0.1:%PORT%/x" + httpsOff << "";
    }
    // An address without http:// or https:// is the slot's refusal, not the run's end: one box
    // naming the slot and the address, one "[失敗]" line after the header, no request.
    void addressWithoutScheme_data() {
        QTest::addColumn<QString>("address");
        // The port is that of the running server, so if a scheme were silently added, the request
        // would arrive there and be counted.
        QTest::newRow("host and port") << "127.0.0.1:%PORT%/a.html";
        QTest::newRow("host only") << "example.com/";
        QTest::newRow("another scheme") << "ftp://127.0.0.1:%PORT%/a.html";
        // The box shows the placeholder for an empty value, while the log line keeps the address
        // as it is, leaving only a blank before the colon.
        QTest::newRow("empty") << "";
    }
    void addressWithoutScheme() {
        QFETCH(QString, address);
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "page"); });
        address.replace("%PORT%", QString::number(server.port()));
        m_host->setSlot(4, address, m_save.path(), "page.html");

        const Outcome outcome = download(4);

        QVERIFY(!outcome.saved);
        QCOMPARE(outcome.error, QString());
        QCOMPARE(m_host->messageTexts(),
                 QStringList{"http:// または https:// で始まるアドレスを入力してください\r\n[4] " +
                             (address.isEmpty() ? QStringLiteral("（空欄）") : address)});
        QCOMPARE(m_host->messages[0].kind, MessageKind::Error);
        const QStringList lines = pageLines();
        const QString failed = "[失敗] " + address + ": http:// または https:// で始まるアドレスを入力してください";
        // Starting at index 4 takes in the last header line, so the failure must follow it
        // directly and end the list.
        QCOMPARE(lines.mid(4), (QStringList{"[ 4 ]を処理", failed}));
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(saveFolderEntries(), QStringList());
    }

    // A probe that finds nothing: the header is logged, then the information box or an error;
    // no GET, no file, no address lines.
    void probeFailures() {
        QFETCH(QString, address);
        QFETCH(QByteArray, headStatus);
        QFETCH(QByteArray, location);
        QFETCH(int, responseCode);
        QFETCH(QString, error);
        QFETCH(QString, cause);
        ScriptServer server;
        const QByteArray port = QByteArray::number(server.port());
        const QByteArray closed = QByteArray::number(closedPort());
        location.replace("%PORT%", port).replace("%CLOSED%", closed);
        server.setHandler([&](const ReceivedRequest& r) {
            // Only the HEAD of /page gets the scripted status. Any other request is served with
            // 200, so an unwanted GET would leave both a request and a saved file to be noticed.
            if (r.method == "HEAD" && r.target == "/page" && !headStatus.isEmpty()) {
                QList<QByteArray> headers;
                if (!location.isEmpty()) headers << "Location: " + location;
                return Reply{httpHead(headStatus, headers, 0)};
            }
            return servePage(r, "served");
        });
        // Addresses, errors and causes hold the same placeholders, so all three are filled from
        // the same two ports.
        for (QString* text : {&address, &error, &cause})
            text->replace("%PORT%", QString::fromLatin1(port)).replace("%CLOSED%", QString::fromLatin1(closed));
        m_host->setSlot(1, address, m_save.path(), "page.html");
        // With https=0: an https address or redirect target is refused before any connection.
        m_run->http().setHttpsEnabled(false);

        const QString before = logTimestamp(QDateTime::currentDateTime());
        const Outcome outcome = download(1);
        const QString after = logTimestamp(QDateTime::currentDateTime());

        QVERIFY(!outcome.saved);
        // An empty error column picks the rows where the stage returns false and shows a box; the
        // others must throw and show none.
        if (error.isEmpty()) {
            QCOMPARE(outcome.error, QString());
            QCOMPARE(m_host->messages.size(), 1);
            // Only the beginning is fixed here. Whatever follows the cause is covered below, where
            // the log line must equal the box's text from its second line on.
            QVERIFY2(m_host->messages[0].text.startsWith(kNotFound + "\r\n" + cause),
                     qPrintable(m_host->messages[0].text));
            QCOMPARE(m_host->messages[0].kind, MessageKind::Information);
            QCOMPARE(m_run->http().responseCode(), responseCode);
        } else {
            QCOMPARE(outcome.error, error);
            QVERIFY(m_host->messages.isEmpty());
        }
        const QStringList lines = pageLines();
        checkHeader(lines, 1, before, after);
        // Five header lines, plus one failure line when a box was shown. A thrown error adds no
        // line at this stage.
        QCOMPARE(lines.size(), error.isEmpty() ? 6 : 5);
        if (error.isEmpty())
            QCOMPARE(lines[5], QStringLiteral("[失敗] ") + m_host->messages[0].text.section("\r\n", 1));
        // The loop has nothing to check in rows where no request reaches the server, such as the
        // refused connection.
        for (const ReceivedRequest& r : server.requests()) QCOMPARE(r.method, QByteArray("HEAD"));
        QCOMPARE(saveFolderEntries(), QStringList());
        QCOMPARE(openFilesIn(m_save.path()), 0);
    }

    // The first probe ends on the redirect limit with a 302: no retry goes to where that last
    // response pointed (it used to send one more HEAD there, and a GET), the box says why.
    void noRetryAtTheRedirectLimit() {
        ScriptServer server;
        const int limit = HttpClient::kRedirectLimit;
        const QString base = server.url("/r/");
        server.setHandler([&](const ReceivedRequest& r) {
            // The number follows "/r/", so "/r/7" gives 7.
            const int hop = r.target.mid(3).toInt();
            // Hops below the limit redirect to the next number, and the hop at the limit would be
            // served with 200. A request too many would therefore succeed and save a page, and not
            // just repeat the failure.
            if (r.method == "HEAD" && hop < limit) {
                const QByteArray next = (base + QString::number(hop + 1)).toUtf8();
                return Reply{httpHead("HTTP/1.1 302 Found", {"Location: " + next}, 0)};
            }
            return servePage(r, "after the retry");
        });
        m_host->setSlot(2, base + "0", m_save.path(), "page.html");

        const Outcome outcome = download(2);

        QVERIFY(!outcome.saved);
        // The cause names the last address asked, not the one its response pointed to. With a
        // limit of 3, the requests would be /r/0, /r/1 and /r/2, and the cause would name /r/2,
        // though that response points to /r/3.
        const QString cause =
            base + QString::number(limit - 1) +
            QStringLiteral(": リダイレクトが %1 回続いたため、たどるのをやめました（HTTP/1.1 302 Found）").arg(limit);
        QCOMPARE(m_host->messages.size(), 1);
        QCOMPARE(m_host->messages[0].text, kNotFound + QStringLiteral("\r\n") + cause);
        QCOMPARE(pageLines().mid(5), QStringList{QStringLiteral("[失敗] ") + cause});
        const QStringList requests = requestLines(server);
        QCOMPARE(requests.size(), limit);
        QCOMPARE(requests.last(), QStringLiteral("HEAD /r/%1").arg(limit - 1));
        QCOMPARE(saveFolderEntries(), QStringList());
    }

    void redirects_data() {
        QTest::addColumn<QByteArrayList>("hops");  // status lines of the redirects, in order
        QTest::addColumn<QByteArray>("finalStatus");
        QTest::addColumn<int>("code");
        QTest::newRow("301") << QByteArrayList{"HTTP/1.1 301 Moved Permanently"} << kOk << 200;
        QTest::newRow("302, 303") << QByteArrayList{"HTTP/1.1 302 Found", "HTTP/1.1 303 See Other"} << kOk << 200;
        // The final response need not be 200: a 203 is saved as well, and its own code is logged.
        QTest::newRow("307 to 203") << QByteArrayList{"HTTP/1.1 307 Temporary Redirect"}
                                    << QByteArray("HTTP/1.1 203 Non-Authoritative Information") << 203;
    }
    // "ServerResponseCode:" is the last response's, "実行URL：" the decoded address that gave
    // it, and the GET goes straight there.
    void redirects() {
        QFETCH(QByteArrayList, hops);
        QFETCH(QByteArray, finalStatus);
        QFETCH(int, code);
        const QByteArray finalTarget = "/final/a%20b/%E7%94%BB.html";
        ScriptServer server;
        server.setHandler([&](const ReceivedRequest& r) {
            if (r.target.startsWith("/hop")) {
                const int hop = r.target.mid(4).toInt();
                // With two hops, /hop0 points to /hop1 and /hop1 to the final target. The Location
                // values are paths without a host, so the client has to complete them from the
                // address it asked.
                const QByteArray next = hop + 1 < hops.size() ? "/hop" + QByteArray::number(hop + 1) : finalTarget;
                return Reply{httpHead(hops[hop], {"Location: " + next}, 0)};
            }
            // The 5 is the length of the body "moved", which the GET below delivers.
            if (r.method == "HEAD") return Reply{httpHead(finalStatus, {"Content-Type: text/html"}, 5)};
            return Reply{httpResponse(finalStatus, {"Content-Type: text/html"}, "moved")};
        });
        m_host->setSlot(6, server.url("/hop0"), m_save.path(), "moved.html");

        const Outcome outcome = download(6);

        QVERIFY2(outcome.saved, qPrintable(outcome.error));
        QCOMPARE(pageLines().mid(5),
                 (QStringList{QStringLiteral("ServerResponseCode:%1").arg(code), "入力URL：" + server.url("/hop0"),
                              "実行URL：" + server.url("/final/a b/画.html")}));
        const QStringList requests = requestLines(server);
        // One HEAD for each redirect, then a HEAD and a GET of the final address: the row with 302
        // and 303 makes four requests. A GET that started again at /hop0 would make more.
        QCOMPARE(requests.size(), hops.size() + 2);
        QCOMPARE(requests.mid(hops.size()),
                 (QStringList{"HEAD " + QString::fromLatin1(finalTarget), "GET " + QString::fromLatin1(finalTarget)}));
        QCOMPARE(readBytes(saved("moved.html")), QByteArray("moved"));
    }

    void failedGetKeepsEarlierCopy_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("getReply");
        QTest::addColumn<bool>("closeAfter");
        // The header promises 1048576 bytes and only 300000 follow, so the client has received
        // part of the body when the connection ends, 748576 bytes short.
        const QByteArray cut =
            "HTTP/1.1 200 OK\r\nContent-Type: %TYPE%\r\nContent-Length: 1048576\r\n\r\n" + QByteArray(300000, 'p');
        // This answer is complete, so the connection may stay open. The cut rows need it closed,
        // or the client would go on waiting for the rest.
        QTest::newRow("error status") << QByteArray("text/html")
                                      << httpResponse("HTTP/1.1 500 Internal Server Error", {}, "oops") << false;
        // replace() changes the array it is called on, so each row works on its own copy of the
        // template.
        QTest::newRow("page cut short") << QByteArray("text/html") << QByteArray(cut).replace("%TYPE%", "text/html")
                                        << true;
        QTest::newRow("binary cut short") << QByteArray("application/octet-stream")
                                          << QByteArray(cut).replace("%TYPE%", "application/octet-stream") << true;
    }
    // A GET that fails leaves the earlier copy as it was, or no file at all, and no temporary file.
    void failedGetKeepsEarlierCopy() {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, getReply);
        QFETCH(bool, closeAfter);
        ScriptServer server;
        server.setHandler([&](const ReceivedRequest& r) {
            // The probe succeeds and announces the full size, so the failure can only come from
            // the GET.
            if (r.method == "HEAD") return Reply{httpHead(kOk, {"Content-Type: " + type}, 1048576)};
            return Reply{getReply, closeAfter};
        });
        m_host->setSlot(3, server.url("/page"), m_save.path(), "page.html");
        // Both cases run inside one row, with no init() between them. The file is therefore
        // removed by hand, and the log goes on growing, which is why only its last line is
        // compared.
        for (const bool earlier : {true, false}) {
            QFile::remove(saved("page.html"));
            if (earlier) writeBytes(saved("page.html"), "earlier good copy");

            const Outcome outcome = download(3);

            QVERIFY(!outcome.saved);
            // The failure must arrive as a thrown error; the next line makes sure that no box was
            // shown as well.
            QVERIFY(!outcome.error.isEmpty());
            QVERIFY(m_host->messages.isEmpty());
            QCOMPARE(pageLines().last(), "実行URL：" + server.url("/page"));
            QCOMPARE(readBytes(saved("page.html")), earlier ? QByteArray("earlier good copy") : QByteArray());
            // The listing tells a missing file from an empty one, which the comparison of the
            // contents cannot do, and would also show a leftover temporary file.
            QCOMPARE(saveFolderEntries(), earlier ? QStringList{"page.html"} : QStringList());
            QCOMPARE(openFilesIn(m_save.path()), 0);
        }
    }

    // Replacing a copy keeps its permissions; a new file gets the usual ones.
    void savedFileModes() {
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "new"); });
        // The mask is set for the whole process, so that the expected mode does not depend on the
        // environment: 0666 without the bits of 022 is 0644.
        const mode_t mask = ::umask(022);
        m_host->setSlot(1, server.url("/p"), m_save.path(), "fresh.html");
        m_host->setSlot(2, server.url("/p"), m_save.path(), "kept.html");
        writeBytes(saved("kept.html"), "old");
        // Owner read and write plus group read is 0640, which differs from the 0644 of a new file,
        // so the check below can tell a kept mode from a fresh one.
        QFile::setPermissions(saved("kept.html"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

        // The result is stored and not checked at once, because a failing QVERIFY returns from the
        // function and would leave the changed mask in force for later tests. If the first
        // download fails, the second is not run.
        const bool savedBoth = download(1).saved && download(2).saved;
        ::umask(mask);

        QVERIFY(savedBoth);
        QCOMPARE(readBytes(saved("kept.html")), QByteArray("new"));
        QCOMPARE(modeOf(saved("kept.html")), 0640);
        QCOMPARE(modeOf(saved("fresh.html")), 0644);
    }

    void uncreatableFile_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("reason");
        QTest::newRow("a folder of that name") << "page.html" << EISDIR;
        QTest::newRow("missing subfolder") << "sub/page.html" << ENOENT;
    }
    // Fails before any transfer, naming the full save path and the system's reason.
    void uncreatableFile() {
        QFETCH(QString, fileName);
        QFETCH(int, reason);
        // The folder is made in both rows, so both expect it as the only entry. It blocks the file
        // only in the first row; in the second, sub does not exist.
        QDir().mkpath(saved("page.html"));
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "page"); });
        m_host->setSlot(5, server.url("/page"), m_save.path(), fileName);

        const Outcome outcome = download(5);

        QVERIFY(!outcome.saved);
        QVERIFY2(outcome.error.contains(m_save.path() + '/' + fileName), qPrintable(outcome.error));
        // The expected text comes from strerror() for the same error number, so the check holds in
        // whatever language the system words it.
        QVERIFY2(outcome.error.contains(QString::fromLocal8Bit(std::strerror(reason))), qPrintable(outcome.error));
        QCOMPARE(pageLines().last(), "実行URL：" + server.url("/page"));
        // The probe is made and the address lines are logged before the file is created, so the
        // HEAD is sent but the GET is not.
        QCOMPARE(requestLines(server), QStringList{"HEAD /page"});
        QCOMPARE(saveFolderEntries(), QStringList{"page.html"});
        // The folder that stood in the way must still be a folder, neither removed nor replaced by
        // a file.
        QVERIFY(QFileInfo(saved("page.html")).isDir());
        QCOMPARE(openFilesIn(m_save.path()), 0);
    }
};

// Supplies main(), which runs the private slots as tests, with each _data slot giving the rows for
// the function of the same name. The .moc include below it is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_MAIN(PageDownloadTest)
#include "test_page_download.moc"
