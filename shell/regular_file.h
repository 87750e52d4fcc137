#pragma once

#include <QByteArray>
#include <QString>

#include "engine/error.h"

namespace pagrove {

// Pagrove.ini and Pagrove.log are only ever regular files. One that is a FIFO, a device, a
// socket or a link to one is neither read nor written through: a FIFO would hang the start, a link to
// /dev/zero would fill the memory.
class NotRegularFile : public Error {
public:
    explicit NotRegularFile(const QString& path);
};

// The whole file; empty when it is missing or cannot be read. Throws NotRegularFile.
QByteArray readRegularFile(const QString& path);

// Replaces the file in one step (for a symbolic link: the file it points to), keeping the
// earlier copy when anything fails. Throws NotRegularFile, or Error with the reason.
void replaceRegularFile(const QString& path, const QByteArray& bytes);

// The text saying that the file is skipped, the first time it is asked for about that file
// in this process; empty afterwards.
QString notRegularNoticeOnce(const NotRegularFile& skipped, const QString& path);

}  // namespace pagrove
