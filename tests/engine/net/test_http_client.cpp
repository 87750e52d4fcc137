#include <functional>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "engine/common/error.h"
#include "engine/common/log_text.h"
#include "engine/net/curl_global.h"
#include "engine/net/http_client.h"
#include "engine/run/page_download.h"
#include "tests/support/error_of.h"
#include "tests/support/hostile_server.h"
#include "tests/support/script_server.h"
#include "tests/support/test_env.h"

using namespace pagrove;
using namespace pagrove::test;

namespace {

// Records what the client reports: status texts and work-begin figures in one sequence,
// the work counts apart (how many chunks a body comes in is up to the network).
struct EventLog {
    QStringList events;
    QList<qint64> work;
    std::function<void()> onWork;

    void attach(HttpClient& client) {
        client.statusChanged = [this](const QString& text) { events << text; };
        client.workBegins = [this](qint64 max) { events << QStringLiteral("WorkBegin %1").arg(max); };
        client.workAdvanced = [this](qint64 count) {
            work << count;
            if (onWork) onWork();
        };
    }
    QStringList take() {
        QStringList taken = events;
        events.clear();
        work.clear();
        return taken;
    }
};

// Counts the writes that reach the stream.
class CountingBuffer : public QBuffer {
public:
    int writes = 0;

protected:
    qint64 writeData(const char* data, qint64 length) override {
        ++writes;
        return QBuffer::writeData(data, length);
    }
};

// A stream that refuses every write.
class FullDevice : public QIODevice {
public:
    FullDevice() {
        open(QIODevice::WriteOnly);
        setErrorString(QStringLiteral("No space left on device"));
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

QByteArray pattern(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = char('a' + i % 26);
    return bytes;
}

const QByteArray kOk = "HTTP/1.1 200 OK";

// A listening socket whose accept queue is full: a further connect waits for an answer that
// never comes.
class FullListener {
public:
    FullListener() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("FullListener: no listening socket on the loopback");
        m_port = ntohs(address.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            // Non-blocking: the connect stays in progress, which is the point.
            static_cast<void>(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address));
            m_clients.push_back(client);
        }
    }
    ~FullListener() {
        for (const int client : m_clients) ::close(client);
        ::close(m_listener);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/page.html").arg(m_port); }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_clients;
};

}  // namespace

class HttpClientTest : public QObject {
    Q_OBJECT

    CurlGlobal m_curl;

private slots:
    void requestHeaders() {
        ScriptServer server;
        server.reply(httpHead(kOk, {}, 0));
        server.reply(httpResponse(kOk, {}, "x"));
        qputenv("http_proxy", "http://127.0.0.1:1");
        qputenv("HTTP_PROXY", "http://127.0.0.1:1");
        HttpClient client;
        client.head(server.url(QStringLiteral("/page.html")));
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        client.get(server.url(QStringLiteral("/page.html")), body);
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");

        const QList<ReceivedRequest> requests = server.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].method, QByteArray("HEAD"));
        QCOMPARE(requests[1].method, QByteArray("GET"));
        for (const ReceivedRequest& request : requests) {
            QCOMPARE(request.target, QByteArray("/page.html"));
            QCOMPARE(request.version, QByteArray("HTTP/1.1"));
            QCOMPARE(request.header("Accept"), QByteArray("text/html, */*"));
            QCOMPARE(request.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
            QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
            QCOMPARE(request.header("Host"), QStringLiteral("127.0.0.1:%1").arg(server.port()).toUtf8());
            QVERIFY(!request.hasHeader("Range"));
        }
        QCOMPARE(body.data(), QByteArray("x"));
    }

