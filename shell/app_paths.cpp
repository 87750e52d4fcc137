#include "shell/app_paths.h"

#include <QFile>

namespace pagrove {

namespace {

QString& folderOverride() {
    static QString folder;
    return folder;
}

}  // namespace

QString executablePath() {
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return target.isEmpty() ? QStringLiteral("/proc/self/exe") : target;
}

QString executableFolder() {
    if (!folderOverride().isEmpty()) {
        const QString& folder = folderOverride();
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    }
    const QString path = executablePath();
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString settingsFilePath() { return executableFolder() + QStringLiteral("Pagrove.ini"); }

QString logFilePath() { return executableFolder() + QStringLiteral("Pagrove.log"); }

void setExecutableFolderOverride(const QString& folder) { folderOverride() = folder; }

}  // namespace pagrove
