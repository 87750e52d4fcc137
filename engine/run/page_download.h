#pragma once

#include <optional>

#include <QString>

#include "engine/run/slot.h"
#include "engine/run/stage_host.h"

namespace pagrove {

class HttpClient;

// Fetches the page of slot num into its save folder and answers the address its images are
// resolved against: the slot's URL as entered, or where redirects led when they led elsewhere.
// Nothing when it refused the slot (a missing folder, no file name, an address without http://
// or https://) or found no page (it has told the user); errors of the encoder, the client and
// the file pass out.
std::optional<QString> downloadPage(int num, const Slot& slot, HttpClient& http, StageHost& host);

// Folder and file name joined with exactly one "/" between them: where a slot's page is saved.
QString joinSavePath(const QString& folder, const QString& fileName);

// What a slot's refusal box says when its address lacks http:// or https://.
extern const QString kWebSchemeNeeded;
// The refusal of a slot's save folder (missing) or file name (empty), the slot and the path on
// its second line; empty when there is none.
QString saveFolderRefusal(int num, const QString& folder);
QString fileNameRefusal(int num, const QString& folder, const QString& fileName);

// GET of the address into a temporary file that replaces path only when the body is complete.
void fetchIntoFile(HttpClient& http, const QString& address, const QString& path);

}  // namespace pagrove
