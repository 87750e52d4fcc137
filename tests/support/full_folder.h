#pragma once

#include <QString>
#include <QTemporaryDir>

namespace pagrove::test {

// A folder on a small tmpfs of its own, for writes that meet a full disk. Mounting needs
// root; without it ready() is false and skipReason() says why.
class FullFolder {
public:
    FullFolder();
    ~FullFolder();
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    bool ready() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Takes up every byte left, so that the next write into the folder fails with ENOSPC.
    void fill();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_skipReason;
};

}  // namespace pagrove::test
