#pragma once

#include <QByteArray>
#include <QStringView>

namespace pagrove {

// The temporary files a save writes (".pagrove-XXXXXXXX.part" beside the target) never outlive
// the run that made them:
// - while one is written, its run holds a lock on it (flock) and lists it where the handler of
//   SIGTERM, SIGINT and SIGHUP finds it: that handler removes every listed file and ends the
//   process with status 128 + signal;
// - the first save into a folder removes the part files there that no running Pagrove holds
//   (left by SIGKILL or a power cut).

// Whether name has the form of a part file.
bool isPartFileName(QStringView name);

// Installs the signal handler. Called once at start by each program layer that saves files.
void installInterruptCleanup();

// Removes the unheld part files of folder, once per folder and process.
void removeStalePartFiles(const QByteArray& folder);

// A part file just created as fd at path, locked and listed for the signal handler for the
// life of the object (the lock outlives a close of fd).
class HeldPartFile {
public:
    // False from held() when another run's cleanup removed the file before the lock was taken:
    // the caller makes a new one.
    HeldPartFile(int fd, const QByteArray& path);
    ~HeldPartFile();
    HeldPartFile(const HeldPartFile&) = delete;
    HeldPartFile& operator=(const HeldPartFile&) = delete;

    bool held() const { return m_held; }

private:
    bool m_held = false;
    int m_lockFd = -1;
    int m_listEntry = -1;
};

}  // namespace pagrove
