#include "shell/app_paths.h"

#include <QFile>
#include <QFileInfo>

namespace pagrove {

namespace {

QString& folderOverride() {
    static QString folder;
    return folder;
}

}  // namespace

void setExecutableFolderOverride(const QString& folder) { folderOverride() = folder; }

QString executablePath() {
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return target.isEmpty() ? QStringLiteral("/proc/self/exe") : target;
}

QString executableFolder() {
    if (const QString& folder = folderOverride(); !folder.isEmpty())
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString path = executablePath();
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString settingsFilePath() { return executableFolder() + QStringLiteral("Pagrove.ini"); }

QString logFilePath() { return executableFolder() + QStringLiteral("Pagrove.log"); }

}  // namespace pagrove
