#include "shell/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "engine/replacing_file.h"

namespace pagrove {

namespace {

// What a symbolic link leads to, so that a linked settings file stays linked.
QString resolvedPath(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink()) return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

}  // namespace

NotRegularFile::NotRegularFile(const QString& path)
    : Error(QStringLiteral("%1 は通常のファイルではないため、読み込みも書き込みもしません。").arg(path)) {}

QByteArray readRegularFile(const QString& path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // A folder in the way reads as a missing file and fails the save like any other obstacle.
        if (S_ISDIR(info.st_mode)) return {};
        throw NotRegularFile(path);
    }
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    return file.readAll();
}

void replaceRegularFile(const QString& path, const QByteArray& bytes) {
    const QString target = resolvedPath(path);
    struct stat info {};
    if (::stat(QFile::encodeName(target).constData(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        throw NotRegularFile(path);
    replaceFile(target, bytes);
}

QString notRegularNoticeOnce(const NotRegularFile& skipped, const QString& path) {
    static QSet<QString> told;
    if (told.contains(path)) return {};
    told.insert(path);
    return skipped.message();
}

}  // namespace pagrove
