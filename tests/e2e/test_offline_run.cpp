// End-to-end offline run: the real executable with -auto and offline=1 against two nginx servers
// (the page's own and another host). The kept page must differ from the served one only in the
// src values of saved images, the srcset beside them and the href of <base>, and every new src
// must name a file beside the page holding the served image.
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QMap>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "tests/support/full_folder.h"
#include "tests/support/nginx_server.h"
#include "tests/support/program_run.h"
#include "tests/support/slot_settings.h"
#include "tests/support/test_env.h"

using namespace pagrove::test;

namespace {

// One image tag: its src as served, its src as kept, and the served file it must show.
struct Image {
    QString servedSrc;
    QString keptSrc;     // equals servedSrc for an image that failed
    QString servedFile;  // path on the server holding it ({OTHER} for the second host), empty if none
};

struct KeptPage {
    int num;
    QString path;         // served path
    QByteArray encoding;  // how the page is served
    QString text;         // {0}, {1}, ... stand for the src values; {SRCSET} and {BASE} as below
    QList<Image> images;
    QStringList logLines;  // lines the run must write, in this order
};

// {SITE} and {OTHER} are the two servers' "http://host:port".
QList<KeptPage> keptPages() {
    return {
        {1,
         "/news/index.html",
         "UTF-8",
         "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>オフライン表示の見本</title>\n"
         "<base{BASE}>\n"
         "<style>body{font-family:sans-serif} img{height:64px;margin:4px;vertical-align:middle}</style>\n"
         "</head><body><h1>今日のお知らせ</h1>\n"
         "<p>ロゴ（images）：<img src=\"{0}\" alt=\"ロゴ\"></p>\n"
         "<p>アイコン（/shared/icons）：<IMG SRC='{1}' ALT=\"アイコン\">\n"
         "写真（photos、同じ名前）：<img alt=\"写真\" src=\"{2}\"{SRCSET}></p>\n"
         "<p>別のホストの画像：<img src=\"{3}\" alt=\"別ホスト\">\n"
         "グラフ：<img src=\"{4}\" alt=\"グラフ\"></p>\n"
         "<p>消えた画像：<img src=\"{5}\" alt=\"なし\"></p>\n</body></html>\n",
         {{"images/logo.png", "logo.png", "/news/images/logo.png"},
          {"/shared/icons/a.png", "a.png", "/shared/icons/a.png"},
          {"photos/a.png", "a%20(2).png", "/news/photos/a.png"},
          {"{OTHER}/cdn/banner.png", "banner.png", "{OTHER}/cdn/banner.png"},
          {"images/chart.png?w=1&amp;h=2", "chart.png", "/news/images/chart.png"},
          {"images/gone.png", "images/gone.png", ""}},
         {"[成功] {SITE}/news/images/logo.png", "[成功] {SITE}/shared/icons/a.png",
          "[成功] {SITE}/news/photos/a.png（保存名：a (2).png）", "[成功] {OTHER}/cdn/banner.png",
          "[成功] {SITE}/news/images/chart.png?w=1&h=2",
          "[失敗] ファイルが見つかりません。[404]　{SITE}/news/images/gone.png　サーバーがエラーを返しました（HTTP/1.1 404 Not Found）",
          "オフライン表示用に 5 個の画像の参照を保存ファイルに書き換えました。"}},
        {2,
         "/ja/sjis/page.html",
         "Shift_JIS",
         "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">"
         "<TITLE>写真集</TITLE></HEAD>\n<BODY><P>富士山の写真です。</P>\n"
         "<IMG SRC=\"{0}\" ALT=\"富士山\"><IMG SRC={1}>\n</BODY></HTML>\n",
         {{"写真/富士山.png", "%E5%AF%8C%E5%A3%AB%E5%B1%B1.png", "/ja/sjis/写真/富士山.png"},
          {"../../shared/icons/a.png", "a.png", "/shared/icons/a.png"}},
         {"[成功] {SITE}/ja/sjis/写真/富士山.png", "[成功] {SITE}/shared/icons/a.png",
          "オフライン表示用に 2 個の画像の参照を保存ファイルに書き換えました。"}},
    };
}

// Distinct bytes per image, with what a text-mode or charset mix-up would change.
QByteArray imageBytes(const QString& servedFile) {
    return "\x89PNG\r\n\x1A\n" + servedFile.toUtf8() + QByteArray("\0\xFF\xFE\r\n\x80", 6);
}

}  // namespace

