/*
 * Supplies the compiled-in version, if any, and words it for display.
 */
#include "ui/version_line.h"

namespace pagrove {

std::optional<QString> buildVersion() {
#ifdef PAGROVE_VERSION
    return QStringLiteral(PAGROVE_VERSION);
#else
    return std::nullopt;
#endif
}

QString versionLine(const std::optional<QString>& version) {
    if (!version) return QStringLiteral("No Ver Info");
    if (version->isEmpty()) return QStringLiteral("Version:0.0.0.0");
    // Without a NUL the index is -1 and the whole text is kept; "1.2", NUL, "x" gives "Version
    // 1.2".
    const qsizetype end = version->indexOf(QChar(u'\0'));
    return QStringLiteral("Version ") + (end < 0 ? *version : version->left(end));
}

}  // namespace pagrove
