/*
 * Decides whether a name or path may be written, by comparing it with the program's own files and
 * with pages already saved, and answers with a message text or an empty string. setOwnFiles()
 * stores paths and start-time ids under a mutex, and each OwnSnapshot copies from that shared list
 * and looks the files up afresh. Files are matched in two ways: by device and inode, which catches
 * hard links and other routes to a file, and by folder id plus name, which also works before the
 * file exists. An ImageNameGuard keeps one snapshot for many names, while ownFileRefusal() takes a
 * new one per call.
 */
#include "engine/save/save_guard.h"

#include <climits>
#include <mutex>
#include <optional>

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

// With followLink a link gives the id of its target, and a dangling link fails; without it the
// link itself is identified. *id is written only on success, so callers may reuse one FileId but
// must copy it only after a true result.
bool idOf(const QString& path, bool followLink, FileId* id) {
    struct stat status {};
    const QByteArray native = QFile::encodeName(path);
    if ((followLink ? ::stat(native.constData(), &status) : ::lstat(native.constData(), &status)) != 0) return false;
    *id = {status.st_dev, status.st_ino};
    return true;
}

// Links on the way to the folder are followed, but the last name is not looked up, so the file
// need not exist. It fails for a path that ends in "/" or whose folder is missing, and *entry may
// then be half filled.
bool entryOf(const QString& path, FolderEntry* entry) {
    const QFileInfo info(path);
    entry->name = info.fileName();
    return !entry->name.isEmpty() && idOf(info.absolutePath(), true, &entry->folder);
}

// Names compare without letter case: on a FAT stick "PAGROVE.INI" is the settings file.
bool sameEntry(const FolderEntry& a, const FolderEntry& b) {
    return a.folder == b.folder && a.name.compare(b.name, Qt::CaseInsensitive) == 0;
}

// What Pagrove's own files are at one moment: looked up anew for each check (or each batch of
// names), since Pagrove.ini and Pagrove.log may appear, or become links, during a run.
struct OwnSnapshot {
    struct Own {
        std::optional<FileId> followed;
        std::optional<FileId> itself;
        std::optional<FolderEntry> entry;
        std::optional<FolderEntry> target;  // a settings file that is a link is written where it points
    };
    QList<FileId> atStart;
    QList<Own> own;

    OwnSnapshot() {
        // Held through all the lookups, so that setOwnFiles() on another thread cannot change the
        // list halfway.
        std::lock_guard lock(ownFiles().mutex);
        atStart = ownFiles().atStart;
        for (const QString& path : std::as_const(ownFiles().paths)) {
            Own facts;
            FileId id;
            if (idOf(path, true, &id)) facts.followed = id;
            if (idOf(path, false, &id)) facts.itself = id;
            FolderEntry entry;
            if (entryOf(path, &entry)) facts.entry = entry;
            // Empty for a missing file or a dangling link; target then stays unset.
            const QString target = QFileInfo(path).canonicalFilePath();
            if (!target.isEmpty() && entryOf(target, &entry)) facts.target = entry;
            own.append(facts);
        }
    }

    // candidate: the file at the path, if any; entry: its name in its folder, if it has one.
    bool contains(const std::optional<FileId>& candidate, const std::optional<FolderEntry>& entry) const {
        if (candidate && atStart.contains(*candidate)) return true;
        for (const Own& facts : own) {
            // The test for candidate comes first because two empty optionals compare equal:
            // without it, a name with no file would match any own file that is missing too.
            if (candidate && (facts.followed == candidate || facts.itself == candidate)) return true;
            if (!entry) continue;
            if (facts.entry && sameEntry(*facts.entry, *entry)) return true;
            if (facts.target && sameEntry(*facts.target, *entry)) return true;
        }
        return false;
    }
};

bool isOwnFile(const QString& path) {
    FileId id;
    std::optional<FileId> candidate;
    // The link itself is looked up, not its target: a rename over a link replaces only the link.
    if (idOf(path, false, &id)) candidate = id;
    FolderEntry entry;
    std::optional<FolderEntry> candidateEntry;
    if (entryOf(path, &entry)) candidateEntry = entry;
    return OwnSnapshot().contains(candidate, candidateEntry);
}

// True for 0x00 to 0x1F and for 0x7F to 0x9F; the space 0x20 is let through.
bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// pathconf() gives -1 both on failure and when there is no fixed limit; NAME_MAX stands in for
// either.
long nameMaxOf(const QString& folder) {
    const long max = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return max > 0 ? max : NAME_MAX;
}

}  // namespace

