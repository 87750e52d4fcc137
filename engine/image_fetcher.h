#pragma once

#include <QString>
#include <QStringList>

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
void fetchImages(const QStringList& addresses, const QString& folder, HttpClient& http, StageHost& host);

}  // namespace pagrove
