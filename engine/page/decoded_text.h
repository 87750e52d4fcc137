#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace pagrove {

// A file's bytes decoded with the place each character came from, so that what is found in
// the text can be replaced in the bytes, every other byte as it was.
struct DecodedText {
    QString text;
    std::vector<std::int32_t> byteAt;  // per unit of text the byte its character began at; then the end
};

// bytes from byte skip on (a byte-order mark) decoded by the ICU converter of that name, an
// invalid sequence as U+FFFD. Throws pagrove::Error for an unknown converter and for more than
// 2 GiB.
DecodedText decodeWithOffsets(QByteArrayView bytes, const char* converter, qsizetype skip = 0);

// A byte range and the text (ASCII) that takes its place.
struct ByteEdit {
    qsizetype begin;
    qsizetype end;
    QString replacement;
};

// bytes with each edit made, the replacements in the converter's code; edits must not overlap.
QByteArray applyByteEdits(QByteArrayView bytes, QList<ByteEdit> edits, const char* converter);

}  // namespace pagrove
