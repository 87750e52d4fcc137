// End-to-end: the real executable, started with -auto and no display, never writes over its own
// files or a hidden name, leaves no temporary file when a signal ends it mid-transfer, removes
// the part files of killed runs and goes on when its standard output is closed.
#include <algorithm>
#include <mutex>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "tests/support/hostile_server.h"
#include "tests/support/program_run.h"
#include "tests/support/slot_settings.h"
#include "tests/support/test_env.h"

using namespace pagrove::test;

namespace {

// Content-Length counts the body's bytes even when head is true, so a HEAD answer announces the
// size a GET would have but carries no body after the blank line.
QByteArray response(const QByteArray& type, const QByteArray& body, bool head) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + (head ? QByteArray() : body);
}

// The target keeps its leading slash, so "/a.png" gives "served image /a.png". Each path thus has
// bytes of its own, and a test can tell from a saved file which request filled it.
QByteArray servedImage(const QByteArray& target) { return "served image " + target; }

// Serves page for "/page.html" and servedImage(target) for anything else; a GET of stallTarget
// sends its head and half its body, then nothing.
class SiteServer {
public:
    // Each request is recorded before it is answered. A test that finds a GET in requests()
    // therefore knows the request arrived, not that a byte of the answer has been written to disk.
    explicit SiteServer(const QByteArray& page, const QByteArray& stallTarget = {})
        : m_server([this, page, stallTarget](HostileServer::Connection& connection, const ReceivedRequest& request) {
              {
                  // The lock covers the append alone. Held across the sending below, it would make
                  // requests() wait for as long as a stalled connection lasts.
                  std::lock_guard lock(m_mutex);
                  m_requests.append(request.method + ' ' + request.target);
              }
              const bool head = request.method == "HEAD";
              const bool isPage = request.target == "/page.html";
              const QByteArray body = isPage ? page : servedImage(request.target);
              const QByteArray type = isPage ? "text/html" : "image/png";
              if (!head && request.target == stallTarget) {
                  // Cutting half the body's size off the end leaves the whole head and the first
                  // half. For "/b.png" the body has 19 bytes, so 9 are cut and 10 are sent while
                  // Content-Length still says 19, and the client keeps waiting for the rest.
                  connection.send(response(type, body, false).chopped(body.size() / 2));
                  connection.stall();
                  return false;
              }
              return connection.send(response(type, body, head));
          }) {}

    QString url(const QString& path) const { return m_server.url(path); }
    // "METHOD target" of each request, in order.
    QList<QByteArray> requests() {
        // The copy is made while the lock is held, so callers can search or loop over it while
        // further requests arrive.
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    std::mutex m_mutex;
    QList<QByteArray> m_requests;
    // Declared last because the handler uses m_mutex and m_requests: they are constructed before
    // the server starts and outlive it on destruction.
    HostileServer m_server;
};

// Sources go into the attribute unescaped, so a name with a double quote would end it early. An
// empty list gives a page without images.
QByteArray pageWithImages(const QList<QByteArray>& sources) {
    QByteArray page =
        "<html><head><meta charset=\"utf-8\"></head><body><p>画像の一覧です。"
        "このページには日本語の文章と画像があります。</p>\n";
    for (const QByteArray& source : sources) page += "<img src=\"" + source + "\">\n";
    return page + "</body></html>\n";
}

// The mask keeps setuid, setgid and sticky along with the permissions and drops the file type. A
// failed stat gives 0, which no check here accepts as a good mode.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace

class SafeSaveRunTest : public QObject {
    Q_OBJECT
    static constexpr int kRunTime = 60000;
    ProgramFolder m_app;   // the program's own folder: pagrove, Pagrove.ini, Pagrove.log
    QTemporaryDir m_save;  // the slot's save folder

    QString appFile(const char* name) const { return m_app.filePath(QString::fromLatin1(name)); }
    QString saveFile(const char* name) const { return m_save.filePath(QString::fromLatin1(name)); }
    QString executable() const { return m_app.executable(); }

