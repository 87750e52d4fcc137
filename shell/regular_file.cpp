#include "shell/regular_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "engine/save/replacing_file.h"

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

SkippedFile SkippedFile::notRegular(const QString& path) {
    return SkippedFile(QStringLiteral("%1 は通常のファイルではないため、読み込みも書き込みもしません。").arg(path));
}

SkippedFile SkippedFile::tooLarge(const QString& path, qint64 size, qint64 maxSize) {
    return SkippedFile(QStringLiteral("%1 は %2 バイトあり、Pagrove の設定ファイルとしては大きすぎるため"
                                      "（上限 %3 バイト）、読み込みも書き込みもしません。")
                           .arg(path)
                           .arg(size)
                           .arg(maxSize));
}

SkippedFile SkippedFile::unknown(const QString& path, int error) {
    return SkippedFile(QStringLiteral("%1 の種類を確かめられないため（%2）、読み込みも書き込みもしません。")
                           .arg(path, systemReason(error)));
}

QByteArray readRegularFile(const QString& path, qint64 maxSize) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw SkippedFile::unknown(path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        // A folder in the way reads as a missing file and fails the save like any other obstacle.
        if (S_ISDIR(info.st_mode)) return {};
        throw SkippedFile::notRegular(path);
    }
    if (info.st_size > maxSize) {
        ::close(fd);
        throw SkippedFile::tooLarge(path, info.st_size, maxSize);
    }
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // The size told is not always the size read (a file growing, a file of /proc).
    QByteArray bytes = file.read(maxSize + 1);
    if (bytes.size() > maxSize) throw SkippedFile::tooLarge(path, bytes.size(), maxSize);
    return bytes;
}

void replaceRegularFile(const QString& path, const QByteArray& bytes) {
    const QString target = resolvedPath(path);
    struct stat info {};
    if (::stat(QFile::encodeName(target).constData(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        throw SkippedFile::notRegular(path);
    replaceFile(target, bytes);
}

QString skippedNoticeOnce(const SkippedFile& skipped, const QString& path) {
    static QSet<QString> told;
    if (told.contains(path)) return {};
    told.insert(path);
    return skipped.message();
}

}  // namespace pagrove
