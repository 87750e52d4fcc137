// The batch run on its own: a plain host that records what the run tells it, the scripted
// server on the other side. The stages' own lines and files are the page and image tests' job.
#include <memory>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "engine/common/error.h"
#include "engine/net/curl_global.h"
#include "engine/run/batch_run.h"
#include "tests/support/recording_host.h"
#include "tests/support/script_server.h"
#include "tests/support/test_env.h"

using namespace pagrove;
using namespace pagrove::test;

namespace {

const QByteArray kOk = "HTTP/1.1 200 OK";
// The two lines logged for one connection. Tests multiply them by the number of connections, or
// take their count off the end of the log.
const QStringList kClosing{"切断中。", "切断されました。"};
const QString kSummaryRule = "------------------結果-------------------------------------------------------";

// What the clean-up logs for the connections a run kept open: each is closed once.
QStringList closingOf(int connections) {
    QStringList lines;
    for (int i = 0; i < connections; ++i) lines << kClosing;
    return lines;
}

// The order of the fields matters, as the rows fill them by position: {2} is an enabled slot
// without images, and {1, true, true, true} has images and a missing folder.
struct SlotSetup {
    int num = 0;
    bool enabled = true;
    bool images = false;
    bool refused = false;  // its save folder is missing
};

}  // namespace

// addColumn and QFETCH carry the list inside a QVariant, which needs the type to be declared. The
// macro has to stand outside the namespaces.
Q_DECLARE_METATYPE(QList<SlotSetup>)

class BatchRunTest : public QObject {
    Q_OBJECT
    CurlGlobal m_curl;
    // Held by pointer so that init() can give each test a new, empty folder and cleanup() can
    // remove it.
    std::unique_ptr<QTemporaryDir> m_save;
    std::unique_ptr<ScriptServer> m_server;
    QMap<QString, QByteArray> m_served;  // path on the server -> body
    // Keeps the events in one list and the log lines in another, along with the log's length at
    // the start and the end of a run. Those two marks let a test cut out the lines of one run.
    RecordingHost m_host;

    QString save() const { return m_save->path(); }

    // The slot number is in the text, so a page saved for the wrong slot fails the comparison of
    // contents.
    QByteArray page(int num) const { return QStringLiteral("<html>ページ %1</html>\r\n").arg(num).toUtf8(); }
    // The image addresses are absolute and contain the server's address, so the page can be built
    // only once the server exists.
    QByteArray pageWithImages() const {
        QByteArray page = "<html><head><title>pictures</title></head><body>\r\n";
        for (const char* name : {"a.png", "b.png"})
            page += "<p>picture <img src=\"" + m_server->url("/img/").toUtf8() + name + "\" alt=\"a picture\"></p>\r\n";
        return page + "</body></html>\r\n";
    }

    // Sets up both ends at once: what the server answers and what the host reports for the slot.
    // It needs the server and folder that init() makes, and a second call for the same number
    // replaces the served page.
    void setSlot(const SlotSetup& setup) {
        const QString path = QStringLiteral("/page%1.html").arg(setup.num);
        m_served[path] = setup.images ? pageWithImages() : page(setup.num);
        // The refused slot points to a folder that is never created inside the save folder. Its
        // page is served all the same, so the refusal can come from the folder only.
        m_host.setSlot(setup.num, m_server->url(path), setup.refused ? save() + "/missing" : save(),
                       QStringLiteral("page%1.html").arg(setup.num), setup.enabled, setup.images);
    }

    // The expected range of the bar, taken from the bytes being served, so it follows any change
    // to the page texts.
    QString transferOf(const QString& path) const {
        return QStringLiteral("transfer of %1").arg(m_served.value(path).size());
    }
    QString transferAt(const QString& path) const {
        return QStringLiteral("transfer at %1").arg(m_served.value(path).size());
    }

