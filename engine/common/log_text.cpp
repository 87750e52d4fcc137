/*
 * Prepares text and time stamps for log lines. escapeControls() copies from the first control
 * character on and replaces those it meets, while logTimestamp() formats a moment in the system's
 * locale.
 */
#include "engine/common/log_text.h"

#include <QLocale>

#include "engine/common/percent_encoding.h"

namespace pagrove {

namespace {

bool isControl(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

// The long time format without a time-zone name: hours, minutes and seconds only.
QString longTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removing the zone letter can leave a blank at the end, which trimmed() takes away.
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

}  // namespace

QString escapeControls(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && !isControl(text[first].unicode())) ++first;
    // Text without control characters, empty text included, is returned as it is.
    if (first == text.size()) return text;

    QString out = text.left(first);
    out.reserve(text.size() + 8);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (!isControl(unit)) {
            out += text[i];
        } else if (unit < 0x80) {
            const char byte = char(unit);
            appendPercentEncoded(out, QByteArrayView(&byte, 1));
        } else {  // C1: the two bytes of its UTF-8 form
            // U+0080 to U+009F have the lead byte C2 in UTF-8, and their second byte equals the
            // code unit itself.
            const char bytes[] = {char(0xC2), char(unit)};
            appendPercentEncoded(out, QByteArrayView(bytes, 2));
        }
    }
    return out;
}

QString logTimestamp(const QDateTime& now) {
    const QLocale locale = QLocale::system();
    QString date = locale.toString(now.date(), QLocale::ShortFormat);
    const QTime time = now.time();
    // Milliseconds do not count: 00:00:00.500 is still shown as a bare date.
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0) return date;
    return date + QLatin1Char(' ') + locale.toString(time, longTimeFormat(locale));
}

}  // namespace pagrove