class OfflineRunTest : public QObject {
    Q_OBJECT
    ProgramFolder m_app;    // the program's folder: pagrove, Pagrove.ini, Pagrove.log
    QTemporaryDir m_save;   // one save folder per slot below it
    QTemporaryDir m_site;   // what the page's server serves
    QTemporaryDir m_other;  // what the other host serves
    std::unique_ptr<NginxServer> m_nginx;
    std::unique_ptr<NginxServer> m_otherNginx;

    QString expand(QString text) const {
        text.replace(QStringLiteral("{SITE}"), m_nginx->baseUrl());
        return text.replace(QStringLiteral("{OTHER}"), m_otherNginx->baseUrl());
    }
    // The page's bytes with the src values it was served with, or as it must be kept.
    QByteArray pageBytes(const KeptPage& page, bool kept) const {
        QString text = page.text;
        for (qsizetype i = 0; i < page.images.size(); ++i)
            text.replace(QStringLiteral("{%1}").arg(i), kept ? page.images[i].keptSrc : page.images[i].servedSrc);
        text.replace(QStringLiteral("{SRCSET}"), kept ? QString() : QStringLiteral(" srcset=\"photos/a-2x.png 2x\""));
        text.replace(QStringLiteral("{BASE}"), kept ? QString() : QStringLiteral(" href=\"{SITE}/news/\""));
        QStringEncoder encoder(page.encoding.constData());
        QByteArray bytes = encoder.encode(expand(text));
        if (encoder.hasError()) qFatal("%s cannot hold the page", page.encoding.constData());
        return bytes;
    }
    QString servedPath(const QString& servedFile) const {
        if (servedFile.startsWith(QStringLiteral("{OTHER}"))) return m_other.path() + servedFile.mid(7);
        return m_site.path() + servedFile;
    }
    QString folderOf(int num) const { return m_save.filePath(QStringLiteral("slot%1").arg(num)); }

    // Runs "pagrove -auto" without a display on a fresh log; the exit code, -1 when it hung.
    int runAuto(const QByteArray& ini) const {
        m_app.writeSettings(ini);
        QFile::remove(m_app.logPath());
        return m_app.run().exitCode;
    }

private slots:
    void initTestCase() {
        m_nginx = std::make_unique<NginxServer>(m_site.path());
        QVERIFY2(m_nginx->isRunning(), qPrintable(m_nginx->errorText()));
        NginxOptions other;
        other.host = QStringLiteral("127.0.0.2");
        m_otherNginx = std::make_unique<NginxServer>(m_other.path(), other);
        QVERIFY2(m_otherNginx->isRunning(), qPrintable(m_otherNginx->errorText()));

        for (const KeptPage& page : keptPages()) {
            writeBytes(m_site.path() + page.path, pageBytes(page, false));
            for (const Image& image : page.images)
                if (!image.servedFile.isEmpty()) writeBytes(servedPath(image.servedFile), imageBytes(image.servedFile));
        }
        writeBytes(m_site.path() + QStringLiteral("/news/photos/a-2x.png"), imageBytes(QStringLiteral("a-2x")));
        QVERIFY2(m_app.isValid(), qPrintable(m_app.errorText()));
    }

