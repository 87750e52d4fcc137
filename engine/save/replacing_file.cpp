#include "engine/save/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QRandomGenerator>

#include "engine/common/error.h"
#include "engine/save/part_files.h"

namespace pagrove {

namespace {

FileError creationError(const QString& path, int error) {
    return FileError(QStringLiteral("ファイル %1 を作成できません。%2").arg(path, systemReason(error)), error);
}

// A name of its own length: one made from the target's would pass the file system's limit
// for targets close to it.
QByteArray temporaryName(const QByteArray& folder) {
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = folder + "/.pagrove-";
    for (int i = 0; i < 8; ++i) name += digits[QRandomGenerator::global()->bounded(int(sizeof digits - 1))];
    return name + ".part";
}

// Gives the file open as fd the name path, errno telling why not. Linking the descriptor itself
// spares the look-up of its /proc name, but takes a privilege most runs lack (then refused once).
bool linkDescriptor(int fd, const QByteArray& path) {
    static std::atomic<bool> directly{true};
    if (directly.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, path.constData(), AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT && errno != EPERM) return false;
        // ENOENT is also the answer for a folder gone: the /proc name then says so once more.
        directly.store(false, std::memory_order_relaxed);
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

FileError::FileError(const QString& message, int systemError) : Error(message), m_systemError(systemError) {}

bool FileError::diskFull() const { return m_systemError == ENOSPC || m_systemError == EDQUOT; }

// The replaced file's owner and group stay when the process may set them (root replacing a
// user's file); its permission bits stay without execute, setuid, setgid and sticky: a
// download is never a program.
void ReplacingFile::takeOverOwnerAndMode(const struct stat& existing, const QString& targetPath) {
    if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
        ::fchown(m_fd, existing.st_uid, existing.st_gid) != 0)
        (void)::fchown(m_fd, uid_t(-1), existing.st_gid);
    if (::fchmod(m_fd, existing.st_mode & 0666) != 0) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_tempName.constData());
        m_held.reset();
        throw creationError(targetPath, error);
    }
}

ReplacingFile::ReplacingFile(const QString& targetPath, Target known) : m_target(targetPath) {
    const QByteArray target = QFile::encodeName(targetPath);
    struct stat existing {};
    const bool exists = known != Target::FoundAbsent && ::lstat(target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) throw creationError(targetPath, EISDIR);
    const bool replacesRegular = exists && S_ISREG(existing.st_mode);
    m_replaces = exists;
    // Renaming would replace a read-only file too; it is refused as a write into it would be.
    if (replacesRegular && ::access(target.constData(), W_OK) != 0) throw creationError(targetPath, errno);

    const QByteArray folder = QFile::encodeName(QFileInfo(targetPath).absolutePath());
    removeStalePartFiles(folder);
    if (exists || !makeUnnamed(folder)) {
        makeNamed(folder);
        if (replacesRegular) takeOverOwnerAndMode(existing, targetPath);
    }
    // The client hands over the body in pieces the size of QFile's own buffer; copying them
    // through that buffer only costs time.
    m_file.open(m_fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
}

// A file of no name in the folder, which vanishes with the process however it ends: nothing
// to list for the signal handler, lock or clean up after. It gets its name only when complete
// (linkat through /proc). False where the file system or the system has no such files.
bool ReplacingFile::makeUnnamed(const QByteArray& folder) {
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    if (!linkable) return false;
    // 0666 leaves the umask (or the folder's default ACL) to the kernel.
    m_fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // Any failure is left to the named file, whose reasons are the ones users know.
    if (m_fd < 0) return false;
    m_unnamed = true;
    return true;
}

// A part file beside the target, listed and locked before anything is written into it.
void ReplacingFile::makeNamed(const QByteArray& folder) {
    if (const int error = takePartFileName(folder, false)) throw creationError(m_target, error);
}

// Gives the file a part file's name in folder, listed for the signal handler before it is
// there and locked: a new file (made open as m_fd), or the unnamed file open as m_fd. 0 when
// done, else the errno of why not.
int ReplacingFile::takePartFileName(const QByteArray& folder, bool linkOpenFile) {
    for (int attempt = 0;; ++attempt) {
        m_tempName = temporaryName(folder);
        m_held.emplace(m_tempName);
        const bool placed =
            linkOpenFile ? linkDescriptor(m_fd, m_tempName)
                         : (m_fd = ::open(m_tempName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666)) >= 0;
        if (!placed) {
            const int error = errno;
            m_held.reset();
            m_tempName.clear();
            if (error != EEXIST || attempt == 100) return error;
            continue;
        }
        if (m_held->hold(m_fd)) return 0;
        // Another run's cleanup took the new name for a stale part file before it was locked.
        m_held.reset();
        m_tempName.clear();
        if (!linkOpenFile) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (attempt == 100) return ENOENT;
    }
}

ReplacingFile::~ReplacingFile() {
    if (m_committed) return;
    m_file.close();
    if (m_fd >= 0) ::close(m_fd);
    if (!m_tempName.isEmpty()) ::unlink(m_tempName.constData());
}

void ReplacingFile::failWrite(const QString& reason, int systemError) {
    throw FileError(QStringLiteral("ファイル %1 に書き込めません。%2").arg(m_target, reason), systemError);
}

void ReplacingFile::finishWriting() {
    if (m_written) return;
    // A write that failed earlier (a full disk) left its mark on the device.
    if (m_file.error() != QFileDevice::NoError) failWrite(m_file.errorString());
    if (!m_file.flush()) failWrite(m_file.errorString());
    m_file.close();
    if (m_modificationTime >= 0) {
        // Only a hint for later runs: a file system that keeps no such time still gets the file.
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(m_modificationTime), 0}};
        ::futimens(m_fd, times);
    }
    m_written = true;
    // An unnamed file is named through its descriptor.
    if (!m_unnamed) closeFile();
}

