/*
 * Stores nothing and answers both checks with an empty text, refusing none.
 */
#include "engine/save_guard.h"

namespace pagrove {

void setOwnFiles(const QStringList&) {}

QString imageNameRefusal(const QString&, const QString&) { return {}; }

QString ownFileRefusal(const QString&) { return {}; }

}  // namespace pagrove
