#pragma once

#include <QString>

class QIODevice;

namespace pagrove {

// Decodes the whole stream (from position 0) in the code page found by DetectCodePage:
// - 0 and 1200 by byte-order mark (UTF-8, UTF-16LE, UTF-16BE), else in the ANSI code page,
//   which is UTF-8 here; 51932 as 20932; any other N as N, skipping N's own byte-order mark;
// - UTF-8 is strict: any invalid sequence gives an empty text, without an error;
// - a NUL character ends the text; every line (ended by CR LF, CR or LF) then ends in CR LF.
// Throws pagrove::Error for a code page without converter and for a failed read.
QString LoadPageText(QIODevice& stream, int codePage);

// The ICU converter behind a Windows code page, or nullptr when there is none.
const char* converterForCodePage(int codePage);

}  // namespace pagrove