    // A QMap sorts by key, so keys() is in name order and the expected file lists must be too.
    QMap<QString, QByteArray> savedFiles() const {
        QMap<QString, QByteArray> files;
        for (const QString& name : folderEntries(save())) files.insert(name, readBytes(save() + '/' + name));
        return files;
    }

private slots:
    // QTest calls this before every test function and every data row, so no served page, event or
    // log line is carried over. The server must be there before its handler is set.
    void init() {
        m_save = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<ScriptServer>();
        // Replaces the whole map, so only the two images are served until a test adds its pages.
        m_served = {{"/img/a.png", imageBytes("a")}, {"/img/b.png", imageBytes("b")}};
        m_host = RecordingHost();
        m_server->setHandler([this](const ReceivedRequest& r) {
            // An unknown path gives an empty body with status 200, not a 404. Tests that need a
            // missing page set a handler of their own.
            const QByteArray body = m_served.value(QString::fromLatin1(r.target));
            if (r.method == "HEAD") return Reply{httpHead(kOk, {"Content-Type: text/html"}, body.size())};
            return Reply{httpResponse(kOk, {"Content-Type: text/html"}, body)};
        });
    }

    void cleanup() {
        // The server goes first, then the folder. This runs after a failed test as well.
        m_server.reset();
        m_save.reset();
    }

    void stagesInOrder_data() {
        QTest::addColumn<QList<SlotSetup>>("setups");
        QTest::addColumn<QStringList>("steps");  // "%PAGE<n>%", "%IMAGES%": the transfer events of a stage
        QTest::addColumn<QStringList>("files");  // what the save folder holds afterwards

        // Slot 7's image switch counts for nothing while its main switch is off.
        QTest::newRow("two slots, the later with images")
            << QList<SlotSetup>{{2}, {5, true, true}, {7, false, true}}
            << QStringList{"start",         "stage ダウンロード",
                           "overall of 3",  "stage [2]HTMLダウンロード",
                           "transfer at 0", "%PAGE2%",
                           "overall 1",     "stage [5]HTMLダウンロード",
                           "transfer at 0", "%PAGE5%",
                           "overall 2",     "stage [5]Imageダウンロード",
                           "transfer at 0", "%IMAGES%",
                           "overall 3",     "stage 完了：保存 2 件、失敗 0 件",
                           "write log",     "end"}
            << QStringList{"a.png", "b.png", "page2.html", "page5.html"};
        // The refused slot's image stage is counted but never runs; the bar catches up at the end.
        QTest::newRow("refused slot")
            << QList<SlotSetup>{{1, true, true, true}, {3}}
            << QStringList{"start",         "stage ダウンロード",
                           "overall of 3",  "stage [1]HTMLダウンロード",
                           "transfer at 0", "error: 保存フォルダが見つかりません。\r\n[1] %SAVE%/missing",
                           "overall 1",     "stage [3]HTMLダウンロード",
                           "transfer at 0", "%PAGE3%",
                           "overall 2",     "stage 完了：保存 1 件、失敗 1 件",
                           "write log",     "end"}
            << QStringList{"page3.html"};
        // The run still starts and ends, but gives the bar no range and never calls the writer.
        QTest::newRow("no slot on: no stage, no log file")
            << QList<SlotSetup>{{4, false, true}} << QStringList{"start", "stage ダウンロード", "end"} << QStringList{};
    }
    void stagesInOrder() {
        QFETCH(QList<SlotSetup>, setups);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, files);
        for (const SlotSetup& setup : setups) setSlot(setup);
        QStringList expected;
        // Turns the placeholders into real events. For "%PAGE2%", mid(5) leaves "2%" and
        // chopped(1) leaves "2", so the path is /page2.html.
        for (const QString& step : steps) {
            if (step == "%IMAGES%")
                // The bar counts the images done of the page's two.
                expected << "transfer of 2"
                         << "transfer at 0"
                         << "transfer of 2"
                         << "transfer at 1"
                         << "transfer of 2"
                         << "transfer at 2";
            else if (step.startsWith("%PAGE"))
                expected << transferOf("/page" + step.mid(5).chopped(1) + ".html")
                         << transferAt("/page" + step.mid(5).chopped(1) + ".html");
            else
                expected << QString(step).replace("%SAVE%", save());
        }
        QStringList written;
        BatchRun batch(m_host);

        // The writer gets the log lines of the run and returns a notice to show, where an empty
        // string means there is none. Its call is noted among the host's own events, which pins
        // its place between the last stage and the end.
        batch.run([&](const QStringList& lines) {
            m_host.events << "write log";
            written = lines;
            return QString();
        });

