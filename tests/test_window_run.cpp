// The window during a run: it goes on painting and taking timers while a transfer waits, the
// controls that could change the run are disabled, and closing it stops the run with the
// earlier copy of the file kept.
#include <chrono>
#include <future>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "shell/app_paths.h"
#include "tests/support/script_server.h"
#include "tests/support/test_env.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

using namespace pagrove;
using pagrove::test::httpHead;
using pagrove::test::httpResponse;
using pagrove::test::named;
using pagrove::test::readBytes;
using pagrove::test::ReceivedRequest;
using pagrove::test::Reply;
using pagrove::test::ScriptServer;
using pagrove::test::writeBytes;

class WindowRunTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_app;
    QTemporaryDir m_save;
    QList<ShownMessage> m_messages;

    void setSlot(MainWindow& w, const QString& address) {
        w.mainSwitch(1)->click();
        w.urlField(1)->setText(address);
        w.saveFolderField(1)->setText(m_save.path());
        w.fileNameField(1)->setText(QStringLiteral("page.html"));
    }

private slots:
    void init() {
        setExecutableFolderOverride(m_app.path());
        QDir(m_save.path()).removeRecursively();
        QDir().mkpath(m_save.path());
        m_messages.clear();
        setMessageSink([this](const ShownMessage& m) { m_messages.append(m); });
    }
    void cleanup() {
        setMessageSink(nullptr);
        setExecutableFolderOverride(QString());
    }

    // The server holds the page's body until a timer on the window's thread lets it go: the
    // run can only end if the event loop turns while the transfer waits.
    void eventLoopTurnsWhileATransferWaits() {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        ScriptServer server;
        server.setHandler([released](const ReceivedRequest& r) {
            if (r.method == "HEAD") return Reply{httpHead("HTTP/1.1 200 OK", {}, 4)};
            released.wait_for(std::chrono::seconds(20));
            return Reply{httpResponse("HTTP/1.1 200 OK", {}, "page")};
        });
        MainWindow w;
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        setSlot(w, server.url(QStringLiteral("/page.html")));

        int ticks = 0;
        QStringList enabledDuringRun;
        QTimer timer;
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [&] {
            if (++ticks == 5) release.set_value();
            for (const char* name : {"BitBtn1", "Button2", "Button3", "Button1", "CheckBox1", "Edit1", "Button100"})
                if (named<QWidget>(w, name)->isEnabled()) enabledDuringRun << QLatin1String(name);
            if (!QApplication::overrideCursor()) enabledDuringRun << QStringLiteral("no wait cursor");
        });
        timer.start();
        w.runDownloads();
        timer.stop();

        QVERIFY(ticks >= 5);
        enabledDuringRun.removeDuplicates();
        QCOMPARE(enabledDuringRun, QStringList());
        QCOMPARE(readBytes(m_save.filePath(QStringLiteral("page.html"))), QByteArray("page"));
        QVERIFY(w.logLines().contains(QStringLiteral("ServerResponseCode:200")));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(named<QPushButton>(w, "BitBtn1")->isEnabled());
        QVERIFY(w.urlField(1)->isEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        if (ticks < 5) release.set_value();
    }

    // Closed while the body is under way: the run stops without a message, the earlier copy of
    // the page stays (no partial file, no temporary one), then the window closes.
    void closingDuringARunStopsIt() {
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) {
            if (r.method == "HEAD") return Reply{httpHead("HTTP/1.1 200 OK", {}, 100000)};
            // The head and a first part of the body; the rest never comes.
            return Reply{httpHead("HTTP/1.1 200 OK", {}, 100000) + QByteArray(1000, 'x')};
        });
        writeBytes(m_save.filePath(QStringLiteral("page.html")), "earlier copy");
        MainWindow w;
        QVERIFY(w.start({QStringLiteral("pagrove")}));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        setSlot(w, server.url(QStringLiteral("/page.html")));
        QTimer::singleShot(300, &w, [&w] { w.close(); });

        QElapsedTimer took;
        took.start();
        w.runDownloads();
        QVERIFY(took.elapsed() < 10000);  // not the stall limit's 120 s

        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(readBytes(m_save.filePath(QStringLiteral("page.html"))), QByteArray("earlier copy"));
        QCOMPARE(QDir(m_save.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"page.html"});
        QVERIFY(m_messages.isEmpty());
        QVERIFY(QFile::exists(settingsFilePath()));  // closed the usual way, settings saved
    }
};

QTEST_MAIN(WindowRunTest)
#include "test_window_run.moc"
