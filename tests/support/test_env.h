#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

namespace pagrove::test {

// The source and build folders of this build, fixed when it was configured.
QString sourceDir();
QString binaryDir();
QString fixturePath(const QString& relative);
// Copies a folder tree (files and subfolders) into an existing folder.
void copyFolder(const QString& from, const QString& to);
// The whole file, or nothing when it cannot be read.
QByteArray readBytes(const QString& path);
// Writes the file, creating its folder; a failure fails the running test.
void writeBytes(const QString& path, const QByteArray& bytes);
// The names in the folder, hidden ones included, in name order.
QStringList folderEntries(const QString& folder);
// How many of this process's file descriptors are open on something inside the folder.
int openFilesIn(const QString& folder);
// How many of a process's file descriptors (this one's for 0) are new files of the folder that
// have no name yet (their link reads "… (deleted)").
int unnamedFilesIn(const QString& folder, qint64 pid = 0);

// Sets (or, for a null value, unsets) an environment variable for the life of the object and
// puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ScopedEnv(const char* name, const QString& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// The child of parent with this object name; a missing one ends the test program.
template <class T>
T* named(const QObject& parent, const QString& name) {
    T* child = parent.findChild<T*>(name);
    if (!child) qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return child;
}

}  // namespace pagrove::test
