#pragma once

#include <QString>
#include <QStringList>

#include "engine/save/save_guard.h"

namespace pagrove {

class HttpClient;
class StageHost;

// Probes and saves the images of one page (resolved addresses, in the page's order) into
// folder, with up to http.connectionLimit() requests under way at once: http itself and
// siblings of it, each on a thread of its own. What the host sees is what one image after
// the other gives: one "[成功] " or "[失敗] " line per entry, in the list's order, each after
// the connection events its requests caused; and where two entries give the same file name,
// the later entry's bytes remain (a later entry that fails leaves the earlier one's file).
// Each distinct address is probed and fetched once; its entries share the outcome. A file
// whose size and modification time match the probe's Content-Length and Last-Modified is
// kept without a GET. The host's progress counts the entries done; all host calls come from
// the calling thread. An error that is no single image's fault passes out at the entry it
// belongs to.
// names[i] is the file name addresses[i] is saved under (its last path segment, or another
// one that the success line then names). An address that is never fetched (isUnfetchedSource)
// gets a "[対象外] " line instead. The result holds, per entry, the name its image is now saved
// under, or an empty text when it was not saved.
// An image whose file would be one of savedPages (the pages this run saved) is not saved either:
// its line says whose page it is.
QStringList fetchImages(const QStringList& addresses, const QStringList& names, const QString& folder, HttpClient& http,
                        StageHost& host, const QList<SavedPage>& savedPages = {});

// Longest part of an address that is not fetched shown in its log line.
inline constexpr qsizetype kShownUnfetchedLength = 100;

}  // namespace pagrove