    void keptPagesShowTheSavedImages() {
        QList<IniSlot> switchedOn;
        for (const KeptPage& page : keptPages()) {
            QVERIFY(QDir().mkpath(folderOf(page.num)));
            switchedOn.append({page.num, m_nginx->baseUrl() + page.path, folderOf(page.num), "page.html", true});
        }
        const QByteArray ini = slotSettings(switchedOn, "[OPTION]\nLogOutput=1\noffline=1\n");
        // One image is gone on purpose: the run finished, not everything was saved.
        QCOMPARE(runAuto(ini), 2);

        const QString log = QString::fromUtf8(m_app.log());
        qsizetype from = 0;
        for (const KeptPage& page : keptPages()) {
            const QByteArray kept = readBytes(folderOf(page.num) + QStringLiteral("/page.html"));
            QCOMPARE(kept, pageBytes(page, true));

            QStringList expectedFiles{QStringLiteral("page.html")};
            for (const Image& image : page.images) {
                if (image.servedFile.isEmpty()) continue;
                // The kept src as a browser reads it: a relative file address beside the page.
                const QUrl resolved = QUrl::fromLocalFile(folderOf(page.num) + QStringLiteral("/page.html"))
                                          .resolved(QUrl(image.keptSrc, QUrl::StrictMode));
                QVERIFY2(resolved.isLocalFile(), qPrintable(image.keptSrc));
                const QString file = resolved.toLocalFile();
                QCOMPARE(QFileInfo(file).absolutePath(), folderOf(page.num));
                QVERIFY2(readBytes(file) == readBytes(servedPath(image.servedFile)), qPrintable(file));
                expectedFiles << QFileInfo(file).fileName();
            }
            expectedFiles.removeDuplicates();
            expectedFiles.sort();
            QCOMPARE(QDir(folderOf(page.num)).entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);

            for (const QString& line : page.logLines) {
                const qsizetype at = log.indexOf(QStringLiteral("\r\n") + expand(line) + QStringLiteral("\r\n"), from);
                QVERIFY2(at >= 0, qPrintable(expand(line) + QStringLiteral("\n---\n") + log));
                from = at + 1;
            }
        }
    }
    // With the option on, the page's stylesheets (from its folder, another folder and another
    // host, @import by url() and by a string, two levels deep), the fonts and images they and
    // <style>/style="" name (quoted, unquoted, escaped), the icon and the pictures srcset picks
    // (by width and by density, and of <picture>) are kept, and the page and stylesheets name them.
    void stylesheetsAndWhatTheyNameAreKept() {
        const QString site = m_nginx->baseUrl();
        const QString other = m_otherNginx->baseUrl();
        const QString page = QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>スタイルの見本</title>\n"
            "<link rel=\"stylesheet\" href=\"%1\">\n<link rel=stylesheet href='%2'>\n<link rel=\"shortcut icon\" "
            "href=\"%3\">\n<link rel=\"alternate stylesheet\" href=\"styles/alt.css\">\n"
            "<link rel=\"stylesheet\" href=\"file:///usr/share/javascript/local.css\">\n"
            "<style>@import \"%4\"; body{background:url('%5')}</style></head>\n"
            "<body style=\"border-image:url(&quot;%6&quot;) 30\">\n"
            "<picture><source media=\"(max-width: 600px)\" srcset=\"pic/narrow.png\">"
            "<source srcset=\"%7\"><img src=\"%8\"></picture>\n"
            "<img src=\"%9\" srcset=\"pic/w640.png 640w, pic/w1280.png 1280w, pic/w2560.png 2560w\">\n"
            "<img src=\"%10\" srcset=\"pic/d-1.png 1x, pic/d-2.png 2x\"><img src=\"%11\">\n"
            "<script>var s = '<link rel=stylesheet href=\"no.css\">';</script></body></html>\n");
        const QString served =
            page.arg("styles/main.css?v=2", other + "/cdn/theme.css", "/favicon.ico", "styles/imported.css",
                     "bg/body.png", "bg/border.png", "pic/wide-1x.png 1x, pic/wide-2x.png 2x", "pic/fallback.png",
                     "pic/small.png", "pic/d-src.png", "pic/a.png");
        const QString kept = page.arg("main.css", "theme.css", "favicon.ico", "imported.css", "body.png", "border.png",
                                      "wide-1x.png", "fallback.png", "w1280.png", "d-1.png", "a.png")
                                 .replace(QStringLiteral(" srcset=\"pic/w640.png 640w, pic/w1280.png 1280w, "
                                                         "pic/w2560.png 2560w\""),
                                          QString())
                                 .replace(QStringLiteral(" srcset=\"pic/d-1.png 1x, pic/d-2.png 2x\""), QString());
        const QString mainCss = QStringLiteral(
            "@import url(%5);\r\n/* url(no.png) */\r\n"
            "@font-face{font-family:F;src:url(\"%1\") format(\"woff2\")}\r\n"
            ".a{background:url(%2)}\n.b{background:URL( '%3' )}\n.f{background:url(%4)}\n.g{background:url(%6)}\n");
        const QMap<QString, QByteArray> files{
            {"/css/page.html", served.toUtf8()},
            {"/css/styles/main.css", mainCss
                                         .arg("../fonts/f.woff2", "../bg/a\\(1\\).png", "img/b b.png", "img/a.png",
                                              "sub/imported2.css", "../pic/small.png")
                                         .toUtf8()},
            {"/css/styles/sub/imported2.css", ".c{background:url(c.png)}"},
            {"/css/styles/imported.css", "\xEF\xBB\xBF.d{background:url(\"/shared/d.png\")}"},
            {"/css/styles/alt.css", ".x{background:url(x.png)}"},
            {"{OTHER}/cdn/theme.css", ".e{background:url(e.png)}"},
        };
        for (auto it = files.begin(); it != files.end(); ++it) writeBytes(servedPath(it.key()), it.value());
        const QMap<QString, QString> binaries{
            {"favicon.ico", "/favicon.ico"},
            {"body.png", "/css/bg/body.png"},
            {"border.png", "/css/bg/border.png"},
            {"wide-1x.png", "/css/pic/wide-1x.png"},
            {"wide-2x.png", ""},
            {"narrow.png", ""},
            {"fallback.png", "/css/pic/fallback.png"},
            {"small.png", "/css/pic/small.png"},
            {"w1280.png", "/css/pic/w1280.png"},
            {"w640.png", ""},
            {"d-src.png", "/css/pic/d-src.png"},
            {"d-1.png", "/css/pic/d-1.png"},
            {"a.png", "/css/pic/a.png"},
            {"a (2).png", "/css/styles/img/a.png"},
            {"f.woff2", "/css/fonts/f.woff2"},
            {"a(1).png", "/css/bg/a(1).png"},
            {"b b.png", "/css/styles/img/b b.png"},
            {"c.png", "/css/styles/sub/c.png"},
            {"d.png", "/shared/d.png"},
            {"e.png", "{OTHER}/cdn/e.png"},
        };
        for (auto it = binaries.begin(); it != binaries.end(); ++it) {
            const QString path = it.value().isEmpty() ? "/css/pic/" + it.key() : it.value();
            writeBytes(servedPath(path), imageBytes(path));
        }

