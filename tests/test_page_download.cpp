// The page stage and the batch run on a real main window (offscreen) against the scripted server.
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "engine/batch_run.h"
#include "engine/curl_global.h"
#include "engine/error.h"
#include "engine/http_client.h"
#include "engine/page_download.h"
#include "shell/app_paths.h"
#include "tests/support/script_server.h"
#include "tests/support/test_env.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

using namespace pagrove;
using namespace pagrove::test;

namespace {

// Expected third line of a slot's log header, compared character for character. checkHeader also
// pins the logged line's length at 77, so a dash dropped both here and in the log would still
// fail.
const QString kRule = "------------------HTMLDownLoad-----------------------------------------------";
// First line of the information box when the probe finds nothing; the cause follows it after a CR
// LF.
const QString kNotFound = "指定したページまたはファイルが見つかりませんでした．";
const QByteArray kOk = "HTTP/1.1 200 OK";

// HEAD and GET of a page answered with 200 and the body.
Reply servePage(const ReceivedRequest& request, const QByteArray& body, const QByteArray& type = "text/html") {
    // The HEAD reply is given the size of the body that GET would send, but not the body, so both
    // answers describe the same page.
    const QList<QByteArray> headers{"Content-Type: " + type};
    if (request.method == "HEAD") return {httpHead(kOk, headers, body.size())};
    return {httpResponse(kOk, headers, body)};
}

// The log without the client's connection lines, whose sequence is the client's business.
QStringList pageLines(const QStringList& log) {
    // Lines are dropped by exact text, prefix or suffix. The two empty lines and the rule that
    // open a slot's header pass through, which lets callers count five header lines and start
    // their own checks at mid(5).
    QStringList lines;
    for (const QString& line : log) {
        const bool status = line.endsWith("と接続中。") || line == "接続。" || line == "切断中。" ||
                            line == "切断されました。" || line.startsWith("ホスト名 ") || line == "チャンク開始";
        if (!status) lines << line;
    }
    return lines;
}

// Gives entries such as "HEAD /page" in the order the server lists them. The target is taken as
// received, so percent-encoding stays visible to the caller.
QStringList methodsAndTargets(const ScriptServer& server) {
    QStringList list;
    for (const ReceivedRequest& r : server.requests()) list << QString::fromUtf8(r.method + ' ' + r.target);
    return list;
}

// Keeps the twelve permission bits and drops the file type. The result is -1 when stat() fails, a
// value no masked mode can equal, so a missing file never passes for one with the expected mode.
int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// A port on which nothing listens.
quint16 closedPort() {
    // The port number is read before the local server is destroyed on return, so the caller gets a
    // port whose listener has just gone.
    ScriptServer server;
    return server.port();
}

// How downloadPage() ended. With saved false, an empty error means the stage reported the problem
// in a message box and returned, while a non-empty one holds the text of the Error it threw.
struct Outcome {
    bool saved = false;
    QString error;
};

}  // namespace

// Each test row gets a new window, an empty save folder and an empty message list from init(). A
// test fills slots with setSlot(), then either calls download() for the page stage alone or starts
// the whole run, and checks the log, the messages, the server's requests and the folder. m_curl is
// declared first, so it is built before the other members and destroyed after them.
class PageDownloadTest : public QObject {
    Q_OBJECT
    CurlGlobal m_curl;
    QTemporaryDir m_app;   // stands in for the executable's folder: Pagrove.ini, Pagrove.log
    QTemporaryDir m_save;  // the slots' save folder
    // Filled by the sink that init() installs, in the order the messages are shown; no real box
    // opens while that sink is set.
    QList<ShownMessage> m_messages;
    std::unique_ptr<pagrove::MainWindow> m_window;

