#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace pagrove {

// Appends each byte as "%" and two upper-case hexadecimal digits ("%E5%86%99").
void appendPercentEncoded(QString& out, QByteArrayView bytes);

// The code point at text[i] and how many UTF-16 units it takes: a surrogate pair is one code
// point of two units, a lone surrogate stands as itself, one unit.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype* width);

}  // namespace pagrove
