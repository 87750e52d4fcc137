#pragma once

#include <QString>
#include <QStringList>

namespace pagrove {

// Files Pagrove itself lives by: its executable, its window module, the active Pagrove.ini and
// Pagrove.log. Set by the shell at start; a download never replaces one of them.
void setOwnFiles(const QStringList& paths);

// Why a downloaded image may not be saved under name in folder, as a log text; empty when it
// may. Refused: Pagrove's own files (and their temporary files), hidden names, names the file
// system cannot hold.
QString imageNameRefusal(const QString& folder, const QString& name);

// Why a slot's page may not be saved at path (Pagrove's own file); empty when it may.
QString ownFileRefusal(const QString& path);

}  // namespace pagrove
