#include "shell/log_file.h"

#include <QSaveFile>

#include "engine/error.h"
#include "shell/app_paths.h"

namespace pagrove {

void writeLogFile(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
    createSettingsFolderFor(path);
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("ファイル %1 を作成できません。%2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("ファイル %1 に書き込めません。%2").arg(path, file.errorString()));
}

}  // namespace pagrove
