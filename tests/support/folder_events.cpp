/*
 * Watches one folder through a non-blocking inotify descriptor: the constructor starts the watch,
 * and take() empties the kernel's queue, keeping the events of one name. The object must therefore
 * exist before the changes that a test looks for.
 */
#include "tests/support/folder_events.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>

namespace pagrove::test {

FolderEvents::FolderEvents(const QString& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_fd >= 0)
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE);
}

FolderEvents::~FolderEvents() {
    if (m_fd >= 0) ::close(m_fd);
}

QStringList FolderEvents::take(const QString& name) {
    QStringList events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        // With IN_NONBLOCK an empty queue gives -1 instead of a wait, which ends the loop.
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length, a fixed header and then len bytes of padded name, so the
            // position moves on before the continue below.
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->len == 0 || QFile::decodeName(event->name) != name) continue;
            if (event->mask & IN_CREATE) events << QStringLiteral("CREATE ") + name;
            if (event->mask & IN_DELETE) events << QStringLiteral("DELETE ") + name;
            if (event->mask & IN_MOVED_FROM) events << QStringLiteral("MOVED_FROM ") + name;
            if (event->mask & IN_MOVED_TO) events << QStringLiteral("MOVED_TO ") + name;
            if (event->mask & IN_CLOSE_WRITE) events << QStringLiteral("CLOSE_WRITE ") + name;
        }
    }
    return events;
}

}  // namespace pagrove::test
