#pragma once

#include <QByteArray>
#include <QString>

#include "engine/common/error.h"

namespace pagrove {

// Pagrove.ini and Pagrove.log are only ever regular files. One that is a FIFO, a device, a
// socket or a link to one is neither read nor written through: a FIFO would hang the start, a link to
// /dev/zero would fill the memory. Nor is one that is too large to be Pagrove's own, or whose
// kind cannot be told.
class SkippedFile : public Error {
public:
    static SkippedFile notRegular(const QString& path);
    static SkippedFile tooLarge(const QString& path, qint64 size, qint64 maxSize);
    static SkippedFile unknown(const QString& path, int error);

private:
    using Error::Error;
};

// The whole file; empty when it is missing or cannot be read. Throws SkippedFile, also for a
// file larger than maxSize bytes.
QByteArray readRegularFile(const QString& path, qint64 maxSize);

// Replaces the file in one step (for a symbolic link: the file it points to), keeping the
// earlier copy when anything fails. Throws SkippedFile, or Error with the reason.
void replaceRegularFile(const QString& path, const QByteArray& bytes);

// The text saying that the file is skipped, the first time it is asked for about that file
// in this process; empty afterwards.
QString skippedNoticeOnce(const SkippedFile& skipped, const QString& path);

}  // namespace pagrove
