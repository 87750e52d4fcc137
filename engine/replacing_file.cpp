#include "engine/replacing_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "engine/error.h"

namespace pagrove {

class ReplacingFile::Temp : public QTemporaryFile {
public:
    using QTemporaryFile::QTemporaryFile;
    // The client hands over the body in pieces the size of QFile's own buffer; copying them
    // through that buffer only costs time.
    bool openUnbuffered() { return open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
};

namespace {

Error creationError(const QString& path, const QString& reason) {
    return Error(QStringLiteral("ファイル %1 を作成できません。%2").arg(path, reason));
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

mode_t creationMode(const QString& target) {
    struct stat existing {};
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0) return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

ReplacingFile::ReplacingFile(const QString& targetPath) : m_target(targetPath) {
    const QFileInfo info(targetPath);
    if (info.isDir()) throw creationError(targetPath, systemReason(EISDIR));
    if (info.exists() && !info.isWritable()) throw creationError(targetPath, systemReason(EACCES));
    if (!info.dir().exists()) throw creationError(targetPath, systemReason(ENOENT));

    // A name of its own length: one made from the target's would pass the file system's
    // limit for targets close to it.
    m_temp = std::make_unique<Temp>(info.absolutePath() + QStringLiteral("/.pagrove-XXXXXX.part"));
    if (!m_temp->openUnbuffered()) {
        const int error = errno;
        throw creationError(targetPath, error ? systemReason(error) : m_temp->errorString());
    }
    ::fchmod(m_temp->handle(), creationMode(targetPath));
}

ReplacingFile::~ReplacingFile() = default;  // QTemporaryFile removes an uncommitted file

QFileDevice& ReplacingFile::device() { return *m_temp; }

void ReplacingFile::commit() {
    if (!m_temp->flush()) {
        throw Error(QStringLiteral("ファイル %1 に書き込めません。%2").arg(m_target, m_temp->errorString()));
    }
    // Renaming over an existing file makes ext4 write the new data out within the call
    // (auto_da_alloc): about 0.5 ms a file, many times the cost of a small download. With the
    // earlier copy removed first, the name is free for a moment instead, and an unnamed
    // temporary file is simply given the name.
    if (::unlink(QFile::encodeName(m_target).constData()) != 0 && errno != ENOENT) {
        throw Error(QStringLiteral("ファイル %1 に書き込めません。%2").arg(m_target, systemReason(errno)));
    }
    if (!m_temp->rename(m_target)) {
        throw Error(QStringLiteral("ファイル %1 に書き込めません。%2").arg(m_target, m_temp->errorString()));
    }
    m_temp->setAutoRemove(false);
    m_committed = true;
}

}  // namespace pagrove