void ReplacingFile::closeFile() {
    const int fd = m_fd;
    m_fd = -1;
    // Some file systems report a full disk or a lost server only here.
    if (::close(fd) != 0) failWrite(systemReason(errno), errno);
}

// Names the unnamed file at the target; false when a file took that name meanwhile (an earlier
// image of the same name, saved at its turn).
bool ReplacingFile::linkUnnamed(const QByteArray& target) {
    if (!linkDescriptor(m_fd, target)) {
        if (errno == EEXIST) return false;
        failWrite(systemReason(errno), errno);
    }
    m_unnamed = false;
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        const int error = errno;
        // Nothing stood at the target: taking the file back leaves the folder as it was.
        ::unlink(target.constData());
        failWrite(systemReason(error), error);
    }
    return true;
}

// Gives the unnamed file a part file's name beside the target, for the swap any replacing
// file makes.
void ReplacingFile::nameBesideTarget(const QByteArray& target) {
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) failWrite(systemReason(EISDIR), EISDIR);
        if (S_ISREG(existing.st_mode) && ::access(target.constData(), W_OK) != 0) failWrite(systemReason(errno), errno);
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());
    if (const int error = takePartFileName(folder, true)) failWrite(systemReason(error), error);
    m_unnamed = false;
    m_replaces = true;
    if (S_ISREG(existing.st_mode)) takeOverOwnerAndMode(existing, m_target);
    closeFile();
}

void ReplacingFile::commit() {
    finishWriting();
    const QByteArray target = QFile::encodeName(m_target);
    if (m_unnamed) {
        if (linkUnnamed(target)) {
            m_committed = true;
            return;
        }
        nameBesideTarget(target);
    }
    const char* const temp = m_tempName.constData();
    if (!m_replaces) {
        // Nothing stood there a moment ago: nothing to keep from being written out either. A
        // folder made meanwhile refuses the rename.
        if (::rename(temp, target.constData()) != 0) failWrite(systemReason(errno), errno);
        m_committed = true;
        m_held.reset();
        return;
    }
    // Renaming over an existing file makes ext4 write the new data out within the call
    // (auto_da_alloc): milliseconds a file, many times the cost of a small download. Swapping
    // the two names is the same single step for a reader, without that write; the earlier
    // copy then goes with the temporary name.
    if (::renameat2(AT_FDCWD, temp, AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        if (::unlink(temp) == 0 || errno != EISDIR) {
            m_committed = true;
            m_held.reset();
            return;
        }
        // A folder had taken the target's name: it gets it back, the new file is dropped.
        ::renameat2(AT_FDCWD, temp, AT_FDCWD, target.constData(), RENAME_EXCHANGE);
        failWrite(systemReason(EISDIR), EISDIR);
    }
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS) failWrite(systemReason(errno), errno);
    if (::rename(temp, target.constData()) != 0) failWrite(systemReason(errno), errno);
    m_committed = true;
    m_held.reset();
}

void replaceFile(const QString& targetPath, const QByteArray& bytes) {
    ReplacingFile file(targetPath);
    // A disk filling up takes part of the bytes without an error; the next write says why.
    for (qsizetype written = 0; written < bytes.size();) {
        const qint64 count = file.device().write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0)
            throw Error(
                QStringLiteral("ファイル %1 に書き込めません。%2").arg(targetPath, file.device().errorString()));
        written += count;
    }
    file.commit();
}

}  // namespace pagrove