// Replaces the whole former list, start ids included. A path with no file yet stays in the list
// and can match by name later, but adds no start id.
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

struct ImageNameGuard::Facts {
    struct Page {
        int slot = 0;
        std::optional<FolderEntry> entry;
        std::optional<FileId> itself;
    };
    QString folder;
    long nameMax = NAME_MAX;
    // Unset when the folder cannot be looked up; refusal() then compares no names.
    std::optional<FileId> folderId;
    OwnSnapshot own;
    QList<Page> pages;
};

// Creating Facts already takes the snapshot of the own files. Pages saved after this point are
// unknown to the guard, so a new one is needed to cover them.
ImageNameGuard::ImageNameGuard(const QString& folder, const QList<SavedPage>& savedPages)
    : m_facts(std::make_unique<Facts>()) {
    m_facts->folder = folder;
    m_facts->nameMax = nameMaxOf(folder);
    FileId id;
    // absolutePath() drops the last part of a path, so a made-up child is added: "/tmp/a/x" gives
    // "/tmp/a", where "/tmp/a" alone would give "/tmp". This matches how entryOf() finds its
    // folder.
    if (idOf(QFileInfo(folder + QStringLiteral("/x")).absolutePath(), true, &id)) m_facts->folderId = id;
    for (const SavedPage& saved : savedPages) {
        Facts::Page page;
        page.slot = saved.slot;
        FolderEntry entry;
        if (entryOf(saved.path, &entry)) page.entry = entry;
        if (idOf(saved.path, false, &id)) page.itself = id;
        m_facts->pages.append(page);
    }
}

// Defined here because the unique_ptr needs the complete type Facts to delete it, and the header
// only declares it.
ImageNameGuard::~ImageNameGuard() = default;

QString ImageNameGuard::refusal(const QString& name) const {
    // Must come first: a "/" would make the path built below lead into another folder, and the
    // texts after this loop put the name in without escaping control characters.
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || isControl(c.unicode()))
            return QStringLiteral("ファイル名 %1 に使えない文字（/ または制御文字）が含まれるため保存しません。")
                .arg(escapeControls(name));
    }
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("ファイル名 %1 は「.」で始まる隠しファイル名のため保存しません。").arg(name);
    // The limit counts encoded bytes, not characters: 90 kana take 270 bytes in UTF-8 and are
    // refused where the limit is 255. A name of exactly the limit passes.
    const qsizetype bytes = QFile::encodeName(name).size();
    if (bytes > m_facts->nameMax)
        return QStringLiteral("ファイル名が長すぎるため保存しません（%1 バイト、このフォルダでは %2 バイトまで）。")
            .arg(bytes)
            .arg(m_facts->nameMax);
    FileId id;
    std::optional<FileId> candidate;
    if (idOf(m_facts->folder + QLatin1Char('/') + name, false, &id)) candidate = id;
    std::optional<FolderEntry> entry;
    if (m_facts->folderId && !name.isEmpty()) entry = FolderEntry{*m_facts->folderId, name};
    if (m_facts->own.contains(candidate, entry))
        return QStringLiteral(
                   "ファイル名 %1 は Pagrove 自身のファイル（実行ファイル、設定ファイル、ログファイル）のため保存しません。")
            .arg(name);
    for (const Facts::Page& page : std::as_const(m_facts->pages)) {
        // Either match is enough: the name finds a page whose file was replaced since, the id
        // finds a page reached through a hard link.
        if ((entry && page.entry && sameEntry(*page.entry, *entry)) || (candidate && page.itself == candidate))
            return QStringLiteral(
                       "ファイル名 %1 はこの実行でスロット %2 のページを保存したファイルのため保存しません。")
                .arg(escapeControls(name))
                .arg(page.slot);
    }
    return {};
}

QString imageNameRefusal(const QString& folder, const QString& name) { return ImageNameGuard(folder).refusal(name); }

QString ownFileRefusal(const QString& path) {
    // The temporary-file test sees only the file name, so it holds in whatever folder the path
    // lies.
    if (isOwnFile(path) || isPartFileName(QFileInfo(path).fileName()))
        return QStringLiteral(
                   "保存ファイル %1 は Pagrove 自身のファイルです。ページは保存しません。\r\n"
                   "保存ファイル名を変えてください。")
            .arg(escapeControls(path));
    return {};
}

}  // namespace pagrove
