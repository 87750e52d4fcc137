/*
 * Keeps an Error's text as UTF-8 in its std::runtime_error base, and turns errno values into text.
 */
#include "engine/common/error.h"

#include <cstring>

namespace pagrove {

Error::Error(const QString& message) : std::runtime_error(message.toStdString()) {}

Error::~Error() = default;

QString Error::message() const { return QString::fromUtf8(what()); }

QString systemReason(int error) {
    char buffer[256];
    // Uses the returned pointer, since the text need not be in buffer.
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

}  // namespace pagrove
