#pragma once

#include <functional>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include "engine/page/page_text.h"

namespace pagrove {

// A kept page read as the image stage reads its tags, and edits of what was found there made
// in the page's own bytes.
class PageEdits {
public:
    // The page in the code page detectCodePage found; where it is decoded, consumed(n) is told
    // as for decodePageToUtf8. Throws pagrove::Error for a code page without converter.
    PageEdits(QByteArrayView page, int codePage, const std::function<void(qsizetype consumed)>& consumed = {});

    // The text the tokenizer reads (engine/html_tokenizer.h): the page's own bytes where its code
    // keeps ASCII bytes for ASCII alone (from after a byte-order mark, up to a NUL), else the
    // page decoded to UTF-8.
    QByteArrayView text() const { return m_text; }
    // The ICU converter that decodes pieces of text().
    const char* textConverter() const { return m_decoding.searchesBytes ? m_decoding.converter : "UTF-8"; }

    // A range of text() and the ASCII text that takes its place.
    struct Edit {
        qsizetype begin;
        qsizetype end;
        QByteArray replacement;
    };
    // The page with the edits (not overlapping) made in its bytes; every other byte as it was.
    // In a stateful code (ISO-2022-JP) the new text switches to ASCII and back to the state the
    // next byte is read in. A decoded text() is let go first (the page is decoded once more to
    // find the bytes): it is empty afterwards.
    QByteArray apply(QList<Edit> edits);

private:
    QByteArrayView m_page;
    int m_codePage;
    PageDecoding m_decoding;
    QByteArray m_decoded;
    QByteArrayView m_text;
    qsizetype m_base = 0;
};

}  // namespace pagrove
