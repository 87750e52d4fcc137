// https in the client, against nginx speaking TLS on loopback with certificates from an
// authority the test makes itself.
#include <functional>
#include <memory>

#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "engine/common/error.h"
#include "engine/net/curl_global.h"
#include "engine/net/http_client.h"
#include "tests/support/error_of.h"
#include "tests/support/test_env.h"
#include "tests/support/tls_sites.h"

using namespace pagrove;
using namespace pagrove::test;

// One site folder and one set of servers are shared by the slots, while each test slot makes its
// own HttpClient, so neither a kept connection nor the https switch carries over to the next test.
// C++ destroys members in reverse order, so m_sites goes before the folder it was given and before
// m_curl.
class HttpsClientTest : public QObject {
    Q_OBJECT
    CurlGlobal m_curl;
    QTemporaryDir m_site;
    // Null until initTestCase has run. The data functions dereference it too, which works because
    // Qt Test calls initTestCase before them.
    std::unique_ptr<TlsSites> m_sites;

    // Expected bodies are read back from the folder the servers were given, so a download is
    // compared with the file itself.
    QByteArray served(const QString& name) const { return readBytes(m_site.filePath(name)); }

private slots:
    void initTestCase() {
        writeBytes(m_site.filePath(QStringLiteral("index.html")), "<html><body><img src=\"pic.png\"></body></html>\n");
        QByteArray picture(300000, '\0');
        // i * 31 alone repeats after 256 bytes, so the pattern shifts by one every 977: byte 977
        // is (30287 + 1) & 0xFF = 80, where it would be 79 without the shift. At 300000 bytes the
        // picture cannot fit in one TLS record, which holds at most 16384, so a body that arrives
        // in many pieces is tested.
        for (qsizetype i = 0; i < picture.size(); ++i) picture[i] = char((i * 31 + i / 977) & 0xFF);
        writeBytes(m_site.filePath(QStringLiteral("pic.png")), picture);

        m_sites = std::make_unique<TlsSites>(m_site.path(),
                                             QStringList{"good", "wrong host", "expired", "unknown CA", "self-signed"});
        QVERIFY2(m_sites->isValid(), qPrintable(m_sites->errorText()));
        // This is process-wide, so later slots inherit it; without it the "good" site would be
        // refused as in the "system store" row. CURL_CA_BUNDLE is cleared next because a value
        // from the caller's shell would take precedence.
        qputenv("SSL_CERT_FILE", m_sites->authorityFile().toUtf8());
        qunsetenv("CURL_CA_BUNDLE");
    }

    // Same status lines as over http: no new ones for the handshake.
    void pageAndImageOverHttps() {
        HttpClient client;
        client.setHttpsEnabled(true);
        QStringList events;
        client.statusChanged = [&](const QString& text) { events << text; };

        client.head(m_sites->tls("good") + QStringLiteral("/index.html"));
        QCOMPARE(client.responseCode(), 200);
        QCOMPARE(client.url(), m_sites->tls("good") + QStringLiteral("/index.html"));
        QCOMPARE(events, (QStringList{"127.0.0.1 と接続中。", "接続。"}));

        for (const QString& name : {QStringLiteral("index.html"), QStringLiteral("pic.png")}) {
            QBuffer body;
            body.open(QIODevice::WriteOnly);
            client.get(m_sites->tls("good") + QLatin1Char('/') + name, body);
            QCOMPARE(body.data(), served(name));
        }
        client.disconnect();
        // One HEAD and two downloads leave a single connecting pair in the list, so the connection
        // opened by head() has to be kept and used again. A reconnect for either file would add
        // lines and fail here.
        QVERIFY2(events == (QStringList{"127.0.0.1 と接続中。", "接続。", "切断中。", "切断されました。"}),
                 qPrintable(events.join(" / ")));
    }

