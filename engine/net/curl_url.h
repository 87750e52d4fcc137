#pragma once

#include <QString>

namespace pagrove {

// Resolves a reference (such as a Location header) against an absolute http address, as a
// browser would. Blanks, control characters and bytes from 0x80 on in the reference are
// percent-encoded (upper-case hex) first. Raises pagrove::Error when either is unusable.
QString resolveReference(const QString& base, const QString& reference);

}  // namespace pagrove