    void prepare(QProcess& process) const { process.setProcessEnvironment(headlessEnvironment()); }
    RunResult finish(QProcess& process) const { return finishRun(process, kRunTime); }

    // Blocks until the program ends or kRunTime is over. Tests that have to act in the middle of a
    // run start a QProcess themselves and collect it with finish().
    RunResult runAuto(const std::function<void()>& childSetup = {}) const {
        RunOptions options;
        options.childSetup = childSetup;
        options.timeoutMs = kRunTime;
        return m_app.run(options);
    }

    // Call this before starting the program, and again in each test, because the settings file
    // stays in m_app from one test to the next. The folder argument decides whether saves go to
    // m_save or into the program's own folder.
    void writeIni(const QString& url, const QString& folder, const QString& fileName, bool images) const {
        m_app.writeSettings(slotSettings({{1, url, folder, fileName, images}}, "[OPTION]\nLogOutput=1\ntimeout=60\n"));
    }

    // QDir::Hidden is needed because the names begin with a dot. QDir sorts by name by default,
    // which lets callers compare the result with a fixed list.
    QStringList partFiles(const QString& folder) const {
        return QDir(folder).entryList({QStringLiteral(".pagrove-*.part")}, QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase() { QVERIFY2(m_app.isValid(), qPrintable(m_app.errorText())); }
    // Runs before each test function and each data row. It empties the save folder and removes the
    // log but leaves the other files in m_app, so a test that saves there must not count on
    // finding it fresh.
    void init() {
        QDir(m_save.path()).removeRecursively();
        QDir().mkpath(m_save.path());
        QFile::remove(m_app.logPath());
    }

    // The program's own folder as save folder, as a copy in the home folder would have it.
    void imagesNeverReplaceOwnOrHiddenFiles() {
        // With ".png" the name has 304 bytes, the number the message below must show. Common Linux
        // file systems allow 255 bytes in a name.
        const QByteArray longName(300, 'n');
        SiteServer server(pageWithImages(
            {"pagrove", "Pagrove.ini", "PAGROVE.LOG", ".bashrc", longName + ".png", "tool.sh", "photo.png"}));
        writeIni(server.url(QStringLiteral("/page.html")), m_app.path(), QStringLiteral("page.html"), true);
        // The copies are taken after writeIni, so the comparison is with the very settings the run
        // reads.
        const QByteArray executableBefore = readBytes(executable());
        const QByteArray iniBefore = readBytes(m_app.settingsPath());
        writeBytes(appFile("tool.sh"), "#!/bin/sh\n");
        // The mode is set after the contents, since on Linux a write by an ordinary user clears
        // the setuid bit. 04755 is setuid plus rwxr-xr-x, and none of the extra bits may pass to
        // the file that replaces this one.
        QVERIFY(::chmod(QFile::encodeName(appFile("tool.sh")).constData(), 04755) == 0);

        const RunResult run = runAuto();

        QVERIFY2(run.ended && run.exitCode == 2, run.err.constData());
        QCOMPARE(readBytes(executable()), executableBefore);
        QVERIFY(modeOf(executable()) & S_IXUSR);
        QCOMPARE(readBytes(m_app.settingsPath()), iniBefore);
        // The run writes its own log, so the file can't be compared with an earlier copy. It is
        // enough that it doesn't begin with an image body.
        QVERIFY(!readBytes(m_app.logPath()).startsWith("served image"));
        QVERIFY(!QFile::exists(appFile(".bashrc")));
        QCOMPARE(readBytes(appFile("photo.png")), servedImage("/photo.png"));
        QCOMPARE(readBytes(appFile("tool.sh")), servedImage("/tool.sh"));
        QCOMPARE(modeOf(appFile("tool.sh")), mode_t(0644));  // execute and setuid gone

        const QString out = QString::fromUtf8(run.out);
        const QString site = server.url(QString());
        for (const QString& expected : {QStringLiteral("[失敗] ファイル名 pagrove は Pagrove 自身のファイル"),
                                        QStringLiteral("[失敗] ファイル名 Pagrove.ini は Pagrove 自身のファイル"),
                                        QStringLiteral("[失敗] ファイル名 PAGROVE.LOG は Pagrove 自身のファイル"),
                                        QStringLiteral("[失敗] ファイル名 .bashrc は「.」で始まる隠しファイル名"),
                                        QStringLiteral("[失敗] ファイル名が長すぎるため保存しません（304 バイト")})
            QVERIFY2(out.contains(expected), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("　") + site + QStringLiteral("/.bashrc\n")), qPrintable(out));
        // Seven sources less tool.sh and photo.png, which are saved, leave five refusals. The
        // exact count catches a refusal too many, which the search for single messages would miss.
        QCOMPARE(out.count(QStringLiteral("[失敗]")), 5);
        // Refused before any request.
        for (const QByteArray& request : server.requests()) {
            // Takes what follows the first blank: "HEAD /photo.png" and "GET /photo.png" both give
            // "/photo.png", so a forbidden target is noticed with either method.
            const QByteArray target = request.mid(request.indexOf(' ') + 1);
            QVERIFY2(target == "/page.html" || target == "/tool.sh" || target == "/photo.png", request.constData());
        }
    }

    void pageNeverReplacesTheSettings() {
        SiteServer server(pageWithImages({}));
        // Folder and file name together give the path of the settings file itself. Unlike a
        // refused image, this stops the run before the page is requested, and the message goes to
        // standard error.
        writeIni(server.url(QStringLiteral("/page.html")), m_app.path(), QStringLiteral("Pagrove.ini"), false);
        const QByteArray iniBefore = readBytes(m_app.settingsPath());

        const RunResult run = runAuto();

        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith("エラー: 保存ファイル " + m_app.settingsPath().toUtf8() +
                                    " は Pagrove 自身のファイルです。"),
                 run.err.constData());
        QCOMPARE(readBytes(m_app.settingsPath()), iniBefore);
        QVERIFY(server.requests().isEmpty());
    }

