#pragma once

#include <QString>
#include <QStringView>

namespace pagrove {

// Decodes the character references of an attribute value: &amp; &lt; &gt; &quot; &apos;,
// &#NN; and &#xHH;. Any other "&...;" and a reference without its ";" stay as written; a
// number that names no character gives U+FFFD.
QString decodeCharacterReferences(QStringView text);

}  // namespace pagrove
