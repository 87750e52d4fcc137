// Measures the page pipeline on large generated pages (see bench/run.sh):
//   pagrove_bench tags <page.html> <slot url>   tag search and resolution
//   pagrove_bench decode <page>                 the image stage's analysis of the mapped page:
//                                               detection, decoding and tag search
//   pagrove_bench detectors <file>...           what uchardet, ICU and detectCodePage say
#include <cstdio>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "engine/charset_detector.h"
#include "engine/error.h"
#include "engine/image_refs.h"
#include "engine/mapped_file.h"
#include "engine/page_text.h"

using namespace pagrove;

namespace {

// Copies the whole file into memory, so the timings that work on its result contain no disk
// reading. A file that does not open throws, and main() turns that into exit status 1.
QByteArray readAll(const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("cannot open %1").arg(file.fileName()));
    return file.readAll();
}

// Fractions of a millisecond survive the division: 1,500,000 ns gives 1.5.
double msSince(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Times tag search, bare scan and resolution one after the other on the same bytes; the file is
// read before the timer starts.
int benchTags(const char* path, const char* url) {
    const QByteArray utf8 = readAll(path);
    const SiteAddress site = siteAddressFromUrl(QString::fromUtf8(url));

    QElapsedTimer timer;
    timer.start();
    QStringList list = findImageTags(utf8);
    const double tagsMs = msSince(timer);

    // The scan alone, without turning the tags into text.
    timer.restart();
    // Only the number of spans is kept. It is printed beside the size of the list above so that
    // the two searches can be compared.
    const qsizetype scanned = findTagSpans(utf8).images.size();
    const double scanMs = msSince(timer);

    timer.restart();
    // Overwrites the entries in place, so the first and last ones printed below are resolved
    // addresses, not the tags as found.
    for (QString& entry : list) entry = resolveImageAddress(entry, site.siteRoot, site.pagePath);
    const double resolveMs = msSince(timer);

    std::printf("page %.1f MB, %lld tags\n", utf8.size() / 1e6, static_cast<long long>(list.size()));
    std::printf("findImageTags %.1f ms; scan alone %.1f ms (%lld tags); resolution %.1f ms\n", tagsMs, scanMs,
                static_cast<long long>(scanned), resolveMs);
    // Cuts an entry above 200 characters and adds its full length, so one huge value cannot flood
    // the terminal. The returned byte array is a temporary that lives until the printf statement
    // ends, which keeps constData() valid there.
    const auto shown = [](const QString& entry) {
        return (entry.size() > 200 ? entry.left(200) + QStringLiteral("... (%1 characters)").arg(entry.size()) : entry)
            .toLocal8Bit();
    };
    if (!list.isEmpty())
        std::printf("first %s\nlast  %s\n", shown(list.first()).constData(), shown(list.last()).constData());
    return 0;
}

// The timer starts before the file is mapped, so the detection time includes opening and mapping
// it.
int benchDecode(const char* path) {
    QElapsedTimer timer;
    timer.start();
    MappedFile page(QString::fromLocal8Bit(path));
    const int codePage = detectCodePage(page.bytes(), kDetectHtml);
    const double detectMs = msSince(timer);
    if (codePage == -1) {
        std::printf("detection failed\n");
        return 1;
    }
    timer.restart();
    qsizetype released = 0;
    // Gives back the pages already searched, starting where the last call stopped. With 4096-byte
    // pages, a call with 10000 frees up to 8192; the next one begins at 10000, which release()
    // rounds down to 8192, so the page left half used is not skipped.
    const QStringList tags = findPageTags(page.bytes(), codePage, [&](qsizetype consumed) {
                                 page.release(released, consumed);
                                 released = consumed;
                             }).images;
    const double searchMs = msSince(timer);
    // Asks the mapping only for its length here, which touches none of the released pages.
    std::printf("%s: %.1f MB, code page %d, %lld tags\n",
                qPrintable(QFileInfo(QString::fromLocal8Bit(path)).fileName()), page.bytes().size() / 1e6, codePage,
                static_cast<long long>(tags.size()));
    std::printf("detection %.1f ms, decoding and tag search %.1f ms\n", detectMs, searchMs);
    return 0;
}

// Prints a Markdown table with one row per file. uchardet gets the bytes as they are, while ICU is
// told to strip markup and detectCodePage() that the input is HTML.
int compareDetectors(int count, char** paths) {
    std::printf("| file | bytes | uchardet | ICU (confidence) | detectCodePage |\n|---|---|---|---|---|\n");
    for (int i = 0; i < count; ++i) {
        const QByteArray content = readAll(paths[i]);
        // A new detector for each file keeps the state of one file out of the next.
        const QByteArray uchardet = UchardetDetector().detect(content);
        const CharsetGuess icu = IcuCharsetDetector().detect(content, true);
        const int kept = detectCodePage(content, kDetectHtml);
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
        // Without arguments the mode is empty, matches no branch and ends at the usage text with
        // status 2, as does a known mode with the wrong number of arguments.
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
