#pragma once

#include <QString>

namespace pagrove {

QString executablePath();
// Folder of the running executable, with a trailing "/".
QString executableFolder();
QString settingsFilePath();
QString logFilePath();

// Lets tests keep Pagrove.ini and Pagrove.log in a folder of their own (empty: no override).
void setExecutableFolderOverride(const QString& folder);

}  // namespace pagrove
