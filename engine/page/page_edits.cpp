/*
 * Offers a page as searchable text and carries edits of that text back to the page's own bytes.
 * The text is either a view of the page from m_base on or a UTF-8 copy, and
 * m_decoding.searchesBytes picks the way for both constructor and apply. apply first turns text
 * offsets into page offsets, then copies the page through with the replacements put in.
 */
#include "engine/page/page_edits.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/page/icu_converter.h"
#include "engine/page/shift_state.h"

namespace pagrove {

PageEdits::PageEdits(QByteArrayView page, int codePage, const std::function<void(qsizetype consumed)>& consumed)
    : m_page(page), m_codePage(codePage), m_decoding(pageDecoding(page, codePage)) {
    if (m_decoding.searchesBytes) {
        m_base = m_decoding.markBytes;
        if (m_decoding.utf8 && m_decoding.dropMark && page.sliced(m_base).startsWith("\xEF\xBB\xBF")) m_base += 3;
        m_text = page.sliced(m_base);
        // The searched text stops at the first NUL; apply still copies the bytes after it from
        // m_page.
        if (const qsizetype nul = m_text.indexOf('\0'); nul >= 0) m_text.truncate(nul);
    } else {
        m_decoded = decodePageToUtf8(page, codePage, consumed);
        m_text = m_decoded;
    }
}

QByteArray PageEdits::apply(QList<Edit> edits) {
    if (edits.isEmpty()) return m_page.toByteArray();
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    if (m_decoding.searchesBytes) {
        for (Edit& edit : edits) {
            edit.begin += m_base;
            edit.end += m_base;
        }
    } else {
        // Frees the copy before the page is gone through again; m_text viewed it and has to be
        // cleared along with it.
        m_decoded = QByteArray();
        m_text = {};
        std::vector<qsizetype> offsets;
        offsets.reserve(size_t(edits.size()) * 2);
        for (const Edit& edit : std::as_const(edits)) {
            offsets.push_back(edit.begin);
            offsets.push_back(edit.end);
        }
        const std::vector<qsizetype> bytes = pageBytesOfUtf8Offsets(m_page, m_codePage, offsets);
        // Offsets went in as pairs, so edit i finds its begin at 2i and its end at 2i + 1.
        for (qsizetype i = 0; i < edits.size(); ++i) {
            edits[i].begin = bytes[size_t(2 * i)];
            edits[i].end = bytes[size_t(2 * i + 1)];
        }
    }

    ShiftState shift(m_decoding.converter);
    std::optional<IcuConverter> encoder;
    if (!m_decoding.searchesBytes && !shift.stateful()) encoder.emplace(m_decoding.converter, false);
    QByteArray result;
    result.reserve(m_page.size() + edits.size() * 16);
    qsizetype copied = 0;
    for (Edit edit : std::as_const(edits)) {
        shift.widen(m_page, edit.begin, edit.end, copied);
        // Keeps the lengths passed to sliced from going negative: with copied at 12, a range [10,
        // 15) becomes [12, 15) and [10, 11) becomes the empty [12, 12).
        edit.begin = std::max(edit.begin, copied);  // a sequence both edits took in goes with the first
        edit.end = std::max(edit.end, edit.begin);
        result.append(m_page.sliced(copied, edit.begin - copied));
        if (encoder)
            result.append(encoder->fromUnicode(QString::fromLatin1(edit.replacement)));
        else
            result.append(shift.replacement(m_page, edit.begin, edit.end, edit.replacement));
        copied = edit.end;
    }
    result.append(m_page.sliced(copied));
    return result;
}

}  // namespace pagrove