    void signalMidTransferLeavesNoDebris_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("stalled");  // the request that stops halfway
        QTest::newRow("SIGTERM during the page") << int(SIGTERM) << QByteArray("/page.html");
        QTest::newRow("SIGINT during the page") << int(SIGINT) << QByteArray("/page.html");
        QTest::newRow("SIGHUP during the page") << int(SIGHUP) << QByteArray("/page.html");
        QTest::newRow("SIGTERM during an image") << int(SIGTERM) << QByteArray("/b.png");
    }
    void signalMidTransferLeavesNoDebris() {
        QFETCH(int, signal);
        QFETCH(QByteArray, stalled);
        // The 100000 blanks make the page large, so about 50000 bytes arrive before the stall when
        // the page is the stalled target.
        SiteServer server(pageWithImages({"a.png", "b.png"}) + QByteArray(100000, ' '), stalled);
        writeIni(server.url(QStringLiteral("/page.html")), m_save.path(), QStringLiteral("page.html"), true);
        // The earlier files show that an interrupted transfer leaves the old contents alone. They
        // also make the wait below work: a target that exists is written through a named part
        // file, while a new one has no name until it is complete.
        writeBytes(saveFile("page.html"), "earlier page");
        writeBytes(saveFile("b.png"), "earlier image");

        QProcess process;
        prepare(process);
        process.start(executable(), {QStringLiteral("-auto")});
        QVERIFY(process.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        // Both conditions are needed. The request is recorded before the answer is sent, so the
        // part file may not exist yet, and in the image row a part file alone could still be the
        // page's.
        while ((!server.requests().contains("GET " + stalled) || partFiles(m_save.path()).isEmpty()) &&
               clock.elapsed() < 20000)
            QThread::msleep(20);
        // Also ends the test if the wait ran into its 20 seconds. There is one file because a.png
        // has no earlier version and so gets no part name.
        QCOMPARE(partFiles(m_save.path()).size(), 1);
        QThread::msleep(100);  // the half body is in the file
        ::kill(pid_t(process.processId()), signal);
        const RunResult run = finish(process);

        QVERIFY(run.ended);
        // The shell's convention for a signal: 143 for SIGTERM (15), 130 for SIGINT (2) and 129
        // for SIGHUP (1).
        QCOMPARE(run.exitCode, 128 + signal);
        QCOMPARE(partFiles(m_save.path()), QStringList());
        QCOMPARE(readBytes(saveFile("b.png")), QByteArray("earlier image"));
        // In the page rows no image stage was reached, so the old page must remain. In the image
        // row a.png was finished before the signal and has to survive it.
        if (stalled == "/page.html")
            QCOMPARE(readBytes(saveFile("page.html")), QByteArray("earlier page"));
        else
            QCOMPARE(readBytes(saveFile("a.png")), servedImage("/a.png"));
    }

    // SIGTERM at any moment of a busy image stage, many transfers under way and part files
    // coming and going: none stays behind.
    void signalDuringFastStageLeavesNoPartFile() {
        QList<QByteArray> sources;
        for (int n = 0; n < 300; ++n) sources << "i" + QByteArray::number(n) + ".png";
        SiteServer server(pageWithImages(sources));
        writeIni(server.url(QStringLiteral("/page.html")), m_save.path(), QStringLiteral("page.html"), true);
        // The rounds send the signal after 5, 15 and so on up to 115 image requests, all well
        // below 300, so it lands at different points of the stage.
        for (int round = 0; round < 12; ++round) {
            // init() doesn't run between rounds, so the folder is emptied here. Otherwise later
            // rounds would meet the images of earlier ones.
            QDir(m_save.path()).removeRecursively();
            QDir().mkpath(m_save.path());
            // The server keeps the requests of all rounds in one list. This mark lets imageGets()
            // count those of the current round alone.
            const qsizetype before = server.requests().size();
            QProcess process;
            prepare(process);
            process.start(executable(), {QStringLiteral("-auto")});
            QVERIFY(process.waitForStarted());
            QElapsedTimer clock;
            clock.start();
            const auto imageGets = [&] {
                const QList<QByteArray> requests = server.requests().mid(before);
                return std::count_if(requests.begin(), requests.end(),
                                     [](const QByteArray& request) { return request.startsWith("GET /i"); });
            };
            while (imageGets() < 5 + round * 10 && clock.elapsed() < 20000) QThread::usleep(500);
            ::kill(pid_t(process.processId()), SIGTERM);
            const RunResult run = finish(process);

            QVERIFY(run.ended);
            // The last images may finish before the signal takes effect. Such a round shows
            // nothing about interruption and is passed over.
            if (run.exitCode == 0) continue;  // it was quicker
            QCOMPARE(run.exitCode, 128 + SIGTERM);
            QCOMPARE(partFiles(m_save.path()), QStringList());
        }
    }

    // SIGKILL, which no handler sees, while a new image is half fetched: nothing of it stays,
    // since a new file has no name before it is complete.
    void killDuringNewImageLeavesNothing() {
        SiteServer server(pageWithImages({"a.png", "b.png"}), "/b.png");
        writeIni(server.url(QStringLiteral("/page.html")), m_save.path(), QStringLiteral("page.html"), true);
        QProcess process;
        prepare(process);
        process.start(executable(), {QStringLiteral("-auto")});
        QVERIFY(process.waitForStarted());
        const auto writingUnnamed = [&] {
            return pagrove::test::unnamedFilesIn(m_save.path(), process.processId()) > 0;
        };
        QElapsedTimer clock;
        clock.start();
        // Page and a.png are new files too and may be written unnamed for a moment, so the request
        // for b.png has to be seen as well.
        while ((!server.requests().contains("GET /b.png") || !writingUnnamed()) && clock.elapsed() < 20000)
            QThread::msleep(20);
        QVERIFY(writingUnnamed());
        QThread::msleep(100);  // the half body is in the file
        ::kill(pid_t(process.processId()), SIGKILL);
        // The result is not looked at, since SIGKILL leaves no exit code of the program's
        // choosing. The wait is still needed so that the process is gone before the folder is
        // listed.
        finish(process);

        QCOMPARE(pagrove::test::folderEntries(m_save.path()),
                 (QStringList{QStringLiteral("a.png"), QStringLiteral("page.html")}));
        QCOMPARE(readBytes(saveFile("a.png")), servedImage("/a.png"));
    }

    // What SIGKILL or a power cut left goes at the next save into the folder; a part file that
    // a running Pagrove holds (here: this test) stays.
    void stalePartFilesRemovedHeldOnesKept() {
        writeBytes(saveFile(".pagrove-dead0001.part"), QByteArray(4096, 'x'));
        writeBytes(saveFile(".pagrove-held0001.part"), "being written");
        writeBytes(saveFile(".pagrove-notes.part"), "a user's file of another form");
        // The lock belongs to this open file and ends when it is closed, so held has to live until
        // the run is over.
        QFile held(saveFile(".pagrove-held0001.part"));
        QVERIFY(held.open(QIODevice::ReadWrite));
        QVERIFY(::flock(held.handle(), LOCK_EX) == 0);
        SiteServer server(pageWithImages({}));
        writeIni(server.url(QStringLiteral("/page.html")), m_save.path(), QStringLiteral("page.html"), false);

        const RunResult run = runAuto();

        QVERIFY2(run.ended && run.exitCode == 0, run.err.constData());
        QCOMPARE(readBytes(saveFile("page.html")), pageWithImages({}));
        QCOMPARE(partFiles(m_save.path()),
                 (QStringList{QStringLiteral(".pagrove-held0001.part"), QStringLiteral(".pagrove-notes.part")}));
    }

    // "pagrove -auto | head -1", and an output nobody reads at all: the run goes on and saves.
    void closedStandardOutputDoesNotStopTheRun() {
        SiteServer server(pageWithImages({"a.png", "b.png", "c.png"}));
        writeIni(server.url(QStringLiteral("/page.html")), m_save.path(), QStringLiteral("page.html"), true);
        QProcess shell;
        prepare(shell);
        // The executable's path is passed as $0 and quoted, so blanks in it do no harm. PIPESTATUS
        // is a bash feature and gives the program's exit code, where plain $? would give that of
        // head.
        shell.start(
            QStringLiteral("bash"),
            {QStringLiteral("-c"), QStringLiteral("\"$0\" -auto | head -1; exit ${PIPESTATUS[0]}"), executable()});
        const RunResult viaHead = finish(shell);
        QVERIFY2(viaHead.ended && viaHead.exitCode == 0, viaHead.err.constData());
        QCOMPARE(viaHead.out.count('\n'), 1);
        QCOMPARE(readBytes(saveFile("c.png")), servedImage("/c.png"));

        // Without this, the file from the first run would satisfy the last check even if the
        // second run saved nothing.
        QVERIFY(QFile::remove(saveFile("c.png")));
        // This runs in the child before the program is started. With the read end closed, nobody
        // can ever read the pipe, so the first write to standard output already fails. Exit code
        // 99 marks a failed setup and fails the check below.
        const RunResult unread = runAuto([] {
            int ends[2];
            if (::pipe(ends) != 0) ::_exit(99);
            ::close(ends[0]);
            ::dup2(ends[1], STDOUT_FILENO);
        });
        QVERIFY2(unread.ended && unread.exitCode == 0, unread.err.constData());
        QCOMPARE(readBytes(saveFile("c.png")), servedImage("/c.png"));
        QVERIFY(QFile::exists(m_app.logPath()));
    }
};

QTEST_GUILESS_MAIN(SafeSaveRunTest)
#include "test_safe_save_run.moc"
