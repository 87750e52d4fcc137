/*
 * Writes bytes as percent escapes and reads code points out of UTF-16 text, for the log and
 * address code.
 */
#include "engine/common/percent_encoding.h"

namespace pagrove {

void appendPercentEncoded(QString& out, QByteArrayView bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        // A plain char may be negative, and shifting it would then index before the start of kHex.
        const auto byte = static_cast<unsigned char>(c);
        out += QLatin1Char('%');
        out += QLatin1Char(kHex[byte >> 4]);
        out += QLatin1Char(kHex[byte & 0x0F]);
    }
}

char32_t codePointAt(QStringView text, qsizetype i, qsizetype* width) {
    const QChar unit = text[i];
    // The bounds test comes first, so a high surrogate at the very end reads nothing beyond the
    // text.
    if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(unit, text[i + 1]);
    }
    *width = 1;
    return unit.unicode();
}

}  // namespace pagrove
