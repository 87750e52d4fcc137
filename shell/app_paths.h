#pragma once

#include <QString>

namespace pagrove {

// Folder of the running executable, with a trailing "/".
QString executableFolder();
QString executablePath();
QString settingsFilePath();
QString logFilePath();

}  // namespace pagrove
