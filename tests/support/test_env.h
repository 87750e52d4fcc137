#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace pagrove::test {

// Folders handed to every test by CTest.
QString sourceDir();
QString binaryDir();
QString fixturePath(const QString& relative);
// Copies a folder tree (files and subfolders) into an existing folder.
void copyFolder(const QString& from, const QString& to);
// The whole file, or nothing when it cannot be read.
QByteArray readBytes(const QString& path);
// Writes the file, creating its folder; a failure fails the running test.
void writeBytes(const QString& path, const QByteArray& bytes);

// The child of parent with this object name; a missing one ends the test program.
template <class T>
T* named(const QObject& parent, const QString& name) {
    T* child = parent.findChild<T*>(name);
    if (!child) qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return child;
}

}  // namespace pagrove::test
