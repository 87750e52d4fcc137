#pragma once

#include <QString>

namespace pagrove {

inline constexpr int kSlotCount = 10;

// One download slot: what the settings file keeps of it, what its row shows and what a run
// takes of it. Where a slot is named on its own (RunHost::slot, BatchRun, the stages and their
// "[3]" lines) it is by its number, 1 to kSlotCount; arrays of slots are indexed from 0.
struct Slot {
    QString url;
    QString saveFolder;
    QString fileName;
    bool enabled = false;     // the main switch: the slot takes part in the batch run
    bool withImages = false;  // the image switch: its page's images follow the page
};

// A slot's URL or file name as the stages take it: leading and trailing blanks and control
// characters removed.
QString trimControls(const QString& text);

}  // namespace pagrove
