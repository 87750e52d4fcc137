#pragma once

#include <array>

#include <QString>

#include "engine/run/slot.h"

namespace pagrove {

class HttpClient;

// The options, as the options dialog shows and writes them.
struct OptionValues {
    bool logToFile = false;
    bool trayMode = false;
    bool startAtSignIn = false;
    bool https = true;           // https spoken (with verified certificates) besides http
    bool offlineImages = false;  // saved pages point at the images saved beside them
};

// Everything Pagrove.ini holds, with the defaults that a missing file, section or key gives.
// Where each value is stored is in settings_schema.h.
struct Settings {
    static constexpr int kSlotCount = pagrove::kSlotCount;

    Settings();
    // Out of line, like the constructor: one copy in the core library, not one per binary.
    Settings(const Settings&);
    Settings(Settings&&) noexcept;
    Settings& operator=(const Settings&);
    Settings& operator=(Settings&&) noexcept;
    ~Settings();

    // The main window, written when it closes.
    int height = 600;  // outer size
    int width = 600;
    bool logShown = true;
    QString logButtonCaption;  // "↑隠す↑" by default
    // "slots" is a Qt keyword. File names are "index01.html" … "index10.html" by default.
    std::array<Slot, kSlotCount> downloadSlots;

    OptionValues options;  // written by the options dialog

    // Options set by hand in the file; the options dialog keeps them as they are.
    int stallTimeout = 120;  // seconds without a byte before a request fails; 0 waits without limit
    int connections = 6;     // connections to one server that a page's images may use at once
};

// Who writes a key: the main window's close, the options dialog, or nobody (set by hand).
enum class SettingsWriter { Close, OptionsDialog, Nobody };

struct LoadedSettings {
    Settings values;
    // When the file is there but is not a regular file: what to tell the user, once.
    QString notice;
};

// Reads every key. Never fails: what cannot be read gives the default.
LoadedSettings readSettings(const QString& path);

// Writes the keys of one writer in a single replace of the file; every other key, section,
// comment and line stays as it was. Returns the notice to show when the file is not a regular
// file (it is then left alone). Fails with "<path> に書き込めません", the earlier file kept.
QString writeSettings(const QString& path, const Settings& values, SettingsWriter writer);

// The connection settings (stall limit, https, connections) given to the client that runs the slots.
void applyConnectionSettings(const Settings& values, HttpClient& http);

}  // namespace pagrove
