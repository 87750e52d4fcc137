/*
 * Works out where the executable, its libraries, the settings file and the log lie. The settings
 * and log paths are built on settingsFolder(), which weighs the executable's folder against a
 * per-user one. A static override, when not empty, replaces both folders but leaves
 * executablePath() and the library paths alone. Nothing else is kept, so a change of environment
 * or override shows in the next call.
 */
#include "shell/app_paths.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pagrove {

namespace {

QString& folderOverride() {
    static QString folder;
    return folder;
}

// Any function of this library: its address tells the dynamic loader's record of the file.
void insideCoreLibrary() {}

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString absoluteFolderFromEnvironment(const char* name) {
    QString folder = qEnvironmentVariable(name);
    // A relative value counts as unset. Trailing slashes are then cut, "/home/u//" to "/home/u",
    // but a lone "/" stays.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return {};
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

QString perUserSettingsFolder() {
    const QString config = userConfigFolder();
    return config.isEmpty() ? QString() : config + QStringLiteral("/pagrove/");
}

bool mayCreateFilesIn(const QString& folder) {
    // Creating a file in a folder takes both write and search permission on it.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

}  // namespace

QString executablePath() {
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // When the link cannot be read, its own path is the answer, so the result is never empty.
    return target.isEmpty() ? QStringLiteral("/proc/self/exe") : target;
}

QString executableFolder() {
    if (!folderOverride().isEmpty()) return withSlash(folderOverride());
    const QString path = executablePath();
    // The "/" is kept: "/opt/p/app" gives "/opt/p/".
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString userConfigFolder() {
    if (QString config = absoluteFolderFromEnvironment("XDG_CONFIG_HOME"); !config.isEmpty()) return config;
    // For a home of "/" the prefix is dropped, giving "/.config" and not "//.config".
    if (const QString home = absoluteFolderFromEnvironment("HOME"); !home.isEmpty())
        return (home == QStringLiteral("/") ? QString() : home) + QStringLiteral("/.config");
    return {};
}

QString settingsFolderFor(const QString& executableFolder, bool executableFolderWritable) {
    // The prefix also covers /usr/local.
    const bool installed = executableFolder.startsWith(QStringLiteral("/usr/"));
    if (executableFolderWritable && !installed) return withSlash(executableFolder);
    const QString perUser = perUserSettingsFolder();
    return perUser.isEmpty() ? withSlash(executableFolder) : perUser;
}

QString settingsFolder() {
    // Returns before the tests for write permission and /usr, so an override is used as it stands.
    if (!folderOverride().isEmpty()) return withSlash(folderOverride());
    const QString folder = executableFolder();
    return settingsFolderFor(folder, mayCreateFilesIn(folder));
}

QString settingsFilePath() { return settingsFolder() + QStringLiteral("Pagrove.ini"); }

QString logFilePath() { return settingsFolder() + QStringLiteral("Pagrove.log"); }

QString coreLibraryPath() {
    Dl_info info{};
    // dladdr() reports failure with 0. The recorded name may be relative and is then resolved
    // against the current folder.
    if (dladdr(reinterpret_cast<const void*>(&insideCoreLibrary), &info) == 0 || !info.dli_fname) return {};
    return QDir::cleanPath(QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath());
}

QString windowModulePath() {
    const QString core = coreLibraryPath();
    if (core.isEmpty()) return {};
    const QString path = QFileInfo(core).absolutePath() + QStringLiteral("/libpagrove_window.so");
    return QFileInfo::exists(path) ? path : QString();
}

QStringList ownFilePaths() {
    // An unknown core library leaves an empty string here, which the list's reader must skip. The
    // settings and log paths are listed even while the files do not exist.
    QStringList paths{executablePath(), coreLibraryPath(), settingsFilePath(), logFilePath()};
    if (const QString module = windowModulePath(); !module.isEmpty()) paths.append(module);
    return paths;
}

void createSettingsFolderFor(const QString& filePath) {
    const QString folder = perUserSettingsFolder();
    // absolutePath() ends without a "/" while the per-user folder has one, so it is added before
    // comparing.
    if (folder.isEmpty() || QFileInfo(filePath).absolutePath() + QLatin1Char('/') != folder) return;
    // Every missing level, the config folder itself included, is private to the user.
    QString path;
    // For "/home/u/.config/pagrove/" this visits "/home", "/home/u", "/home/u/.config" and the
    // folder itself; levels that exist keep their permissions.
    for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (!QFileInfo(path).isDir()) QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void setExecutableFolderOverride(const QString& folder) { folderOverride() = folder; }

}  // namespace pagrove
