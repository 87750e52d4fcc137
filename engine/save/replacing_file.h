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

// A file written under a temporary name in the target's folder and renamed over the target
// only on commit(), in one step: a reader finds either the earlier copy or the whole new one,
// and a failed transfer or write leaves the earlier copy as it was. Without commit() the
// temporary file is removed.
//
// The new file gets 0666 less the umask, or the read and write bits (never execute, setuid,
// setgid or sticky) of the regular file it replaces, and that file's owner and group when the
// process may set them. It is a new file: other hard links keep the earlier content. A symbolic
// link at the target is replaced by the file itself; what it points to is never looked at.
// The temporary file is locked and listed for removal on SIGTERM, SIGINT and SIGHUP while it
// lives (see engine/save/part_files.h).
class ReplacingFile {
public:
    // Fails with "ファイル <path> を作成できません。<reason>" when the target cannot be made.
    explicit ReplacingFile(const QString& targetPath);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    QFileDevice& device() { return m_file; }

    // The new file's modification time (seconds since 1970), given when the writing ends;
    // a negative value leaves the time of the last write.
    void setModificationTime(qint64 seconds) { m_modificationTime = seconds; }
    // Ends the writing and closes the file, leaving the rename to commit(): a file waiting its
    // turn keeps one descriptor, the one that holds its lock (see HeldPartFile). Fails as
    // commit() does; commit() calls it when not done yet.
    void finishWriting();

    // Fails with "ファイル <path> に書き込めません。<reason>" when a write, the flush, the close
    // or the rename failed; the target is then untouched.
    void commit();

private:
    [[noreturn]] void failWrite(const QString& reason, int systemError = 0);
    void takeOverOwnerAndMode(const struct stat& existing, const QString& targetPath);

    QString m_target;
    QByteArray m_tempName;
    int m_fd = -1;
    std::optional<HeldPartFile> m_held;
    QFile m_file;
    bool m_replaces = false;  // something stood at the target when the file was made
    bool m_committed = false;
    qint64 m_modificationTime = -1;
};

// The same in one call, for a file whose whole content is at hand.
void replaceFile(const QString& targetPath, const QByteArray& bytes);

}  // namespace pagrove
