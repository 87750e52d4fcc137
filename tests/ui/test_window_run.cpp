// What the window shows of a run: it goes on painting and taking timers while a transfer waits,
// the controls that could change the run are disabled, closing it stops the run with the
// earlier copy of the file kept; the bars, the stage label, the wait cursor, the log and its
// file, and the boxes a run shows. The stages themselves are tested on the engine alone
// (test_page_download, test_image_download).
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "engine/net/curl_global.h"
#include "engine/net/http_client.h"
#include "engine/run/batch_run.h"
#include "shell/app_paths.h"
#include "tests/support/script_server.h"
#include "tests/support/test_env.h"
#include "tests/support/window_sandbox.h"
#include "ui/main_window.h"

using namespace pagrove;
using namespace pagrove::test;

namespace {

const QString kNotFound = "指定したページまたはファイルが見つかりませんでした．";
const QString kSummaryRule = "------------------結果-------------------------------------------------------";
const QByteArray kOk = "HTTP/1.1 200 OK";

// HEAD and GET of a page answered with 200 and the body.
Reply servePage(const ReceivedRequest& request, const QByteArray& body) {
    const QList<QByteArray> headers{"Content-Type: text/html"};
    if (request.method == "HEAD") return {httpHead(kOk, headers, body.size())};
    return {httpResponse(kOk, headers, body)};
}

}  // namespace

class WindowRunTest : public QObject {
    Q_OBJECT
    CurlGlobal m_curl;
    QTemporaryDir m_save;  // the slots' save folder
    std::unique_ptr<WindowSandbox> m_box;
    MainWindow* m_window = nullptr;  // the sandbox's

    QString saved(const QString& name) const { return m_save.filePath(name); }
    QStringList saveFolderEntries() const { return folderEntries(m_save.path()); }

    // Switches the slot's row on as the user does and fills it in.
    void setSlot(int num, const QString& url, const QString& folder = QString(),
                 const QString& fileName = QStringLiteral("page.html"), bool images = false) {
        if (!m_window->mainSwitch(num)->isChecked()) m_window->mainSwitch(num)->click();
        m_window->urlField(num)->setText(url);
        m_window->saveFolderField(num)->setText(folder.isNull() ? m_save.path() : folder);
        m_window->fileNameField(num)->setText(fileName);
        m_window->imageSwitch(num)->setChecked(images);
    }

    bool barsFull() const {
        return named<QProgressBar>(*m_window, "ProgressBar1")->value() ==
                   named<QProgressBar>(*m_window, "ProgressBar1")->maximum() &&
               named<QProgressBar>(*m_window, "ProgressBar2")->value() ==
                   named<QProgressBar>(*m_window, "ProgressBar2")->maximum();
    }

private slots:
    void init() {
        QDir(m_save.path()).removeRecursively();
        QDir().mkpath(m_save.path());
        m_box = std::make_unique<WindowSandbox>();
        m_window = &m_box->newWindow();
        QVERIFY(startOnScreen(*m_window));
    }
    void cleanup() { m_box.reset(); }

    // The server holds the page's body until a timer on the window's thread lets it go: the
    // run can only end if the event loop turns while the transfer waits.
    void eventLoopTurnsWhileATransferWaits() {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> bodyHeld = false;  // the run is under way: its GET waits for the release
        ScriptServer server;
        server.setHandler([released, &bodyHeld](const ReceivedRequest& r) {
            if (r.method == "HEAD") return Reply{httpHead("HTTP/1.1 200 OK", {}, 4)};
            bodyHeld = true;
            released.wait_for(std::chrono::seconds(20));
            return Reply{httpResponse("HTTP/1.1 200 OK", {}, "page")};
        });
        MainWindow& w = *m_window;
        setSlot(1, server.url(QStringLiteral("/page.html")));

        // Looked at only while the body is held: before, the run's start may still be on its
        // way to the window, and after the release its end.
        int ticks = 0;
        QStringList enabledDuringRun;
        QTimer timer;
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [&] {
            if (!bodyHeld || ticks == 5) return;
            for (const char* name : {"Button2", "Button3", "Button1", "CheckBox1", "Edit1", "Button100"})
                if (named<QWidget>(w, name)->isEnabled()) enabledDuringRun << QLatin1String(name);
            // The download button stays, to stop the run.
            if (named<QPushButton>(w, "BitBtn1")->text() != QStringLiteral("中止"))
                enabledDuringRun << "BitBtn1's text";
            if (!named<QWidget>(w, "BitBtn1")->isEnabled()) enabledDuringRun << "BitBtn1 disabled";
            if (!QApplication::overrideCursor()) enabledDuringRun << QStringLiteral("no wait cursor");
            if (++ticks == 5) release.set_value();
        });
        timer.start();
        w.runDownloads();
        timer.stop();

