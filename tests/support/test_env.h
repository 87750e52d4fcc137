#pragma once

#include <QByteArray>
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

}  // namespace pagrove::test