        const QString folder = folderOf(3);
        QVERIFY(QDir().mkpath(folder));
        const QByteArray ini = slotSettings({{3, site + "/css/page.html", folder, "page.html", true}},
                                            "[OPTION]\nLogOutput=1\noffline=1\n");
        const int exitCode = runAuto(ini);
        const QString log = QString::fromUtf8(m_app.log());
        QVERIFY2(exitCode == 0, qPrintable(log));

        QCOMPARE(QString::fromUtf8(readBytes(folder + "/page.html")), kept);
        QCOMPARE(QString::fromUtf8(readBytes(folder + "/main.css")),
                 mainCss.arg("f.woff2", "a%281%29.png", "b%20b.png", "a%20%282%29.png", "imported2.css", "small.png"));
        QCOMPARE(readBytes(folder + "/imported2.css"), QByteArray(".c{background:url(c.png)}"));
        QCOMPARE(readBytes(folder + "/imported.css"), QByteArray("\xEF\xBB\xBF.d{background:url(\"d.png\")}"));
        QCOMPARE(readBytes(folder + "/theme.css"), QByteArray(".e{background:url(e.png)}"));
        QStringList expectedFiles{"page.html", "main.css", "imported2.css", "imported.css", "theme.css"};
        for (auto it = binaries.begin(); it != binaries.end(); ++it) {
            if (it.value().isEmpty()) continue;  // what the browser would not load either
            QVERIFY2(readBytes(folder + "/" + it.key()) == imageBytes(it.value()), qPrintable(it.key()));
            expectedFiles << it.key();
        }
        expectedFiles.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);

        const QStringList lines{
            "[成功] {SITE}/css/pic/a.png",
            "------------------スタイルシート等 DownLoad[ 3 ]--------------------------------------",
            "[成功] {SITE}/css/styles/main.css?v=2",
            "[成功] {OTHER}/cdn/theme.css",
            "[成功] {SITE}/css/pic/w1280.png",
            "[成功] {SITE}/css/styles/img/a.png（保存名：a (2).png）",
            "[成功] {SITE}/css/styles/sub/c.png",
            "オフライン表示用に 4 個の画像の参照を保存ファイルに書き換えました。",
            "オフライン表示用に 14 個のスタイルシート等の参照を保存ファイルに書き換えました。",  // c.png, e.png stay
        };
        qsizetype from = 0;
        for (const QString& line : lines) {
            const qsizetype at = log.indexOf("\r\n" + expand(line) + "\r\n", from);
            QVERIFY2(at >= 0, qPrintable(expand(line) + "\n---\n" + log.right(1500)));
            from = at + 1;
        }
        for (const char* never : {"alt.css", "no.css", "narrow.png", "wide-2x.png", "w640.png", "d-2.png", "no.png"})
            QVERIFY2(!m_nginx->accessLog().contains(QLatin1StringView(never)), never);
        // The image lines fetched small.png already: the stylesheet names it, nothing asks again.
        QCOMPARE(m_nginx->accessLog().count("/css/pic/small.png"), 2);  // HEAD and GET
        QCOMPARE(log.count("/css/pic/small.png"), 1);

        // With the option off only the images are fetched, and the page stays as served.
        const QString plain = folderOf(4);
        QVERIFY(QDir().mkpath(plain));
        QCOMPARE(
            runAuto(slotSettings({{4, site + "/css/page.html", plain, "page.html", true}}, "[OPTION]\noffline=0\n")),
            0);
        QCOMPARE(readBytes(plain + "/page.html"), served.toUtf8());
        QCOMPARE(QDir(plain).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"a.png", "d-src.png", "fallback.png", "page.html", "small.png"}));
    }

    // @import is followed 8 levels deep, each stylesheet once also when the imports go round.
    void importsFollowedOnceAndBounded() {
        writeBytes(servedPath("/imp/page.html"), "<link rel=stylesheet href=l1.css><p>imports</p>");
        for (int level = 1; level <= 10; ++level) {
            QByteArray css = QStringLiteral("@import 'l%1.css';\n").arg(level + 1).toUtf8();
            if (level == 2) css += "@import url(l1.css);\n";
            writeBytes(servedPath(QStringLiteral("/imp/l%1.css").arg(level)), css);
        }
        const QString folder = folderOf(6);
        QVERIFY(QDir().mkpath(folder));
        const QByteArray ini = slotSettings({{6, m_nginx->baseUrl() + "/imp/page.html", folder, "page.html", true}},
                                            "[OPTION]\nLogOutput=1\noffline=1\n");
        const int exitCode = runAuto(ini);
        QVERIFY2(exitCode == 0, qPrintable(QString::fromUtf8(m_app.log()).right(1500)));
        QStringList expected{"page.html"};
        for (int level = 1; level <= 8; ++level) expected << QStringLiteral("l%1.css").arg(level);
        expected.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        QCOMPARE(m_nginx->accessLog().count("/imp/l1.css"), 2);  // HEAD and GET
        QVERIFY(!m_nginx->accessLog().contains("/imp/l9.css"));
        QCOMPARE(readBytes(folder + "/l2.css"), QByteArray("@import 'l3.css';\n@import url(l1.css);\n"));
    }

    // Pages in UTF-16, Shift_JIS and ISO-2022-JP name the kept stylesheet (in a folder named in
    // kanji) and its picture in their own code, every other byte as served.
    void stylesheetsOfPagesInOtherCodes_data() {
        QTest::addColumn<QByteArray>("encoding");
        QTest::newRow("UTF-16LE") << QByteArray("UTF-16LE");
        QTest::newRow("Shift_JIS") << QByteArray("Shift_JIS");
        QTest::newRow("ISO-2022-JP") << QByteArray("ISO-2022-JP");
    }
    void stylesheetsOfPagesInOtherCodes() {
        QFETCH(QByteArray, encoding);
        const QString page = QStringLiteral(
            "<html><head><meta charset=\"%1\"><title>日本語のページ</title><link rel=stylesheet href=\"%2\"></head>"
            "<body><p style=\"background:url(%3)\">スタイルシートを保存します。</p></body></html>\n");
        const auto encoded = [&](const QString& text) {
            QStringEncoder encoder(encoding.constData(), QStringEncoder::Flag::WriteBom);
            return QByteArray(encoder.encode(text));
        };
        const QString folder = folderOf(5) + QString::fromLatin1(encoding);
        const QString path = QStringLiteral("/code/%1/").arg(QString::fromLatin1(encoding));
        writeBytes(servedPath(path + "page.html"), encoded(page.arg(encoding, "スタイル/u.css", "img/p.png")));
        writeBytes(servedPath(path + "スタイル/u.css"), ".u{background:url(../img/u.png)}");
        writeBytes(servedPath(path + "img/u.png"), imageBytes("u"));
        writeBytes(servedPath(path + "img/p.png"), imageBytes("p"));
        QVERIFY(QDir().mkpath(folder));
        const QByteArray ini = slotSettings({{5, m_nginx->baseUrl() + path + "page.html", folder, "page.html", true}},
                                            "[OPTION]\nLogOutput=1\noffline=1\n");
        const int exitCode = runAuto(ini);
        QVERIFY2(exitCode == 0, qPrintable(QString::fromUtf8(m_app.log()).right(1500)));
        QCOMPARE(readBytes(folder + "/page.html"), encoded(page.arg(encoding, "u.css", "p.png")));
        QCOMPARE(readBytes(folder + "/u.css"), QByteArray(".u{background:url(u.png)}"));
        QCOMPARE(readBytes(folder + "/u.png"), imageBytes("u"));
        QCOMPARE(readBytes(folder + "/p.png"), imageBytes("p"));
    }

    // Markup a browser reads otherwise than a search for "<img" and ">" would: a ">" in a value,
    // no blank between attributes, "src=" in other values, an "<img" in a script, a value in
    // kanji of an ISO-2022-JP page. The kept pages run no script the served ones did not run,
    // keep every tag whole and decode as before; only the tokenizer's src values change.
    void keptPageKeepsItsMarkup() {
        const QString script = QStringLiteral("<script>document.title='x'</script>");
        const QByteArray utf8Page = ("<html><head><title>見本</title><base href=\"/f/x>y\" title=\"" + script +
                                     "\"></head><body>\n"
                                     "<img src=\"/f/i/red.png\" srcset=\"/f/i/red.png 1x, a>b\" title=\"" +
                                     script +
                                     "\">\n"
                                     "<img srcset=\"big.png 2x\"src=\"i/small.png\">\n"
                                     "<img alt=\"src=a.png\" onerror=\"this.src='noimage.png'\" src=\"i/b.png\">\n"
                                     "<script>var tip = '<img src=\"//127.0.0.9:9/garbage.png\">';</script>\n"
                                     "<img data-src=\"i/lazy.png\"></body></html>\n")
                                        .toUtf8();
        const QByteArray keptUtf8 = ("<html><head><title>見本</title><base title=\"" + script +
                                     "\"></head><body>\n"
                                     "<img src=\"red.png\" title=\"" +
                                     script +
                                     "\">\n"
                                     "<img src=\"small.png\">\n"
                                     "<img alt=\"src=a.png\" onerror=\"this.src='noimage.png'\" src=\"b.png\">\n"
                                     "<script>var tip = '<img src=\"//127.0.0.9:9/garbage.png\">';</script>\n"
                                     "<img data-src=\"i/lazy.png\"></body></html>\n")
                                        .toUtf8();
        QStringEncoder jis("ISO-2022-JP");
        const QString jisText = QStringLiteral(
            "<html><head><meta charset=\"iso-2022-jp\"><title>写真集</title></head><body>\n"
            "<p>富士山の写真です。</p><img src=\"写真/富士山.png\" alt=\"富士山\">\n<p>以上です。</p></body></html>\n");
        const QByteArray jisPage = jis.encode(jisText);
        writeBytes(m_site.path() + QStringLiteral("/markup/page.html"), utf8Page);
        writeBytes(m_site.path() + QStringLiteral("/markup/jis.html"), jisPage);
        for (const char* image : {"red.png", "small.png", "b.png", "lazy.png"})
            writeBytes(m_site.path() + QStringLiteral("/f/i/") + QLatin1String(image),
                       imageBytes(QLatin1String(image)));
        writeBytes(m_site.path() + QStringLiteral("/markup/写真/富士山.png"), imageBytes(QStringLiteral("fuji")));
        // One invalid byte in a UTF-8 page (it hid every image: "取得できませんでした", exit 0).
        const QByteArray invalidPage =
            "<html><head><meta charset=\"utf-8\"><title>写真</title></head><body>"
            "<p>富士山の写真です。\xff今日は天気がよいので、山がよく見えます。</p>"
            "<img src=\"/f/i/red.png\"></body></html>\n";
        writeBytes(m_site.path() + QStringLiteral("/markup/invalid.html"), invalidPage);
        const QString utf8Folder = folderOf(3);
        const QString jisFolder = folderOf(4);
        const QString invalidFolder = folderOf(5);
        QVERIFY(QDir().mkpath(utf8Folder) && QDir().mkpath(jisFolder) && QDir().mkpath(invalidFolder));
        const QByteArray ini =
            slotSettings({{3, m_nginx->baseUrl() + "/markup/page.html", utf8Folder, "page.html", true},
                          {4, m_nginx->baseUrl() + "/markup/jis.html", jisFolder, "page.html", true},
                          {5, m_nginx->baseUrl() + "/markup/invalid.html", invalidFolder, "page.html", true}},
                         "[OPTION]\nLogOutput=1\noffline=1\n");
        const int exitCode = runAuto(ini);
        const QString log = QString::fromUtf8(m_app.log());
        // Nothing failed: the address in the script was never asked for.
        QVERIFY2(exitCode == 0, qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("garbage")) && !log.contains(QStringLiteral("noimage")) &&
                     !log.contains(QStringLiteral("a.png\"")),
                 qPrintable(log));

        QCOMPARE(readBytes(utf8Folder + QStringLiteral("/page.html")), keptUtf8);
        for (const char* image : {"red.png", "small.png", "b.png", "lazy.png"})
            QCOMPARE(readBytes(utf8Folder + QLatin1Char('/') + QLatin1String(image)), imageBytes(QLatin1String(image)));
        // lazy.png is saved, but no src attribute names it: three tags changed, not four.
        QVERIFY2(
            log.contains(QStringLiteral("\r\nオフライン表示用に 3 個の画像の参照を保存ファイルに書き換えました。\r\n")),
            qPrintable(log));

        const QByteArray keptJis = readBytes(jisFolder + QStringLiteral("/page.html"));
        QString expectedJis = jisText;
        expectedJis.replace(QStringLiteral("写真/富士山.png"), QStringLiteral("%E5%AF%8C%E5%A3%AB%E5%B1%B1.png"));
        QStringDecoder fromJis("ISO-2022-JP");
        QCOMPARE(QString(fromJis.decode(keptJis)), expectedJis);
        QVERIFY(!fromJis.hasError());
        QCOMPARE(readBytes(jisFolder + QStringLiteral("/富士山.png")), imageBytes(QStringLiteral("fuji")));

        QCOMPARE(readBytes(invalidFolder + QStringLiteral("/red.png")), imageBytes(QStringLiteral("red.png")));
        QCOMPARE(readBytes(invalidFolder + QStringLiteral("/page.html")),
                 QByteArray(invalidPage).replace("/f/i/red.png", "red.png"));
    }

    // A page that cannot be rewritten (its disk filled up during the image stage) stays as
    // fetched, the images stay, and one line says so.
    void pageLeftAsFetchedWhenRewriteFails() {
        pagrove::test::FullFolder full;
        if (!full.ready()) QSKIP(qPrintable(full.skipReason()));
        // 256 KiB: the page (120 KiB) and its image (30 KiB) fit, a second copy of the page does not.
        const QByteArray page =
            "<html><body><img src=\"img/pic.png\"><!--" + QByteArray(120 * 1024, 'x') + "--></body></html>\n";
        writeBytes(m_site.path() + QStringLiteral("/full/page.html"), page);
        writeBytes(m_site.path() + QStringLiteral("/full/img/pic.png"), QByteArray(30 * 1024, 'p'));
        const QByteArray ini =
            slotSettings({{1, m_nginx->baseUrl() + "/full/page.html", full.path(), "page.html", true}},
                         "[OPTION]\nLogOutput=1\noffline=1\n");
        const int exitCode = runAuto(ini);
        const QString log = QString::fromUtf8(m_app.log());
        QVERIFY2(exitCode == 2, qPrintable(log));

        QCOMPARE(readBytes(full.filePath(QStringLiteral("page.html"))), page);
        QCOMPARE(readBytes(full.filePath(QStringLiteral("pic.png"))), QByteArray(30 * 1024, 'p'));
        QCOMPARE(QDir(full.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("page.html"), QStringLiteral("pic.png")}));
        const QString pageFile = full.filePath(QStringLiteral("page.html"));
        const QString failed =
            QStringLiteral("\r\n[失敗] オフライン表示用にページを書き換えられません。ファイル %1 に書き込めません。")
                .arg(pageFile) +
            QString::fromLocal8Bit(std::strerror(ENOSPC)) + QStringLiteral("　%1\r\n").arg(pageFile);
        QVERIFY2(log.contains(failed), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("書き換えました")));
    }
};

QTEST_GUILESS_MAIN(OfflineRunTest)
#include "test_offline_run.moc"
