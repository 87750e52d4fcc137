#pragma once

#include <QString>
#include <QStringList>

namespace pagrove::test {

// What happens to the names in one folder (inotify), as lines such as "MOVED_TO page.html",
// "DELETE page.html" or "CLOSE_WRITE page.html", in order.
class FolderEvents {
public:
    explicit FolderEvents(const QString& folder);
    ~FolderEvents();
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    // The events so far that concern the name, and forgets every event read.
    QStringList take(const QString& name);

private:
    int m_fd = -1;
};

}  // namespace pagrove::test
