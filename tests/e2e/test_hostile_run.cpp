// End-to-end: the real executable, started with -auto and no display, against servers that
// stall, trickle, never end their body or put control characters into what they send.
#include <functional>
#include <mutex>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/full_folder.h"
#include "tests/support/hostile_server.h"
#include "tests/support/program_run.h"
#include "tests/support/slot_settings.h"
#include "tests/support/test_env.h"

using namespace pagrove::test;

using namespace std::chrono_literals;

namespace {

enum class Behaviour {
    SilentHead,
    SilentGet,
    StallMidBody,
    TrickleWithinLimit,
    TrickleBeyondLimit,
    TrickleBody,
    TrickleHeaderLine,
    PauseWithoutLimit
};

const QByteArray kGaveUp = ": 1 秒間何も受信しなかったため接続をあきらめました（Pagrove.ini の [OPTION] timeout）";

const QByteArray kPage = "<html><body>" + QByteArray(2000, 'x') + "</body></html>";

QByteArray headFor(qint64 length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

// Sends bytes one at a time with a gap before each.
bool trickle(HostileServer::Connection& connection, const QByteArray& bytes, std::chrono::milliseconds gap) {
    for (const char byte : bytes) {
        if (!connection.pause(gap) || !connection.send(QByteArray(1, byte))) return false;
    }
    return true;
}

HostileServer::Handler handlerFor(Behaviour behaviour) {
    return [behaviour](HostileServer::Connection& connection, const ReceivedRequest& request) {
        const bool head = request.method == "HEAD";
        const QByteArray body = "<p>ok</p>";
        switch (behaviour) {
        case Behaviour::SilentHead: connection.stall(); return false;
        case Behaviour::SilentGet:
            if (head) return connection.send(headFor(kPage.size()));
            connection.stall();
            return false;
        case Behaviour::StallMidBody:
            if (head) return connection.send(headFor(kPage.size()));
            connection.send(headFor(kPage.size()) + kPage.left(500));
            connection.stall();
            return false;
        case Behaviour::TrickleWithinLimit:  // the status line and the body one byte every 50 ms
            if (head) return connection.send(headFor(body.size()));
            return trickle(connection, "HTTP/1.1 200 OK\r\n", 50ms) &&
                   connection.send("Content-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                                   "\r\n\r\n") &&
                   trickle(connection, body, 50ms);
        case Behaviour::TrickleBeyondLimit:  // one byte every 2.5 s
            if (head) return connection.send(headFor(body.size()));
            connection.send(headFor(body.size()));
            trickle(connection, body, 2500ms);
            return false;
        case Behaviour::TrickleBody:  // never silent for a second, but about 3 bytes a second, for 30 s
            if (head) return connection.send(headFor(100));
            connection.send(headFor(100));
            trickle(connection, QByteArray(100, 'x'), 300ms);
            return false;
        case Behaviour::TrickleHeaderLine:  // the same inside a header line
            if (head) return connection.send(headFor(body.size()));
            connection.send("HTTP/1.1 200 OK\r\nX-Slow: ");
            trickle(connection, QByteArray(100, 'x'), 300ms);
            return false;
        case Behaviour::PauseWithoutLimit:  // 1.5 s of silence mid-body, then the rest
            if (head) return connection.send(headFor(kPage.size()));
            return connection.send(headFor(kPage.size()) + kPage.left(500)) && connection.pause(1500ms) &&
                   connection.send(kPage.mid(500));
        }
        return false;
    };
}

constexpr int kNoNamespaces = 77;

// In the child before it runs the program: own mount and network namespaces (and a user
// namespace when not root), resolvConf over /etc/resolv.conf, loopback up, and a UDP socket on
// 127.0.0.1:53 that the program inherits and nobody reads. Only system calls: this runs
// between fork and exec.
void enterSilentNameServer(const char* resolvConf) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET | (uid == 0 ? 0 : CLONE_NEWUSER)) != 0) ::_exit(kNoNamespaces);
    if (uid != 0) {
        char map[64];
        const auto writeFile = [](const char* path, const char* text, int length) {
            const int fd = ::open(path, O_WRONLY);
            const bool written = fd >= 0 && ::write(fd, text, size_t(length)) == length;
            if (fd >= 0) ::close(fd);
            if (!written) ::_exit(kNoNamespaces);
        };
        writeFile("/proc/self/setgroups", "deny", 4);
        writeFile("/proc/self/uid_map", map, std::snprintf(map, sizeof map, "0 %u 1", unsigned(uid)));
        writeFile("/proc/self/gid_map", map, std::snprintf(map, sizeof map, "0 %u 1", unsigned(gid)));
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(resolvConf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        ::_exit(kNoNamespaces);
    const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    if (::ioctl(control, SIOCGIFFLAGS, &loopback) != 0) ::_exit(kNoNamespaces);
    loopback.ifr_flags |= IFF_UP;
    if (::ioctl(control, SIOCSIFFLAGS, &loopback) != 0) ::_exit(kNoNamespaces);
    const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(kNoNamespaces);
}

bool hasControlBytes(const QByteArray& bytes, const QByteArray& allowed) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte < 0x20 || byte == 0x7F) && !allowed.contains(char(byte))) return true;
        if (byte == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(bytes[i + 1]) <= 0x9F)
            return true;  // a C1 control in UTF-8
    }
    return false;
}

}  // namespace

