/*
 * Puts ASCII text into a page whose bytes are read under escape or shift sequences. The
 * constructor chooses the family of codes from the converter's name. widen() stretches a range
 * over the sequences next to it, and replacement() asks stateAt() for the state at both ends and
 * adds the sequences the text needs. The scan position and state carry over between calls, so
 * positions in one page must not go backwards.
 */
#include "engine/shift_state.h"

#include <algorithm>
#include <cstring>

namespace pagrove {

namespace {

constexpr char kEscape = '\x1B';
constexpr char kShiftOut = '\x0E';
constexpr char kShiftIn = '\x0F';

// The length of the ISO-2022-JP designation that starts at page[at]: ESC ( F, ESC $ F or
// ESC $ ( F; 0 when none starts there.
qsizetype designationLength(QByteArrayView page, qsizetype at) {
    if (at < 0 || at + 2 >= page.size() || page[at] != kEscape) return 0;
    if (page[at + 1] == '(') return 3;
    if (page[at + 1] != '$') return 0;
    return page[at + 2] == '(' ? (at + 3 < page.size() ? 4 : 0) : 3;
}

}  // namespace

void ShiftState::widen(QByteArrayView page, qsizetype& begin, qsizetype& end, qsizetype floor) const {
    // "~{" or "~}" at page[at] (not the second "~" of a "~~").
    const auto hzShift = [&](qsizetype at) {
        return at >= 0 && at + 1 < page.size() && page[at] == '~' && (page[at + 1] == '{' || page[at + 1] == '}') &&
               (at == 0 || page[at - 1] != '~');
    };
    switch (m_kind) {
    case Kind::Stateless: break;
    case Kind::Hz:
        while (begin - 2 >= floor && hzShift(begin - 2)) begin -= 2;
        while (hzShift(end)) end += 2;
        break;
    case Kind::Iso2022Jp:
        // Going backwards the length is unknown, so both are tried, and the length found must
        // reach exactly to begin. With ESC $ ( D before begin, three bytes back is "$" and fails,
        // four bytes back is ESC and fits. The passes repeat until neither length fits.
        for (bool widened = true; widened;) {
            widened = false;
            for (const qsizetype length : {3, 4}) {
                if (begin - length >= floor && designationLength(page, begin - length) == length) {
                    begin -= length;
                    widened = true;
                    break;
                }
            }
        }
        while (const qsizetype length = designationLength(page, end)) end += length;
        break;
    case Kind::ShiftOutIn:
        while (begin > floor && (page[begin - 1] == kShiftOut || page[begin - 1] == kShiftIn)) --begin;
        while (end < page.size() && (page[end] == kShiftOut || page[end] == kShiftIn)) ++end;
        break;
    }
}

// Names are matched by prefix, so variants with a suffix join their family. The page is taken to
// start in ASCII.
ShiftState::ShiftState(const char* converter) {
    const QByteArrayView name(converter);
    if (name.startsWith("ISO-2022-JP")) {
        m_kind = Kind::Iso2022Jp;
        m_ascii = "\x1B(B";
    } else if (name.startsWith("ISO-2022-KR") || name.startsWith("ISO-2022-CN")) {
        m_kind = Kind::ShiftOutIn;
        m_ascii = QByteArray(1, kShiftIn);
    } else if (name.startsWith("HZ")) {
        m_kind = Kind::Hz;
        m_ascii = "~}";
    } else {
        m_kind = Kind::Stateless;
    }
    m_state = m_ascii;
}

QByteArray ShiftState::stateAt(QByteArrayView page, qsizetype position) {
    const char* const s = page.data();
    qsizetype i = m_scanned;
    switch (m_kind) {
    case Kind::Stateless: break;
    case Kind::Iso2022Jp:
        // The last designation of G0: ESC ( F, ESC $ F or ESC $ ( F.
        while (i < position) {
            const void* found = std::memchr(s + i, kEscape, size_t(position - i));
            if (!found) {
                i = position;
                break;
            }
            i = static_cast<const char*>(found) - s;
            // An ESC that starts no designation counts as one byte, so the scan moves past it.
            const qsizetype length = std::max<qsizetype>(designationLength(page, i), 1);
            // A sequence that position cuts through is left unscanned; a later call starts at its
            // ESC and reads it whole.
            if (i + length > position) break;
            if (length > 1) m_state = QByteArray(s + i, length);
            i += length;
        }
        break;
    case Kind::ShiftOutIn:
        for (; i < position; ++i)
            if (s[i] == kShiftOut || s[i] == kShiftIn) m_state = QByteArray(1, s[i]);
        break;
    case Kind::Hz:
        // "~{" starts GB 2312 (read in pairs of bytes) and "~}" ends it; "~~" is a "~".
        while (i < position) {
            const bool tilde = s[i] == '~' && i + 1 < page.size();
            if (m_state == m_ascii) {
                if (tilde && s[i + 1] == '{') m_state = "~{";
                i += tilde ? 2 : 1;
            } else {
                if (tilde && s[i + 1] == '}') m_state = m_ascii;
                i += 2;
            }
        }
        break;
    }
    m_scanned = i;
    return m_state;
}

QByteArray ShiftState::replacement(QByteArrayView page, qsizetype begin, qsizetype end, QByteArrayView text) {
    QByteArray written = text.toByteArray();
    if (m_kind == Kind::Stateless) return written;
    // In HZ a lone "~" would start an escape, so each one is doubled.
    if (m_kind == Kind::Hz) written.replace("~", "~~");
    // begin must be asked before end, since stateAt() only scans forward.
    QByteArray state = stateAt(page, begin);
    const QByteArray stateAtEnd = stateAt(page, end);
    QByteArray bytes;
    // Empty text needs no switch to ASCII. With ESC $ B in force at both ends, "a" becomes ESC (
    // B, "a", ESC $ B, while an empty text writes nothing.
    if (!written.isEmpty() && state != m_ascii) {
        bytes += m_ascii;
        state = m_ascii;
    }
    bytes += written;
    if (state != stateAtEnd) bytes += stateAtEnd;
    return bytes;
}

}  // namespace pagrove
