// The image stage's fetching on its own, against real servers on loopback: many connections
// at once must give what one image after the other gives, and unchanged images are kept.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "engine/net/curl_global.h"
#include "engine/net/http_client.h"
#include "engine/page/uri_parts.h"
#include "engine/run/image_fetcher.h"
#include "engine/run/stage_host.h"
#include "engine/save/part_files.h"
#include "tests/support/full_folder.h"
#include "tests/support/hostile_server.h"
#include "tests/support/recording_host.h"
#include "tests/support/script_server.h"
#include "tests/support/test_env.h"

using namespace pagrove::test;

using Files = QMap<QString, QByteArray>;

namespace {

// Each address saved under its own last path segment, as the image stage names them.
QStringList fetch(const QStringList& addresses, const QString& folder, pagrove::HttpClient& http,
                  pagrove::StageHost& host) {
    QStringList names;
    for (const QString& address : addresses) names.append(pagrove::UriParts(address).document());
    return pagrove::fetchImages(addresses, names, folder, http, host);
}

const QChar kIdeographicSpace(0x3000);

// The stage's own lines, without the connection events.
QStringList imageLines(const RecordingHost& host) {
    QStringList own;
    for (const QString& line : host.log)
        if (line.startsWith(u'[')) own << line;
    return own;
}

Files folderFiles(const QString& folder) {
    Files files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(name, readBytes(dir.filePath(name)));
    return files;
}

QByteArray bodyOf(const QByteArray& target) { return "\x89PNG body of " + target + QByteArray(300, '.'); }

QByteArray okHead(qint64 length, const QByteArray& extra = {}) {
    return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" + extra + "Content-Length: " + QByteArray::number(length) +
           "\r\n\r\n";
}

int partFilesIn(const QString& folder) {
    int count = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (pagrove::isPartFileName(name)) ++count;
    return count;
}

// Files of this process being written into folder: part files, and new files that have no
// name yet.
int filesBeingWritten(const QString& folder) { return partFilesIn(folder) + pagrove::test::unnamedFilesIn(folder); }

// Lowers the limit of open files for one test, and puts it back.
class OpenFilesLimit {
public:
    explicit OpenFilesLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~OpenFilesLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    OpenFilesLimit(const OpenFilesLimit&) = delete;
    OpenFilesLimit& operator=(const OpenFilesLimit&) = delete;

private:
    rlimit m_saved{};
};

}  // namespace

