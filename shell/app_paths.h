#pragma once

#include <QString>
#include <QStringList>

namespace pagrove {

QString executablePath();
// Folder of the running executable, with a trailing "/".
QString executableFolder();

// $XDG_CONFIG_HOME, or $HOME/.config when XDG_CONFIG_HOME is unset, empty or relative;
// without a trailing "/". Empty when neither gives an absolute folder.
QString userConfigFolder();

// The folder of Pagrove.ini and Pagrove.log, with a trailing "/": the executable's folder
// when the user may create files in it and it is not part of the system's installed
// programs (under /usr, where root could write too), else <userConfigFolder()>/pagrove/.
// Without a config folder the executable's folder stays the answer.
QString settingsFolderFor(const QString& executableFolder, bool executableFolderWritable);
QString settingsFolder();
QString settingsFilePath();
QString logFilePath();

// The core library (engine and shell, libpagrove_core.so) as the dynamic loader mapped it.
QString coreLibraryPath();
// The window module (libpagrove_window.so) of the same build: it lies beside the core library,
// in the build folder as in the installed private folder. Empty when it is not there.
QString windowModulePath();

// The files a download must never replace (see engine/save/save_guard.h): the executable, the
// core library, the window module (when there is one), Pagrove.ini and Pagrove.log.
QStringList ownFilePaths();

// Called before Pagrove.ini or Pagrove.log is written: creates the per-user settings
// folder (mode 0700, as the XDG rules ask) when filePath lies in it and it is missing.
// No other folder is ever created.
void createSettingsFolderFor(const QString& filePath);

// Lets tests keep Pagrove.ini and Pagrove.log in a folder of their own (empty: no override).
void setExecutableFolderOverride(const QString& folder);

}  // namespace pagrove