Q_DECLARE_METATYPE(Behaviour)

class HostileRunTest : public QObject {
    Q_OBJECT
    ProgramFolder m_app;   // the program's own folder: pagrove, Pagrove.ini, Pagrove.log
    QTemporaryDir m_save;  // the slot's save folder

    RunResult runAuto(const std::function<void()>& childSetup = {}) const {
        RunOptions options;
        options.childSetup = childSetup;
        options.timeoutMs = 60000;
        return m_app.run(options);
    }

    // One enabled slot saving url as page.html; timeout < 0 leaves the key out.
    void writeIni(const QString& url, int timeout, bool images = false) {
        QByteArray option = "[OPTION]\nLogOutput=1\n";
        if (timeout >= 0) option += "timeout=" + QByteArray::number(timeout) + "\n";
        m_app.writeSettings(slotSettings({{1, url, m_save.path(), QStringLiteral("page.html"), images}}, option));
    }

    QStringList savedFiles() const { return QDir(m_save.path()).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void initTestCase() { QVERIFY2(m_app.isValid(), qPrintable(m_app.errorText())); }

    void init() {
        QDir(m_save.path()).removeRecursively();
        QDir().mkpath(m_save.path());
        QFile::remove(m_app.logPath());
    }

    void stallLimit_data() {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QByteArray>("stderrHas");
        const QByteArray gaveUp = kGaveUp + ".\n";
        const QByteArray trickled =
            ": 受信が遅すぎるため接続をあきらめました（2 秒間の平均が毎秒 10 バイト未満。Pagrove.ini の [OPTION] "
            "timeout）.\n";
        QTest::newRow("no answer to HEAD") << Behaviour::SilentHead << 1 << false
                                           << QByteArray("情報: 指定したページまたはファイルが見つかりませんでした．");
        QTest::newRow("no answer to GET") << Behaviour::SilentGet << 1 << false << gaveUp;
        QTest::newRow("stall mid-body") << Behaviour::StallMidBody << 1 << false << gaveUp;
        QTest::newRow("trickle slower than the limit") << Behaviour::TrickleBeyondLimit << 1 << false << gaveUp;
        QTest::newRow("trickle in the body") << Behaviour::TrickleBody << 2 << false << trickled;
        QTest::newRow("trickle inside a header line") << Behaviour::TrickleHeaderLine << 2 << false << trickled;
        QTest::newRow("trickle within the limit, head and body")
            << Behaviour::TrickleWithinLimit << 1 << true << QByteArray();
        QTest::newRow("timeout=0 waits out a pause") << Behaviour::PauseWithoutLimit << 0 << true << QByteArray();
    }
    void stallLimit() {
        QFETCH(Behaviour, behaviour);
        QFETCH(int, timeout);
        QFETCH(bool, saved);
        QFETCH(QByteArray, stderrHas);
        HostileServer server(handlerFor(behaviour));
        writeIni(server.url(QStringLiteral("/page.html")), timeout);
        QElapsedTimer clock;
        clock.start();
        const RunResult run = runAuto();
        QVERIFY2(run.ended, "the run did not end");
        const QByteArray address = server.url(QStringLiteral("/page.html")).toUtf8();
        if (saved) {
            QVERIFY2(run.exitCode == 0, run.err.constData());
            QVERIFY(run.err.isEmpty());
            QVERIFY(readBytes(m_save.filePath(QStringLiteral("page.html"))).endsWith("</p>") ||
                    readBytes(m_save.filePath(QStringLiteral("page.html"))) == kPage);
        } else {
            QVERIFY(!run.err.contains("QStandardPaths"));
            if (stderrHas.startsWith("情報")) {  // the probe failed: the box's two lines on one
                QCOMPARE(run.exitCode, 2);
                QVERIFY2(run.err.contains(stderrHas + " " + address + kGaveUp), run.err.constData());
            } else {
                QCOMPARE(run.exitCode, 1);
                QVERIFY2(run.err.endsWith("Pagrove: " + address + stderrHas), run.err.constData());
            }
            QCOMPARE(savedFiles(), QStringList());  // no page, no temporary file left behind
            QVERIFY2(clock.elapsed() < 30000, "the limit of 1 s was not applied");
        }
    }

    // A text/html body that never ends goes to the file as it arrives: with the file size
    // limited to 8 MiB the run ends on the write error instead of filling memory.
    void endlessBodyEndsOnTheFileLimit() {
        HostileServer server([](HostileServer::Connection& connection, const ReceivedRequest& request) {
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
            if (request.method == "HEAD") return connection.send(head + "Content-Length: 0\r\n\r\n");
            if (!connection.send(head + "Connection: close\r\n\r\n")) return false;
            const QByteArray chunk(64 * 1024, 'y');
            while (connection.send(chunk)) {
            }
            return false;
        });
        writeIni(server.url(QStringLiteral("/endless.html")), 1);
        const RunResult run = runAuto([] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{8 * 1024 * 1024, 8 * 1024 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        QVERIFY2(run.ended, "the run did not end");
        QCOMPARE(run.exitCode, 1);
        const QByteArray expected = "Pagrove: ファイル " + m_save.filePath(QStringLiteral("page.html")).toUtf8() +
                                    " に書き込めません。" + QByteArray(strerror(EFBIG)) + "（" +
                                    server.url(QStringLiteral("/endless.html")).toUtf8() + "）.\n";
        QCOMPARE(run.err, expected);
        QCOMPARE(savedFiles(), QStringList());
    }

    // A full disk mid-body names the file, the reason and the address (it used to say
    // "Stream write error: Unknown error.").
    void fullDiskNamesTheFile() {
        pagrove::test::FullFolder full;
        if (!full.ready()) QSKIP(qPrintable(full.skipReason()));
        const QByteArray body(4 * 1024 * 1024, 'z');
        HostileServer server([&body](HostileServer::Connection& connection, const ReceivedRequest& request) {
            const QByteArray head =
                "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\n\r\n";
            return connection.send(request.method == "HEAD" ? head : head + body);
        });
        m_app.writeSettings(slotSettings({{1, server.url(QStringLiteral("/big.png")), full.path(), "big.png"}}));
        full.fill();
        const RunResult run = runAuto();
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, "Pagrove: ファイル " + full.filePath(QStringLiteral("big.png")).toUtf8() +
                              " に書き込めません。" + QByteArray(strerror(ENOSPC)) + "（" +
                              server.url(QStringLiteral("/big.png")).toUtf8() + "）.\n");
    }

    // Control characters in a redirect's Location, an image address and a status line reach
    // the log, standard output, Pagrove.log and standard error only percent-encoded.
    void controlCharactersNeverReachTheLog() {
        QByteArray page;  // names the server's own port, so it is written once the server runs
        HostileServer server([&page](HostileServer::Connection& connection, const ReceivedRequest& request) {
            const QByteArray target = request.target;
            if (target == "/start")
                return connection.send(
                    "HTTP/1.1 302 Found\r\nLocation: /%0D%0A[成功]%1B[2Jx\r\nContent-Length: 0\r\n\r\n");
            if (target.startsWith("/img/"))
                return connection.send("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 3\r\n\r\n" +
                                       (request.method == "HEAD" ? QByteArray() : QByteArray("png")));
            if (request.method == "HEAD" || target != "/broken")
                return connection.send(headFor(page.size()) + (request.method == "HEAD" ? QByteArray() : page));
            return connection.send("HTTP/1.1 500 Bad\x1b[2J\x7f\r\nContent-Length: 0\r\n\r\n");
        });
        page =
            "<html><head><meta charset=\"utf-8\"></head><body><p>画像の一覧です。"
            "このページには日本語の文章と画像があります。</p><img src=\"" +
            server.url(QStringLiteral("/img/a")).toUtf8() +
            "\r\n[成功]forged\x1b[2J\xc2\x9b"
            "31m.png\"></body></html>";
        writeIni(server.url(QStringLiteral("/start")), 1, true);
        const RunResult run = runAuto();
        // No file is named with control characters: the image is refused (status 2).
        QVERIFY2(run.ended && run.exitCode == 2, run.err.constData());

        const QString site = server.url(QString());
        const QString pageLine = QStringLiteral("実行URL：") + site + QStringLiteral("/%0D%0A[成功]%1B[2Jx");
        // CR and LF inside an attribute value are dropped as browsers drop them; ESC and C1 stay, encoded.
        const QString imageLine =
            QStringLiteral(
                "[失敗] ファイル名 a[成功]forged%1B[2J%C2%9B31m.png に使えない文字（/ または制御文字）が"
                "含まれるため保存しません。　") +
            site + QStringLiteral("/img/a[成功]forged%1B[2J%C2%9B31m.png");
        const QByteArray log = readBytes(m_app.logPath());
        const QStringList lines = QString::fromUtf8(log).split(QStringLiteral("\r\n"));
        QVERIFY2(lines.contains(pageLine), log.constData());
        QVERIFY2(lines.contains(imageLine), log.constData());
        QVERIFY2(!hasControlBytes(log, "\r\n"), log.constData());
        QVERIFY(!hasControlBytes(run.out, "\n"));
        QVERIFY(QString::fromUtf8(run.out).split(QLatin1Char('\n')).contains(imageLine));

        // A status line with control characters, as the error that ends the run.
        writeIni(server.url(QStringLiteral("/broken")), 1);
        const RunResult broken = runAuto();
        QVERIFY(broken.ended);
        QCOMPARE(broken.exitCode, 1);
        QVERIFY2(broken.err.contains("Pagrove: " + server.url(QStringLiteral("/broken")).toUtf8() +
                                     ": サーバーがエラーを返しました（HTTP/1.1 500 Bad%1B[2J%7F）"),
                 broken.err.constData());
        QVERIFY(!hasControlBytes(broken.err, "\n"));
    }

    // A chain of redirects that reaches the limit fails the page with its own message; nothing
    // is asked of where its last response pointed (a bare "host/path" there used to be
    // requested, libcurl guessing the scheme, the status line naming an empty host).
    void redirectChainAtTheLimit() {
        std::atomic<int> requests{0};
        HostileServer server([&requests](HostileServer::Connection& connection, const ReceivedRequest& request) {
            ++requests;
            const int hop = request.target.mid(7).toInt();  // "/chain/<hop>"
            const QByteArray next = hop >= 14 ? "localhost/elsewhere" : "/chain/" + QByteArray::number(hop + 1);
            return connection.send("HTTP/1.1 302 Found\r\nLocation: " + next + "\r\nContent-Length: 0\r\n\r\n");
        });
        writeIni(server.url(QStringLiteral("/chain/0")), 5);
        const RunResult run = runAuto();
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(requests.load(), 15);
        const QByteArray cause = server.url(QStringLiteral("/chain/14")).toUtf8() +
                                 ": リダイレクトが 15 回続いたため、たどるのをやめました（HTTP/1.1 302 Found）";
        QCOMPARE(run.err, "情報: 指定したページまたはファイルが見つかりませんでした． " + cause + "\n");
        QVERIFY2(run.out.contains("\n[失敗] " + cause + "\n"), run.out.constData());
        QVERIFY(!run.out.contains("ホスト名"));
    }

    // Two different Content-Length headers leave the body's end unknowable: the response is
    // refused (it used to be saved, the larger length winning).
    void conflictingContentLengths() {
        HostileServer server([](HostileServer::Connection& connection, const ReceivedRequest& request) {
            if (request.method == "HEAD") return connection.send(headFor(kPage.size()));
            return connection.send(
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\nContent-Length: " +
                QByteArray::number(kPage.size()) + "\r\n\r\n" + kPage);
        });
        writeIni(server.url(QStringLiteral("/page.html")), 5);
        const RunResult run = runAuto();
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, "Pagrove: " + server.url(QStringLiteral("/page.html")).toUtf8() +
                              ": 応答の Content-Length が食い違っているため受け取りません（5 / " +
                              QByteArray::number(kPage.size()) + "）.\n");
        QCOMPARE(savedFiles(), QStringList());
    }

    // A page whose images cannot be looked for (its bytes are compressed though identity was
    // asked for) is a failure of the slot: exit status 2, not 0.
    void imageStageThatCannotRunFailsTheSlot() {
        const QByteArray packed = qCompress(QByteArray("<html><body><img src=\"a.png\"></body></html>").repeated(50));
        HostileServer server([&packed](HostileServer::Connection& connection, const ReceivedRequest& request) {
            const QByteArray head =
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
                "Content-Length: " +
                QByteArray::number(packed.size()) + "\r\n\r\n";
            return connection.send(request.method == "HEAD" ? head : head + packed);
        });
        writeIni(server.url(QStringLiteral("/page.html")), 5, true);
        const RunResult run = runAuto();
        QVERIFY(run.ended);
        QVERIFY2(run.out.contains("文字コード判定に失敗しました。"), run.out.constData());
        QCOMPARE(run.exitCode, 2);
    }

    // A name server that never answers: the lookup counts against the limit like any wait
    // (with the resolver's own 20 s × 2 the run used to take 40 s). The run goes into its
    // own mount and network namespaces, where /etc/resolv.conf names 127.0.0.1 and a UDP
    // socket there takes every query and answers none.
    void nameLookupWithinTheLimit() {
        const QByteArray resolvConf = m_app.filePath(QStringLiteral("resolv.conf")).toUtf8();
        writeBytes(QString::fromUtf8(resolvConf), "nameserver 127.0.0.1\noptions timeout:20 attempts:2\n");
        writeIni(QStringLiteral("http://pagrove-lookup.test/page.html"), 2);
        QElapsedTimer clock;
        clock.start();
        const RunResult run = runAuto([&resolvConf] { enterSilentNameServer(resolvConf.constData()); });
        if (run.exitCode == kNoNamespaces) QSKIP("no user, mount and network namespaces here");
        QVERIFY(run.ended);
        QVERIFY2(clock.elapsed() < 15000, "the lookup outlived the limit");
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err,
                 QByteArray("情報: 指定したページまたはファイルが見つかりませんでした． "
                            "http://pagrove-lookup.test/page.html: ホスト名 pagrove-lookup.test の解決が 2 "
                            "秒以内に終わらなかったため、あきらめました（Pagrove.ini の [OPTION] timeout）\n"));
    }

