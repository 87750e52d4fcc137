#include "engine/page/charset_detector.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <uchardet/uchardet.h>
#include <unicode/ucsdet.h>

#include <QString>

#include "engine/common/error.h"

namespace pagrove {

namespace {

enum class CharsetKind { SingleByte, MultiByte, Unicode };

struct CharsetEntry {
    const char* name;
    int codePage;
    CharsetKind kind;
};

// The names uchardet 0.0.7 and ICU 72 answer with, and a few common aliases.
constexpr CharsetEntry kCharsets[] = {
    {"UTF-8", 65001, CharsetKind::Unicode},
    {"UTF-16", 1200, CharsetKind::Unicode},
    {"UTF-16LE", 1200, CharsetKind::Unicode},
    {"UTF-16BE", 1201, CharsetKind::Unicode},
    {"UTF-32", 12000, CharsetKind::Unicode},
    {"UTF-32LE", 12000, CharsetKind::Unicode},
    {"UTF-32BE", 12001, CharsetKind::Unicode},
    {"UTF-7", 65000, CharsetKind::Unicode},
    {"SHIFT_JIS", 932, CharsetKind::MultiByte},
    {"CP932", 932, CharsetKind::MultiByte},
    {"WINDOWS-31J", 932, CharsetKind::MultiByte},
    {"EUC-JP", 20932, CharsetKind::MultiByte},
    {"ISO-2022-JP", 50220, CharsetKind::MultiByte},
    {"ISO-2022-KR", 50225, CharsetKind::MultiByte},
    {"ISO-2022-CN", 50227, CharsetKind::MultiByte},
    {"EUC-KR", 949, CharsetKind::MultiByte},
    {"UHC", 949, CharsetKind::MultiByte},
    {"GB2312", 936, CharsetKind::MultiByte},
    {"GBK", 936, CharsetKind::MultiByte},
    {"EUC-CN", 936, CharsetKind::MultiByte},
    {"GB18030", 54936, CharsetKind::MultiByte},
    {"HZ-GB-2312", 52936, CharsetKind::MultiByte},
    {"BIG5", 950, CharsetKind::MultiByte},
    {"EUC-TW", 51950, CharsetKind::MultiByte},
    {"ASCII", 20127, CharsetKind::SingleByte},
    {"US-ASCII", 20127, CharsetKind::SingleByte},
    {"ISO-8859-1", 28591, CharsetKind::SingleByte},
    {"ISO-8859-2", 28592, CharsetKind::SingleByte},
    {"ISO-8859-3", 28593, CharsetKind::SingleByte},
    {"ISO-8859-4", 28594, CharsetKind::SingleByte},
    {"ISO-8859-5", 28595, CharsetKind::SingleByte},
    {"ISO-8859-6", 28596, CharsetKind::SingleByte},
    {"ISO-8859-7", 28597, CharsetKind::SingleByte},
    {"ISO-8859-8", 28598, CharsetKind::SingleByte},
    {"ISO-8859-8-I", 38598, CharsetKind::SingleByte},
    {"ISO-8859-9", 28599, CharsetKind::SingleByte},
    {"ISO-8859-11", 874, CharsetKind::SingleByte},
    {"ISO-8859-13", 28603, CharsetKind::SingleByte},
    {"ISO-8859-15", 28605, CharsetKind::SingleByte},
    {"TIS-620", 874, CharsetKind::SingleByte},
    {"WINDOWS-874", 874, CharsetKind::SingleByte},
    {"WINDOWS-1250", 1250, CharsetKind::SingleByte},
    {"WINDOWS-1251", 1251, CharsetKind::SingleByte},
    {"WINDOWS-1252", 1252, CharsetKind::SingleByte},
    {"WINDOWS-1253", 1253, CharsetKind::SingleByte},
    {"WINDOWS-1254", 1254, CharsetKind::SingleByte},
    {"WINDOWS-1255", 1255, CharsetKind::SingleByte},
    {"WINDOWS-1256", 1256, CharsetKind::SingleByte},
    {"WINDOWS-1257", 1257, CharsetKind::SingleByte},
    {"WINDOWS-1258", 1258, CharsetKind::SingleByte},
    {"KOI8-R", 20866, CharsetKind::SingleByte},
    {"KOI8-U", 21866, CharsetKind::SingleByte},
    {"IBM852", 852, CharsetKind::SingleByte},
    {"IBM855", 855, CharsetKind::SingleByte},
    {"IBM866", 866, CharsetKind::SingleByte},
    {"MACINTOSH", 10000, CharsetKind::SingleByte},
    {"MAC-CYRILLIC", 10007, CharsetKind::SingleByte},
    {"X-MAC-CYRILLIC", 10007, CharsetKind::SingleByte},
    {"MAC-CENTRALEUROPE", 10029, CharsetKind::SingleByte},
    {"IBM420_LTR", 20420, CharsetKind::SingleByte},
    {"IBM420_RTL", 20420, CharsetKind::SingleByte},
    {"IBM424_LTR", 20424, CharsetKind::SingleByte},
    {"IBM424_RTL", 20424, CharsetKind::SingleByte},
};

const CharsetEntry* findCharset(QByteArrayView name) {
    for (const CharsetEntry& entry : kCharsets) {
        if (name.compare(QByteArrayView(entry.name), Qt::CaseInsensitive) == 0) return &entry;
    }
    return nullptr;
}

// ICU's scale: a CJK answer this sure rests on many valid double-byte characters, several of
// them common ones; below it ICU is guessing from a handful of characters.
constexpr int kTrustedIcuConfidence = 50;

// ICU draws its statistics from the first 8000 bytes (after removing markup) but checks UTF-8
// over all it is given: 3.4 s for a 100 MB page. A prefix gives the same answers.
constexpr qsizetype kIcuSample = 1 << 16;

int codePageByMark(QByteArrayView content) {
    if (content.startsWith("\xEF\xBB\xBF")) return 65001;
    if (content.startsWith(QByteArrayView("\xFF\xFE\0\0", 4))) return 12000;
    if (content.startsWith("\xFF\xFE")) return 1200;
    if (content.startsWith(QByteArrayView("\0\0\xFE\xFF", 4))) return 12001;
    if (content.startsWith("\xFE\xFF")) return 1201;
    return -1;
}

// Text, even in ISO-2022 encodings, holds almost no control bytes besides tab, line ends, form
// feed and escape; images, archives and noise hold them at about one byte in twelve.
bool looksBinary(QByteArrayView content) {
    const auto isBinaryControl = [](unsigned char b) {
        return b < 0x20 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r' && b != 0x1B;
    };
    qsizetype controls = 0;
    qsizetype at = 0;
    // Eight bytes at a time: most words of a text hold no byte below 0x20 at all.
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    for (; at + 8 <= content.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, content.data() + at, 8);
        if (((word - kOnes * 0x20) & ~word & kOnes * 0x80) == 0) continue;
        for (int i = 0; i < 8; ++i) controls += isBinaryControl(static_cast<unsigned char>(content[at + i]));
    }
    for (; at < content.size(); ++at) controls += isBinaryControl(static_cast<unsigned char>(content[at]));
    return controls * 20 > content.size();
}

// Neither detector is right alone (see tests/engine/page/test_detect.cpp for the corpus): uchardet is
// right on very short Japanese pages and on ASCII, ICU on UTF-16 without a mark and on pages
// dense with CP932's extra characters, which uchardet takes for Latin-1.
int chooseCodePage(QByteArrayView content, bool html) {
    if (content.isEmpty()) return -1;
    if (const int marked = codePageByMark(content); marked != -1) return marked;

    const CharsetGuess icu = IcuCharsetDetector().detect(content.first(std::min(content.size(), kIcuSample)), html);
    const CharsetEntry* icuEntry = findCharset(icu.name);
    const bool icuTrusted = icuEntry && icu.confidence >= kTrustedIcuConfidence;
    if (icuTrusted && icuEntry->kind == CharsetKind::Unicode && icuEntry->codePage != 65001) return icuEntry->codePage;
    if (looksBinary(content)) return -1;

    const CharsetEntry* uchardetEntry = findCharset(UchardetDetector().detect(content));
    if (uchardetEntry && uchardetEntry->kind != CharsetKind::SingleByte) return uchardetEntry->codePage;
    if (icuTrusted && icuEntry->kind == CharsetKind::MultiByte) return icuEntry->codePage;
    if (uchardetEntry) return uchardetEntry->codePage;
    return icuEntry ? icuEntry->codePage : -1;
}

}  // namespace

