#include "engine/common/percent_encoding.h"

namespace pagrove {

void appendPercentEncoded(QString& out, QByteArrayView bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += QLatin1Char('%');
        out += QLatin1Char(kHex[byte >> 4]);
        out += QLatin1Char(kHex[byte & 0x0F]);
    }
}

}  // namespace pagrove