    // Valid only between init() and cleanup(), as the window is created and destroyed around each
    // row.
    pagrove::MainWindow& w() { return *m_window; }
    QString logPath() const { return m_app.filePath("Pagrove.log"); }
    QString saved(const QString& name) const { return m_save.filePath(name); }
    // Hidden and system entries are listed too, so a temporary file left behind by a download
    // shows up in the comparison even if its name starts with a dot.
    QStringList saveFolderEntries() const {
        return QDir(m_save.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Texts go into the fields as they are, without trimming, so a test can pass blanks on
    // purpose. The image switch is written even when images is false, so its state does not depend
    // on what the window started with.
    void setSlot(int num, const QString& url, const QString& folder, const QString& fileName, bool images = false) {
        w().mainSwitch(num)->setChecked(true);
        w().urlField(num)->setText(url);
        w().saveFolderField(num)->setText(folder);
        w().fileNameField(num)->setText(fileName);
        w().imageSwitch(num)->setChecked(images);
    }

    // Runs the page stage of one slot without the run around it: no clearing of the log, no
    // clean-up, no log file. Only Error is turned into a result; after a throw, saved keeps its
    // initial false.
    Outcome download(int num) {
        Outcome outcome;
        try {
            outcome.saved = w().batchRun().downloadPage(num);
        } catch (const Error& error) {
            outcome.error = error.message();
        }
        return outcome;
    }

    // Each bar is compared with its own maximum, so the check holds whatever number of steps or
    // bytes the run had set.
    bool barsFull() const {
        return named<QProgressBar>(*m_window, "ProgressBar1")->value() ==
                   named<QProgressBar>(*m_window, "ProgressBar1")->maximum() &&
               named<QProgressBar>(*m_window, "ProgressBar2")->value() ==
                   named<QProgressBar>(*m_window, "ProgressBar2")->maximum();
    }

    // The five header lines, with the time stamp checked against the clock around the call.
    void checkHeader(const QStringList& lines, int num, const QString& before, const QString& after) {
        // Must come before the indexed checks below, which need five lines. A failing check here
        // leaves only this helper; the calling test goes on with its own checks.
        QVERIFY2(lines.size() >= 5, qPrintable(lines.join('|')));
        QCOMPARE(lines.mid(0, 3), (QStringList{"", "", kRule}));
        QCOMPARE(lines[2].size(), 77);
        // The clock may tick during the call, so the stamp taken just before it and the one taken
        // just after it are both accepted.
        QVERIFY2(lines[3] == before || lines[3] == after, qPrintable(lines[3]));
        QCOMPARE(lines[4], QStringLiteral("[ %1 ]を処理").arg(num));
    }

private slots:
    // The folder override and the message sink are set before the window is built, so files it
    // touches next to the executable land in m_app and a message during start() is caught. Setting
    // the override every time also undoes logFileFailure(), which points it elsewhere.
    void init() {
        setExecutableFolderOverride(m_app.path());
        QFile::remove(logPath());
        // removeRecursively() deletes the folder itself along with its contents, so it has to be
        // created again at the same path for the test to save into.
        QDir(m_save.path()).removeRecursively();
        QDir().mkpath(m_save.path());
        m_messages.clear();
        setMessageSink([this](const ShownMessage& m) { m_messages.append(m); });
        m_window = std::make_unique<pagrove::MainWindow>();
        QVERIFY(m_window->start({"pagrove"}));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The window goes first, while the sink is still set, so a message raised during its
    // destruction is still collected. The loop then empties the whole stack of override cursors,
    // because a test that failed halfway may have left one that would disturb the next row.
    void cleanup() {
        m_window.reset();
        setMessageSink(nullptr);
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }

    // Rows pair a folder with a file name and give the one message expected. A blank in front of
    // the folder is not trimmed and makes it unfindable, whereas a file name made only of blanks
    // counts as empty.
    void refusals_data() {
        QTest::addColumn<QString>("folder");  // %SAVE% stands for the save folder
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("message");
        const QString noFolder = "保存フォルダが見つかりません。";
        const QString noName = "保存ファイル名が指定されていません。";
        QTest::newRow("empty folder") << ""
                                      << "page.html" << noFolder;
        QTest::newRow("missing folder") << "%SAVE%/missing"
                                        << "page.html" << noFolder;
        QTest::newRow("blank before the folder") << " %SAVE%"
                                                 << "page.html" << noFolder;
        // The path exists, since refusals() writes a file of that name, so this row tells a check
        // for a folder from a mere check for existence.
        QTest::newRow("folder is a file") << "%SAVE%/plain"
                                          << "page.html" << noFolder;
        QTest::newRow("empty file name") << "%SAVE%"
                                         << "" << noName;
        QTest::newRow("blank file name") << "%SAVE%"
                                         << " \t " << noName;
        // Both fields are wrong here, yet just the folder message is expected: the first refusal
        // ends the stage.
        QTest::newRow("folder checked first") << "%SAVE%/missing"
                                              << "" << noFolder;
    }
    void refusals() {
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        QFETCH(QString, message);
        // Written for every row, not just the one that uses it, so the expected folder content is
        // the same throughout.
        writeBytes(saved("plain"), "x");
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "page"); });
        setSlot(4, server.url("/page.html"), folder.replace("%SAVE%", m_save.path()), fileName);

        const Outcome outcome = download(4);
        QVERIFY(!outcome.saved);
        // A refusal is reported by the box and a false result, not by a throw, so the error text
        // stays empty.
        QCOMPARE(outcome.error, QString());
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].title, QStringLiteral("エラー"));
        QCOMPARE(m_messages[0].text, message);
        QCOMPARE(m_messages[0].kind, MessageKind::Error);
        // Not even the slot's header is logged and no HEAD is sent: the fields are checked before
        // either happens.
        QCOMPARE(w().logLines(), QStringList());
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(saveFolderEntries(), QStringList{"plain"});
    }

    // Slot 10 through its own fields; blanks and control characters around the address and the
    // file name go, the address is requested encoded and logged as typed and decoded.
    void pageSavedWithHeaderAndAddresses() {
        ScriptServer server;
        const QByteArray body = "<html>画像のないページ</html>";
        server.setHandler([&](const ReceivedRequest& r) { return servePage(r, body); });
        const QString address = server.url("/a b/画.html");
        // The slot is filled through the widgets' object names instead of setSlot(), which also
        // proves that Edit28, Edit29 and Edit30 are slot 10's address, folder and file name. The
        // folder is given with a trailing slash, which must be accepted.
        w().mainSwitch(10)->setChecked(true);
        named<QLineEdit>(w(), "Edit28")->setText(" \t" + address + "  ");
        named<QLineEdit>(w(), "Edit29")->setText(m_save.path() + "/");
        named<QLineEdit>(w(), "Edit30")->setText("  page.html\t");
        // Collects, at each progress call, how many files in the save folder are open.
        QList<int> filesOpenDuringGet;
        // The handler already installed is kept and called from the wrapper, so the progress
        // display goes on working. The wrapper refers to local variables, so no transfer may run
        // on this client once the test function has returned.
        const auto onWork = w().batchRun().http().workAdvanced;
        w().batchRun().http().workAdvanced = [&](qint64 count) {
            filesOpenDuringGet << openFilesIn(m_save.path());
            onWork(count);
        };

        const QString before = logTimestamp(QDateTime::currentDateTime());
        const Outcome outcome = download(10);
        const QString after = logTimestamp(QDateTime::currentDateTime());

        QVERIFY2(outcome.saved, qPrintable(outcome.error));
        QVERIFY(m_messages.isEmpty());
        const QStringList lines = pageLines(w().logLines());
        checkHeader(lines, 10, before, after);
        // After the five header lines come exactly three more. The typed address has lost its
        // surrounding blanks but keeps the inner one, and the requested address is shown decoded,
        // so here the two read the same.
        QCOMPARE(lines.mid(5), (QStringList{"ServerResponseCode:200", "入力URL：" + address, "実行URL：" + address}));
        // On the wire the blank becomes %20 and 画 its three UTF-8 bytes, %E7%94%BB. One HEAD and
        // one GET are all that is sent.
        QCOMPARE(methodsAndTargets(server), (QStringList{"HEAD /a%20b/%E7%94%BB.html", "GET /a%20b/%E7%94%BB.html"}));
        QCOMPARE(readBytes(saved("page.html")), body);
        QCOMPARE(saveFolderEntries(), QStringList{"page.html"});
        // The list must not be empty, or the check for 0 would pass without a single progress
        // call. No 0 in it means a file was open in the save folder at every call, so the target
        // is opened before the data arrives; afterwards none may remain open.
        QVERIFY(!filesOpenDuringGet.isEmpty());
        QVERIFY(!filesOpenDuringGet.contains(0));
        QCOMPARE(openFilesIn(m_save.path()), 0);
    }

    // The expected time starts at the colon and leaves out the hour, whose form depends on the
    // system's locale: "13:05:09" and "1:05:09 PM" both contain ":05:09".
    void timestamp_data() {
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
        // The expected date is built with the same system locale and short format, so the test
        // does not depend on the machine's date style.
        const QString shownDate = QLocale::system().toString(date, QLocale::ShortFormat);
        const QString stamp = logTimestamp(QDateTime(date, time));
        if (shownTime.isEmpty()) {
            // Compared as a whole, so at midnight there must be no trailing blank after the date
            // either.
            QCOMPARE(stamp, shownDate);
        } else {
            QVERIFY2(stamp.startsWith(shownDate + ' '), qPrintable(stamp));
            // The time is searched for rather than expected at the end, because a locale may put
            // an AM or PM mark after it.
            QVERIFY2(stamp.contains(shownTime), qPrintable(stamp));
        }
    }

    // Each row ends in one of two ways. With error empty, an information box is expected whose
    // second line begins with cause, and responseCode is compared, -1 where no response was read.
    // With error set, downloadPage() throws that text, and the row's responseCode and cause are
    // not looked at.
    void probeFailures_data() {
        QTest::addColumn<QString>("address");        // %PORT%: the server, %CLOSED%: nothing listens
        QTest::addColumn<QByteArray>("headStatus");  // the answer to HEAD /page; empty: none asked
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<int>("responseCode");  // what the client read, for the information box
        QTest::addColumn<QString>("error");     // empty: the information box is shown
        QTest::addColumn<QString>("cause");     // how the box's second line begins

        const QString page = "http://127.0.0.1:%PORT%/page";
        const QString httpsOff =
            ": IOHandler 値が無効です（https は設定で無効になっています。Pagrove.ini の [OPTION] で https=1 にすると有効に"
            "なります）";
        const QString refused =
            ": 127.0.0.1 に接続を拒否されました（Failed to connect to 127.0.0.1 port %CLOSED%: Couldn't connect to server）";
        QTest::newRow("404") << page << QByteArray("HTTP/1.1 404 Not Found") << QByteArray() << 404 << ""
                             << page + ": サーバーがエラーを返しました（HTTP/1.1 404 Not Found）";
        // The server would answer a GET of the same page with 200, but the status of the HEAD
        // decides, so no GET may follow.
        QTest::newRow("405 on HEAD, GET would serve")
            << page << QByteArray("HTTP/1.1 405 Method Not Allowed") << QByteArray() << 405 << ""
            << page + ": サーバーがエラーを返しました（HTTP/1.1 405 Method Not Allowed）";
        // The cause names the redirect target, where the connection failed, and not the typed
        // address. The response code is still 301, from the last answer that was read.
        QTest::newRow("301 to a closed port") << page << QByteArray("HTTP/1.1 301 Moved Permanently")
                                              << QByteArray("http://127.0.0.1:%CLOSED%/x") << 301 << ""
                                              << "http://127.0.0.1:%CLOSED%/x" + refused;
        QTest::newRow("connection refused")
            << "http://127.0.0.1:%CLOSED%/page" << QByteArray() << QByteArray() << -1 << ""
            << "http://127.0.0.1:%CLOSED%/page" + refused;
        QTest::newRow("https off") << "https://127.0.0.1:%PORT%/page" << QByteArray() << QByteArray() << -1 << ""
                                   << "https://127.0.0.1:%PORT%/page" + httpsOff;
        // Differs from the next row only in the redirect's status. After a 301 the failure ends in
        // the information box; after a 302 the address is tried once more and that attempt's error
        // is thrown.
        QTest::newRow("301 to https, https off") << page << QByteArray("HTTP/1.1 301 Moved Permanently")
                                                 << QByteArray("https://127.0.0.1:%PORT%/x") << 301 << ""
                                                 << "https://127.0.0.1:%PORT%/x" + httpsOff;
        QTest::newRow("302 to https, https off: the retry's error")
            << page << QByteArray("HTTP/1.1 302 Found") << QByteArray("https://127.0.0.1:%PORT%/x") << 0
            << "https://127.0.0.1:%PORT%/x" + httpsOff << "";
        // Without a protocol the stage throws instead of showing the box, but the header is
        // already in the log by then.
        QTest::newRow("no protocol") << "127.0.0.1:%PORT%/page" << QByteArray() << QByteArray() << 0
                                     << "プロトコル フィールドが空です"
                                     << "";
        QTest::newRow("empty address") << "" << QByteArray() << QByteArray() << 0 << "プロトコル フィールドが空です"
                                       << "";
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
        // Taken while the scripted server is listening, so this number differs from the server's
        // own port.
        const QByteArray closed = QByteArray::number(closedPort());
        // The ports are known only now, so the placeholders in the fetched row are replaced in
        // place, here and in the loop below.
        location.replace("%PORT%", port).replace("%CLOSED%", closed);
        server.setHandler([&](const ReceivedRequest& r) {
            // Everything but the scripted HEAD gets a good page. A stray GET or a request to
            // another target would thus succeed and show up in the result, the request list or the
            // save folder.
            if (r.method == "HEAD" && r.target == "/page" && !headStatus.isEmpty()) {
                QList<QByteArray> headers;
                if (!location.isEmpty()) headers << "Location: " + location;
                return Reply{httpHead(headStatus, headers, 0)};
            }
            return servePage(r, "served");
        });
        for (QString* text : {&address, &error, &cause})
            text->replace("%PORT%", QString::fromLatin1(port)).replace("%CLOSED%", QString::fromLatin1(closed));
        setSlot(1, address, m_save.path(), "page.html");
        // With https=0: an https address or redirect target is refused before any connection.
        w().batchRun().http().setHttpsEnabled(false);

        const QString before = logTimestamp(QDateTime::currentDateTime());
        const Outcome outcome = download(1);
        const QString after = logTimestamp(QDateTime::currentDateTime());

        QVERIFY(!outcome.saved);
        if (error.isEmpty()) {
            QCOMPARE(outcome.error, QString());
            QCOMPARE(m_messages.size(), 1);
            QCOMPARE(m_messages[0].title, QStringLiteral("情報"));
            // Only the beginning is compared, so the box may say more after the cause.
            QVERIFY2(m_messages[0].text.startsWith(kNotFound + "\r\n" + cause), qPrintable(m_messages[0].text));
            QCOMPARE(m_messages[0].kind, MessageKind::Information);
            QCOMPARE(w().batchRun().http().responseCode(), responseCode);
        } else {
            QCOMPARE(outcome.error, error);
            QVERIFY(m_messages.isEmpty());
        }
        const QStringList lines = pageLines(w().logLines());
        checkHeader(lines, 1, before, after);
        // Five header lines, plus one failure line when the box is shown. A thrown error adds no
        // line of its own at this stage.
        QCOMPARE(lines.size(), error.isEmpty() ? 6 : 5);
        // The failure line repeats the box's text without its first line: section() returns
        // everything after the first CR LF.
        if (error.isEmpty()) QCOMPARE(lines[5], QStringLiteral("[失敗] ") + m_messages[0].text.section("\r\n", 1));
        for (const ReceivedRequest& r : server.requests()) QCOMPARE(r.method, QByteArray("HEAD"));
        QCOMPARE(saveFolderEntries(), QStringList());
        QCOMPARE(openFilesIn(m_save.path()), 0);
    }

    // The first probe ends on the redirect limit with a 302: no retry goes to where that last
    // response pointed (it used to send one more HEAD there, and a GET), the box says why.
    void noRetryAtTheRedirectLimit() {
        // With a limit of N, the addresses /r/0 to /r/N-1 each answer 302 and point to the next
        // number, while /r/N serves a page. One request too many would therefore be answered with
        // 200 and could end in a saved file.
        ScriptServer server;
        // Read from the client, so the chain grows or shrinks with its constant.
        const int limit = HttpClient::kRedirectLimit;
        const QString base = server.url("/r/");
        server.setHandler([&](const ReceivedRequest& r) {
            // mid(3) cuts off "/r/", so "/r/12" gives hop 12.
            const int hop = r.target.mid(3).toInt();
            if (r.method == "HEAD" && hop < limit) {
                const QByteArray next = (base + QString::number(hop + 1)).toUtf8();
                return Reply{httpHead("HTTP/1.1 302 Found", {"Location: " + next}, 0)};
            }
            return servePage(r, "after the retry");
        });
        setSlot(2, base + "0", m_save.path(), "page.html");

        const Outcome outcome = download(2);

        QVERIFY(!outcome.saved);
        // Counting starts at 0, so the redirect that reaches the limit comes from hop limit - 1;
        // that address is the one named.
        const QString cause =
            base + QString::number(limit - 1) +
            QStringLiteral(": リダイレクトが %1 回続いたため、たどるのをやめました（HTTP/1.1 302 Found）").arg(limit);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, kNotFound + QStringLiteral("\r\n") + cause);
        QCOMPARE(pageLines(w().logLines()).mid(5), QStringList{QStringLiteral("[失敗] ") + cause});
        const QStringList requests = methodsAndTargets(server);
        // Exactly one request per hop, ending with a HEAD; neither a retry nor a GET comes after
        // it.
        QCOMPARE(requests.size(), limit);
        QCOMPARE(requests.last(), QStringLiteral("HEAD /r/%1").arg(limit - 1));
        QCOMPARE(saveFolderEntries(), QStringList());
    }

    // The last row ends in 203, which shows that a success other than 200 is accepted and logged
    // with its own number.
    void redirects_data() {
        QTest::addColumn<QByteArrayList>("hops");  // status lines of the redirects, in order
        QTest::addColumn<QByteArray>("finalStatus");
        QTest::addColumn<int>("code");
        QTest::newRow("301") << QByteArrayList{"HTTP/1.1 301 Moved Permanently"} << kOk << 200;
        QTest::newRow("302, 303") << QByteArrayList{"HTTP/1.1 302 Found", "HTTP/1.1 303 See Other"} << kOk << 200;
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
        // For two hops, /hop0 answers with the first status and points to /hop1, which answers
        // with the second and points to the final address. The Location values are bare paths, so
        // the client has to resolve them against the address it asked.
        server.setHandler([&](const ReceivedRequest& r) {
            if (r.target.startsWith("/hop")) {
                const int hop = r.target.mid(4).toInt();
                const QByteArray next = hop + 1 < hops.size() ? "/hop" + QByteArray::number(hop + 1) : finalTarget;
                return Reply{httpHead(hops[hop], {"Location: " + next}, 0)};
            }
            // The announced length, 5, is that of the body "moved" sent to the GET.
            if (r.method == "HEAD") return Reply{httpHead(finalStatus, {"Content-Type: text/html"}, 5)};
            return Reply{httpResponse(finalStatus, {"Content-Type: text/html"}, "moved")};
        });
        setSlot(6, server.url("/hop0"), m_save.path(), "moved.html");

        const Outcome outcome = download(6);

        QVERIFY2(outcome.saved, qPrintable(outcome.error));
        QCOMPARE(pageLines(w().logLines()).mid(5),
                 (QStringList{QStringLiteral("ServerResponseCode:%1").arg(code), "入力URL：" + server.url("/hop0"),
                              "実行URL：" + server.url("/final/a b/画.html")}));
        const QStringList requests = methodsAndTargets(server);
        // One HEAD for each redirect, then the HEAD and the GET of the final address: four
        // requests for the row with two hops. The GET does not walk the redirects again.
        QCOMPARE(requests.size(), hops.size() + 2);
        QCOMPARE(requests.mid(hops.size()),
                 (QStringList{"HEAD " + QString::fromLatin1(finalTarget), "GET " + QString::fromLatin1(finalTarget)}));
        QCOMPARE(readBytes(saved("moved.html")), QByteArray("moved"));
    }

    // One row answers the GET with a complete error response. The other two announce success and
    // then break off, once as HTML and once as binary data, so both kinds of content are checked
    // for the same outcome.
    void failedGetKeepsEarlierCopy_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("getReply");
        QTest::addColumn<bool>("closeAfter");
        // Announces 1048576 bytes but carries 300000. With the connection closed afterwards the
        // promised length can't be reached, so the transfer must count as failed although its
        // status is 200.
        const QByteArray cut =
            "HTTP/1.1 200 OK\r\nContent-Type: %TYPE%\r\nContent-Length: 1048576\r\n\r\n" + QByteArray(300000, 'p');
        QTest::newRow("error status") << QByteArray("text/html")
                                      << httpResponse("HTTP/1.1 500 Internal Server Error", {}, "oops") << false;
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
            // The HEAD succeeds with the full size, so the probe passes and the failure can only
            // come from the GET.
            if (r.method == "HEAD") return Reply{httpHead(kOk, {"Content-Type: " + type}, 1048576)};
            return Reply{getReply, closeAfter};
        });
        setSlot(3, server.url("/page"), m_save.path(), "page.html");
        // Two passes in the same window, first over an earlier copy and then without one. The file
        // is removed at the start of each pass so that the second does not inherit it.
        for (const bool earlier : {true, false}) {
            QFile::remove(saved("page.html"));
            if (earlier) writeBytes(saved("page.html"), "earlier good copy");

            const Outcome outcome = download(3);

            QVERIFY(!outcome.saved);
            QVERIFY(!outcome.error.isEmpty());
            QVERIFY(m_messages.isEmpty());
            // The address line stays the last one: the failed GET is reported by the thrown error,
            // not by another log line.
            QCOMPARE(pageLines(w().logLines()).last(), "実行URL：" + server.url("/page"));
            // A missing file and an empty one both read as an empty array; the folder listing on
            // the next line tells them apart.
            QCOMPARE(readBytes(saved("page.html")), earlier ? QByteArray("earlier good copy") : QByteArray());
            QCOMPARE(saveFolderEntries(), earlier ? QStringList{"page.html"} : QStringList());
            QCOMPARE(openFilesIn(m_save.path()), 0);
        }
    }

    // Replacing a copy keeps its permissions; a new file gets the usual ones.
    void savedFileModes() {
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "new"); });
        // Fixes the mask so the mode of a new file can be predicted: 0666 without the bits of 022
        // is 0644.
        const mode_t mask = ::umask(022);
        setSlot(1, server.url("/p"), m_save.path(), "fresh.html");
        setSlot(2, server.url("/p"), m_save.path(), "kept.html");
        writeBytes(saved("kept.html"), "old");
        // Owner read and write plus group read is 0640. It differs from the 0644 of a new file, so
        // a replacement that lost the old permissions would be noticed.
        QFile::setPermissions(saved("kept.html"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

        // The results are gathered first and checked only after the mask is restored. A failing
        // check leaves the function at once and would otherwise leave the changed mask in force
        // for the tests that follow.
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
        // Created in both rows, so the expected folder content is the same; only the first row
        // tries to save under this name.
        QDir().mkpath(saved("page.html"));
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "page"); });
        setSlot(5, server.url("/page"), m_save.path(), fileName);

        const Outcome outcome = download(5);

        QVERIFY(!outcome.saved);
        QVERIFY2(outcome.error.contains(m_save.path() + '/' + fileName), qPrintable(outcome.error));
        // The reason is compared with the system's own text for the errno value, so the test
        // doesn't depend on its wording.
        QVERIFY2(outcome.error.contains(QString::fromLocal8Bit(std::strerror(reason))), qPrintable(outcome.error));
        QCOMPARE(pageLines(w().logLines()).last(), "実行URL：" + server.url("/page"));
        // The probe's HEAD has been sent, but the GET has not: opening the target comes first and
        // its failure ends the stage.
        QCOMPARE(methodsAndTargets(server), QStringList{"HEAD /page"});
        QCOMPARE(saveFolderEntries(), QStringList{"page.html"});
        QVERIFY(QFileInfo(saved("page.html")).isDir());
        QCOMPARE(openFilesIn(m_save.path()), 0);
    }

    // The log file holds the run up to its last slot, CR LF after every line, UTF-8 without a
    // mark; the clean-up's disconnect lines follow in the window only. A second run replaces it.
    void runWritesLogFile() {
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "ページ"); });
        // This text must be gone after the run; the exact comparison below fails if the file were
        // appended to.
        writeBytes(logPath(), "an older run\r\n");
        w().setLogToFile(true);
        setSlot(1, server.url("/one"), m_save.path(), "one.html");
        setSlot(4, server.url("/four"), m_save.path(), "four.html");
        // Logged before the run starts, to show that the run clears the window's log.
        w().appendLog("left from before");

        w().runDownloads();

        QStringList lines = w().logLines();
        QVERIFY(!lines.contains("left from before"));
        // The clean-up's two lines are checked, then cut off the copy, so what remains is what the
        // file must hold.
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"切断中。", "切断されました。"}));
        lines.resize(lines.size() - 2);
        const QByteArray file = readBytes(logPath());
        // join() puts CR LF only between lines, so one more is added for the last.
        QCOMPARE(file, (lines.join("\r\n") + "\r\n").toUtf8());
        QVERIFY(!file.startsWith("\xEF\xBB\xBF"));
        QVERIFY(file.contains("[ 4 ]を処理\r\n"));
        // Equal counts mean that every line feed has a carriage return before it.
        QCOMPARE(file.count('\n'), file.count("\r\n"));
        QCOMPARE(readBytes(saved("four.html")), QByteArray("ページ"));

        // The second run has only slot 1 on, so any trace of slot 4 in the file would have to come
        // from the first run.
        w().mainSwitch(4)->setChecked(false);
        w().runDownloads();
        const QByteArray second = readBytes(logPath());
        QVERIFY(second.contains("[ 1 ]を処理\r\n"));
        QVERIFY(!second.contains("[ 4 ]"));
    }

    // Two separate reasons to leave the file alone: nothing to run although log output is on, and
    // a run with log output off.
    void noLogFile_data() {
        QTest::addColumn<bool>("slotOn");
        QTest::addColumn<bool>("logOutput");
        QTest::newRow("no slot enabled") << false << true;
        QTest::newRow("log output off") << true << false;
    }
    void noLogFile() {
        QFETCH(bool, slotOn);
        QFETCH(bool, logOutput);
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "page"); });
        writeBytes(logPath(), "an older run\r\n");
        w().setLogToFile(logOutput);
        setSlot(1, server.url("/page"), m_save.path(), "page.html", true);
        w().mainSwitch(1)->setChecked(slotOn);
        w().imageSwitch(2)->setChecked(true);  // counts for nothing while slot 2 is off
        w().appendLog("left from before");
        // A stage text left over from some earlier run. With no slot on, the label must be back to
        // its plain text after the run.
        named<QLabel>(w(), "Label42")->setText("[9]HTMLダウンロード");

        w().runDownloads();

        // The older file is kept as it was in both rows, neither emptied nor removed.
        QCOMPARE(readBytes(logPath()), QByteArray("an older run\r\n"));
        QVERIFY(!w().logLines().contains("left from before"));
        QVERIFY(barsFull());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // With no slot on, the log is cleared and stays empty, without even the disconnect lines,
        // yet the bars still end full.
        if (!slotOn) {
            QCOMPARE(w().logLines(), QStringList());
            QCOMPARE(named<QLabel>(w(), "Label42")->text(), QStringLiteral("ダウンロード"));
            QCOMPARE(server.requests().size(), 0);
        } else {
            QCOMPARE(readBytes(saved("page.html")), QByteArray("page"));
        }
    }

    // An error in slot 2 ends the run: slot 5 is not attempted, the clean-up still runs and the
    // default error box shows the error; the earlier log file stays.
    void errorInSlot2SkipsSlot5() {
        ScriptServer server;
        // Only the GET of /two fails. Its HEAD is answered with 200, so the error arises during
        // the download and not in the probe.
        server.setHandler([](const ReceivedRequest& r) {
            if (r.method == "GET" && r.target == "/two")
                return Reply{httpResponse("HTTP/1.1 500 Internal Server Error", {}, "x")};
            return servePage(r, "page");
        });
        writeBytes(logPath(), "an older run\r\n");
        w().setLogToFile(true);
        setSlot(2, server.url("/two"), m_save.path(), "two.html");
        setSlot(5, server.url("/five"), m_save.path(), "five.html");

        // Clicks the button instead of calling runDownloads(), so the error travels out of the run
        // to the default error box, as it does for a user.
        named<QPushButton>(w(), "BitBtn1")->click();

        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].title, QStringLiteral("Pagrove"));
        // The box's text is the error message with a full stop added at the end.
        QCOMPARE(m_messages[0].text,
                 server.url("/two") +
                     QStringLiteral(": サーバーがエラーを返しました（HTTP/1.1 500 Internal Server Error）."));
        QCOMPARE(methodsAndTargets(server), (QStringList{"HEAD /two", "GET /two"}));
        const QStringList lines = w().logLines();
        QVERIFY(lines.contains("[ 2 ]を処理"));
        QVERIFY(!lines.contains("[ 5 ]を処理"));
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"切断中。", "切断されました。"}));
        // Two slots without images make two steps. The bar ends full although slot 5 was skipped,
        // because the clean-up fills it.
        QCOMPARE(named<QProgressBar>(w(), "ProgressBar2")->maximum(), 2);
        QVERIFY(barsFull());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(readBytes(logPath()), QByteArray("an older run\r\n"));
        QCOMPARE(saveFolderEntries(), QStringList());
    }

    // A log file that cannot be written ends the run like any error, after the pages were saved.
    void logFileFailure() {
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "page"); });
        const QString missing = m_app.filePath("missing");
        // The folder does not exist, so the log file can't be created in it. The next init() sets
        // the override back.
        setExecutableFolderOverride(missing);
        w().setLogToFile(true);
        setSlot(1, server.url("/page"), m_save.path(), "page.html");

        named<QPushButton>(w(), "BitBtn1")->click();

        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].title, QStringLiteral("Pagrove"));
        QVERIFY2(m_messages[0].text.contains(missing + "/Pagrove.log"), qPrintable(m_messages[0].text));
        // The page is on disk although the run failed, since the log file is written after the
        // slots. The disconnect lines at the end of the window's log show that the clean-up ran as
        // well.
        QCOMPARE(readBytes(saved("page.html")), QByteArray("page"));
        QVERIFY(barsFull());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(w().logLines().last(), QStringLiteral("切断されました。"));
    }

    // The maximum of 3 is made up of the pages of slots 3 and 7 and the images of slot 7. Slot 5
    // adds nothing, because its main switch is off.
    void stageSequence_data() {
        QTest::addColumn<bool>("slot7Refused");
        QTest::addColumn<QStringList>("steps");  // the overall bar at each change, with the stage label
        QTest::newRow("both saved") << false
                                    << QStringList{"1/3 [3]HTMLダウンロード", "2/3 [7]HTMLダウンロード",
                                                   "3/3 [7]Imageダウンロード"};
        // No image stage after a refusal: the clean-up makes the last step.
        QTest::newRow("slot 7 refused") << true
                                        << QStringList{"1/3 [3]HTMLダウンロード", "2/3 [7]HTMLダウンロード",
                                                       "3/3 [7]HTMLダウンロード"};
    }
    // Slots 3 and 7 on, only 7 with images, slot 5's image switch on with its main switch off.
    void stageSequence() {
        QFETCH(bool, slot7Refused);
        QFETCH(QStringList, steps);
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "page"); });
        setSlot(3, server.url("/three"), m_save.path(), "three.html");
        // A folder that does not exist makes the page stage refuse slot 7 without throwing, so the
        // run goes on to its end.
        setSlot(7, server.url("/seven"), slot7Refused ? m_save.filePath("missing") : m_save.path(), "seven.html", true);
        w().imageSwitch(5)->setChecked(true);
        QStringList seen;
        // The label is read at the moment the bar changes, so the comparison also covers the order
        // in which the run updates the two. The signal comes only when the value really changes.
        connect(named<QProgressBar>(w(), "ProgressBar2"), &QProgressBar::valueChanged, this, [&](int value) {
            seen << QStringLiteral("%1/%2 %3")
                        .arg(value)
                        .arg(named<QProgressBar>(w(), "ProgressBar2")->maximum())
                        .arg(named<QLabel>(w(), "Label42")->text());
        });
        QStringList duringTransfers;
        const auto onWorkBegin = w().batchRun().http().workBegins;
        // The blocking call makes the transfer wait until the window's thread has run the lambda,
        // so earlier queued updates are already shown and the list needs no lock. If both are the
        // same thread, a blocking call would wait for itself, hence the direct one.
        w().batchRun().http().workBegins = [&](qint64 max) {
            // The transfer runs on the run's thread; the window is looked at on its own, after
            // what the run reported before.
            QMetaObject::invokeMethod(
                &w(),
                [&] {
                    // A missing override cursor is recorded as -1, which can't match the wait
                    // cursor's number.
                    const QCursor* cursor = QApplication::overrideCursor();
                    duringTransfers << QStringLiteral("%1 %2")
                                           .arg(named<QLabel>(w(), "Label42")->text())
                                           .arg(cursor ? int(cursor->shape()) : -1);
                },
                QThread::currentThread() == w().thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
            // Passed on to the window's own handler, so the progress bar is still set up for this
            // transfer.
            onWorkBegin(max);
        };

        w().runDownloads();

        QCOMPARE(seen, steps);
        const QString wait = QString::number(int(Qt::WaitCursor));
        // One entry per page fetched. A refused slot 7 starts no transfer and leaves only slot
        // 3's, and the served pages have no images that could add more.
        QCOMPARE(duringTransfers, slot7Refused
                                      ? QStringList{"[3]HTMLダウンロード " + wait}
                                      : (QStringList{"[3]HTMLダウンロード " + wait, "[7]HTMLダウンロード " + wait}));
        // Cutting off the part before the blank, such as "3/3", leaves the label's text: the run
        // does not reset it at the end.
        QCOMPARE(named<QLabel>(w(), "Label42")->text(), steps.last().section(' ', 1));
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(m_messages.size(), slot7Refused ? 1 : 0);
    }

    // Sizes up to the largest int are shown unscaled; larger ones are scaled down together with
    // the count. For 3 GiB both are halved: the maximum is 1610612736, and 1 GiB moved stands at
    // 536870912, still a third.
    void progressScaling_data() {
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        const qint64 gib = qint64(1) << 30;
        const int intMax = std::numeric_limits<int>::max();
        QTest::newRow("small") << qint64(1000) << qint64(400) << 1000 << 400;
        QTest::newRow("largest unscaled") << qint64(intMax) << qint64(intMax) << intMax << intMax;
        // 2 GiB is one more than the largest int, so this is the smallest size that needs scaling:
        // the maximum becomes 2^30 and the position 2^29.
        QTest::newRow("2 GiB, half") << 2 * gib << gib << int(gib) << int(gib / 2);
        QTest::newRow("3 GiB, a third") << 3 * gib << gib << int(3 * gib / 2) << int(gib / 2);
        QTest::newRow("3 GiB, done") << 3 * gib << 3 * gib << int(3 * gib / 2) << int(3 * gib / 2);
        // Unknown size: a still, empty bar rather than Qt's moving busy bar.
        QTest::newRow("none announced, 3 GiB moved") << qint64(0) << 3 * gib << 1 << 0;
    }
    // The 32-bit bar shows the share of a transfer of any size; an earlier large transfer does
    // not scale a later one.
    void progressScaling() {
        QFETCH(qint64, announced);
        QFETCH(qint64, count);
        QFETCH(int, maximum);
        QFETCH(int, position);
        // A 5 GiB transfer comes first because half of it still exceeds an int, so it needs a
        // stronger scale than any row. If that scale survived into the next workBegins, the
        // positions below would come out too small.
        w().batchRun().http().workBegins(qint64(5) << 30);
        w().batchRun().http().workAdvanced(qint64(4) << 30);

        // The window's handlers are called directly, without a transfer, so sizes of several GiB
        // cost nothing.
        w().batchRun().http().workBegins(announced);
        w().batchRun().http().workAdvanced(count);

        QCOMPARE(named<QProgressBar>(w(), "ProgressBar1")->maximum(), maximum);
        QCOMPARE(qMax(named<QProgressBar>(w(), "ProgressBar1")->value(), 0),
                 position);  // Qt's reset state (-1) shows empty too
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PageDownloadTest)
#include "test_page_download.moc"
