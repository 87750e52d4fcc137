#pragma once

#include <functional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace pagrove {

// The page's content in the code page that detectCodePage found, as UTF-8 for the tag search:
// - 0 and 1200 by byte-order mark (UTF-8, UTF-16LE, UTF-16BE), else in the ANSI code page,
//   which is UTF-8 here; 51932 as 20932; any other N as N, skipping N's own byte-order mark;
// - an invalid UTF-8 sequence becomes U+FFFD, as a browser decodes it;
// - a NUL character ends the text; line ends stay as the page has them.
// A valid UTF-8 page is only checked: the result then refers to content's bytes (no copy) and
// is valid as long as they are. Other code pages are converted once, front to back; consumed(n)
// is told each time the first n bytes of content are no longer needed.
// Throws pagrove::Error for a code page without converter.
QByteArray decodePageToUtf8(QByteArrayView content, int codePage,
                            const std::function<void(qsizetype consumed)>& consumed = {});

// For each offset (ascending) into the text that decodePageToUtf8 gives for content in codePage,
// the byte of content its character begins at; an offset at the text's end gives the byte where
// the text ends (content's size, or the NUL that ended it). Decodes content once more, in pieces.
std::vector<qsizetype> pageBytesOfUtf8Offsets(QByteArrayView content, int codePage,
                                              const std::vector<qsizetype>& offsets);

// The tags of a page that the image stage reads, each as the page text shows it (line ends
// CR LF).
struct PageTags {
    QStringList images;  // every image tag, in text order
    QStringList bases;   // every "<base" tag, in text order
};

// The tags of the page's content in the code page that detectCodePage found: those that
// findTagSpans finds in the page decoded by decodePageToUtf8. Where the code page keeps the
// ASCII bytes the tokenizer reads as they are (UTF-8, Shift_JIS, EUC-JP, the ISO-8859 and
// Windows code pages ...) the search runs over the bytes and only the tags are decoded.
// consumed as for decodePageToUtf8.
PageTags findPageTags(QByteArrayView content, int codePage,
                      const std::function<void(qsizetype consumed)>& consumed = {});

// The page text: the decoded content with every line (ended by CR LF, CR or LF) ending in CR LF.
QString loadPageText(QByteArrayView content, int codePage);

// The text with every CR, LF and CR LF turned into CR LF.
QString withCrLfLineEnds(QStringView text);

// How the tag search reads content in the code page that detectCodePage found: the ICU
// converter, the bytes of a byte-order mark it skips, whether a leading U+FEFF of the decoded
// text is dropped, and whether it searches the bytes themselves (the bytes the tokenizer reads
// stand only for themselves) or the text decoded to UTF-8. Throws pagrove::Error as decodePageToUtf8 does.
struct PageDecoding {
    const char* converter;
    qsizetype markBytes;
    bool dropMark;
    bool searchesBytes;
    bool utf8;
};
PageDecoding pageDecoding(QByteArrayView content, int codePage);

// The ICU converter behind a Windows code page, or nullptr when there is none.
const char* converterForCodePage(int codePage);

}  // namespace pagrove