    void redirects_data() {
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QByteArray>("nextTarget");  // empty: the response is final

        QTest::newRow("301") << QByteArray("HTTP/1.1 301 Moved Permanently") << QByteArray("/b/next")
                             << QByteArray("/b/next");
        QTest::newRow("302") << QByteArray("HTTP/1.1 302 Found") << QByteArray("/b/next") << QByteArray("/b/next");
        QTest::newRow("303") << QByteArray("HTTP/1.1 303 See Other") << QByteArray("/b/next") << QByteArray("/b/next");
        QTest::newRow("307") << QByteArray("HTTP/1.1 307 Temporary Redirect") << QByteArray("/b/next")
                             << QByteArray("/b/next");
        QTest::newRow("308") << QByteArray("HTTP/1.1 308 Permanent Redirect") << QByteArray("/b/next")
                             << QByteArray("/b/next");
        QTest::newRow("300") << QByteArray("HTTP/1.1 300 Multiple Choices") << QByteArray("/b/next")
                             << QByteArray("/b/next");
        QTest::newRow("200 with Location")
            << QByteArray("HTTP/1.1 200 OK") << QByteArray("/b/next") << QByteArray("/b/next");
        QTest::newRow("404 with Location")
            << QByteArray("HTTP/1.1 404 Not Found") << QByteArray("/b/next") << QByteArray("/b/next");
        QTest::newRow("201 with Location")
            << QByteArray("HTTP/1.1 201 Created") << QByteArray("/b/next") << QByteArray();
        QTest::newRow("relative document")
            << QByteArray("HTTP/1.1 302 Found") << QByteArray("next") << QByteArray("/a/next");
        QTest::newRow("parent") << QByteArray("HTTP/1.1 302 Found") << QByteArray("../up?x=1") << QByteArray("/up?x=1");
        QTest::newRow("query only") << QByteArray("HTTP/1.1 302 Found") << QByteArray("?q=2")
                                    << QByteArray("/a/start?q=2");
        QTest::newRow("empty") << QByteArray("HTTP/1.1 302 Found") << QByteArray("") << QByteArray("/a/start?v=1");
        QTest::newRow("fragment only") << QByteArray("HTTP/1.1 302 Found") << QByteArray("#top")
                                       << QByteArray("/a/start?v=1");
        QTest::newRow("network path") << QByteArray("HTTP/1.1 302 Found") << QByteArray("//127.0.0.1:%PORT%/n")
                                      << QByteArray("/n");
        QTest::newRow("absolute") << QByteArray("HTTP/1.1 302 Found") << QByteArray("http://127.0.0.1:%PORT%/abs")
                                  << QByteArray("/abs");
        QTest::newRow("blank and UTF-8") << QByteArray("HTTP/1.1 302 Found") << QByteArray("/a b/\xe7\x94\xbb.png")
                                         << QByteArray("/a%20b/%E7%94%BB.png");
        QTest::newRow("escape kept") << QByteArray("HTTP/1.1 302 Found") << QByteArray("/%7Euser/%41")
                                     << QByteArray("/%7Euser/%41");
    }
    void redirects() {
        QFETCH(QByteArray, statusLine);
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, nextTarget);
        for (const bool head : {true, false}) {
            ScriptServer server;
            const QByteArray sent = QByteArray(location).replace("%PORT%", QByteArray::number(server.port()));
            const QList<QByteArray> headers{"Location: " + sent, "Content-Type: text/html"};
            if (head) {
                server.reply(httpHead(statusLine, headers, 9));
                server.reply(httpHead(kOk, {}, 5));
            } else {
                server.reply(httpResponse(statusLine, headers, "moved ..."));
                server.reply(httpResponse(kOk, {}, "final"));
            }
            HttpClient client;
            QBuffer body;
            body.open(QIODevice::WriteOnly);
            const QString start = server.url(QStringLiteral("/a/start?v=1"));
            if (head)
                client.head(start);
            else
                client.get(start, body);

            const QList<ReceivedRequest> requests = server.requests();
            if (nextTarget.isEmpty()) {
                QCOMPARE(requests.size(), 1);
                QCOMPARE(client.url(), start);
                QCOMPARE(body.data(), head ? QByteArray() : QByteArray("moved ..."));
                QCOMPARE(client.responseCode(), 201);
                QCOMPARE(client.response().location, QString::fromUtf8(sent));
                continue;
            }
            QCOMPARE(requests.size(), 2);
            QCOMPARE(requests[1].method, requests[0].method);
            QCOMPARE(requests[1].target, nextTarget);
            QCOMPARE(client.url(), server.url(QString::fromUtf8(nextTarget)));
            QCOMPARE(client.responseCode(), 200);
            QCOMPARE(client.response().location, QString());
            // A redirect's body never reaches the stream.
            QCOMPARE(body.data(), head ? QByteArray() : QByteArray("final"));
        }
    }

    void redirectLimit_data() {
        QTest::addColumn<int>("redirects");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("14 redirects are followed") << 14 << true;
        QTest::newRow("the 15th is an error") << 15 << false;
    }
    // Each relative Location is resolved against the address that answered it.
    void redirectLimit() {
        QFETCH(int, redirects);
        QFETCH(bool, succeeds);
        ScriptServer server;
        QByteArray path = "/";
        for (int i = 1; i <= redirects; ++i) {
            const QByteArray step = "d" + QByteArray::number(i) + "/";
            server.reply(httpResponse("HTTP/1.1 302 Found", {"Location: " + step}, "redirect"));
            path += step;
        }
        server.reply(httpResponse(kOk, {"Content-Type: text/html"}, "<html>end</html>"));
        HttpClient client;
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        const QString error = errorOf([&] { client.get(server.url(QStringLiteral("/")), body); });
        if (succeeds) {
            QCOMPARE(error, QString());
            QCOMPARE(server.requests().size(), redirects + 1);
            QCOMPARE(server.requests().last().target, path);
            QCOMPARE(body.data(), QByteArray("<html>end</html>"));
            QCOMPARE(client.url(), server.url(QString::fromUtf8(path)));
        } else {
            QVERIFY2(error.endsWith(QStringLiteral(
                         ": リダイレクトが 15 回続いたため、たどるのをやめました（HTTP/1.1 302 Found）")),
                     qPrintable(error));
            QVERIFY(client.redirectLimitReached());
            QCOMPARE(server.requests().size(), 15);
            QCOMPARE(body.data(), QByteArray());
            QCOMPARE(client.responseCode(), 302);
            QCOMPARE(client.response().location, QStringLiteral("d15/"));
        }
    }

    void redirectsOff() {
        ScriptServer server;
        server.reply(httpResponse("HTTP/1.1 302 Found", {"Location: /elsewhere"}, "moved"));
        HttpClient client;
        client.setFollowsRedirects(false);
        QCOMPARE(errorOf([&] { client.head(server.url(QStringLiteral("/here"))); }),
                 server.url(QStringLiteral("/here")) +
                     QStringLiteral(": サーバーがエラーを返しました（HTTP/1.1 302 Found）"));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(client.response().location, QStringLiteral("/elsewhere"));
    }

    // The retry after a 302 asks for the Location the client itself holds.
    void requestToItsOwnLocation() {
        ScriptServer server;
        server.reply(httpHead("HTTP/1.1 302 Found", {"Location: " + server.url(QStringLiteral("/there")).toUtf8()}, 0));
        server.reply(httpHead(kOk, {}, 0));
        HttpClient client;
        client.setFollowsRedirects(false);
        QVERIFY(!errorOf([&] { client.head(server.url(QStringLiteral("/here"))); }).isEmpty());
        QCOMPARE(errorOf([&] { client.head(client.response().location); }), QString());
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests()[1].target, QByteArray("/there"));
    }

    void errorStatuses_data() {
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<int>("code");
        QTest::newRow("304") << QByteArray("HTTP/1.1 304 Not Modified") << 304;
        QTest::newRow("400") << QByteArray("HTTP/1.1 400 Bad Request") << 400;
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found") << 404;
        QTest::newRow("500") << QByteArray("HTTP/1.1 500 Internal Server Error") << 500;
        QTest::newRow("HTTP/1.0 503") << QByteArray("HTTP/1.0 503 Service Unavailable") << 503;
    }
    void errorStatuses() {
        QFETCH(QByteArray, statusLine);
        QFETCH(int, code);
        ScriptServer server;
        server.reply(code == 304 ? httpHead(statusLine, {}, 0) : httpResponse(statusLine, {}, "error page"));
        HttpClient client;
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        QCOMPARE(
            errorOf([&] { client.get(server.url(), body); }),
            server.url() + QStringLiteral(": サーバーがエラーを返しました（%1）").arg(QString::fromUtf8(statusLine)));
        QCOMPARE(client.responseCode(), code);
        QCOMPARE(body.data(), QByteArray());
    }

    // Only absolute http and https addresses are asked for, each once: nothing is left for
    // libcurl to guess or to try a second time (an ftp address used to be tried twice, an
    // address without a scheme to show an empty host name while being looked up).
    void otherAddressesRefusedAtOnce_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("cause");
        QTest::newRow("ftp") << "ftp://127.0.0.1:%PORT%/file"
                             << ": ftp のアドレスには対応していません（http と https だけです）";
        QTest::newRow("no scheme") << "127.0.0.1:%PORT%/page"
                                   << ": http:// か https:// で始まるアドレスではありません";
    }
    void otherAddressesRefusedAtOnce() {
        QFETCH(QString, address);
        QFETCH(QString, cause);
        ScriptServer server;
        address.replace(QStringLiteral("%PORT%"), QString::number(server.port()));
        HttpClient client;
        EventLog log;
        log.attach(client);
        QCOMPARE(errorOf([&] { client.head(address); }), address + cause);
        QCOMPARE(log.events, QStringList());
        QCOMPARE(server.connectionCount(), 0);
    }

    void httpsRefused() {
        ScriptServer server;
        HttpClient client;
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        const QString refused = QStringLiteral(
            ": IOHandler 値が無効です（https は設定で無効になっています。Pagrove.ini の [OPTION] で https=1 "
            "にすると有効になります）");
        const QString secure = QStringLiteral("https://127.0.0.1:%1/").arg(server.port());
        QCOMPARE(errorOf([&] { client.get(secure, body); }), secure + refused);
        const QString upper = QStringLiteral("HTTPS://127.0.0.1:%1/").arg(server.port());
        QCOMPARE(errorOf([&] { client.head(upper); }), upper + refused);
        QCOMPARE(server.connectionCount(), 0);
        QCOMPARE(client.responseCode(), -1);

        const QByteArray target = "https://127.0.0.1:" + QByteArray::number(server.port()) + "/secure";
        server.reply(httpResponse("HTTP/1.1 301 Moved Permanently", {"Location: " + target}, "moved"));
        QCOMPARE(errorOf([&] { client.get(server.url(), body); }), QString::fromUtf8(target) + refused);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(client.responseCode(), 301);
        QCOMPARE(client.response().location, QString::fromUtf8(target));
        QCOMPARE(body.data(), QByteArray());
    }

    // A new request never reports the response of an earlier one.
    void responseResetByEveryRequest() {
        ScriptServer server;
        server.reply(httpHead("HTTP/1.1 302 Found", {"Location: /moved"}, 0));
        server.reply(httpHead(kOk, {}, 0));
        HttpClient client;
        client.setFollowsRedirects(false);
        errorOf([&] { client.head(server.url()); });
        QCOMPARE(client.responseCode(), 302);
        QCOMPARE(client.response().location, QStringLiteral("/moved"));

        QVERIFY(!errorOf([&] { client.head(QStringLiteral("http://127.0.0.1:1/")); }).isEmpty());
        QCOMPARE(client.responseCode(), -1);
        QCOMPARE(client.response().location, QString());
        QCOMPARE(client.url(), QStringLiteral("http://127.0.0.1:1/"));
    }

    void transportFailures_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:1/")
                                 << QStringList{
                                        QStringLiteral("http://127.0.0.1:1/: 127.0.0.1 に接続を拒否されました（")};
        QTest::newRow("unknown host")
            << QStringLiteral("http://nosuch.invalid/")
            << QStringList{QStringLiteral("http://nosuch.invalid/: ホスト名 nosuch.invalid が見つかりません（"),
                           QStringLiteral("resolve")};
    }
    void transportFailures() {
        QFETCH(QString, address);
        QFETCH(QStringList, mentions);
        HttpClient client;
        const QString error = errorOf([&] { client.head(address); });
        for (const QString& mention : mentions) QVERIFY2(error.contains(mention), qPrintable(error));
    }

    void receiveFailures_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");
        QTest::newRow("closed without answer")
            << QByteArray() << QStringLiteral(": サーバーが何も返さずに接続を閉じました（Empty reply from server）")
            << -1;
        QTest::newRow("not HTTP")
            << QByteArray("hello\r\n")
            << QStringLiteral(": サーバーの応答を HTTP として読めません（Received HTTP/0.9 when not allowed）") << -1;
        QTest::newRow("body cut short")
            << httpHead(kOk, {"Content-Type: image/png"}, 10) + "12345"
            << QStringLiteral(": 本文の途中で接続が切れました（transfer closed with 5 bytes remaining to read）")
            << 200;
    }
    void receiveFailures() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(int, code);
        ScriptServer server;
        server.replyAndClose(reply);
        HttpClient client;
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        QCOMPARE(errorOf([&] { client.get(server.url(), body); }), server.url() + message);
        QCOMPARE(client.responseCode(), code);
        QCOMPARE(server.requests().size(), 1);
    }

    void cookiesKept() {
        ScriptServer server;
        server.reply(httpHead("HTTP/1.1 302 Found", {"Location: /in", "Set-Cookie: session=abc; Path=/"}, 0));
        server.reply(httpHead(kOk, {"Set-Cookie: lang=ja; Path=/"}, 0));
        server.reply(httpResponse(kOk, {}, "x"));
        HttpClient client;
        client.head(server.url(QStringLiteral("/login")));
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        client.get(server.url(QStringLiteral("/other")), body);
        const QList<ReceivedRequest> requests = server.requests();
        QCOMPARE(requests.size(), 3);
        QVERIFY(!requests[0].hasHeader("Cookie"));
        QCOMPARE(requests[1].header("Cookie"), QByteArray("session=abc"));
        QCOMPARE(requests[2].header("Cookie"), QByteArray("session=abc; lang=ja"));

        HttpClient another;
        server.reply(httpHead(kOk, {}, 0));
        another.head(server.url());
        QVERIFY(!server.requests().last().hasHeader("Cookie"));
    }

    void keepAlive() {
        ScriptServer server;
        HttpClient client;
        EventLog log;
        log.attach(client);
        const QString connecting = QStringLiteral("127.0.0.1 と接続中。");
        const QString connected = QStringLiteral("接続。");
        const QString disconnecting = QStringLiteral("切断中。");
        const QString disconnected = QStringLiteral("切断されました。");

        server.reply(httpHead(kOk, {}, 0));
        client.head(server.url());
        QCOMPARE(log.take(), (QStringList{connecting, connected}));

        server.reply(httpHead(kOk, {}, 0));
        client.head(server.url());
        QCOMPARE(log.take(), QStringList());
        QCOMPARE(server.connectionCount(), 1);

        // The server dropped the idle connection: the client finds it closed.
        server.closeIdleConnections();
        server.reply(httpHead(kOk, {}, 0));
        client.head(server.url());
        QCOMPARE(log.take(), (QStringList{disconnected, connecting, connected}));
        QCOMPARE(server.connectionCount(), 2);

        // The server drops the connection on receiving the next request: asked again anew.
        server.replyAndClose({});
        server.reply(httpHead(kOk, {}, 0));
        client.head(server.url());
        QCOMPARE(log.take(), (QStringList{disconnected, connecting, connected}));
        QCOMPARE(server.connectionCount(), 3);
        QCOMPARE(server.requests().size(), 5);

        // The client closes the connection it holds.
        client.disconnect();
        QCOMPARE(log.take(), (QStringList{disconnecting, disconnected}));
        client.disconnect();
        QCOMPARE(log.take(), QStringList());

        // "Connection: close": the client closes the connection after the response.
        server.reply(httpHead(kOk, {"Connection: close"}, 0));
        client.head(server.url());
        QCOMPARE(log.take(), (QStringList{connecting, connected, disconnecting, disconnected}));
        server.reply(httpHead(kOk, {}, 0));
        client.head(server.url());
        QCOMPARE(log.take(), (QStringList{connecting, connected}));
        QCOMPARE(server.connectionCount(), 5);
        QCOMPARE(server.requests().size(), 7);
    }

    // A reused connection reset once a response has begun: the request is not sent again, so
    // no second body is appended to the first part, and the earlier file stays.
    void resetAfterResponseBegan() {
        ScriptServer server;
        server.reply(httpHead(kOk, {}, 10));
        server.reply(httpHead(kOk, {"Content-Type: image/png"}, 10) + "hello");
        server.setHandler([](const ReceivedRequest&) {
            return Reply{httpResponse(kOk, {"Content-Type: image/png"}, "helloworld"), false};
        });
        HttpClient client;
        client.head(server.url());  // leaves the connection open for the GET
        // Once the first part of the body has arrived, the server resets the connection.
        client.workAdvanced = [&](qint64) { server.resetConnections(); };

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("image.png"));
        writeBytes(path, "earlier");
        QVERIFY(!errorOf([&] { fetchIntoFile(client, server.url(), path); }).isEmpty());
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(readBytes(path), QByteArray("earlier"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("image.png")});
    }

    // A host name is looked up for each new connection; going to another server closes the
    // connection to the previous one first.
    void hostNameResolved() {
        ScriptServer server;
        const QByteArray other = "http://localhost:" + QByteArray::number(server.port()) + "/there";
        server.reply(httpHead("HTTP/1.1 302 Found", {"Location: " + other}, 0));
        server.reply(httpHead(kOk, {}, 0));
        server.reply(httpHead(kOk, {}, 0));
        HttpClient client;
        EventLog log;
        log.attach(client);
        client.head(server.url());
        client.disconnect();
        client.head(QString::fromUtf8(other));
        const QString resolving = QStringLiteral("ホスト名 localhost を解決中。");
        const QString connecting = QStringLiteral("127.0.0.1 と接続中。");
        const QString connected = QStringLiteral("接続。");
        const QString disconnecting = QStringLiteral("切断中。");
        const QString disconnected = QStringLiteral("切断されました。");
        // The connection to the first server stays open beside the one to the second; both
        // close at the disconnect.
        QCOMPARE(log.take(),
                 (QStringList{connecting, connected, resolving, connecting, connected, disconnecting, disconnected,
                              disconnecting, disconnected, resolving, connecting, connected}));
        QCOMPARE(client.url(), QString::fromUtf8(other));
    }

    void workFigures_data() {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<qint64>("taken");
        const QByteArray body = pattern(100000);
        QTest::newRow("Content-Length") << httpResponse(kOk, {"Content-Type: image/png"}, body)
                                        << QStringList{QStringLiteral("WorkBegin 100000")} << qint64(100000);
        QTest::newRow("chunked") << chunkedResponse(kOk, {"Content-Type: image/png"},
                                                    {body.left(30000), body.mid(30000)})
                                 << QStringList{QStringLiteral("チャンク開始"), QStringLiteral("WorkBegin 0")}
                                 << qint64(100000);
        QTest::newRow("empty") << httpResponse(kOk, {}, {}) << QStringList() << qint64(0);
        QTest::newRow("until close") << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n" + body)
                                     << QStringList{QStringLiteral("WorkBegin 0")} << qint64(100000);
    }
    void workFigures() {
        QFETCH(QByteArray, response);
        QFETCH(QStringList, events);
        QFETCH(qint64, taken);
        ScriptServer server;
        server.replyAndClose(response);
        HttpClient client;
        EventLog log;
        log.attach(client);
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        client.get(server.url(), body);
        log.events.removeIf([](const QString& text) {
            return text.contains(QStringLiteral("接続")) || text.contains(QStringLiteral("切断"));
        });
        QCOMPARE(log.events, events);
        QCOMPARE(body.data().size(), taken);
        QCOMPARE(log.work.isEmpty() ? 0 : log.work.last(), taken);
        QVERIFY(std::is_sorted(log.work.begin(), log.work.end()));
    }

    // Each body read or discarded is announced, redirect bodies included.
    void workBeginPerBody() {
        ScriptServer server;
        server.reply(httpResponse("HTTP/1.1 302 Found", {"Location: /b"}, "12345"));
        server.reply(chunkedResponse("HTTP/1.1 301 Moved", {"Location: /c"}, {"abc"}));
        server.reply(httpResponse(kOk, {"Content-Type: text/plain"}, "final body"));
        HttpClient client;
        EventLog log;
        log.attach(client);
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        client.get(server.url(QStringLiteral("/a")), body);
        QCOMPARE(log.events, (QStringList{QStringLiteral("127.0.0.1 と接続中。"), QStringLiteral("接続。"),
                                          QStringLiteral("WorkBegin 5"), QStringLiteral("チャンク開始"),
                                          QStringLiteral("WorkBegin 0"), QStringLiteral("WorkBegin 10")}));
        QCOMPARE(log.work, (QList<qint64>{5, 3, 10}));
        QCOMPARE(body.data(), QByteArray("final body"));
    }

    // Every body, text/html too, reaches the stream as it arrives: memory stays flat in its size.
    void everyBodyStreamedAsItArrives_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("text/html") << QByteArray("text/html");
        QTest::newRow("text/html with charset") << QByteArray("Text/HTML; charset=Shift_JIS");
        QTest::newRow("image") << QByteArray("image/jpeg");
        QTest::newRow("none") << QByteArray();
    }
    void everyBodyStreamedAsItArrives() {
        QFETCH(QByteArray, contentType);
        const QByteArray content = pattern(3 * 1024 * 1024);
        ScriptServer server;
        server.reply(httpResponse(
            kOk, contentType.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{"Content-Type: " + contentType},
            content));
        HttpClient client;
        EventLog log;
        log.attach(client);
        CountingBuffer body;
        body.open(QIODevice::WriteOnly);
        QList<qint64> storedAtWork;
        log.onWork = [&] { storedAtWork << body.size(); };
        client.get(server.url(), body);

        QCOMPARE(body.data(), content);
        QVERIFY(log.work.size() > 1);
        QCOMPARE(body.writes, log.work.size());
        QCOMPARE(storedAtWork, log.work);
    }

    void writeFailure() {
        ScriptServer server;
        server.reply(httpResponse(kOk, {"Content-Type: image/png"}, pattern(200000)));
        HttpClient client;
        FullDevice device;
        QCOMPARE(errorOf([&] { client.get(server.url(), device); }),
                 QStringLiteral("書き込みに失敗しました（No space left on device）"));
    }

    // Servers that send a body after a HEAD response: the next request still works.
    void strayBytesAfterHead_data() {
        QTest::addColumn<QByteArray>("headReply");
        QTest::addColumn<QByteArray>("strayBefore");
        QTest::newRow("with the head") << httpHead(kOk, {}, 5) + "stray" << QByteArray();
        QTest::newRow("late") << httpHead(kOk, {}, 5) << QByteArray("stray");
    }
    void strayBytesAfterHead() {
        QFETCH(QByteArray, headReply);
        QFETCH(QByteArray, strayBefore);
        ScriptServer server;
        server.reply(headReply);
        // The late case: the stray body is still in flight when the next request goes out.
        server.reply(strayBefore + httpResponse(kOk, {"Content-Type: text/html"}, "page"));
        server.setHandler([](const ReceivedRequest&) {
            return Reply{httpResponse(kOk, {"Content-Type: text/html"}, "page"), false};
        });
        HttpClient client;
        client.head(server.url());
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        client.get(server.url(), body);
        QCOMPARE(body.data(), QByteArray("page"));
        QCOMPARE(client.responseCode(), 200);

        // Keep-alive goes on for the new connection.
        const int connections = server.connectionCount();
        server.reply(httpHead(kOk, {}, 0));
        client.head(server.url());
        QCOMPARE(server.connectionCount(), connections);
    }

    void url_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("document") << QStringLiteral("/a/b.html") << QStringLiteral("/a/b.html");
        QTest::newRow("query") << QStringLiteral("/a/?x=1&y=2") << QStringLiteral("/a/?x=1&y=2");
        QTest::newRow("fragment dropped") << QStringLiteral("/a/b.html#part") << QStringLiteral("/a/b.html");
        QTest::newRow("no path") << QString() << QStringLiteral("/");
    }
    void url() {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        ScriptServer server;
        server.setHandler([](const ReceivedRequest&) { return Reply{httpHead(kOk, {}, 0), false}; });
        HttpClient client;
        QCOMPARE(client.url(), QString());
        const QString port = QString::number(server.port());
        client.head(QStringLiteral("http://user:secret@127.0.0.1:") + port + path);
        QCOMPARE(client.url(), QStringLiteral("http://127.0.0.1:") + port + shown);
    }

    void defaultPortLeftOut_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        QTest::newRow("http 80") << QStringLiteral("http://127.0.0.1:80/x") << QStringLiteral("http://127.0.0.1/x");
        QTest::newRow("https 443") << QStringLiteral("https://Example.COM:443/x?q#f")
                                   << QStringLiteral("https://Example.COM/x?q");
        QTest::newRow("https 80") << QStringLiteral("https://example.com:80/")
                                  << QStringLiteral("https://example.com:80/");
    }
    void defaultPortLeftOut() {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        HttpClient client;
        errorOf([&] { client.head(address); });
        QCOMPARE(client.url(), shown);
    }

    // Silence for the stall limit ends a request, wherever it falls; bytes that keep coming,
    // however slowly, do not.
    void stallLimit_data() {
        QTest::addColumn<QByteArray>("sentBeforeSilence");
        QTest::newRow("before the status line") << QByteArray();
        QTest::newRow("inside the status line") << QByteArray("HTTP/1.1 2");
        QTest::newRow("inside the head") << QByteArray(kOk + "\r\nContent-Type: text/html\r\n");
        QTest::newRow("inside the body") << httpHead(kOk, {"Content-Type: text/html"}, 100) + "<html>";
    }
    void stallLimit() {
        QFETCH(QByteArray, sentBeforeSilence);
        HostileServer server([&](HostileServer::Connection& connection, const ReceivedRequest&) {
            connection.send(sentBeforeSilence);
            connection.stall();
            return false;
        });
        HttpClient client;
        client.setStallTimeout(1);
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(errorOf([&] { client.get(server.url(QStringLiteral("/page.html")), body); }),
                 server.url(QStringLiteral("/page.html")) +
                     QStringLiteral(
                         ": 1 秒間何も受信しなかったため接続をあきらめました（Pagrove.ini の [OPTION] timeout）"));
        QVERIFY(clock.elapsed() >= 1000);
    }

    void stallLimitWhileConnecting() {
        FullListener listener;
        HttpClient client;
        EventLog log;
        log.attach(client);
        client.setStallTimeout(1);
        QCOMPARE(errorOf([&] { client.head(listener.url()); }),
                 listener.url() +
                     QStringLiteral(
                         ": 1 秒間何も受信しなかったため接続をあきらめました（Pagrove.ini の [OPTION] timeout）"));
        QCOMPARE(client.responseCode(), -1);
        QCOMPARE(log.events, QStringList{QStringLiteral("127.0.0.1 と接続中。")});  // never connected
    }

    void slowHeadWithinTheLimit() {
        const QByteArray reply = httpResponse(kOk, {"Content-Type: text/html"}, "<p>ok</p>");
        HostileServer server([&](HostileServer::Connection& connection, const ReceivedRequest&) {
            for (const char byte : reply) {
                if (!connection.pause(std::chrono::milliseconds(60)) || !connection.send(QByteArray(1, byte)))
                    return false;
            }
            return true;
        });
        HttpClient client;
        client.setStallTimeout(1);
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        client.get(server.url(), body);  // several seconds in all, never 1 s without a byte
        QCOMPARE(body.data(), QByteArray("<p>ok</p>"));
    }

    // Control characters from the network shown percent-encoded; everything else unchanged.
    void escapeControls_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("http://h/a b%0D[成功]") << QStringLiteral("http://h/a b%0D[成功]");
        QTest::newRow("CR LF") << QStringLiteral("/\r\n[成功]") << QStringLiteral("/%0D%0A[成功]");
        QTest::newRow("NUL, TAB, ESC, DEL")
            << QString::fromUtf8("a\0b\tc\x1b[2Jd\x7f", 11) << QStringLiteral("a%00b%09c%1B[2Jd%7F");
        QTest::newRow("C1") << QStringLiteral("x\u0085y\u009b31m") << QStringLiteral("x%C2%85y%C2%9B31m");
        QTest::newRow("after C1") << QStringLiteral("\u00a0\u00e9") << QStringLiteral("\u00a0\u00e9");
    }
    void escapeControls() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(pagrove::escapeControls(text), shown);
    }

    // The probes' retry after a 302 passes the client's own Location back to it.
    void headToTheLocationJustReceived() {
        ScriptServer server;
        server.reply(httpHead("HTTP/1.1 302 Found", {"Location: " + server.url(QStringLiteral("/next")).toUtf8()}, 0));
        server.reply(httpHead(kOk, {}, 0));
        HttpClient client;
        client.setFollowsRedirects(false);
        errorOf([&] { client.head(server.url(QStringLiteral("/first"))); });
        QCOMPARE(client.responseCode(), 302);
        client.head(client.response().location);
        QCOMPARE(client.url(), server.url(QStringLiteral("/next")));
        QCOMPARE(server.requests().value(1).target, QByteArray("/next"));
    }
};

QTEST_MAIN(HttpClientTest)
#include "test_http_client.moc"
