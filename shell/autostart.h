#pragma once

#include <QString>

namespace pagrove {

// Start at sign-in through an XDG autostart entry "Pagrove.desktop".

// $XDG_CONFIG_HOME/autostart, or $HOME/.config/autostart when XDG_CONFIG_HOME is unset,
// empty or relative. Empty when neither gives an absolute folder: the entry then has no
// place, and nothing is ever written elsewhere.
QString autostartFolder();

// The entry's full path, empty when the folder is unknown.
QString autostartEntryPath();

// One argument of an Exec= line: quoted, escaped for the quoting rules, "%" doubled for
// the field codes, then escaped as a string value.
QString quoteExecArgument(const QString& argument);

// The entry's text: the executable with no arguments, started in workingFolder; desktops
// skip it once the executable is gone (TryExec), as after the package was removed.
QString desktopEntryText(const QString& executable, const QString& workingFolder);

// Writes the entry (creating the autostart folder when missing) through a temporary file
// in the same folder, replacing an existing entry without following it if it is a link.
// Raises pagrove::Error when the folder is unknown or the file cannot be written.
void createAutostartEntry(const QString& executable, const QString& workingFolder);

// Deletes the entry. False when it cannot be deleted, also when there is none.
bool removeAutostartEntry();

}  // namespace pagrove
