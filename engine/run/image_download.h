#pragma once

#include <QList>
#include <QString>

#include "engine/save/save_guard.h"

namespace pagrove {

class HttpClient;
class StageHost;
struct Slot;

// Reads the saved page of slot num back, finds its images and saves each one into the slot's
// save folder (see fetchImages), logging "[成功] " or "[失敗] " per image ("[対象外] " for an
// address that is never fetched, such as an inline image): the fault of one image never ends
// the stage. Relative addresses are resolved against the page's <base href>, else against
// pageAddress: the address the page came from. Refusals are shown as message boxes; a page that
// cannot be analysed is logged. With offline, two different images of one name get distinct
// names (distinctImageNames) and the kept page is then rewritten to show the saved files
// (keepPageOffline). An image is never saved over one of savedPages, the pages this run saved.
void downloadImages(int num, const Slot& slot, const QString& pageAddress, HttpClient& http, StageHost& host,
                    bool offline = false, const QList<SavedPage>& savedPages = {});

// Whether a log line reports a failure: a page or an image that was not saved, or an image
// stage that could not run.
bool isImageFailureLine(const QString& line);

}  // namespace pagrove
