#include "engine/save/save_guard.h"

#include <climits>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QList>

#include "engine/common/log_text.h"
#include "engine/save/part_files.h"

namespace pagrove {

namespace {

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// A name in a folder: what a rename over the name replaces, whatever path led to the folder.
struct FolderEntry {
    FileId folder;
    QString name;
};

struct OwnFiles {
    std::mutex mutex;
    QStringList paths;
    QList<FileId> atStart;  // the running executable stays itself even when its path is replaced
};

OwnFiles& ownFiles() {
    static OwnFiles files;
    return files;
}

bool idOf(const QString& path, bool followLink, FileId* id) {
    struct stat status {};
    const QByteArray native = QFile::encodeName(path);
    if ((followLink ? ::stat(native.constData(), &status) : ::lstat(native.constData(), &status)) != 0) return false;
    *id = {status.st_dev, status.st_ino};
    return true;
}

bool entryOf(const QString& path, FolderEntry* entry) {
    const QFileInfo info(path);
    entry->name = info.fileName();
    return !entry->name.isEmpty() && idOf(info.absolutePath(), true, &entry->folder);
}

// Names compare without letter case: on a FAT stick "PAGROVE.INI" is the settings file.
bool sameEntry(const FolderEntry& a, const FolderEntry& b) {
    return a.folder == b.folder && a.name.compare(b.name, Qt::CaseInsensitive) == 0;
}

// Looked up at each check: Pagrove.ini and Pagrove.log may appear, or become links, during a run.
bool isOwnFile(const QString& path) {
    std::lock_guard lock(ownFiles().mutex);
    FileId candidate;
    const bool exists = idOf(path, false, &candidate);
    FolderEntry candidateEntry;
    const bool hasEntry = entryOf(path, &candidateEntry);
    if (exists && ownFiles().atStart.contains(candidate)) return true;
    for (const QString& own : std::as_const(ownFiles().paths)) {
        FileId id;
        if (exists && ((idOf(own, true, &id) && id == candidate) || (idOf(own, false, &id) && id == candidate)))
            return true;
        if (!hasEntry) continue;
        FolderEntry entry;
        if (entryOf(own, &entry) && sameEntry(entry, candidateEntry)) return true;
        // A settings file that is a link is written where the link points.
        const QString target = QFileInfo(own).canonicalFilePath();
        if (!target.isEmpty() && entryOf(target, &entry) && sameEntry(entry, candidateEntry)) return true;
    }
    return false;
}

bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

long nameMaxOf(const QString& folder) {
    const long max = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return max > 0 ? max : NAME_MAX;
}

}  // namespace

void setOwnFiles(const QStringList& paths) {
    std::lock_guard lock(ownFiles().mutex);
    ownFiles().paths.clear();
    ownFiles().atStart.clear();
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        ownFiles().paths.append(path);
        FileId id;
        if (idOf(path, true, &id)) ownFiles().atStart.append(id);
    }
}

QString imageNameRefusal(const QString& folder, const QString& name) {
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || isControl(c.unicode()))
            return QStringLiteral("ファイル名 %1 に使えない文字（/ または制御文字）が含まれるため保存しません。")
                .arg(escapeControls(name));
    }
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("ファイル名 %1 は「.」で始まる隠しファイル名のため保存しません。").arg(name);
    const qsizetype bytes = QFile::encodeName(name).size();
    const long max = nameMaxOf(folder);
    if (bytes > max)
        return QStringLiteral("ファイル名が長すぎるため保存しません（%1 バイト、このフォルダでは %2 バイトまで）。")
            .arg(bytes)
            .arg(max);
    if (isOwnFile(folder + QLatin1Char('/') + name))
        return QStringLiteral(
                   "ファイル名 %1 は Pagrove 自身のファイル（実行ファイル、設定ファイル、ログファイル）のため保存しません。")
            .arg(name);
    return {};
}

QString savedPageRefusal(const QString& folder, const QString& name, const QList<SavedPage>& pages) {
    const QString path = folder + QLatin1Char('/') + name;
    FolderEntry candidateEntry;
    const bool hasEntry = entryOf(path, &candidateEntry);
    FileId candidate;
    const bool exists = idOf(path, false, &candidate);
    for (const SavedPage& page : pages) {
        FolderEntry entry;
        FileId id;
        if ((hasEntry && entryOf(page.path, &entry) && sameEntry(entry, candidateEntry)) ||
            (exists && idOf(page.path, false, &id) && id == candidate))
            return QStringLiteral(
                       "ファイル名 %1 はこの実行でスロット %2 のページを保存したファイルのため保存しません。")
                .arg(escapeControls(name))
                .arg(page.slot);
    }
    return {};
}

QString ownFileRefusal(const QString& path) {
    if (isOwnFile(path) || isPartFileName(QFileInfo(path).fileName()))
        return QStringLiteral(
                   "保存ファイル %1 は Pagrove 自身のファイルです。ページは保存しません。\r\n"
                   "保存ファイル名を変えてください。")
            .arg(escapeControls(path));
    return {};
}

}  // namespace pagrove
