#pragma once

#include <QString>
#include <QStringList>

namespace pagrove {

// Rewrites the kept page at pageFile with offlinePage (engine/offline_page.h), read in the code
// page detectCodePage finds as the image stage did, and replaces it in one step when anything
// changed. savedNames as for offlinePage. Returns how many src values changed.
// Errors (reading, detection, writing) pass out as pagrove::Error; the page then stays as it was.
int keepPageOffline(const QString& pageFile, const QStringList& savedNames);

}  // namespace pagrove
