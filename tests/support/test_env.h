#pragma once

#include <QString>

namespace pagrove::test {

// Folders handed to every test by CTest.
QString sourceDir();
QString binaryDir();
QString fixturePath(const QString& relative);
// Copies a folder tree (files and subfolders) into an existing folder.
void copyFolder(const QString& from, const QString& to);

}  // namespace pagrove::test
