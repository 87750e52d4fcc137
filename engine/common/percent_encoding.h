#pragma once

#include <QByteArrayView>
#include <QString>

namespace pagrove {

// Appends each byte as "%" and two upper-case hexadecimal digits ("%E5%86%99").
void appendPercentEncoded(QString& out, QByteArrayView bytes);

}  // namespace pagrove
