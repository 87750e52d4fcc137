/*
 * Joins the log lines into one block of bytes and replaces the log file with it.
 */
#include "shell/log_file.h"

#include "shell/app_paths.h"
#include "shell/regular_file.h"

namespace pagrove {

QString writeLogFile(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
    createSettingsFolderFor(path);
    try {
        replaceRegularFile(path, bytes);
    } catch (const SkippedFile& skipped) {
        // A skipped file becomes a notice for the caller; other errors leave this function as
        // exceptions.
        return skippedNoticeOnce(skipped, path);
    }
    return {};
}

BatchRun::LogWriter logFileWriter(bool logToFile) {
    if (!logToFile) return {};
    return [](const QStringList& lines) { return writeLogFile(logFilePath(), lines); };
}

}  // namespace pagrove