    void redirectsBetweenSchemes_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("finalAddress");
        const QString image = QStringLiteral("/pic.png");
        QTest::newRow("http to https, 302") << m_sites->toHttps("good", image) << m_sites->tls("good") + image;
        QTest::newRow("http to https, 301")
            << m_sites->toHttps("good", image, "/to-https-301") << m_sites->tls("good") + image;
        QTest::newRow("https to http")
            << m_sites->tls("good") + QStringLiteral("/to-http?port=%1&path=%2").arg(m_sites->plain().port()).arg(image)
            << m_sites->plain().baseUrl() + image;
    }
    void redirectsBetweenSchemes() {
        QFETCH(QString, address);
        QFETCH(QString, finalAddress);
        HttpClient client;
        client.setHttpsEnabled(true);
        // Both requests start from the first address; 200 together with the final address shows
        // that the redirect was followed and url() moved with it. GET is checked as well because a
        // redirect's own body must not end up in front of the picture's bytes.
        client.head(address);
        QCOMPARE(client.responseCode(), 200);
        QCOMPARE(client.url(), finalAddress);
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        client.get(address, body);
        QCOMPARE(client.url(), finalAddress);
        QCOMPARE(body.data(), served(QStringLiteral("pic.png")));
    }

    void refusedCertificates_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("responseCode");
        QTest::addColumn<QString>("message");
        const QString page = QStringLiteral("/index.html");
        // kinds and reasons are parallel lists, so a new kind needs its message at the same
        // position. Each message stops at the opening parenthesis, which leaves the detail inside
        // it out of the comparison.
        const QStringList kinds{"wrong host", "expired", "unknown CA", "self-signed"};
        const QStringList reasons{": 127.0.0.1 の証明書を拒否しました：別のホスト名に発行されたものです（",
                                  ": 127.0.0.1 の証明書を拒否しました：有効期限が切れています（",
                                  ": 127.0.0.1 の証明書を拒否しました：発行した認証局が不明です（",
                                  ": 127.0.0.1 の証明書を拒否しました：自己署名の証明書です（"};
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            QTest::newRow(qPrintable(kinds[i])) << m_sites->tls(kinds[i]) + page << -1 << reasons[i];
            // The code tells how far the request got. A direct address fails in the handshake
            // before there is a response, hence -1; here the redirect has already been answered
            // with 302, and that stays as the last code when the second connection is refused.
            QTest::newRow(qPrintable(kinds[i] + QStringLiteral(" after a redirect")))
                << m_sites->toHttps(kinds[i], page) << 302 << reasons[i];
        }
        // An https address with the plain server's port: what comes back is not TLS, so the
        // handshake itself fails and must be reported in other words than a refused certificate.
        QTest::newRow("handshake with a plain server")
            << QStringLiteral("https://127.0.0.1:%1/index.html").arg(m_sites->plain().port()) << -1
            << QStringLiteral(": 127.0.0.1 との TLS ハンドシェイクに失敗しました（");
    }
    void refusedCertificates() {
        QFETCH(QString, address);
        QFETCH(int, responseCode);
        QFETCH(QString, message);
        HttpClient client;
        client.setHttpsEnabled(true);
        QString error = errorOf([&] { client.head(address); });
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(client.responseCode(), responseCode);

        QBuffer body;
        body.open(QIODevice::WriteOnly);
        error = errorOf([&] { client.get(address, body); });
        QVERIFY2(error.contains(message), qPrintable(error));
        // This holds for the redirect rows too: nothing of the 302 response may reach the caller's
        // buffer when the target is refused.
        QVERIFY(body.data().isEmpty());
    }

    void switchedOff_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("good certificate") << m_sites->tls("good") + QStringLiteral("/index.html");
        QTest::newRow("expired certificate") << m_sites->tls("expired") + QStringLiteral("/index.html");
        // URL schemes ignore case, so HTTPS has to meet the same switch as https; a case-sensitive
        // comparison would miss it.
        QTest::newRow("upper-case scheme")
            << m_sites->tls("good").replace(QStringLiteral("https"), QStringLiteral("HTTPS")) +
                   QStringLiteral("/index.html");
        QTest::newRow("redirect to https") << m_sites->toHttps("good", QStringLiteral("/index.html"), "/to-https-301");
    }
    void switchedOff() {
        QFETCH(QString, address);
        // Off is tested twice: as the state of a new client, and as the state after switching on
        // and off again.
        for (const bool setOff : {false, true}) {
            HttpClient client;
            if (setOff) {
                client.setHttpsEnabled(true);
                client.setHttpsEnabled(false);
            }
            // The address refused: the slot's, or where its redirect leads.
            const QString refused = QStringLiteral(
                ": IOHandler 値が無効です（https は設定で無効になっています。Pagrove.ini の [OPTION] で https=1 "
                "にすると有効になります）");
            // The start is compared without case for the upper-case row and stops before the port.
            // For the redirect row it also proves that the error names the https target, not the
            // http address the request began with.
            const auto isRefusal = [&](const QString& error) {
                return error.startsWith(QStringLiteral("https://127.0.0.1:"), Qt::CaseInsensitive) &&
                       error.endsWith(refused);
            };
            QString error = errorOf([&] { client.head(address); });
            QVERIFY2(isRefusal(error), qPrintable(error));
            QBuffer body;
            body.open(QIODevice::WriteOnly);
            error = errorOf([&] { client.get(address, body); });
            QVERIFY2(isRefusal(error), qPrintable(error));
            QVERIFY(body.data().isEmpty());
            client.head(m_sites->plain().baseUrl() + QStringLiteral("/index.html"));  // plain http goes on as before
            QCOMPARE(client.responseCode(), 200);
        }
    }

    // CURL_CA_BUNDLE wins over SSL_CERT_FILE; without either the system's store is used, which
    // knows nothing of the test's authority.
    void trustStoreFromEnvironment_data() {
        QTest::addColumn<QByteArray>("caBundle");
        QTest::addColumn<QByteArray>("certFile");
        QTest::addColumn<bool>("trusted");
        const QByteArray ours = m_sites->authorityFile().toUtf8();
        const QByteArray stranger = m_sites->strangerAuthorityFile().toUtf8();
        QTest::newRow("SSL_CERT_FILE") << QByteArray() << ours << true;
        QTest::newRow("CURL_CA_BUNDLE") << ours << QByteArray() << true;
        // This row and the next set both variables to different files. The first shows that
        // CURL_CA_BUNDLE is the one consulted, the second that SSL_CERT_FILE is not tried as a
        // fallback when that store lacks the issuer.
        QTest::newRow("CURL_CA_BUNDLE first") << ours << stranger << true;
        QTest::newRow("CURL_CA_BUNDLE other") << stranger << ours << false;
        QTest::newRow("system store") << QByteArray() << QByteArray() << false;
    }
    void trustStoreFromEnvironment() {
        QFETCH(QByteArray, caBundle);
        QFETCH(QByteArray, certFile);
        QFETCH(bool, trusted);
        const ScopedEnv bundle("CURL_CA_BUNDLE", caBundle);
        const ScopedEnv file("SSL_CERT_FILE", certFile);
        HttpClient client;
        client.setHttpsEnabled(true);
        const QString error = errorOf([&] { client.head(m_sites->tls("good") + QStringLiteral("/index.html")); });
        if (trusted)
            QCOMPARE(error, QString());
        else
            QVERIFY2(error.contains(QStringLiteral(": 127.0.0.1 の証明書を拒否しました：発行した認証局が不明です（")),
                     qPrintable(error));
    }

    // A trust store that is no regular, readable, non-empty file fails every https request at
    // once, naming the variable and the file (a FIFO used to hold the request forever); plain
    // http goes on.
    void unusableTrustStore_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << QByteArray("CURL_CA_BUNDLE") << "fifo"
                              << "通常のファイルではありません";
        QTest::newRow("folder") << QByteArray("SSL_CERT_FILE") << "folder"
                                << "フォルダです";
        QTest::newRow("device") << QByteArray("CURL_CA_BUNDLE") << "/dev/zero"
                                << "通常のファイルではありません";
        QTest::newRow("empty") << QByteArray("SSL_CERT_FILE") << "empty"
                               << "空のファイルです";
        QTest::newRow("missing") << QByteArray("CURL_CA_BUNDLE") << "missing"
                                 << "読めません（No such file or directory）";
    }
    void unusableTrustStore() {
        QFETCH(QByteArray, variable);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        // A kind with a leading slash is used as it stands; the others become names inside a fresh
        // folder, where the lines below create them. "missing" matches none of those lines, so its
        // path stays absent.
        QString path = kind.startsWith(QLatin1Char('/')) ? kind : folder.filePath(kind);
        if (kind == QStringLiteral("fifo")) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == QStringLiteral("folder")) QVERIFY(QDir().mkpath(path));
        if (kind == QStringLiteral("empty")) writeBytes(path, QByteArray());
        const ScopedEnv bundle("CURL_CA_BUNDLE", variable == "CURL_CA_BUNDLE" ? path.toUtf8() : QByteArray());
        const ScopedEnv file("SSL_CERT_FILE", variable == "SSL_CERT_FILE" ? path.toUtf8() : QByteArray());
        HttpClient client;
        client.setStallTimeout(30);
        client.setHttpsEnabled(true);
        QElapsedTimer clock;
        clock.start();
        const QString address = m_sites->tls("good") + QStringLiteral("/index.html");
        // The whole message is compared. The three-argument arg() fills its places in a single
        // pass, so a percent sign in the path would not be taken for a place.
        QCOMPARE(errorOf([&] { client.head(address); }),
                 address + QStringLiteral(": 環境変数 %1 が指す %2 は証明書ストアとして使えません：%3")
                               .arg(QString::fromLatin1(variable), path, reason));
        // Waiting on the FIFO or reading /dev/zero without end would run past this limit, so the
        // refusal has to come before the store is read.
        QVERIFY(clock.elapsed() < 5000);
        client.head(m_sites->plain().baseUrl() + QStringLiteral("/index.html"));
        QCOMPARE(client.responseCode(), 200);
    }
};

QTEST_MAIN(HttpsClientTest)
#include "test_https_client.moc"
