#include "engine/page_text.h"

#include <array>

#include <QIODevice>

#include "engine/error.h"
#include "engine/icu_converter.h"

namespace pagrove {

namespace {

// The system's ANSI code page: UTF-8 on this platform.
constexpr int kAnsiCodePage = 65001;
constexpr int kUtf8 = 65001;

struct ConverterEntry {
    int codePage;
    const char* converter;
    bool hasMark;  // Unicode encodings: a leading U+FEFF is the mark, not text
};

constexpr ConverterEntry kConverters[] = {
    {852, "IBM852", false},
    {855, "IBM855", false},
    {866, "IBM866", false},
    {874, "windows-874", false},
    {932, "windows-31j", false},  // plain "Shift_JIS" lacks CP932's NEC and IBM extensions
    {936, "windows-936", false},
    {949, "windows-949", false},
    {950, "windows-950", false},
    {1200, "UTF-16LE", true},
    {1201, "UTF-16BE", true},
    {1250, "windows-1250", false},
    {1251, "windows-1251", false},
    {1252, "windows-1252", false},
    {1253, "windows-1253", false},
    {1254, "windows-1254", false},
    {1255, "windows-1255", false},
    {1256, "windows-1256", false},
    {1257, "windows-1257", false},
    {1258, "windows-1258", false},
    {10000, "macintosh", false},
    {10007, "x-mac-cyrillic", false},
    {10029, "x-mac-centraleurroman", false},
    {12000, "UTF-32LE", true},
    {12001, "UTF-32BE", true},
    {20127, "US-ASCII", false},
    {20420, "IBM420", false},
    {20424, "IBM424", false},
    {20866, "KOI8-R", false},
    {20932, "EUC-JP", false},  // ICU's table also holds the NEC row 13 signs such as ①㈱
    {21866, "KOI8-U", false},
    {28591, "ISO-8859-1", false},
    {28592, "ISO-8859-2", false},
    {28593, "ISO-8859-3", false},
    {28594, "ISO-8859-4", false},
    {28595, "ISO-8859-5", false},
    {28596, "ISO-8859-6", false},
    {28597, "ISO-8859-7", false},
    {28598, "ISO-8859-8", false},
    {28599, "ISO-8859-9", false},
    {28603, "ISO-8859-13", false},
    {28605, "ISO-8859-15", false},
    {38598, "ISO-8859-8-I", false},
    {50220, "ISO-2022-JP", false},
    {50221, "ISO-2022-JP", false},
    {50222, "ISO-2022-JP", false},
    {50225, "ISO-2022-KR", false},
    {50227, "ISO-2022-CN", false},
    {51949, "EUC-KR", false},
    {51950, "EUC-TW", false},
    {52936, "HZ-GB-2312", false},
    {54936, "GB18030", false},
    {65000, "UTF-7", true},
    {65001, "UTF-8", true},
};

const ConverterEntry* findConverter(int codePage) {
    for (const ConverterEntry& entry : kConverters) {
        if (entry.codePage == codePage) return &entry;
    }
    return nullptr;
}

// Joins the decoded text's lines with CR LF while it arrives in pieces; a NUL ends the text.
class LineJoiner {
public:
    explicit LineJoiner(qsizetype expectedLength) { m_text.reserve(expectedLength); }

    void feed(const char16_t* data, qsizetype length) {
        if (m_ended) return;
        const char16_t* run = data;
        const char16_t* const end = data + length;
        for (const char16_t* p = data; p < end; ++p) {
            const char16_t c = *p;
            if (c > u'\r' || (c != u'\r' && c != u'\n' && c != u'\0')) continue;
            appendRun(run, p);
            run = p + 1;
            if (c == u'\0') {
                m_ended = true;
                return;
            }
            if (c == u'\r' || !m_afterCr) m_text.append(u"\r\n");
            m_afterCr = c == u'\r';
            m_lineOpen = false;
        }
        appendRun(run, end);
    }

    QString finish() {
        if (m_lineOpen) m_text.append(u"\r\n");
        return std::move(m_text);
    }

private:
    void appendRun(const char16_t* begin, const char16_t* end) {
        if (begin == end) return;
        m_text.append(QStringView(begin, end - begin));
        m_lineOpen = true;
        m_afterCr = false;
    }

    QString m_text;
    bool m_lineOpen = false;
    bool m_afterCr = false;
    bool m_ended = false;
};

struct Decoding {
    const ConverterEntry* entry;
    qsizetype skipBytes;  // a mark found before decoding
    bool dropMark;        // a mark to drop from the decoded text
};

Decoding chooseDecoding(int codePage, QByteArrayView start) {
    if (codePage == 0 || codePage == 1200) {
        if (start.startsWith("\xEF\xBB\xBF")) return {findConverter(kUtf8), 3, false};
        if (start.startsWith("\xFF\xFE")) return {findConverter(1200), 2, false};
        if (start.startsWith("\xFE\xFF")) return {findConverter(1201), 2, false};
        return {findConverter(kAnsiCodePage), 0, false};
    }
    if (codePage == 51932) codePage = 20932;
    const ConverterEntry* entry = findConverter(codePage);
    if (!entry) throw Error(QStringLiteral("無効なコード ページです (%1)").arg(codePage));
    return {entry, 0, entry->hasMark};
}

}  // namespace

const char* converterForCodePage(int codePage) {
    const ConverterEntry* entry = findConverter(codePage);
    return entry ? entry->converter : nullptr;
}

QString LoadPageText(QIODevice& stream, int codePage) {
    constexpr qsizetype kChunk = 1 << 16;
    if (!stream.seek(0)) throw Error(QStringLiteral("ページを読み込めません"));
    QByteArray chunk(kChunk, Qt::Uninitialized);
    const auto readChunk = [&] {
        const qint64 got = stream.read(chunk.data(), kChunk);
        if (got < 0) throw Error(QStringLiteral("ページを読み込めません"));
        return static_cast<qsizetype>(got);
    };

    qsizetype got = readChunk();
    const Decoding decoding = chooseDecoding(codePage, QByteArrayView(chunk.constData(), got));
    IcuConverter converter(decoding.entry->converter, decoding.entry->codePage == kUtf8);

    // Every supported encoding takes at least one byte per UTF-16 unit.
    LineJoiner joiner(static_cast<qsizetype>(stream.size()) + 2);
    std::array<char16_t, kChunk> decoded;
    bool atStart = true;
    // Converts one piece; false when a strict converter met an invalid sequence.
    const auto convert = [&](const char* source, const char* sourceEnd, bool flush) {
        IcuConverter::Status status;
        do {
            char16_t* target = decoded.data();
            status = converter.toUnicode(source, sourceEnd, target, decoded.data() + decoded.size(), flush);
            if (status == IcuConverter::Status::Invalid) return false;
            const char16_t* text = decoded.data();
            if (atStart && target > text) {
                if (decoding.dropMark && *text == u'\uFEFF') ++text;
                atStart = false;
            }
            joiner.feed(text, target - text);
        } while (status == IcuConverter::Status::TargetFull);
        return true;
    };

    qsizetype skip = decoding.skipBytes;
    while (got > 0) {
        if (!convert(chunk.constData() + skip, chunk.constData() + got, false)) return QString();
        skip = 0;
        got = readChunk();
    }
    if (!convert(chunk.constData(), chunk.constData(), true)) return QString();
    return joiner.finish();
}

}  // namespace pagrove