UchardetDetector::UchardetDetector() : m_handle(uchardet_new()) {
    if (!m_handle) throw Error(QStringLiteral("文字コード判定器 (uchardet) を作成できません"));
}

UchardetDetector::~UchardetDetector() { uchardet_delete(m_handle); }

QByteArray UchardetDetector::detect(QByteArrayView data) {
    // Each prober runs over the whole of what one call hands it; in pieces, the calls after
    // the answer was found return at once.
    constexpr qsizetype kPiece = 1 << 16;
    uchardet_reset(m_handle);
    for (qsizetype at = 0; at < data.size(); at += kPiece) {
        const qsizetype length = std::min(kPiece, data.size() - at);
        if (uchardet_handle_data(m_handle, data.data() + at, static_cast<size_t>(length)) != 0)
            throw Error(QStringLiteral("文字コード判定器 (uchardet) がメモリー不足で失敗しました"));
    }
    uchardet_data_end(m_handle);
    return QByteArray(uchardet_get_charset(m_handle));
}

IcuCharsetDetector::IcuCharsetDetector() : m_detector(nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    m_detector = ucsdet_open(&status);
    if (U_FAILURE(status)) {
        ucsdet_close(m_detector);
        throw Error(QStringLiteral("文字コード判定器 (ICU) を作成できません: %1")
                        .arg(QString::fromLatin1(u_errorName(status))));
    }
}

IcuCharsetDetector::~IcuCharsetDetector() { ucsdet_close(m_detector); }

CharsetGuess IcuCharsetDetector::detect(QByteArrayView data, bool stripMarkup) {
    if (data.size() > std::numeric_limits<int32_t>::max()) throw Error(QStringLiteral("判定するデータが大きすぎます"));
    UErrorCode status = U_ZERO_ERROR;
    ucsdet_enableInputFilter(m_detector, stripMarkup);
    ucsdet_setText(m_detector, data.data(), static_cast<int32_t>(data.size()), &status);
    const UCharsetMatch* match = ucsdet_detect(m_detector, &status);
    if (U_FAILURE(status) || !match) return {};
    CharsetGuess guess;
    guess.name = QByteArray(ucsdet_getName(match, &status));
    guess.confidence = ucsdet_getConfidence(match, &status);
    if (U_FAILURE(status)) return {};
    return guess;
}

int codePageForCharset(QByteArrayView name) {
    const CharsetEntry* entry = findCharset(name);
    return entry ? entry->codePage : -1;
}

int detectCodePage(QByteArrayView content, std::uint32_t flags) {
    return chooseCodePage(content, (flags & kDetectHtml) != 0);
}

}  // namespace pagrove
