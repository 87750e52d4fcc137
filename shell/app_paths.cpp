#include "shell/app_paths.h"

#include <QFile>
#include <QFileInfo>

namespace pagrove {

QString executablePath() {
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return target.isEmpty() ? QStringLiteral("/proc/self/exe") : target;
}

QString executableFolder() {
    QString path = executablePath();
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString settingsFilePath() { return executableFolder() + QStringLiteral("Pagrove.ini"); }

QString logFilePath() { return executableFolder() + QStringLiteral("Pagrove.log"); }

}  // namespace pagrove
