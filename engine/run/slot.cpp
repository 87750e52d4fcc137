/*
 * Trims by code unit up to 0x20, so an ideographic space (U+3000) stays; all-blank text comes back
 * empty.
 */
#include "engine/run/slot.h"

namespace pagrove {

QString trimControls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20) ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20) --end;
    return text.mid(begin, end - begin);
}

}  // namespace pagrove
