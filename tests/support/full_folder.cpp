/*
 * Mounts a 256 KiB tmpfs over a temporary folder and fills it on request. Call fill() only when
 * ready() is true: without the mount, the writes go to the disk that holds the folder.
 */
#include "tests/support/full_folder.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QFile>

namespace pagrove::test {

FullFolder::FullFolder() {
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("a full file system needs a tmpfs mount, which needs root");
        return;
    }
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") !=
        0) {
        m_skipReason = QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

FullFolder::~FullFolder() {
    // MNT_DETACH works even while a file inside is open, and the mount has to go before m_dir
    // removes its folder.
    if (m_mounted) ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

void FullFolder::fill() {
    const int fd = ::open(QFile::encodeName(filePath(QStringLiteral(".filler"))).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static const char block[4096] = {};
    // Blocks take most of the space, single bytes then whatever is too small for a block.
    while (::write(fd, block, sizeof block) > 0) {
    }
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
}

}  // namespace pagrove::test