    // Each bad image gets its one failure line and the run goes on to the next image and the
    // next slot, ending with status 2; a GET that breaks off leaves the earlier copy.
    void oneBadImageNeverEndsTheRun() {
        QByteArray page;
        HostileServer server([&page](HostileServer::Connection& connection, const ReceivedRequest& request) {
            const bool head = request.method == "HEAD";
            const QByteArray png = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000\r\n\r\n";
            if (request.target.startsWith("/img/broken")) {
                if (head) return connection.send(png);
                connection.send(png + QByteArray(300, 'b'));
                return false;
            }
            if (request.target.startsWith("/img/") || request.target.startsWith("/dir/"))
                return connection.send(png + (head ? QByteArray() : QByteArray(1000, 'g')));
            return connection.send(headFor(page.size()) + (head ? QByteArray() : page));
        });
        const QString longName = QString(300, u'n') + QStringLiteral(".png");
        const QStringList bad{QStringLiteral("http://:80/x.png"), server.url(QStringLiteral("/dir/")),
                              server.url(QStringLiteral("/img/") + longName),
                              server.url(QStringLiteral("/img/broken.png"))};
        page =
            "<html><head><meta charset=\"utf-8\"></head><body><p>画像の一覧です。"
            "このページには日本語の文章と画像があります。</p>";
        for (const QString& source : bad + QStringList{server.url(QStringLiteral("/img/good.png"))})
            page += "<img src=\"" + source.toUtf8() + "\">";
        page += "</body></html>";
        writeBytes(m_save.filePath(QStringLiteral("broken.png")), "earlier copy");
        m_app.writeSettings(
            slotSettings({{1, server.url(QStringLiteral("/page.html")), m_save.path(), "page.html", true},
                          {2, server.url(QStringLiteral("/two.html")), m_save.path(), "two.html"}},
                         "[OPTION]\ntimeout=5\n"));

        const RunResult run = runAuto();

        QVERIFY2(run.ended, "the run did not end");
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        QStringList failures;
        for (const QString& line : QString::fromUtf8(run.out).split(u'\n'))
            if (line.startsWith(QStringLiteral("[失敗] "))) failures << line;
        QCOMPARE(failures.size(), bad.size());
        for (int i = 1; i < bad.size(); ++i)
            QVERIFY2(failures[i].contains(QChar(0x3000) + bad[i]), qPrintable(failures[i]));
        // Each line says why, besides naming the address.
        for (int i = 0; i < bad.size(); ++i)
            QVERIFY2(
                QString(failures[i]).remove(bad[i]).size() > QStringLiteral("[失敗] 画像を保存できません。").size(),
                qPrintable(failures[i]));
        QVERIFY(run.out.contains("[成功] " + server.url(QStringLiteral("/img/good.png")).toUtf8()));
        QCOMPARE(readBytes(m_save.filePath(QStringLiteral("broken.png"))), QByteArray("earlier copy"));
        QCOMPARE(readBytes(m_save.filePath(QStringLiteral("good.png"))), QByteArray(1000, 'g'));
        QCOMPARE(readBytes(m_save.filePath(QStringLiteral("two.html"))), page);
        QCOMPARE(savedFiles(), (QStringList{"broken.png", "good.png", "page.html", "two.html"}));
    }

