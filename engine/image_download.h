#pragma once

#include <QString>

class QFileDevice;

namespace pagrove {

class HttpClient;
class RunHost;
struct SlotValues;

// Reads the slot's saved page back, finds its images and saves each one into the slot's
// save folder, logging "[成功] " or "[失敗] " per image. Refusals are shown as message boxes;
// a page that cannot be analysed is logged; errors of the encoder, the client and the files
// pass out. activeStream holds the image file while its GET runs.
void downloadImages(const SlotValues& slot, HttpClient& http, RunHost& host, QFileDevice*& activeStream);

}  // namespace pagrove
