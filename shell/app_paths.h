#pragma once

#include <QString>

namespace pagrove {

// Folder of the running executable, with a trailing "/".
QString executableFolder();
// Tests: put the folder of the program's files (Pagrove.ini, Pagrove.log) elsewhere;
// an empty folder restores the executable's own.
void setExecutableFolderOverride(const QString& folder);
QString executablePath();
QString settingsFilePath();
QString logFilePath();

}  // namespace pagrove