        QCOMPARE(m_host.events, expected);
        QMap<QString, QByteArray> saved = savedFiles();
        // Compares the complete folder, so a leftover part file would fail here as well.
        QCOMPARE(saved.keys(), files);
        for (const QString& name : files)
            QCOMPARE(saved.value(name),
                     name.endsWith(".png") ? m_served.value("/img/" + name) : m_served.value("/" + name));
        // No file in the save folder may still be open once run() has returned.
        QCOMPARE(openFilesIn(save()), 0);
        // The log file holds the run's lines up to its last stage; the clean-up closes the
        // connections, kept from slot to slot, after the run has ended.
        if (m_host.events.contains("write log")) {
            // The number of connections is taken from the server and not assumed, since how often
            // one is reused is not what is tested here.
            const QStringList closing = closingOf(m_server->connectionCount());
            // Were no connection counted, the comparisons below would have no closing lines to
            // find.
            QVERIFY(!closing.isEmpty());
            // The writer's lines are exactly the start of this run's part of the log. The next two
            // checks add that nothing but the closing lines follows, and that those come after the
            // end was reported.
            QCOMPARE(written, m_host.log.mid(m_host.logAtStart, written.size()));
            QCOMPARE(m_host.log.mid(m_host.logAtStart), written + closing);
            QCOMPARE(m_host.log.mid(m_host.logAtEnd), closing);
        } else {
            // With no slot on, nothing is logged and the server gets no request.
            QCOMPARE(m_host.log, QStringList());
            QCOMPARE(m_server->requests().size(), 0);
        }
    }

    // The server goes away in the middle of slot 4's page: the run ends there, the host
    // still ends it, no log file, the error passes out; slot 6 is never asked for.
    void errorEndsTheRun() {
        setSlot({2});
        setSlot({4});
        setSlot({6});
        // The replies are scripted in the order of the expected requests: a HEAD and a GET for
        // slot 2, then the same for slot 4.
        m_server->reply(httpHead(kOk, {"Content-Type: text/html"}, m_served.value("/page2.html").size()));
        m_server->reply(httpResponse(kOk, {"Content-Type: text/html"}, m_served.value("/page2.html")));
        m_server->reply(httpHead(kOk, {"Content-Type: text/html"}, 100000));
        // The header promises 100000 bytes and the connection closes after 40000. The bar
        // therefore stops at 40000, and the transfer is an error and not a short page.
        m_server->replyAndClose(httpHead(kOk, {"Content-Type: text/html"}, 100000) + QByteArray(40000, 'p'));
        bool logWritten = false;
        BatchRun batch(m_host);

        QString error;
        try {
            batch.run([&](const QStringList&) {
                logWritten = true;
                return QString();
            });
        } catch (const Error& e) {
            error = e.message();
        }

        QVERIFY(!error.isEmpty());
        // The overall bar stays at 1 of 3, since the broken stage is not counted as done. There is
        // neither a summary nor a "write log", but "end" still comes last.
        QCOMPARE(m_host.events, (QStringList{"start", "stage ダウンロード", "overall of 3", "stage [2]HTMLダウンロード",
                                             "transfer at 0", transferOf("/page2.html"), transferAt("/page2.html"),
                                             "overall 1", "stage [4]HTMLダウンロード", "transfer at 0",
                                             "transfer of 100000", "transfer at 40000", "end"}));
        QVERIFY(!logWritten);
        QCOMPARE(requestLines(*m_server),
                 (QStringList{"HEAD /page2.html", "GET /page2.html", "HEAD /page4.html", "GET /page4.html"}));
        // Nothing of page 4 is left behind, although 40000 bytes of it had arrived.
        QCOMPARE(savedFiles().keys(), QStringList{"page2.html"});
        QCOMPARE(openFilesIn(save()), 0);
    }

    // Relative images belong to the address the page came from: where a redirect led, else the
    // slot's URL as entered, whose spelling the image lines keep.
    void imagesResolvedAgainstThePagesAddress() {
        // One image lies beside the page and one a folder above it, so a wrong base address
        // changes both requests.
        const QByteArray relativeImages =
            "<html><body><p>pictures <img src=\"a.png\"> <img src=\"../b.png\"></p></body></html>";
        // The keys are percent-encoded, because that is how the request target arrives at the
        // server.
        m_served = {{"/%E5%86%99%E7%9C%9F/page.html", relativeImages},
                    {"/%E5%86%99%E7%9C%9F/a.png", imageBytes("a")},
                    {"/b.png", imageBytes("b")},
                    {"/new/dir/page.html", relativeImages},
                    {"/new/dir/a.png", imageBytes("new a")},
                    {"/new/b.png", imageBytes("new b")}};
        const ScriptServer::Handler serve = [this](const ReceivedRequest& r) {
            // Answers HEAD and GET alike, so the redirect is met whichever comes first.
            if (r.target == "/old/page.html")
                return Reply{httpHead("HTTP/1.1 301 Moved Permanently", {"Location: /new/dir/page.html"}, 0)};
            const QByteArray body = m_served.value(QString::fromLatin1(r.target));
            if (r.method == "HEAD") return Reply{httpHead(kOk, {"Content-Type: text/html"}, body.size())};
            return Reply{httpResponse(kOk, {"Content-Type: text/html"}, body)};
        };
        m_server->setHandler(serve);
        // Both pages save an a.png and a b.png, so the second slot needs a folder of its own to
        // keep the first one's files.
        QTemporaryDir moved;
        m_host.setSlot(1, m_server->url(QStringLiteral("/写真/page.html")), save(), "page.html", true, true);
        m_host.setSlot(2, m_server->url(QStringLiteral("/old/page.html")), moved.path(), "page.html", true, true);
        BatchRun batch(m_host);

        batch.run();

        QStringList outcomes;
        // The summary lines start with "[" too, so the log is cut at the rule before the lines are
        // filtered.
        for (const QString& line : m_host.log.mid(0, m_host.log.indexOf(kSummaryRule)))
            if (line.startsWith("[")) outcomes << line;
        // Slot 1 keeps the characters as entered although the request went out encoded. Slot 2
        // shows /new/dir/ and /new/, not /old/.
        QCOMPARE(outcomes, (QStringList{"[ 1 ]を処理", "[成功] " + m_server->url(QStringLiteral("/写真/a.png")),
                                        "[成功] " + m_server->url(QStringLiteral("/b.png")), "[ 2 ]を処理",
                                        "[成功] " + m_server->url(QStringLiteral("/new/dir/a.png")),
                                        "[成功] " + m_server->url(QStringLiteral("/new/b.png"))}));
        // The contents settle which address was really asked: images looked up below /old/ would
        // have come back empty from this handler.
        QCOMPARE(readBytes(moved.filePath("a.png")), imageBytes("new a"));
        QCOMPARE(readBytes(moved.filePath("b.png")), imageBytes("new b"));
        QCOMPARE(readBytes(save() + "/a.png"), imageBytes("a"));
    }

    // A cookie that an image's answer sets goes out with the next slot's requests: the run's
    // one client keeps the cookies of every stage.
    void imageCookiesReachTheNextSlot() {
        setSlot({1, true, true});
        setSlot({2});
        m_server->setHandler([this](const ReceivedRequest& r) {
            const QByteArray body = m_served.value(QString::fromLatin1(r.target));
            QList<QByteArray> headers{"Content-Type: text/html"};
            // Only the GET of the last image sets the cookie. Path=/ is needed: the default path
            // would be /img, and the cookie would not go to /page2.html.
            if (r.target == "/img/b.png" && r.method == "GET") headers << "Set-Cookie: seen=b; Path=/";
            if (r.method == "HEAD") return Reply{httpHead(kOk, headers, body.size())};
            return Reply{httpResponse(kOk, headers, body)};
        });
        BatchRun batch(m_host);

        batch.run();

        QStringList withCookie;
        // Looks through all requests, so a cookie sent too early would show up as well.
        for (const ReceivedRequest& request : m_server->requests())
            if (request.header("Cookie").contains("seen=b")) withCookie << request.method + ' ' + request.target;
        QCOMPARE(withCookie, (QStringList{"HEAD /page2.html", "GET /page2.html"}));
    }

    // A notice from the writer is shown as a warning before the run ends; a writer that fails
    // ends the run like any error. Each run's log holds only its own lines.
    void logWriterOutcomes() {
        setSlot({3});
        BatchRun batch(m_host);
        batch.run();
        // The log keeps growing over the runs of this test while the events are cleared, so the
        // start of the second run has to be remembered.
        const qsizetype firstRun = m_host.log.size();
        m_host.events.clear();
        QStringList written;

        batch.run([&](const QStringList& lines) {
            written = lines;
            return QStringLiteral("ログファイルは通常のファイルではありません。");
        });

        QCOMPARE(m_host.events.mid(m_host.events.size() - 2),
                 (QStringList{"warning: ログファイルは通常のファイルではありません。", "end"}));
        QCOMPARE(m_host.logAtStart, firstRun);
        // From the lines of the second run the closing pair is taken off the end, since it is
        // logged after the writer was called. One pair is enough, as the single slot uses one
        // connection.
        QCOMPARE(written, m_host.log.mid(firstRun, m_host.log.size() - firstRun - kClosing.size()));
        // Slot 3 has been run twice by now, so a count of 1 shows that the writer was not given
        // the first run's lines again.
        QCOMPARE(written.count("[ 3 ]を処理"), 1);

        m_host.events.clear();
        QString error;
        try {
            // The lambda needs its return type written out, because it only throws and would
            // otherwise be deduced as void.
            batch.run([](const QStringList&) -> QString { throw Error(QStringLiteral("ログを書けません")); });
        } catch (const Error& e) {
            error = e.message();
        }
        QCOMPARE(error, QStringLiteral("ログを書けません"));
        QCOMPARE(m_host.events.last(), QStringLiteral("end"));
        // The connections are closed after the end has been reported, even when an error is on its
        // way out of run().
        QCOMPARE(m_host.log.mid(m_host.logAtEnd), kClosing);
    }

    // After the last slot, one line per slot that ran and the whole, on the stage label too;
    // all of it goes into the log file. Page refusals say what their box said first.
    void summary_data() {
        QTest::addColumn<QList<SlotSetup>>("setups");
        QTest::addColumn<QStringList>("paths");  // per setup, the slot's address path
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("total");

        // Slot 6 is off, so it gets no line and is in neither count. The two images of slot 3
        // stand in its own line, but the total still says 2 saved: slots 1 and 3.
        QTest::newRow("pages and images")
            << QList<SlotSetup>{{1}, {3, true, true}, {5, true, false, true}, {6, false}}
            << QStringList{"/page1.html", "/page3.html", "/page5.html", "/page6.html"}
            << QStringList{"[1] ページ保存", "[3] ページ保存・画像 2 件", "[5] 保存フォルダが見つかりません"}
            << "完了：保存 2 件、失敗 1 件";
        // A slot whose page was saved counts as saved even if an image failed; the failure is told
        // in its line only. The one failure in the total is slot 2, whose page is missing.
        QTest::newRow("missing page, failed image")
            << QList<SlotSetup>{{2}, {4, true, true}} << QStringList{"/gone.html", "/broken.html"}
            << QStringList{"[2] 指定したページまたはファイルが見つかりませんでした",
                           "[4] ページ保存・画像 1 件（失敗 1 件）"}
            << "完了：保存 1 件、失敗 1 件";
        // The served page has no images, so the stage runs with nothing to fetch. The line still
        // says 0 images, unlike a slot with its image switch off, which mentions none.
        QTest::newRow("page without images")
            << QList<SlotSetup>{{7, true, true}} << QStringList{"/page1.html"}
            << QStringList{"[7] ページ保存・画像 0 件"} << "完了：保存 1 件、失敗 0 件";
    }
    void summary() {
        QFETCH(QList<SlotSetup>, setups);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, lines);
        QFETCH(QString, total);
        // Served in every row, because slot 7 asks for this path while setSlot only serves
        // /page7.html for it.
        m_served["/page1.html"] = page(1);
        // One image exists and one gets a 404, for a page that is saved but not complete.
        m_served["/broken.html"] = "<img src=\"" + m_server->url("/img/a.png").toUtf8() + "\"><img src=\"" +
                                   m_server->url("/img/none.png").toUtf8() + "\">";
        m_server->setHandler([this](const ReceivedRequest& r) {
            const QString path = QString::fromLatin1(r.target);
            if (path == "/gone.html" || path == "/img/none.png")
                return Reply{httpHead("HTTP/1.1 404 Not Found", {}, 0)};
            const QByteArray body = m_served.value(path);
            if (r.method == "HEAD") return Reply{httpHead(kOk, {"Content-Type: text/html"}, body.size())};
            return Reply{httpResponse(kOk, {"Content-Type: text/html"}, body)};
        });
        for (qsizetype i = 0; i < setups.size(); ++i) {
            setSlot(setups[i]);
            // Points the slot at the address of the row when that is not its usual one. This
            // second call always gives the real save folder, so a refused slot has to keep its
            // usual path or it would no longer be refused.
            if (paths[i] != QStringLiteral("/page%1.html").arg(setups[i].num))
                m_host.setSlot(setups[i].num, m_server->url(paths[i]), save(),
                               QStringLiteral("page%1.html").arg(setups[i].num), setups[i].enabled, setups[i].images);
        }
        QStringList written;
        BatchRun batch(m_host);

        batch.run([&](const QStringList& log) {
            written = log;
            return QString();
        });

        // The rule, the slot lines and the total must be the very end of what the writer got, so
        // any line after the total fails.
        const QStringList expected = QStringList{kSummaryRule} + lines + QStringList{total};
        QCOMPARE(written.mid(written.indexOf(kSummaryRule)), expected);
        QCOMPARE(written.value(written.indexOf(kSummaryRule) - 1), QString());
        // The same text is kept for asking after the run, and is also the last stage label.
        QCOMPARE(batch.outcome(), total);
        QVERIFY(m_host.events.contains("stage " + total));
        QVERIFY(!batch.lastRunStopped());
    }

    // Stopped while slot 2's page comes: the earlier copy stays, no part file, slot 3 is never
    // asked for, and the log file is still written, saying where the run stopped.
    void stopInTheMiddle() {
        setSlot({1});
        setSlot({2});
        setSlot({3});
        // Stands for the result of an earlier run. A stopped download must not replace or shorten
        // it.
        writeBytes(save() + "/page2.html", "earlier copy");
        BatchRun batch(m_host);
        // Set after the BatchRun is built, since the handler holds a reference to it.
        m_server->setHandler([this, &batch](const ReceivedRequest& r) {
            const QByteArray body = m_served.value(QString::fromLatin1(r.target));
            if (r.method == "HEAD") return Reply{httpHead(kOk, {"Content-Type: text/html"}, body.size())};
            if (r.target != "/page2.html") return Reply{httpResponse(kOk, {"Content-Type: text/html"}, body)};
            // The stop is asked for while the page's GET is being answered. Only 1000 of the
            // 100000 announced bytes follow, so the download can't complete and the outcome
            // doesn't depend on timing.
            batch.requestCancel();
            return Reply{httpHead(kOk, {}, 100000) + QByteArray(1000, 'x')};  // the rest never comes
        });
        QStringList written;
        bool logWritten = false;

        batch.run([&](const QStringList& log) {
            logWritten = true;
            written = log;
            return QString();
        });

        QVERIFY(logWritten);
        // The stopped slot is neither saved nor failed, so the counts are 1 and 0, and slot 3 gets
        // no line at all. The total starts with the word for stopped in place of the one for
        // finished.
        QCOMPARE(written.mid(written.indexOf(kSummaryRule) + 1),
                 (QStringList{"[1] ページ保存", "[2] 中止しました", "中止：保存 1 件、失敗 0 件"}));
        QVERIFY(batch.lastRunStopped());
        QCOMPARE(readBytes(save() + "/page2.html"), QByteArray("earlier copy"));
        // A part file of page 2 would be a third entry here.
        QCOMPARE(folderEntries(save()), (QStringList{"page1.html", "page2.html"}));
        QVERIFY(!requestLines(*m_server).contains("HEAD /page3.html"));
        QCOMPARE(m_host.events.last(), QStringLiteral("end"));
    }
};

QTEST_GUILESS_MAIN(BatchRunTest)
#include "test_batch_run.moc"