class ImageFetcherTest : public QObject {
    Q_OBJECT
    pagrove::CurlGlobal m_curl;

private slots:
    // Answers arrive in a shuffled order with random delays; the log, the files and the
    // requests must be those of one image after the other, with each address asked once.
    void manyConnectionsLookLikeOneAfterTheOther() {
        std::mutex mutex;
        std::map<QByteArray, int> asked;  // "METHOD target" -> count
        HostileServer server([&](HostileServer::Connection& connection, const ReceivedRequest& request) {
            {
                std::lock_guard lock(mutex);
                ++asked[request.method + ' ' + request.target];
            }
            if (!connection.pause(std::chrono::milliseconds(QRandomGenerator::global()->bounded(30)))) return false;
            const QByteArray& target = request.target;
            const QByteArray body = bodyOf(target);
            if (target == "/missing.png" || target == "/dup/y.png?v=2")
                return connection.send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            if (request.method == "HEAD") return connection.send(okHead(body.size()));
            if (target == "/dup/z.png?v=2" || target == "/q.png") {  // the body breaks off
                connection.send(okHead(body.size()) + body.left(100));
                return false;
            }
            return connection.send(okHead(body.size()) + body);
        });
        const QString base = server.url(QString());

        QStringList paths;
        for (int n = 0; n < 30; ++n) paths << QStringLiteral("/img/%1.png").arg(n);
        // Same file name: the later entry's bytes remain; a later failure leaves the earlier file.
        paths.insert(3, QStringLiteral("/dup/x.png?v=1"));
        paths.insert(20, QStringLiteral("/dup/x.png?v=2"));
        paths.insert(5, QStringLiteral("/dup/y.png?v=1"));
        paths.insert(25, QStringLiteral("/dup/y.png?v=2"));
        paths.insert(7, QStringLiteral("/dup/z.png?v=1"));
        paths.insert(27, QStringLiteral("/dup/z.png?v=2"));
        // One address, another between its two entries: the first address's bytes again.
        paths.insert(9, QStringLiteral("/dup/w.png?v=1"));
        paths.insert(15, QStringLiteral("/dup/w.png?v=2"));
        paths.insert(28, QStringLiteral("/dup/w.png?v=1"));
        paths.insert(11, QStringLiteral("/img/3.png"));
        paths.insert(2, QStringLiteral("/missing.png"));
        paths.insert(13, QStringLiteral("/q.png"));

        QStringList addresses;
        QStringList expected;
        for (const QString& path : std::as_const(paths)) {
            const QString address = base + path;
            addresses << address;
            if (path == QStringLiteral("/missing.png") || path == QStringLiteral("/dup/y.png?v=2"))
                expected << QStringLiteral("[失敗] ファイルが見つかりません。[404]　") + address;
            else if (path == QStringLiteral("/dup/z.png?v=2") || path == QStringLiteral("/q.png"))
                expected << QStringLiteral("[失敗] 画像を保存できません。　") + address + kIdeographicSpace;
            else
                expected << QStringLiteral("[成功] ") + address;
        }
        Files files;
        for (int n = 0; n < 30; ++n)
            files.insert(QStringLiteral("%1.png").arg(n), bodyOf(QStringLiteral("/img/%1.png").arg(n).toUtf8()));
        files.insert(QStringLiteral("x.png"), bodyOf("/dup/x.png?v=2"));
        files.insert(QStringLiteral("y.png"), bodyOf("/dup/y.png?v=1"));
        files.insert(QStringLiteral("z.png"), bodyOf("/dup/z.png?v=1"));
        files.insert(QStringLiteral("w.png"), bodyOf("/dup/w.png?v=1"));
        files.insert(QStringLiteral("q.png"), "earlier q");

        for (int round = 0; round < 3; ++round) {
            QTemporaryDir save;
            writeBytes(save.filePath(QStringLiteral("q.png")), "earlier q");
            asked.clear();
            pagrove::HttpClient http;
            QCOMPARE(http.connectionLimit(), 6);
            RecordingHost host;

            fetch(addresses, save.path(), http, host);

            const QStringList lines = imageLines(host);
            QCOMPARE(lines.size(), expected.size());
            for (int i = 0; i < lines.size(); ++i) QVERIFY2(lines[i].startsWith(expected[i]), qPrintable(lines[i]));
            QCOMPARE(folderFiles(save.path()), files);
            for (const auto& [request, count] : asked) QVERIFY2(count == 1, request.constData());
            // 3.png and w.png?v=1 stand twice; no GET after a 404.
            QCOMPARE(int(asked.size()), 2 * (paths.size() - 2) - 2);
            QCOMPARE(host.progress.first(), qMakePair(0, int(paths.size())));
            QCOMPARE(host.progress.last(), qMakePair(int(paths.size()), int(paths.size())));
            for (int i = 1; i < host.progress.size(); ++i) QCOMPARE(host.progress[i].first, i);
            QCOMPARE(pagrove::test::openFilesIn(save.path()), 0);
        }
    }

    // The requests really run at once, as many as the connection limit and no more: the
    // server sees them in flight together.
    void transfersOverlap() {
        std::atomic<int> inFlight{0};
        std::atomic<int> peak{0};
        HostileServer server([&](HostileServer::Connection& connection, const ReceivedRequest& request) {
            const int now = ++inFlight;
            int seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            const bool open = connection.pause(std::chrono::milliseconds(40));
            --inFlight;
            const QByteArray body = bodyOf(request.target);
            return open && connection.send(okHead(body.size()) + (request.method == "GET" ? body : QByteArray()));
        });
        QStringList addresses;
        for (int n = 0; n < 24; ++n) addresses << server.url(QStringLiteral("/img/%1.png").arg(n));
        QTemporaryDir save;
        pagrove::HttpClient http;
        RecordingHost host;

        fetch(addresses, save.path(), http, host);

        QCOMPARE(imageLines(host).filter(QStringLiteral("[成功] ")).size(), 24);
        QVERIFY2(peak.load() > 1 && peak.load() <= http.connectionLimit(), qPrintable(QString::number(peak.load())));
    }

