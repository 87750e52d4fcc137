// End-to-end https: the real executable with -auto and no display, against nginx speaking TLS
// with certificates from an authority the test makes, trusted through SSL_CERT_FILE.
#include <chrono>
#include <csignal>
#include <thread>

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/program_run.h"
#include "tests/support/script_server.h"
#include "tests/support/slot_settings.h"
#include "tests/support/test_env.h"
#include "tests/support/tls_sites.h"

using namespace pagrove::test;

namespace {

const QString kNotFound = QStringLiteral("情報: 指定したページまたはファイルが見つかりませんでした．");
const int kGallerySize = 40;

// "METHOD /path" of each request in an nginx access log, in the order logged.
QStringList requestsIn(const QString& accessLog) {
    static const QRegularExpression request(QStringLiteral("\"([A-Z]+) (\\S+) HTTP/[0-9.]+\""));
    QStringList requests;
    for (const QString& line : accessLog.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = request.match(line);
        requests << (match.hasMatch() ? match.captured(1) + QLatin1Char(' ') + match.captured(2) : line);
    }
    return requests;
}

// A run's standard output as lines, the header's time stamp left out.
QStringList runLines(const QString& out) {
    QStringList lines = out.split(QLatin1Char('\n'));
    if (lines.size() > 3) lines.removeAt(3);
    return lines;
}

}  // namespace

class HttpsRunTest : public QObject {
    Q_OBJECT
    ProgramFolder m_app;
    QTemporaryDir m_save;
    QTemporaryDir m_site;
    ScriptServer m_slowProbes;  // answers the HEADs that nginx hands on for /slow-probe.html
    std::unique_ptr<TlsSites> m_sites;

    QString saved(const QString& name) const { return m_save.filePath(name); }
    QByteArray served(const QString& path) const { return readBytes(m_site.path() + path); }

    RunResult runAuto(const QByteArray& ini) const {
        m_app.writeSettings(ini);
        RunOptions options;
        options.extra.insert(QStringLiteral("SSL_CERT_FILE"), m_sites->authorityFile());
        return m_app.run(options);
    }

