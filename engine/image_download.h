#pragma once

#include <QString>

namespace pagrove {

class HttpClient;
class StageHost;
struct SlotValues;

// Reads the slot's saved page back, finds its images and saves each one into the slot's
// save folder (see fetchImages), logging "[成功] " or "[失敗] " per image: the fault of one
// image never ends the stage. Refusals are shown as message boxes; a page that cannot be
// analysed is logged.
void downloadImages(const SlotValues& slot, HttpClient& http, StageHost& host);

// Whether a log line reports an image that was not saved.
bool isImageFailureLine(const QString& line);

}  // namespace pagrove
