#include "engine/save/part_files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSet>

namespace pagrove {

namespace {

// The list the signal handler reads: fixed storage, states changed only by atomic steps, so
// the handler (on any thread, at any moment) never sees a half-written path.
enum ListState : int { kFree, kFilling, kListed, kRemoving };

struct ListEntry {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

// As many part files as the image stage keeps at once: its part-file window is tied to this
// size by a static_assert (engine/run/image_fetcher.cpp). A file beyond the list is not listed,
// and a signal leaves it to the next run's cleanup.
ListEntry g_list[kListedPartFiles];

int listPath(const QByteArray& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < int(std::size(g_list)); ++i) {
        int expected = kFree;
        if (!g_list[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(g_list[i].path, path.constData(), size_t(path.size()) + 1);
        g_list[i].state.store(kListed);
        return i;
    }
    return -1;  // not listed: a signal now leaves the file to the next run's cleanup
}

void unlistPath(int entry) {
    int expected = kListed;
    if (g_list[entry].state.compare_exchange_strong(expected, kFree)) return;
    // The handler is removing it and about to end the process: the file must not be reused.
    for (;;) ::pause();
}

extern "C" void removeListedAndExit(int signal) {
    for (ListEntry& entry : g_list) {
        int expected = kListed;
        if (entry.state.compare_exchange_strong(expected, kRemoving)) ::unlink(entry.path);
    }
    ::_exit(128 + signal);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

void removeIfUnheld(int folderFd, const char* name) {
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    const FdCloser closer{fd};
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return;
    // A run writing it holds the lock; so does a cleanup of another run at this moment.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return;
    struct stat named {};
    if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
        ::unlinkat(folderFd, name, 0);
}

}  // namespace

bool isPartFileName(QStringView name) {
    static const QStringView prefix = u".pagrove-";
    static const QStringView suffix = u".part";
    if (name.size() != prefix.size() + 8 + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    for (const QChar c : name.mid(prefix.size(), 8)) {
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    }
    return true;
}

void installInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = removeListedAndExit;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void removeStalePartFiles(const QByteArray& folder) {
    static std::mutex mutex;
    static QSet<QByteArray> cleaned;
    {
        std::lock_guard lock(mutex);
        if (cleaned.contains(folder)) return;
        cleaned.insert(folder);
    }
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.constData()));
    if (!dir) return;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): readdir() is safe on a stream no other thread uses.
    while (const dirent* entry = ::readdir(dir.get())) {
        if (isPartFileName(QString::fromLocal8Bit(entry->d_name))) removeIfUnheld(::dirfd(dir.get()), entry->d_name);
    }
}

HeldPartFile::HeldPartFile(const QByteArray& path) : m_path(path) {
    // Listed first: a signal between making the file and listing it would leave it behind.
    m_listEntry = listPath(path);
}

bool HeldPartFile::hold(int fd) {
    const QByteArray& path = m_path;
    // The lock sits on a reading open file of its own: held past the writer's close and the
    // rename, it never makes the renamed file look written to when it goes. (A file its own
    // owner may not read shares the writer's.)
    m_lockFd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (m_lockFd < 0 && errno == EACCES) m_lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_lockFd < 0) return false;
    // Waits only while another run's cleanup looks at the new file. A file system without
    // locks leaves the file unlocked; the cleanup cannot lock it either and keeps it.
    ::flock(m_lockFd, LOCK_EX);
    struct stat written {};
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd, &written) != 0 || ::fstat(m_lockFd, &locked) != 0 || ::lstat(path.constData(), &named) != 0 ||
        !sameFile(written, locked) || !sameFile(written, named))
        return false;
    m_held = true;
    return true;
}

HeldPartFile::~HeldPartFile() {
    if (m_listEntry >= 0) unlistPath(m_listEntry);
    if (m_lockFd >= 0) ::close(m_lockFd);
}

}  // namespace pagrove
