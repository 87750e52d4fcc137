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

// How many part files the signal handler's list holds at once; a part file made while it is
// full is left to the next run's cleanup.
inline constexpr int kListedPartFiles = 64;

// Whether name has the form of a part file.
bool isPartFileName(QStringView name);

// Installs the signal handler. Called once at start by each program layer that saves files.
void installInterruptCleanup();

// Removes the unheld part files of folder, once per folder and process.
void removeStalePartFiles(const QByteArray& folder);

// A part file at path, listed for the signal handler for the life of the object, from before
// the file is made; once made, locked (the lock outlives a close of its descriptor).
class HeldPartFile {
public:
    explicit HeldPartFile(const QByteArray& path);
    // Locks the file just made at the path as fd. False when another run's cleanup removed it
    // before the lock was taken: the caller makes a new one.
    bool hold(int fd);
    ~HeldPartFile();
    HeldPartFile(const HeldPartFile&) = delete;
    HeldPartFile& operator=(const HeldPartFile&) = delete;

    bool held() const { return m_held; }

private:
    QByteArray m_path;
    bool m_held = false;
    int m_lockFd = -1;
    int m_listEntry = -1;
};

}  // namespace pagrove