        QCOMPARE(ticks, 5);
        enabledDuringRun.removeDuplicates();
        QCOMPARE(enabledDuringRun, QStringList());
        QCOMPARE(readBytes(m_save.filePath(QStringLiteral("page.html"))), QByteArray("page"));
        QVERIFY(w.logLines().contains(QStringLiteral("ServerResponseCode:200")));
        QVERIFY(m_box->messages.isEmpty());
        QVERIFY(named<QPushButton>(w, "BitBtn1")->isEnabled());
        QVERIFY(w.urlField(1)->isEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        if (ticks < 5) release.set_value();
    }

    // Slot 1 saved, slot 2's body under way and held, slot 3 waiting: what stops the run acts
    // once slot 2's GET is held. Slot 2 keeps its earlier copy, no part file stays, slot 3 is
    // never asked for; the log file is written, saying where the run stopped.
    void runUntilStopped(const std::function<void()>& stop) {
        std::atomic<bool> bodyHeld = false;
        ScriptServer server;
        server.setHandler([&bodyHeld](const ReceivedRequest& r) {
            if (r.method == "HEAD") return Reply{httpHead("HTTP/1.1 200 OK", {}, 100000)};
            if (r.target != "/two.html") return Reply{httpResponse("HTTP/1.1 200 OK", {}, "page")};
            bodyHeld = true;
            return Reply{httpHead("HTTP/1.1 200 OK", {}, 100000) + QByteArray(1000, 'x')};  // the rest never comes
        });
        writeBytes(saved("two.html"), "earlier copy");
        setSlot(1, server.url("/one.html"), m_save.path(), "one.html");
        setSlot(2, server.url("/two.html"), m_save.path(), "two.html");
        setSlot(3, server.url("/three.html"), m_save.path(), "three.html");
        m_window->setLogToFile(true);
        QTimer timer;
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [&] {
            if (!bodyHeld) return;
            timer.stop();
            stop();
        });
        timer.start();

        QElapsedTimer took;
        took.start();
        m_window->runDownloads();
        QVERIFY(took.elapsed() < 10000);  // not the stall limit's 120 s