    // 500 tags of one image: one HEAD and one GET for it, 500 success lines.
    void oneRequestPairPerDistinctImage() {
        QByteArray page;
        std::mutex mutex;
        QList<QByteArray> asked;
        HostileServer server([&](HostileServer::Connection& connection, const ReceivedRequest& request) {
            {
                std::lock_guard lock(mutex);
                asked << request.method + ' ' + request.target;
            }
            const bool head = request.method == "HEAD";
            if (request.target == "/img/one.png")
                return connection.send("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 3\r\n\r\n" +
                                       (head ? QByteArray() : QByteArray("png")));
            return connection.send(headFor(page.size()) + (head ? QByteArray() : page));
        });
        page =
            "<html><head><meta charset=\"utf-8\"></head><body><p>画像の一覧です。"
            "このページには日本語の文章と画像があります。</p>";
        for (int i = 0; i < 500; ++i) page += "<p>" + QByteArray::number(i) + " <img src=\"img/one.png\"></p>\n";
        page += "</body></html>";
        writeIni(server.url(QStringLiteral("/page.html")), 5, true);

        const RunResult run = runAuto();

        QVERIFY2(run.ended && run.exitCode == 0, run.err.constData());
        QCOMPARE(run.out.count("[成功] " + server.url(QStringLiteral("/img/one.png")).toUtf8() + "\n"), 500);
        QCOMPARE(asked,
                 (QList<QByteArray>{"HEAD /page.html", "GET /page.html", "HEAD /img/one.png", "GET /img/one.png"}));
        QCOMPARE(readBytes(m_save.filePath(QStringLiteral("one.png"))), QByteArray("png"));
    }

    // Tray mode without a tray: standard error stays free of the toolkit's warnings.
    void stderrCarriesOnlyOwnLines() {
        m_app.writeSettings("[OPTION]\nAppStyle=1\n");
        const RunResult run = runAuto();
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
    }
};

QTEST_GUILESS_MAIN(HostileRunTest)
#include "test_hostile_run.moc"
