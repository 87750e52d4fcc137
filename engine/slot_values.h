#pragma once

#include <QString>

namespace pagrove {

inline constexpr int kSlotCount = 10;

// One slot's values as its row shows them at the moment of the run.
struct SlotValues {
    int num = 0;
    QString url;
    QString saveFolder;
    QString fileName;
};

// A slot's values with its two switches.
struct SlotState {
    SlotValues values;
    bool enabled = false;     // the main switch: the slot takes part in the batch run
    bool withImages = false;  // the image switch: its page's images follow the page
};

}  // namespace pagrove
