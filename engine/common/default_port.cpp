/*
 * Compares the protocol without regard to case but the port as exact text, so "080" is no default
 * port.
 */
#include "engine/common/default_port.h"

namespace pagrove {

bool isDefaultPort(const QString& protocol, const QString& port) {
    return (protocol.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && port == QLatin1String("80")) ||
           (protocol.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && port == QLatin1String("443"));
}

}  // namespace pagrove