    // Slots 1, 2, ... with the given addresses, all saving into the save folder as page<n>.html.
    QByteArray slotIni(const QStringList& urls, const QByteArray& option, bool images = false) const {
        QList<IniSlot> switchedOn;
        for (int num = 1; num <= urls.size(); ++num)
            switchedOn.append({num, urls[num - 1], m_save.path(), QStringLiteral("page%1.html").arg(num), images});
        return slotSettings(switchedOn, option);
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_app.isValid(), qPrintable(m_app.errorText()));
        // /cookie.html sets a cookie and answers a GET without it with a page of its own;
        // /slow-probe.html answers its HEAD only after a second.
        const QString config =
            QStringLiteral(
                "location = /cookie.html { add_header Set-Cookie \"s=1\"; set $asked \"$request_method$cookie_s\";\n"
                "  if ($asked = GET) { return 200 \"without the cookie\\n\"; } }\n"
                "location = /slow-probe.html { if ($request_method = HEAD) { proxy_pass http://127.0.0.1:%1; } }\n"
                "location = /gone-cookie.html { add_header Set-Cookie \"n=$request_method\" always; return 404; }\n"
                "location = /get-cookie.html { if ($request_method = GET) { add_header Set-Cookie \"n=GET\"; } }\n"
                "location = /echo-cookie.html { return 200 \"cookie $cookie_n\\n\"; }\n")
                .arg(m_slowProbes.port());
        m_sites = std::make_unique<TlsSites>(m_site.path(),
                                             QStringList{"good", "wrong host", "expired", "unknown CA", "h2"}, config);
        QVERIFY2(m_sites->isValid(), qPrintable(m_sites->errorText()));
        QByteArray big = "<html><body>\n";
        for (int n = 0; big.size() < 300000; ++n) big += "<p>段落 " + QByteArray::number(n) + "</p>\n";
        big += "</body></html>\n";
        for (const char* name : {"big.html", "cookie.html", "slow-probe.html", "get-cookie.html"})
            writeBytes(m_site.filePath(QString::fromLatin1(name)), big);
        m_slowProbes.setHandler([size = big.size()](const ReceivedRequest&) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return Reply{httpHead("HTTP/1.1 200 OK", {"Content-Type: text/html"}, size)};
        });

        for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
            QByteArray picture(20000 + int(qstrlen(name)) * 1000, '\0');
            for (qsizetype i = 0; i < picture.size(); ++i) picture[i] = char((i * 13 + name[0]) & 0xFF);
            writeBytes(m_site.filePath(QStringLiteral("img/") + QString::fromLatin1(name)), picture);
        }
        const QString good = m_sites->tls("good");
        const QString page =
            QStringLiteral(
                "<html><body>\n<img src=\"%1/img/a.png\">\n<img src=\"%2/img/b.png\">\n"
                "<img src=\"%3/img/c.png\">\n<img src=\"%4\">\n<img src=\"%5/img/a.png\">\n</body></html>\n")
                .arg(good, good.mid(6), m_sites->plain().baseUrl(),
                     m_sites->toHttps("good", QStringLiteral("/img/d.png")), m_sites->tls("expired"));
        writeBytes(m_site.filePath(QStringLiteral("index.html")), page.toUtf8());

        QByteArray gallery = "<html><body>\n";
        for (int n = 0; n < kGallerySize; ++n) {
            QByteArray picture(5000 + n * 100, '\0');
            for (qsizetype i = 0; i < picture.size(); ++i) picture[i] = char((i * 7 + n) & 0xFF);
            writeBytes(m_site.filePath(QStringLiteral("gallery/g%1.png").arg(n)), picture);
            gallery += "<img src=\"g" + QByteArray::number(n) + ".png\">\n";
        }
        writeBytes(m_site.filePath(QStringLiteral("gallery/index.html")), gallery + "</body></html>\n");
    }

    void init() {
        QDir(m_save.path()).removeRecursively();
        QDir().mkpath(m_save.path());
    }

    void pagesAndImagesOverHttps() {
        const QString page = QStringLiteral("/index.html");
        const RunResult run = runAuto(slotIni(
            {m_sites->tls("good") + page, m_sites->toHttps("good", page, "/to-https-301"),
             m_sites->tls("good") + QStringLiteral("/to-http?port=%1&path=%2").arg(m_sites->plain().port()).arg(page),
             m_sites->tls("expired") + page, m_sites->tls("wrong host") + page, m_sites->tls("unknown CA") + page},
            "", true));  // https is on without the key
        // The three refused certificates are told in message boxes: the run finished, not all saved.
        QVERIFY2(run.exitCode == 2, qPrintable(run.errText()));
        for (const QString name : {"page1.html", "page2.html", "page3.html"})
            QCOMPARE(readBytes(saved(name)), served(page));
        for (const QString name : {"page4.html", "page5.html", "page6.html"}) QVERIFY(!QFile::exists(saved(name)));
        QCOMPARE(run.errText().count(kNotFound), 3);

        const QStringList log = run.outText().split(QLatin1Char('\n'));
        QVERIFY(log.contains(QStringLiteral("実行URL：") + m_sites->tls("good") + page));
        QVERIFY(log.contains(QStringLiteral("実行URL：") + m_sites->plain().baseUrl() + page));
        const QString good = m_sites->tls("good");
        // "//host/x.png" takes the scheme of the slot's address, as relative addresses take its site:
        // slot 2's address is http, though its page came over https.
        QCOMPARE(log.count(QStringLiteral("[成功] https:") + good.mid(6) + QStringLiteral("/img/b.png")), 2);
        QCOMPARE(log.count(QStringLiteral("[失敗] ファイルが見つかりません。[400]　http:") + good.mid(6) +
                           QStringLiteral("/img/b.png　サーバーがエラーを返しました（HTTP/1.1 400 Bad Request）")),
                 1);
        for (const QString& line :
             {QStringLiteral("[成功] ") + good + QStringLiteral("/img/a.png"),
              QStringLiteral("[成功] ") + m_sites->plain().baseUrl() + QStringLiteral("/img/c.png"),
              QStringLiteral("[成功] ") + m_sites->toHttps("good", QStringLiteral("/img/d.png"))})
            QVERIFY2(log.count(line) == 3, qPrintable(line));
        const QString refusedImage = QStringLiteral("]　") + m_sites->tls("expired") + QStringLiteral("/img/a.png");
        const QString expiredCause = QStringLiteral("　127.0.0.1 の証明書を拒否しました：有効期限が切れています（");
        QCOMPARE(
            log.filter(QStringLiteral("[失敗] ファイルが見つかりません。[")).filter(refusedImage + expiredCause).size(),
            3);
        QCOMPARE(readBytes(saved(QStringLiteral("a.png"))), served(QStringLiteral("/img/a.png")));
        QCOMPARE(readBytes(saved(QStringLiteral("b.png"))), served(QStringLiteral("/img/b.png")));
        QCOMPARE(readBytes(saved(QStringLiteral("c.png"))), served(QStringLiteral("/img/c.png")));
        QCOMPARE(readBytes(saved(QStringLiteral("to-https"))), served(QStringLiteral("/img/d.png")));
    }

    // A server that offers HTTP/2 gets every request of the run, two slots' pages and images, on
    // one connection: one handshake, one close at the end, every image as served.
    void http2OverOneConnection() {
        const QString gallery = m_sites->tls("h2") + QStringLiteral("/gallery/index.html");
        const RunResult run = runAuto(slotIni({gallery, gallery}, "", true));
        QVERIFY2(run.exitCode == 0, qPrintable(run.outText() + run.errText()));
        for (int n = 0; n < kGallerySize; ++n) {
            const QString name = QStringLiteral("g%1.png").arg(n);
            QCOMPARE(readBytes(saved(name)), served(QStringLiteral("/gallery/") + name));
        }
        const QStringList log = run.outText().split(QLatin1Char('\n'));
        QCOMPARE(log.count(QStringLiteral("接続。")), 1);
        QCOMPARE(log.count(QStringLiteral("切断中。")), 1);
        QCOMPARE(log.filter(QStringLiteral("[成功] ")).size(), 2 * kGallerySize);

        const QStringList requests = m_sites->accessLog("h2").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The page's HEAD and GET per slot, each image's HEAD and GET, then only its HEAD: the
        // second slot finds every image as the first saved it.
        QCOMPARE(requests.size(), 2 * 2 + 3 * kGallerySize);
        const QString connection = requests.first().section(QLatin1Char(' '), 0, 0);
        for (const QString& request : requests)
            QVERIFY2(request.startsWith(connection + QStringLiteral(" HTTP/2.0 ")), qPrintable(request));
    }

    // Over HTTP/2 the page's GET goes out beside its HEAD, yet the run reads as one request after
    // the other: the same lines, the same file, and where the probe fails, redirects or sets a
    // cookie, what the GET after it gets. Over HTTP/1.1 the GET waits for the probe's answer on
    // the probe's connection.
    void pageBesideItsProbe_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");          // %PORT%: the server's port
        QTest::addColumn<QString>("finalPath");     // empty: the probe fails
        QTest::addColumn<QStringList>("requests");  // what the server sees, in order
        const QStringList pageRequests{"HEAD /big.html", "GET /big.html"};
        QTest::newRow("HTTP/2") << "h2"
                                << "/big.html"
                                << "/big.html" << pageRequests;
        QTest::newRow("HTTP/1.1") << "good"
                                  << "/big.html"
                                  << "/big.html" << pageRequests;
        QTest::newRow("HTTP/2, 404") << "h2"
                                     << "/gone.html"
                                     << "" << QStringList{"HEAD /gone.html", "GET /gone.html"};
        QTest::newRow("HTTP/2, redirected")
            << "h2"
            << "/to-https-301?port=%PORT%&path=/big.html"
            << "/big.html"
            << QStringList{"HEAD /to-https-301?port=%PORT%&path=/big.html",
                           "GET /to-https-301?port=%PORT%&path=/big.html", "HEAD /big.html", "GET /big.html"};
        QTest::newRow("HTTP/2, the probe sets a cookie")
            << "h2"
            << "/cookie.html"
            << "/cookie.html" << QStringList{"HEAD /cookie.html", "GET /cookie.html", "GET /cookie.html"};
    }
    void pageBesideItsProbe() {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(QString, finalPath);
        QFETCH(QStringList, requests);
        const QString port = m_sites->tls(kind).section(QLatin1Char(':'), -1);
        path.replace(QStringLiteral("%PORT%"), port);
        requests.replaceInStrings(QStringLiteral("%PORT%"), port);
        const QString address = m_sites->tls(kind) + path;
        const qsizetype logged = requestsIn(m_sites->accessLog(kind)).size();

        const RunResult run = runAuto(slotIni({address}, ""));

        const QStringList header{"",
                                 "",
                                 "------------------HTMLDownLoad-----------------------------------------------",
                                 "[ 1 ]を処理",
                                 "127.0.0.1 と接続中。",
                                 "接続。"};
        QStringList expected = header;
        if (finalPath.isEmpty()) {
            expected << "[失敗] " + address + ": サーバーがエラーを返しました（HTTP/2 404 ）"
                     << ""
                     << "------------------結果-------------------------------------------------------"
                     << "[1] 指定したページまたはファイルが見つかりませんでした"
                     << "完了：保存 0 件、失敗 1 件";
        } else {
            expected << "ServerResponseCode:200"
                     << "入力URL：" + address << "実行URL：" + m_sites->tls(kind) + finalPath << ""
                     << "------------------結果-------------------------------------------------------"
                     << "[1] ページ保存"
                     << "完了：保存 1 件、失敗 0 件";
        }
        expected << "切断中。"
                 << "切断されました。"
                 << "";
        QCOMPARE(runLines(run.outText()), expected);
        QCOMPARE(run.exitCode, finalPath.isEmpty() ? 2 : 0);
        if (finalPath.isEmpty())
            QVERIFY(QDir(m_save.path()).isEmpty());
        else
            QCOMPARE(folderEntries(m_save.path()), QStringList{"page1.html"});
        if (!finalPath.isEmpty()) QCOMPARE(readBytes(saved("page1.html")), served(finalPath));
        QCOMPARE(requestsIn(m_sites->accessLog(kind)).mid(logged), requests);
    }

    // The GET beside the probe is on its way before the probe's answer is in: nginx has
    // answered it while the HEAD still waits for its answer.
    void pageGetSentWithItsProbe() {
        const qsizetype logged = requestsIn(m_sites->accessLog("h2")).size();
        const RunResult run = runAuto(slotIni({m_sites->tls("h2") + QStringLiteral("/slow-probe.html")}, ""));
        QVERIFY2(run.exitCode == 0, qPrintable(run.outText() + run.errText()));
        QCOMPARE(readBytes(saved("page1.html")), served("/slow-probe.html"));
        QCOMPARE(requestsIn(m_sites->accessLog("h2")).mid(logged),
                 (QStringList{"GET /slow-probe.html", "HEAD /slow-probe.html"}));
    }

    // The cookies of the run are those of a probe followed by its GET: one that the GET beside
    // a failed probe is sent is kept by no one, one that the GET after a probe is sent is kept.
    // The next slot's request shows what it carries.
    void cookiesAsAfterTheProbe_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("echoed");
        QTest::newRow("404, a cookie for HEAD and GET") << "/gone-cookie.html" << 2 << QByteArray("cookie HEAD\n");
        QTest::newRow("200, a cookie for GET only") << "/get-cookie.html" << 0 << QByteArray("cookie GET\n");
    }
    void cookiesAsAfterTheProbe() {
        QFETCH(QString, path);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, echoed);
        const RunResult run =
            runAuto(slotIni({m_sites->tls("h2") + path, m_sites->tls("h2") + QStringLiteral("/echo-cookie.html")}, ""));
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(readBytes(saved("page2.html")), echoed);
        if (exitCode == 0) QCOMPARE(readBytes(saved("page1.html")), served(path));
    }

    // SIGTERM while the probe waits for its answer, the GET beside it answered into the part
    // file: that file goes, the earlier copy stays.
    void signalWhileTheProbeWaits() {
        writeBytes(saved("page1.html"), "earlier page");
        m_app.writeSettings(slotIni({m_sites->tls("h2") + QStringLiteral("/slow-probe.html")}, ""));
        RunOptions options;
        options.extra.insert(QStringLiteral("SSL_CERT_FILE"), m_sites->authorityFile());
        const qsizetype logged = requestsIn(m_sites->accessLog("h2")).size();
        const auto seen = [&](const QString& request) {
            return requestsIn(m_sites->accessLog("h2")).mid(logged).contains(request);
        };
        QProcess process;
        process.setProcessEnvironment(headlessEnvironment(options));
        process.start(m_app.executable(), options.arguments);
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(seen(QStringLiteral("GET /slow-probe.html")), 5000);
        QCOMPARE(folderEntries(m_save.path()).size(), 2);  // the part file beside the earlier copy
        ::kill(pid_t(process.processId()), SIGTERM);
        const RunResult run = finishRun(process);
        QCOMPARE(run.exitCode, 128 + SIGTERM);
        QCOMPARE(folderEntries(m_save.path()), QStringList{"page1.html"});
        QCOMPARE(readBytes(saved("page1.html")), QByteArray("earlier page"));
        QTRY_VERIFY_WITH_TIMEOUT(seen(QStringLiteral("HEAD /slow-probe.html")), 5000);  // nothing left for later tests
    }

    // Where the page's file cannot be made, no GET goes beside the probe: the error comes after
    // the probe's lines, as ever, and the server sees the HEAD alone.
    void noGetBesideProbeWithoutFile() {
        QVERIFY(QDir().mkpath(saved("page1.html")));
        const qsizetype logged = requestsIn(m_sites->accessLog("h2")).size();
        const QString address = m_sites->tls("h2") + QStringLiteral("/big.html");
        const RunResult run = runAuto(slotIni({address}, ""));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errText().startsWith("Pagrove: ファイル " + saved("page1.html") + " を作成できません。"),
                 qPrintable(run.errText()));
        QVERIFY2(run.outText().contains("\n入力URL：" + address + "\n実行URL：" + address + "\n"),
                 qPrintable(run.outText()));
        QCOMPARE(requestsIn(m_sites->accessLog("h2")).mid(logged), QStringList{"HEAD /big.html"});
        QCOMPARE(folderEntries(m_save.path()), QStringList{"page1.html"});
    }

    // A 302 to a refused https address fails the probe's second request, whose error ends the run.
    void refusedCertificateEndsRun_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong host")
            << "wrong host"
            << "/index.html: 127.0.0.1 の証明書を拒否しました：別のホスト名に発行されたものです（SSL: "
               "no alternative certificate subject name matches target host name '127.0.0.1'）.\n";
        QTest::newRow("expired") << "expired"
                                 << "/index.html: 127.0.0.1 の証明書を拒否しました：有効期限が切れています（SSL "
                                    "certificate problem: certificate has expired）.\n";
        QTest::newRow("unknown CA") << "unknown CA"
                                    << "/index.html: 127.0.0.1 の証明書を拒否しました：発行した認証局が不明です（SSL "
                                       "certificate problem: unable to get local issuer certificate）.\n";
    }
    void refusedCertificateEndsRun() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const RunResult run =
            runAuto(slotIni({m_sites->toHttps(kind, QStringLiteral("/index.html"))}, "[OPTION]\nhttps=1\n"));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errText().endsWith(message.toUtf8()) && run.errText().startsWith("Pagrove: https://127.0.0.1:"),
                 qPrintable(run.errText()));
        QVERIFY(QDir(m_save.path()).isEmpty());
    }

    // With https=0 https is refused, whatever the certificate.
    void switchedOff_data() {
        QTest::addColumn<QByteArray>("option");
        QTest::newRow("0") << QByteArray("[OPTION]\nhttps=0\n");
        QTest::newRow("0, lower-case section") << QByteArray("[option]\nhttps=0\n");
    }
    void switchedOff() {
        QFETCH(QByteArray, option);
        const QString page = QStringLiteral("/index.html");
        RunResult run = runAuto(
            slotIni({m_sites->tls("good") + page, m_sites->tls("expired") + page, m_sites->tls("wrong host") + page,
                     m_sites->tls("unknown CA") + page, m_sites->toHttps("good", page, "/to-https-301")},
                    option));
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.errText().count(kNotFound), 5);
        QVERIFY(QDir(m_save.path()).isEmpty());
        for (const QString kind : {"good", "expired", "wrong host", "unknown CA"}) {
            run = runAuto(slotIni({m_sites->toHttps(kind, page)}, option));
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.errText().contains(
                         QStringLiteral(": IOHandler 値が無効です（https は設定で無効になっています。Pagrove.ini "
                                        "の [OPTION] で https=1 にすると有効になります）.\n")),
                     qPrintable(run.errText()));
            QVERIFY(QDir(m_save.path()).isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(HttpsRunTest)
#include "test_https_run.moc"
