#include "engine/common/log_text.h"

namespace pagrove {

namespace {

bool isControl(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

void appendEscaped(QString& out, unsigned byte) {
    static const char kHex[] = "0123456789ABCDEF";
    out += QLatin1Char('%');
    out += QLatin1Char(kHex[byte >> 4]);
    out += QLatin1Char(kHex[byte & 0x0F]);
}

}  // namespace

QString escapeControls(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && !isControl(text[first].unicode())) ++first;
    if (first == text.size()) return text;

    QString out = text.left(first);
    out.reserve(text.size() + 8);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (!isControl(unit)) {
            out += text[i];
        } else if (unit < 0x80) {
            appendEscaped(out, unit);
        } else {  // C1: the two bytes of its UTF-8 form
            appendEscaped(out, 0xC2);
            appendEscaped(out, unit);
        }
    }
    return out;
}

}  // namespace pagrove