    // More pairs of one name than the signal handler's list holds, under a low limit of open
    // files: every name keeps its later image, and never more files are being written than the
    // look-ahead window.
    void samenamePairsWithinTheWindow() {
        const int pairs = 100;
        QTemporaryDir save;
        std::atomic<int> mostBeingWritten{0};
        HostileServer server([&](HostileServer::Connection& connection, const ReceivedRequest& request) {
            const int now = filesBeingWritten(save.path());
            int seen = mostBeingWritten.load();
            while (now > seen && !mostBeingWritten.compare_exchange_weak(seen, now)) {
            }
            const QByteArray body = bodyOf(request.target);
            return connection.send(okHead(body.size()) + (request.method == "GET" ? body : QByteArray()));
        });
        QStringList addresses;
        for (const char* folder : {"/a/", "/b/"})
            for (int n = 0; n < pairs; ++n)
                addresses << server.url(QString::fromLatin1(folder) + QStringLiteral("%1.png").arg(n));
        const OpenFilesLimit limit(256);
        pagrove::HttpClient http;
        http.setConnectionLimit(pagrove::HttpClient::kMaxConnectionLimit);
        RecordingHost host;

        fetch(addresses, save.path(), http, host);

        QCOMPARE(imageLines(host).filter(QStringLiteral("[成功] ")).size(), 2 * pairs);
        for (int n = 0; n < pairs; ++n)
            QCOMPARE(readBytes(save.filePath(QStringLiteral("%1.png").arg(n))),
                     bodyOf("/b/" + QByteArray::number(n) + ".png"));
        QCOMPARE(partFilesIn(save.path()), 0);
        QVERIFY2(mostBeingWritten.load() > 1 && mostBeingWritten.load() < pagrove::kListedPartFiles,
                 qPrintable(QString::number(mostBeingWritten.load())));
    }

    // A full folder stops the stage at the first image it refuses: one failure line, one
    // warning naming the folder and its free room, the earlier copies kept.
    void fullFolderSaidOnce() {
        FullFolder folder;
        if (!folder.ready()) QSKIP(qPrintable(folder.skipReason()));
        writeBytes(folder.filePath(QStringLiteral("10.png")), "earlier 10");
        const QByteArray big(60 * 1024, 'x');
        pagrove::test::ScriptServer server;
        server.setHandler([&](const ReceivedRequest& request) {
            return pagrove::test::Reply{okHead(big.size()) + (request.method == "GET" ? big : QByteArray())};
        });
        QStringList addresses;
        for (int n = 0; n < 12; ++n) addresses << server.url(QStringLiteral("/%1.png").arg(n));
        pagrove::HttpClient http;
        RecordingHost host;

        fetch(addresses, folder.path(), http, host);

        const QStringList lines = imageLines(host);
        QCOMPARE(lines.filter(QStringLiteral("[失敗] ")).size(), 1);
        QVERIFY2(lines.last().startsWith(QStringLiteral("[失敗] 画像を保存できません。")), qPrintable(lines.last()));
        QVERIFY(lines.size() < addresses.size());
        QCOMPARE(host.messages.size(), 1);
        QCOMPARE(host.messages.first().kind, pagrove::MessageKind::Warning);
        const QString& box = host.messages.first().text;
        QVERIFY2(box.contains(folder.path()) && box.contains(QStringLiteral("空き")), qPrintable(box));
        QCOMPARE(readBytes(folder.filePath(QStringLiteral("10.png"))), QByteArray("earlier 10"));
        QCOMPARE(partFilesIn(folder.path()), 0);
    }

    // With one connection the same list gives the same lines and files.
    void oneConnectionGivesTheSame() {
        pagrove::test::ScriptServer server;
        server.setHandler([](const ReceivedRequest& request) {
            const QByteArray body = bodyOf(request.target);
            if (request.target.startsWith("/gone"))
                return pagrove::test::Reply{okHead(0).replace("200 OK", "410 Gone")};
            return pagrove::test::Reply{request.method == "HEAD" ? okHead(body.size()) : okHead(body.size()) + body};
        });
        QStringList addresses;
        for (const char* path : {"/a.png?1", "/gone.png", "/b.png", "/a.png?2", "/b.png"})
            addresses << server.url(QString::fromLatin1(path));
        QTemporaryDir save;
        pagrove::HttpClient http;
        http.setConnectionLimit(1);
        RecordingHost host;

        fetch(addresses, save.path(), http, host);

        QCOMPARE(imageLines(host),
                 (QStringList{"[成功] " + addresses[0],
                              "[失敗] ファイルが見つかりません。[410]　" + addresses[1] +
                                  "　サーバーがエラーを返しました（HTTP/1.1 410 Gone）",
                              "[成功] " + addresses[2], "[成功] " + addresses[3], "[成功] " + addresses[4]}));
        QCOMPARE(folderFiles(save.path()), (Files{{"a.png", bodyOf("/a.png?2")}, {"b.png", bodyOf("/b.png")}}));
        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(server.requests().size(), 7);  // b.png once, no GET after the 410
    }