        QCOMPARE(readBytes(saved("two.html")), QByteArray("earlier copy"));
        QCOMPARE(QDir(m_save.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"one.html", "two.html"}));
        QVERIFY(!requestLines(server).contains("HEAD /three.html"));
        const QStringList logFile = QString::fromUtf8(readBytes(m_box->logPath())).split("\r\n");
        QCOMPARE(logFile.mid(logFile.indexOf(kSummaryRule) + 1),
                 (QStringList{"[1] ページ保存", "[2] 中止しました", "中止：保存 1 件、失敗 0 件", ""}));
        QCOMPARE(named<QLabel>(*m_window, "Label42")->text(), QStringLiteral("中止：保存 1 件、失敗 0 件"));
        QVERIFY(m_box->messages.isEmpty());
    }

    // During a run the download button reads 中止: a click, Return or Space on it stops the
    // run; afterwards it reads ダウンロード again and starts the next one.
    void downloadButtonStopsTheRun_data() {
        QTest::addColumn<int>("key");  // 0: a click
        QTest::newRow("click") << 0;
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void downloadButtonStopsTheRun() {
        QFETCH(int, key);
        auto* button = named<QPushButton>(*m_window, "BitBtn1");
        QString textDuringRun;
        runUntilStopped([&] {
            textDuringRun = button->text();
            if (key == 0) {
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                button->setFocus();
                QTest::keyClick(button, Qt::Key(key));
            }
        });
        QCOMPARE(textDuringRun, QStringLiteral("中止"));
        QCOMPARE(button->text(), QStringLiteral("ダウンロード"));
        QVERIFY(button->isEnabled());
        QVERIFY(!m_window->isRunning());
        QVERIFY(m_window->isVisible());
    }

    // Closing the window during a run asks first. OK stops the run as the button does, then
    // the window closes the usual way (settings saved); キャンセル lets the run go on.
    void closingDuringARunAsksFirst() {
        MainWindow& w = *m_window;
        runUntilStopped([&] { w.close(); });
        QCOMPARE(m_box->questions.size(), 1);
        QCOMPARE(m_box->questions[0].title, QStringLiteral("確認"));
        QCOMPARE(m_box->questions[0].text, QStringLiteral("実行中です。中止して終了しますか？"));
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(QFile::exists(settingsFilePath()));
    }
    void closingCancelledLetsTheRunGoOn() {
        ScriptServer server;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> bodyHeld = false;
        server.setHandler([released, &bodyHeld](const ReceivedRequest& r) {
            if (r.method == "HEAD") return Reply{httpHead("HTTP/1.1 200 OK", {}, 4)};
            bodyHeld = true;
            released.wait_for(std::chrono::seconds(20));
            return Reply{httpResponse("HTTP/1.1 200 OK", {}, "page")};
        });
        MainWindow& w = *m_window;
        setSlot(1, server.url(QStringLiteral("/page.html")));
        m_box->answer = false;
        QTimer timer;
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [&] {
            if (!bodyHeld) return;
            timer.stop();
            w.close();
            release.set_value();
        });
        timer.start();

        w.runDownloads();

        QCOMPARE(m_box->questions.size(), 1);
        QCOMPARE(readBytes(saved("page.html")), QByteArray("page"));
        QCOMPARE(named<QLabel>(w, "Label42")->text(), QStringLiteral("完了：保存 1 件、失敗 0 件"));
        QTest::qWait(50);
        QVERIFY(w.isVisible());
        QVERIFY(!QFile::exists(settingsFilePath()));
    }

    // Slot 10 is read from its own fields.
    void slot10FromItsOwnFields() {
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "ten"); });
        m_window->mainSwitch(10)->click();
        named<QLineEdit>(*m_window, "Edit28")->setText(server.url("/ten.html"));
        named<QLineEdit>(*m_window, "Edit29")->setText(m_save.path());
        named<QLineEdit>(*m_window, "Edit30")->setText("ten.html");

        m_window->runDownloads();

        QVERIFY(m_window->logLines().contains("[ 10 ]を処理"));
        QCOMPARE(readBytes(saved("ten.html")), QByteArray("ten"));
        QCOMPARE(m_box->messages.size(), 0);
    }

    // The boxes of the stages reach the window's box with the title of their kind: a refused
    // slot's error, a page that was not found's information.
    void stageBoxesWithTheirTitles() {
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) {
            if (r.target == "/gone") return Reply{httpHead("HTTP/1.1 404 Not Found", {}, 0)};
            return servePage(r, "page");
        });
        setSlot(1, server.url("/page"), m_save.filePath("missing"));
        setSlot(2, server.url("/gone"));
        // Typed without its scheme: this slot fails, the next one is saved.
        setSlot(3, "127.0.0.1:" + QString::number(server.port()) + "/a.html", m_save.path(), "three.html");
        setSlot(4, server.url("/page"), m_save.path(), "four.html");

        m_window->runDownloads();

        QCOMPARE(m_box->messages.size(), 3);
        QCOMPARE(m_box->messages[0].title, QStringLiteral("エラー"));
        QCOMPARE(m_box->messages[0].text, "保存フォルダが見つかりません。\r\n[1] " + m_save.filePath("missing"));
        QCOMPARE(m_box->messages[0].kind, MessageKind::Error);
        QCOMPARE(m_box->messages[1].title, QStringLiteral("情報"));
        QVERIFY2(m_box->messages[1].text.startsWith(kNotFound + "\r\n"), qPrintable(m_box->messages[1].text));
        QCOMPARE(m_box->messages[1].kind, MessageKind::Information);
        QCOMPARE(m_box->messages[2].title, QStringLiteral("エラー"));
        QCOMPARE(m_box->messages[2].text,
                 "http:// または https:// で始まるアドレスを入力してください\r\n[3] 127.0.0.1:" +
                     QString::number(server.port()) + "/a.html");
        QCOMPARE(readBytes(m_save.filePath("four.html")), QByteArray("page"));
        // How it ended, in the log and on the stage label.
        const QStringList log = m_window->logLines();
        const QStringList summary{"[1] 保存フォルダが見つかりません",
                                  "[2] 指定したページまたはファイルが見つかりませんでした",
                                  "[3] http:// または https:// で始まるアドレスを入力してください", "[4] ページ保存",
                                  "完了：保存 1 件、失敗 3 件"};
        QCOMPARE(log.mid(log.indexOf(kSummaryRule) + 1, summary.size()), summary);
        QCOMPARE(named<QLabel>(*m_window, "Label42")->text(), summary.last());
        // Whole on the window, left of the bar it belongs to.
        const QRect label = named<QLabel>(*m_window, "Label42")->geometry();
        QVERIFY2(label.left() >= 0, qPrintable(QString::number(label.left())));
        QVERIFY(label.right() < named<QProgressBar>(*m_window, "ProgressBar1")->geometry().left());
        QVERIFY(named<QPlainTextEdit>(*m_window, "Memo1")->toPlainText().contains(summary.join(u'\n')));
    }

    // The log file holds the run up to its last slot, CR LF after every line, UTF-8 without a
    // mark; the clean-up's disconnect lines follow in the window only. A second run replaces it.
    void runWritesLogFile() {
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "ページ"); });
        writeBytes(m_box->logPath(), "an older run\r\n");
        m_window->setLogToFile(true);
        setSlot(1, server.url("/one"), m_save.path(), "one.html");
        setSlot(4, server.url("/four"), m_save.path(), "four.html");
        m_window->appendLog("left from before");

        m_window->runDownloads();

        QStringList lines = m_window->logLines();
        QVERIFY(!lines.contains("left from before"));
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"切断中。", "切断されました。"}));
        lines.resize(lines.size() - 2);
        const QByteArray file = readBytes(m_box->logPath());
        QCOMPARE(file, (lines.join("\r\n") + "\r\n").toUtf8());
        QVERIFY(!file.startsWith("\xEF\xBB\xBF"));
        QVERIFY(file.contains("[ 4 ]を処理\r\n"));
        QCOMPARE(file.count('\n'), file.count("\r\n"));
        QCOMPARE(readBytes(saved("four.html")), QByteArray("ページ"));

        m_window->mainSwitch(4)->setChecked(false);
        m_window->runDownloads();
        const QByteArray second = readBytes(m_box->logPath());
        QVERIFY(second.contains("[ 1 ]を処理\r\n"));
        QVERIFY(!second.contains("[ 4 ]"));
    }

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
        writeBytes(m_box->logPath(), "an older run\r\n");
        m_window->setLogToFile(logOutput);
        setSlot(1, server.url("/page"), m_save.path(), "page.html", true);
        m_window->mainSwitch(1)->setChecked(slotOn);
        m_window->imageSwitch(2)->setChecked(true);  // counts for nothing while slot 2 is off
        m_window->appendLog("left from before");
        named<QLabel>(*m_window, "Label42")->setText("[9]HTMLダウンロード");

        m_window->runDownloads();

        QCOMPARE(readBytes(m_box->logPath()), QByteArray("an older run\r\n"));
        QVERIFY(!m_window->logLines().contains("left from before"));
        QVERIFY(barsFull());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        if (!slotOn) {
            QCOMPARE(m_window->logLines(), QStringList());
            QCOMPARE(named<QLabel>(*m_window, "Label42")->text(), QStringLiteral("ダウンロード"));
            QCOMPARE(server.requests().size(), 0);
        } else {
            QCOMPARE(readBytes(saved("page.html")), QByteArray("page"));
        }
    }

    // An error in slot 2 ends the run: slot 5 is not attempted, the clean-up still runs and the
    // default error box shows the error; the earlier log file stays.
    void errorInSlot2SkipsSlot5() {
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) {
            if (r.method == "GET" && r.target == "/two")
                return Reply{httpResponse("HTTP/1.1 500 Internal Server Error", {}, "x")};
            return servePage(r, "page");
        });
        writeBytes(m_box->logPath(), "an older run\r\n");
        m_window->setLogToFile(true);
        setSlot(2, server.url("/two"), m_save.path(), "two.html");
        setSlot(5, server.url("/five"), m_save.path(), "five.html");

        named<QPushButton>(*m_window, "BitBtn1")->click();

        QCOMPARE(m_box->messages.size(), 1);
        QCOMPARE(m_box->messages[0].title, QStringLiteral("Pagrove"));
        QCOMPARE(m_box->messages[0].text,
                 server.url("/two") +
                     QStringLiteral(": サーバーがエラーを返しました（HTTP/1.1 500 Internal Server Error）."));
        QCOMPARE(requestLines(server), (QStringList{"HEAD /two", "GET /two"}));
        const QStringList lines = m_window->logLines();
        QVERIFY(lines.contains("[ 2 ]を処理"));
        QVERIFY(!lines.contains("[ 5 ]を処理"));
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"切断中。", "切断されました。"}));
        QCOMPARE(named<QProgressBar>(*m_window, "ProgressBar2")->maximum(), 2);
        QVERIFY(barsFull());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(readBytes(m_box->logPath()), QByteArray("an older run\r\n"));
        QCOMPARE(saveFolderEntries(), QStringList());
    }

    // A log file that cannot be written ends the run like any error, after the pages were saved.
    void logFileFailure() {
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "page"); });
        const QString missing = m_box->filePath("missing");
        setExecutableFolderOverride(missing);
        m_window->setLogToFile(true);
        setSlot(1, server.url("/page"), m_save.path(), "page.html");

        named<QPushButton>(*m_window, "BitBtn1")->click();

        QCOMPARE(m_box->messages.size(), 1);
        QCOMPARE(m_box->messages[0].title, QStringLiteral("Pagrove"));
        QVERIFY2(m_box->messages[0].text.contains(missing + "/Pagrove.log"), qPrintable(m_box->messages[0].text));
        QCOMPARE(readBytes(saved("page.html")), QByteArray("page"));
        QVERIFY(barsFull());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(m_window->logLines().last(), QStringLiteral("切断されました。"));
    }

    void stageSequence_data() {
        QTest::addColumn<bool>("slot7Refused");
        QTest::addColumn<QStringList>("steps");  // the overall bar at each change, with the stage label
        QTest::addColumn<QString>("outcome");    // the stage label after the run
        QTest::newRow("both saved") << false
                                    << QStringList{"1/3 [3]HTMLダウンロード", "2/3 [7]HTMLダウンロード",
                                                   "3/3 [7]Imageダウンロード"}
                                    << "完了：保存 2 件、失敗 0 件";
        // No image stage after a refusal: the clean-up makes the last step.
        QTest::newRow("slot 7 refused") << true
                                        << QStringList{"1/3 [3]HTMLダウンロード", "2/3 [7]HTMLダウンロード",
                                                       "3/3 完了：保存 1 件、失敗 1 件"}
                                        << "完了：保存 1 件、失敗 1 件";
    }
    // Slots 3 and 7 on, only 7 with images, slot 5's image switch on with its main switch off.
    void stageSequence() {
        QFETCH(bool, slot7Refused);
        QFETCH(QStringList, steps);
        QFETCH(QString, outcome);
        ScriptServer server;
        server.setHandler([](const ReceivedRequest& r) { return servePage(r, "page"); });
        setSlot(3, server.url("/three"), m_save.path(), "three.html");
        setSlot(7, server.url("/seven"), slot7Refused ? m_save.filePath("missing") : m_save.path(), "seven.html", true);
        m_window->imageSwitch(5)->setChecked(true);
        QStringList seen;
        connect(named<QProgressBar>(*m_window, "ProgressBar2"), &QProgressBar::valueChanged, this, [&](int value) {
            seen << QStringLiteral("%1/%2 %3")
                        .arg(value)
                        .arg(named<QProgressBar>(*m_window, "ProgressBar2")->maximum())
                        .arg(named<QLabel>(*m_window, "Label42")->text());
        });
        QStringList duringTransfers;
        const auto onWorkBegin = m_window->batchRun().http().workBegins;
        m_window->batchRun().http().workBegins = [&](qint64 max) {
            // The transfer runs on the run's thread; the window is looked at on its own, after
            // what the run reported before.
            QMetaObject::invokeMethod(
                m_window,
                [&] {
                    const QCursor* cursor = QApplication::overrideCursor();
                    duringTransfers << QStringLiteral("%1 %2")
                                           .arg(named<QLabel>(*m_window, "Label42")->text())
                                           .arg(cursor ? int(cursor->shape()) : -1);
                },
                QThread::currentThread() == m_window->thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
            onWorkBegin(max);
        };

        m_window->runDownloads();

        QCOMPARE(seen, steps);
        const QString wait = QString::number(int(Qt::WaitCursor));
        QCOMPARE(duringTransfers, slot7Refused
                                      ? QStringList{"[3]HTMLダウンロード " + wait}
                                      : (QStringList{"[3]HTMLダウンロード " + wait, "[7]HTMLダウンロード " + wait}));
        QCOMPARE(named<QLabel>(*m_window, "Label42")->text(), outcome);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(m_box->messages.size(), slot7Refused ? 1 : 0);
    }

    void progressScaling_data() {
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        const qint64 gib = qint64(1) << 30;
        const int intMax = std::numeric_limits<int>::max();
        QTest::newRow("small") << qint64(1000) << qint64(400) << 1000 << 400;
        QTest::newRow("largest unscaled") << qint64(intMax) << qint64(intMax) << intMax << intMax;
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
        m_window->batchRun().http().workBegins(qint64(5) << 30);
        m_window->batchRun().http().workAdvanced(qint64(4) << 30);

        m_window->batchRun().http().workBegins(announced);
        m_window->batchRun().http().workAdvanced(count);

        QCOMPARE(named<QProgressBar>(*m_window, "ProgressBar1")->maximum(), maximum);
        QCOMPARE(qMax(named<QProgressBar>(*m_window, "ProgressBar1")->value(), 0),
                 position);  // Qt's reset state (-1) shows empty too
    }
};

QTEST_MAIN(WindowRunTest)
#include "test_window_run.moc"
