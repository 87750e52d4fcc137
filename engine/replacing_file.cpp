#include "engine/replacing_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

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

    // The temporary name carries the target's name when that leaves it within the system's limit.
    const QString stem = QFile::encodeName(info.fileName()).size() <= 200 ? info.fileName() : QStringLiteral("pagrove");
    m_temp = std::make_unique<Temp>(info.absolutePath() + QStringLiteral("/.") + stem + QStringLiteral(".part-XXXXXX"));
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
    const QString tempPath = m_temp->fileName();
    m_temp->close();
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(m_target).constData()) != 0) {
        throw Error(QStringLiteral("ファイル %1 に書き込めません。%2").arg(m_target, systemReason(errno)));
    }
    m_temp->setAutoRemove(false);
    m_committed = true;
}

}  // namespace pagrove