    void unchangedImageKept_data() {
        QTest::addColumn<bool>("lastModified");  // the server sends Last-Modified
        QTest::addColumn<int>("sizeOff");        // local size minus the server's
        QTest::addColumn<int>("timeOff");        // local time minus Last-Modified, in seconds
        QTest::addColumn<bool>("fetched");

        QTest::newRow("same size and time: kept") << true << 0 << 0 << false;
        QTest::newRow("other size") << true << -1 << 0 << true;
        QTest::newRow("other time") << true << 0 << -1 << true;
        QTest::newRow("no Last-Modified") << false << 0 << 0 << true;
    }
    void unchangedImageKept() {
        QFETCH(bool, lastModified);
        QFETCH(int, sizeOff);
        QFETCH(int, timeOff);
        QFETCH(bool, fetched);
        const qint64 modified = 1445412480;  // Wed, 21 Oct 2015 07:28:00 GMT
        const QByteArray body = bodyOf("/pic.png");
        const QByteArray header = lastModified ? "Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n" : "";
        pagrove::test::ScriptServer server;
        server.setHandler([&](const ReceivedRequest& request) {
            return pagrove::test::Reply{okHead(body.size(), header) + (request.method == "GET" ? body : QByteArray())};
        });
        QTemporaryDir save;
        const QString path = save.filePath(QStringLiteral("pic.png"));
        const QByteArray local = QByteArray(body.size() + sizeOff, 'L');
        writeBytes(path, local);
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(modified + timeOff), 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        pagrove::HttpClient http;
        RecordingHost host;

        fetch({server.url(QStringLiteral("/pic.png"))}, save.path(), http, host);

        QCOMPARE(imageLines(host), QStringList{"[成功] " + server.url(QStringLiteral("/pic.png"))});
        QCOMPARE(server.requests().size(), fetched ? 2 : 1);
        QCOMPARE(readBytes(path), fetched ? body : local);
        struct stat saved {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &saved), 0);
        if (lastModified) QCOMPARE(qint64(saved.st_mtim.tv_sec), modified + (fetched ? 0 : timeOff));

        // Saved with the server's time, the next run keeps it.
        if (lastModified && fetched) {
            RecordingHost again;
            fetch({server.url(QStringLiteral("/pic.png"))}, save.path(), http, again);
            QCOMPARE(imageLines(again), imageLines(host));
            QCOMPARE(server.requests().size(), 3);
        }
    }

    // Cookies that the page's client received go out with every connection's requests, and
    // a cookie set during the image stage reaches the page's client too.
    void cookiesSharedAcrossConnections() {
        pagrove::test::ScriptServer server;
        server.setHandler([](const ReceivedRequest& request) {
            // Slow answers keep the first connection busy, so the images need further ones.
            if (request.target.startsWith("/img/")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const QByteArray cookie = request.target == "/page" ? "Set-Cookie: s=1; Path=/\r\n" : "";
            const QByteArray later = request.target == "/img/5.png" ? "Set-Cookie: t=2; Path=/\r\n" : "";
            return pagrove::test::Reply{okHead(3, cookie + later) +
                                        (request.method == "GET" ? QByteArray("png") : QByteArray())};
        });
        pagrove::HttpClient http;
        http.head(server.url(QStringLiteral("/page")));
        QStringList addresses;
        for (int n = 0; n < 12; ++n) addresses << server.url(QStringLiteral("/img/%1.png").arg(n));
        QTemporaryDir save;
        RecordingHost host;

        fetch(addresses, save.path(), http, host);
        http.head(server.url(QStringLiteral("/after")));

        QVERIFY(server.connectionCount() > 1);
        for (const ReceivedRequest& request : server.requests()) {
            if (request.target == "/page") continue;
            QVERIFY2(request.header("Cookie").contains("s=1"), request.target.constData());
        }
        QVERIFY(server.requests().last().header("Cookie").contains("t=2"));
    }
};

QTEST_GUILESS_MAIN(ImageFetcherTest)
#include "test_image_fetcher.moc"
