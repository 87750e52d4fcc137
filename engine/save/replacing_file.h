#pragma once

#include <optional>

#include <sys/stat.h>

#include <QFile>
#include <QString>

#include "engine/common/error.h"
#include "engine/save/part_files.h"

namespace pagrove {

// A file could not be made or written; systemError() is the system's errno, 0 when not known.
class FileError : public Error {
public:
    FileError(const QString& message, int systemError);
    int systemError() const { return m_systemError; }
    // The folder has no room left (ENOSPC, or EDQUOT for the user's quota).
    bool diskFull() const;

private:
    int m_systemError = 0;
};

// A file written in the target's folder and put at the target only on commit(), in one step: a
// reader finds either the earlier copy or the whole new one, and a failed transfer or write
// leaves the earlier copy as it was. Without commit() the new file is gone.
//
// Where nothing stands at the target, the file has no name until commit() links it there (a
// file system without such files gets a part file as below). Where something stands there, or
// stood there by commit(), the file is a part file (see engine/save/part_files.h) renamed over
// the target.
//
// The new file gets 0666 less the umask, or the read and write bits (never execute, setuid,
// setgid or sticky) of the regular file it replaces, and that file's owner and group when the
// process may set them. It is a new file: other hard links keep the earlier content. A symbolic
// link at the target is replaced by the file itself; what it points to is never looked at.
// A part file is locked and listed for removal on SIGTERM, SIGINT and SIGHUP while it lives;
// an unnamed file needs neither.
class ReplacingFile {
public:
    // What the caller knows of the target: FoundAbsent when it has just seen nothing there (a
    // file of that name made meanwhile is still replaced at commit(), as any other).
    enum class Target { Unknown, FoundAbsent };
    // Fails with "ファイル <path> を作成できません。<reason>" when the target cannot be made.
    explicit ReplacingFile(const QString& targetPath, Target known = Target::Unknown);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    QFileDevice& device() { return m_file; }

    // The new file's modification time (seconds since 1970), given when the writing ends;
    // a negative value leaves the time of the last write.
    void setModificationTime(qint64 seconds) { m_modificationTime = seconds; }
    // Ends the writing, leaving the naming to commit(): a file waiting its turn keeps one
    // descriptor (the unnamed file's own, or the one that holds a part file's lock, see
    // HeldPartFile). Fails as commit() does; commit() calls it when not done yet.
    void finishWriting();

    // Fails with "ファイル <path> に書き込めません。<reason>" when a write, the flush, the close
    // or the rename failed; the target is then untouched.
    void commit();

private:
    bool makeUnnamed(const QByteArray& folder);
    void makeNamed(const QByteArray& folder);
    int takePartFileName(const QByteArray& folder, bool linkOpenFile);
    void closeFile();
    bool linkUnnamed(const QByteArray& target);
    void nameBesideTarget(const QByteArray& target);
    [[noreturn]] void failWrite(const QString& reason, int systemError = 0);
    void takeOverOwnerAndMode(const struct stat& existing, const QString& targetPath);

    QString m_target;
    QByteArray m_tempName;  // empty while the file has no name
    int m_fd = -1;
    std::optional<HeldPartFile> m_held;
    QFile m_file;
    bool m_replaces = false;  // something stood at the target when the file was made
    bool m_unnamed = false;
    bool m_written = false;
    bool m_committed = false;
    qint64 m_modificationTime = -1;
};

// The same in one call, for a file whose whole content is at hand.
void replaceFile(const QString& targetPath, const QByteArray& bytes);

}  // namespace pagrove
