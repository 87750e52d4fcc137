#include "engine/page_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/error.h"
#include "engine/icu_converter.h"
#include "engine/image_refs.h"

namespace pagrove {

namespace {

// The system's ANSI code page: UTF-8 on this platform.
constexpr int kAnsiCodePage = 65001;
constexpr int kUtf8 = 65001;

struct ConverterEntry {
    int codePage;
    const char* converter;
    bool hasMark;  // Unicode encodings: a leading U+FEFF is the mark, not text
    // Every byte the HTML tokenizer reads (engine/html_tokenizer.h: "<", ">", "/", "!", "?",
    // "-", "=", quotes, NUL, blanks, line breaks, and letters right after "<" or "</") stands for
    // that character where the tokenizer reads it: none of them is part of a longer sequence
    // there or changes meaning with a shift state.
    bool asciiBytes = true;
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
    {1200, "UTF-16LE", true, false},
    {1201, "UTF-16BE", true, false},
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
    {12000, "UTF-32LE", true, false},
    {12001, "UTF-32BE", true, false},
    {20127, "US-ASCII", false},
    {20420, "IBM420", false, false},
    {20424, "IBM424", false, false},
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
    {50220, "ISO-2022-JP", false, false},
    {50221, "ISO-2022-JP", false, false},
    {50222, "ISO-2022-JP", false, false},
    {50225, "ISO-2022-KR", false, false},
    {50227, "ISO-2022-CN", false, false},
    {51949, "EUC-KR", false},
    {51950, "EUC-TW", false},
    {52936, "HZ-GB-2312", false, false},
    {54936, "GB18030", false, false},
    {65000, "UTF-7", true, false},
    {65001, "UTF-8", true},
};

const ConverterEntry* findConverter(int codePage) {
    for (const ConverterEntry& entry : kConverters) {
        if (entry.codePage == codePage) return &entry;
    }
    return nullptr;
}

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

PageDecoding pageDecoding(QByteArrayView content, int codePage) {
    const Decoding decoding = chooseDecoding(codePage, content);
    return {decoding.entry->converter, decoding.skipBytes, decoding.dropMark, decoding.entry->asciiBytes,
            decoding.entry->codePage == kUtf8};
}

const char* converterForCodePage(int codePage) {
    const ConverterEntry* entry = findConverter(codePage);
    return entry ? entry->converter : nullptr;
}

QByteArray decodePageToUtf8(QByteArrayView content, int codePage,
                            const std::function<void(qsizetype consumed)>& consumed) {
    const Decoding decoding = chooseDecoding(codePage, content);
    content = content.sliced(decoding.skipBytes);
    if (decoding.entry->codePage == kUtf8) {
        if (decoding.dropMark && content.startsWith("\xEF\xBB\xBF")) content = content.sliced(3);
        if (const qsizetype nul = content.indexOf('\0'); nul >= 0) content.truncate(nul);
        // Only a page with an invalid sequence is converted: each such sequence becomes U+FFFD.
        if (content.isValidUtf8()) return QByteArray::fromRawData(content.data(), content.size());
    }

    constexpr qsizetype kPiece = 1 << 20;
    IcuConverter converter(decoding.entry->converter, false);
    QByteArray text;
    text.reserve(content.size() + content.size() / 2);
    std::vector<char16_t> decoded(kPiece / 2 + 1);
    char16_t* const decodedEnd = decoded.data() + decoded.size();
    qsizetype held = 0;  // a high surrogate whose low half comes with the next piece
    bool atStart = true;
    bool ended = false;
    // Appends what the converter wrote up to target; false once a NUL ended the text.
    const auto append = [&](const char16_t* target, bool last) {
        const char16_t* begin = decoded.data();
        if (atStart && target > begin + held) {
            if (decoding.dropMark && *begin == u'\uFEFF') ++begin;
            atStart = false;
        }
        const char16_t* end = std::find(begin, target, u'\0');
        if (end != target) ended = true;
        held = !ended && !last && end > begin && QChar::isHighSurrogate(end[-1]) ? 1 : 0;
        text.append(QStringView(begin, end - held).toUtf8());
        if (held) decoded[0] = end[-1];
    };
    for (qsizetype at = 0; at < content.size() && !ended; at += kPiece) {
        const char* source = content.data() + at;
        const char* const sourceEnd = source + std::min(kPiece, content.size() - at);
        IcuConverter::Status status;
        do {
            char16_t* target = decoded.data() + held;
            status = converter.toUnicode(source, sourceEnd, target, decodedEnd, false);
            append(target, false);
        } while (status == IcuConverter::Status::TargetFull && !ended);
        if (consumed) consumed(decoding.skipBytes + (sourceEnd - content.data()));
    }
    if (!ended) {
        const char* source = content.data() + content.size();
        IcuConverter::Status status;
        do {
            char16_t* target = decoded.data() + held;
            status = converter.toUnicode(source, source, target, decodedEnd, true);
            append(target, status != IcuConverter::Status::TargetFull);
        } while (status == IcuConverter::Status::TargetFull && !ended);
    }
    return text;
}

std::vector<qsizetype> pageBytesOfUtf8Offsets(QByteArrayView content, int codePage,
                                              const std::vector<qsizetype>& offsets) {
    const Decoding decoding = chooseDecoding(codePage, content);
    std::vector<qsizetype> bytes(offsets.size(), content.size());
    IcuConverter converter(decoding.entry->converter, false);
    constexpr size_t kUnits = 1 << 16;
    std::vector<char16_t> units(kUnits);
    std::vector<std::int32_t> unitBytes(kUnits);
    const char* source = content.data() + decoding.skipBytes;
    const char* const sourceEnd = content.data() + content.size();
    size_t next = 0;
    qsizetype utf8At = 0;
    bool atStart = true;
    IcuConverter::Status status;
    do {
        const qsizetype callStart = source - content.data();
        char16_t* target = units.data();
        status = converter.toUnicode(source, sourceEnd, target, units.data() + units.size(), true, unitBytes.data());
        for (size_t u = 0; u < size_t(target - units.data()); ++u) {
            const char16_t c = units[u];
            // A character begun in the call before has no offset of its own.
            const qsizetype byte = callStart + std::max<std::int32_t>(unitBytes[u], 0);
            if (std::exchange(atStart, false) && decoding.dropMark && c == u'\uFEFF') continue;
            if (c == u'\0') {
                for (; next < offsets.size(); ++next) bytes[next] = byte;
                return bytes;
            }
            for (; next < offsets.size() && offsets[next] <= utf8At; ++next) bytes[next] = byte;
            utf8At += QChar::isHighSurrogate(c) ? 4 : QChar::isLowSurrogate(c) ? 0 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    } while (status == IcuConverter::Status::TargetFull);
    return bytes;
}

PageTags findPageTags(QByteArrayView content, int codePage, const std::function<void(qsizetype consumed)>& consumed) {
    const Decoding decoding = chooseDecoding(codePage, content);
    const bool utf8 = decoding.entry->codePage == kUtf8;
    QByteArray decodedText;
    std::optional<IcuConverter> converter;
    if (decoding.entry->asciiBytes) {
        // The search reads the bytes and only the tags are decoded: each begins at "<" and ends
        // at ">", and no sequence of these code pages reaches across either, so each comes out
        // as decoding the whole page would give it.
        content = content.sliced(decoding.skipBytes);
        if (utf8 && decoding.dropMark && content.startsWith("\xEF\xBB\xBF")) content = content.sliced(3);
        // A valid UTF-8 tag is taken as it is; one with an invalid sequence is decoded as the
        // whole page would be (U+FFFD for each such sequence).
        converter.emplace(decoding.entry->converter, false);
        if (const qsizetype nul = content.indexOf('\0'); nul >= 0) content.truncate(nul);
    } else {
        decodedText = decodePageToUtf8(content, codePage, consumed);
        content = decodedText;
    }
    const TagSpans spans = findTagSpans(content);
    std::vector<char16_t> decoded;
    // In the page text every line ends in CR LF.
    const auto tagText = [&](std::pair<qsizetype, qsizetype> span) {
        const auto [begin, end] = span;
        QString tag;
        const QByteArrayView bytes = content.sliced(begin, end - begin);
        if (converter && !(utf8 && bytes.isValidUtf8())) {
            decoded.resize(size_t(end - begin) + 1);
            const char* source = content.data() + begin;
            char16_t* target = decoded.data();
            converter->toUnicode(source, content.data() + end, target, decoded.data() + decoded.size(), true);
            tag = QString(reinterpret_cast<const QChar*>(decoded.data()), target - decoded.data());
        } else {
            tag = QString::fromUtf8(bytes);
        }
        if (tag.contains(u'\r') || tag.contains(u'\n')) tag = withCrLfLineEnds(tag);
        return tag;
    };
    PageTags tags;
    for (const auto& span : spans.images) tags.images.append(tagText(span));
    for (const auto& span : spans.bases) tags.bases.append(tagText(span));
    if (decoding.entry->asciiBytes && consumed) consumed(content.size());
    return tags;
}

QString withCrLfLineEnds(QStringView text) {
    QString result;
    result.reserve(text.size() + text.size() / 8);
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n') continue;
        result.append(text.sliced(run, i - run)).append(u"\r\n");
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        run = i + 1;
    }
    return result.append(text.sliced(run));
}

QString loadPageText(QByteArrayView content, int codePage) {
    const QString decoded = QString::fromUtf8(decodePageToUtf8(content, codePage));
    QString text = withCrLfLineEnds(decoded);
    if (!decoded.isEmpty() && !decoded.endsWith(u'\r') && !decoded.endsWith(u'\n')) text.append(u"\r\n");
    return text;
}

}  // namespace pagrove
