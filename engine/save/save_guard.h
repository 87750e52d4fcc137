#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace pagrove {

// Files Pagrove itself lives by: its executable, its core library and window module, the active
// Pagrove.ini and Pagrove.log. Set by the shell at start, before any run; a download never
// replaces one of them. A file counts as one of them by device and inode (also through another
// path or a hard link) or by its name in the same folder (letter case aside: FAT), also before
// it exists.
void setOwnFiles(const QStringList& paths);

// Why a downloaded image may not be saved under name in folder, as a log text; empty when it
// may. Refused: Pagrove's own files (and their temporary files), hidden names, names the file
// system cannot hold.
QString imageNameRefusal(const QString& folder, const QString& name);

// A page file a run has saved, and the slot it belongs to.
struct SavedPage {
    int slot = 0;
    QString path;
};

// The same for many names of one folder: what it looks up of Pagrove's own files, of the
// folder and of the pages saved so far is looked up once, when it is made (a page's images are
// checked in one go).
class ImageNameGuard {
public:
    explicit ImageNameGuard(const QString& folder, const QList<SavedPage>& savedPages = {});
    ~ImageNameGuard();
    ImageNameGuard(const ImageNameGuard&) = delete;
    ImageNameGuard& operator=(const ImageNameGuard&) = delete;

    // As imageNameRefusal(); then, when that lets it, why name may not be saved because it is
    // one of the saved pages (same folder and name, letter case aside, or the same file), as a
    // log text naming the page's slot.
    QString refusal(const QString& name) const;

private:
    struct Facts;
    std::unique_ptr<Facts> m_facts;
};

// Why a slot's page may not be saved at path (Pagrove's own file, or a name of the form of
// Pagrove's temporary files), as a message text; empty when it may.
QString ownFileRefusal(const QString& path);

}  // namespace pagrove
