#pragma once

#include <QString>

namespace pagrove {

// Whether port is the one an address of the protocol (any letter case) means when it names
// none: 80 for http, 443 for https.
bool isDefaultPort(const QString& protocol, const QString& port);

}  // namespace pagrove
