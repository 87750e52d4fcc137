/*
 * Decodes bytes while noting where each character began, and splices replacements into bytes at
 * such positions. Decoding runs the converter in rounds through one fixed buffer, appending text
 * and byte positions in step. Splicing walks the edits in byte order and copies the untouched
 * stretches between them verbatim.
 */
#include "engine/page/decoded_text.h"

#include <algorithm>
#include <limits>

#include "engine/common/error.h"
#include "engine/page/icu_converter.h"

namespace pagrove {

DecodedText decodeWithOffsets(QByteArrayView bytes, const char* converter, qsizetype skip) {
    // Positions are kept as std::int32_t, so the size itself, stored as the last entry, has to
    // fit.
    if (bytes.size() >= std::numeric_limits<std::int32_t>::max())
        throw Error(QStringLiteral("ファイルが大きすぎます（%1 バイト）。").arg(bytes.size()));
    IcuConverter decoder(converter, false);
    DecodedText decoded;
    std::vector<char16_t> units(size_t(std::min<qsizetype>(bytes.size(), 1 << 20)) + 16);
    std::vector<std::int32_t> offsets(units.size());
    const char* source = bytes.data() + skip;
    const char* const sourceEnd = bytes.data() + bytes.size();
    decoded.text.reserve(bytes.size() - skip);
    decoded.byteAt.reserve(size_t(bytes.size() - skip) + 1);
    IcuConverter::Status status;
    do {
        // Taken before toUnicode moves source: the offsets count from where this round began. With
        // skip 3, the first character gets 3 + 0.
        const auto start = std::int32_t(source - bytes.data());
        char16_t* target = units.data();
        status = decoder.toUnicode(source, sourceEnd, target, units.data() + units.size(), true, offsets.data());
        const qsizetype count = target - units.data();
        decoded.text.append(reinterpret_cast<const QChar*>(units.data()), count);
        for (qsizetype i = 0; i < count; ++i) decoded.byteAt.push_back(start + offsets[size_t(i)]);
    } while (status == IcuConverter::Status::TargetFull);
    // Lets a range that ends with the text be mapped too: "AB" in a single-byte code gives 0, 1,
    // 2.
    decoded.byteAt.push_back(std::int32_t(bytes.size()));
    return decoded;
}

QByteArray applyByteEdits(QByteArrayView bytes, QList<ByteEdit> edits, const char* converter) {
    std::sort(edits.begin(), edits.end(), [](const ByteEdit& a, const ByteEdit& b) { return a.begin < b.begin; });
    IcuConverter encoder(converter, false);
    QByteArray result;
    result.reserve(bytes.size() + edits.size() * 16);
    qsizetype copied = 0;
    for (const ByteEdit& edit : std::as_const(edits)) {
        if (edit.begin < copied) continue;  // overlaps the one before: never asked for
        result.append(bytes.sliced(copied, edit.begin - copied));
        result.append(encoder.fromUnicode(edit.replacement));
        copied = edit.end;
    }
    result.append(bytes.sliced(copied));
    return result;
}

}  // namespace pagrove
