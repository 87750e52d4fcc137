// Measures the page pipeline on large generated pages (see bench/run.sh):
//   pagrove_bench tags <page.html> <slot url>   tag search (JIT and interpreter) and resolution
//   pagrove_bench decode <page>                 DetectCodePage + LoadPageText
//   pagrove_bench detectors <file>...           what uchardet, ICU and DetectCodePage say
#include <cstdio>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "engine/charset_detector.h"
#include "engine/error.h"
#include "engine/image_refs.h"
#include "engine/page_text.h"
#include "engine/pcre_regex.h"

using namespace pagrove;

namespace {

QByteArray readAll(const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("cannot open %1").arg(file.fileName()));
    return file.readAll();
}

double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int benchTags(const char* path, const char* url) {
    const QString page = QString::fromUtf8(readAll(path));
    const SiteAddress site = siteAddressFromUrl(QString::fromUtf8(url));

    QElapsedTimer timer;
    timer.start();
    QStringList list = FindImageTags(page);
    const double jitMs = msSince(timer);

    timer.restart();
    const QStringList interpreted = findImageTags(page, RegexEngine::Interpreter);
    const double interpreterMs = msSince(timer);

    // The scan alone, without the page's conversion to UTF-8 and the matches' back to text.
    timer.restart();
    const QByteArray utf8 = page.toUtf8();
    const double toUtf8Ms = msSince(timer);
    const PcreRegex pattern(kImageTagPattern,
                            PcreRegex::Caseless | PcreRegex::DotAll | PcreRegex::Utf | PcreRegex::NewlineAny);
    qsizetype scanned = 0;
    timer.restart();
    pattern.forEachMatch(utf8, [&](qsizetype, qsizetype) { ++scanned; });
    const double scanMs = msSince(timer);

    timer.restart();
    for (QString& entry : list) entry = ResolveImageAddress(entry, site.SiteRoot, site.PagePath);
    const double resolveMs = msSince(timer);

    std::printf("page %.1f MB, %lld tags (interpreter: %lld, %s)\n", page.toUtf8().size() / 1e6,
                static_cast<long long>(list.size()), static_cast<long long>(interpreted.size()),
                interpreted.size() == list.size() ? "same count" : "DIFFERENT");
    std::printf(
        "FindImageTags %.1f ms (JIT), %.1f ms (interpreter); scan alone %.1f ms (%s, %lld matches); "
        "page to UTF-8 %.1f ms; resolution %.1f ms\n",
        jitMs, interpreterMs, scanMs, pattern.usesJit() ? "JIT" : "no JIT", static_cast<long long>(scanned), toUtf8Ms,
        resolveMs);
    const auto shown = [](const QString& entry) {
        return (entry.size() > 200 ? entry.left(200) + QStringLiteral("... (%1 characters)").arg(entry.size()) : entry)
            .toLocal8Bit();
    };
    if (!list.isEmpty())
        std::printf("first %s\nlast  %s\n", shown(list.first()).constData(), shown(list.last()).constData());
    return 0;
}

int benchDecode(const char* path) {
    QByteArray content = readAll(path);
    const qsizetype size = content.size();
    QBuffer stream(&content);
    stream.open(QIODevice::ReadOnly);

    QElapsedTimer timer;
    timer.start();
    const int codePage = DetectCodePage(stream, static_cast<int>(kDetectHtml));
    const double detectMs = msSince(timer);
    if (codePage == -1) {
        std::printf("detection failed\n");
        return 1;
    }
    timer.restart();
    const QString text = LoadPageText(stream, codePage);
    const double decodeMs = msSince(timer);
    std::printf("%s: %.1f MB, code page %d, text %lld characters\n",
                qPrintable(QFileInfo(QString::fromLocal8Bit(path)).fileName()), size / 1e6, codePage,
                static_cast<long long>(text.size()));
    std::printf("detection %.1f ms, decoding %.1f ms\n", detectMs, decodeMs);
    return 0;
}

int compareDetectors(int count, char** paths) {
    std::printf("| file | bytes | uchardet | ICU (confidence) | DetectCodePage |\n|---|---|---|---|---|\n");
    for (int i = 0; i < count; ++i) {
        QByteArray content = readAll(paths[i]);
        const QByteArray uchardet = UchardetDetector().detect(content);
        const CharsetGuess icu = IcuCharsetDetector().detect(content, true);
        QBuffer stream(&content);
        stream.open(QIODevice::ReadOnly);
        const int kept = DetectCodePage(stream, static_cast<int>(kDetectHtml));
        std::printf("| %s | %lld | %s | %s (%d) | %d |\n",
                    qPrintable(QFileInfo(QString::fromLocal8Bit(paths[i])).fileName()),
                    static_cast<long long>(content.size()), uchardet.isEmpty() ? "(none)" : uchardet.constData(),
                    icu.name.constData(), icu.confidence, kept);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
        if (mode == "tags" && argc == 4) return benchTags(argv[2], argv[3]);
        if (mode == "decode" && argc == 3) return benchDecode(argv[2]);
        if (mode == "detectors" && argc > 2) return compareDetectors(argc - 2, argv + 2);
        std::fprintf(stderr, "usage: pagrove_bench tags <page> <url> | decode <page> | detectors <file>...\n");
        return 2;
    } catch (const Error& error) {
        std::fprintf(stderr, "error: %s\n", error.what());
        return 1;
    }
}
